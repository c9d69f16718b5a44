// "Palm MultiPartition" (0x5D): three partitions, each ending in a reserve
// that takes the place of its bad blocks: boot code from block 0 (reserve:
// the "PMP: BootCode Parition MaxBB" blocks below the tokens start), tokens
// from "PMP: Tokens Parition Physical Block starts" (reserve: the "PMP:
// Tokens Parition MaxBB" blocks below the OS image start), and the OS image
// from "PMP: OS Image Parition Physical Block starts" to the device end
// (reserve: what is left of the socket's bad-block allowance, at the end).
// The image keeps the device's block numbers; within a partition data
// skips the partition's bad blocks, so they never move a later partition.
// The reserves are not programmed.
//
// A socket fails alone when a partition's bad blocks leave its data
// without room: the boot and tokens partitions by their allowances (a bad
// block on the tokens start moves the tokens data, so it counts there as
// well), the OS image partition by the blocks the host will program in it.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::Origin kAt = KIT_ORIGIN;
}

class BBMgr_PalmMP : public BadBlockMgr {
public:
    explicit BBMgr_PalmMP(BB_CTOR_ARGS) : BadBlockMgr(BB_CTOR_PASS), m_room(*this) {
        kit::Debug("BBMgr_PalmMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_PalmMP, p); }
    ~BBMgr_PalmMP() override { kit::Debug("BBMgr_PalmMP: dtor\n"); }

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    bool BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override {
        const u32 n = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
        return m_img_blocks < n ? m_img_blocks : n;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

private:
    bool Reserve(u32 log) const {
        return (log < m_dwTokensPhyStartBlock && log >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB) ||
               (log < m_dwOSImagePhyStartBlock && log >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB);
    }
    u32 StartOf(u32 log) const {
        return log < m_dwTokensPhyStartBlock    ? 0
               : log < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                : m_dwOSImagePhyStartBlock;
    }

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;
    kit::LaneRoom m_room;
};

int BBMgr_PalmMP::Initialize() {
    BadBlockMgr::Initialize();
    m_dwBootCodeMaxBB = kit::RequiredSetting(*this, "PMP: BootCode Parition MaxBB",
                                             "Missed Special Feature 'PMP: BootCode Parition MaxBB'", kAt);
    m_dwTokensMaxBB = kit::RequiredSetting(*this, "PMP: Tokens Parition MaxBB",
                                           "Missed Special Feature 'PMP: Tokens Parition MaxBB'", kAt);
    m_dwTokensPhyStartBlock = kit::RequiredSetting(*this, "PMP: Tokens Parition Physical Block starts",
                                                   "Missed PMP: Tokens Parition Physical Block starts'", kAt);
    m_dwOSImagePhyStartBlock = kit::RequiredSetting(*this, "PMP: OS Image Parition Physical Block starts",
                                                    "Missed PMP: OS Image Parition Physical Block starts'", kAt);
    const u32 B = m_dwBootCodeMaxBB, T = m_dwTokensMaxBB, Tk = m_dwTokensPhyStartBlock, O = m_dwOSImagePhyStartBlock;
    if (B > Tk) kit::Raise(*this, ERR_SETUP, kAt, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    // The partitions in order on the device, the reserves within the
    // allowance: otherwise the difference below and the programmed range
    // would wrap.
    if (O <= Tk || O >= m_dev_blocks)
        kit::Raisef(*this, ERR_SETUP, kAt,
                    "PMP: OS Image Parition Physical Block starts %u must lie after %u and below %u",
                    static_cast<unsigned>(O), static_cast<unsigned>(Tk), static_cast<unsigned>(m_dev_blocks));
    if (T >= O - Tk)
        kit::Raise(*this, ERR_SETUP, kAt, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    if (static_cast<u64>(B) + T > m_blk_bad_max)
        kit::Raisef(*this, ERR_SETUP, kAt, "PMP: the boot and tokens MaxBB (%u + %u) exceed the %u bad blocks allowed",
                    static_cast<unsigned>(B), static_cast<unsigned>(T), static_cast<unsigned>(m_blk_bad_max));
    for (u32 b = Tk - B; b < Tk; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    for (u32 b = O - T; b < O; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    kit::Debug("BBMgr_PalmMP::Initialize ()\n");
    kit::Debug("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(B), static_cast<int>(T),
               static_cast<int>(Tk), static_cast<int>(O));
    return 0;
}

// Every reserve block stands for one block above the programmed range
// that is good on every socket; the others are the skip translation from
// their partition's start.
int BBMgr_PalmMP::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (!Reserve(log)) {
        m_room.Translate(log, phys, StartOf(log), kAt);
        return 0;
    }
    u32 top = m_dev_blocks;
    for (u32 b = m_dev_blocks; b-- > 0;) {
        bool good = true;
        for (int i = 0; i < MAX_SOCKET_NUM && good; ++i) good = !kit::Listed(*this, i).Has(b);
        if (good) {
            top = b;
            break;
        }
    }
    if (top == m_dev_blocks || NumBlocksProgGet() > top)
        kit::Raise(*this, ERR_SETUP, kAt, "Too many BadBlocks ERROR: Please use another chip to load!");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) phys[i] = top;
    return 0;
}

bool BBMgr_PalmMP::BadBlocksReadNotify() {
    m_room.Reset();
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    const u32 B = m_dwBootCodeMaxBB, T = m_dwTokensMaxBB, Tk = m_dwTokensPhyStartBlock, O = m_dwOSImagePhyStartBlock;
    // The OS image's data up to the last block the host will program.
    const u32 end = kit::ProgrammedEnd(*this, NumBlocksProgGet());
    const u32 osRoom = end > O ? m_dev_blocks - end : m_dev_blocks - O;
    const u16 active = kit::ActiveLanes();
    bool noneLeft = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i))) continue;
        const kit::LaneList list = kit::Listed(*this, i);
        const int label = kit::LaneNumber(kit::LABEL_SOCKET, i);
        const u32 boot = list.BadIn(0, Tk);
        const u32 tokens = list.BadIn(Tk + 1, O), tokensPlaced = list.BadIn(Tk, O - 1);
        const u32 os = list.BadIn(O, m_dev_blocks - 1);
        bool failed = false;
        if (boot > B)
            failed = m_room.Fail(i, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                                 static_cast<int>(boot), label);
        else if (tokens > T || tokensPlaced > T)
            failed = m_room.Fail(i, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                                 static_cast<int>(tokens > T ? tokens : tokensPlaced), label);
        else if (end > O && os > osRoom)
            failed = m_room.Fail(i, "There are too many bad blocks#%d in OS image partition on DUT%d \n",
                                 static_cast<int>(os), label);
        noneLeft = failed || noneLeft;
    }
    return noneLeft;
}

BB_SCHEME_REGISTER(0x5D, "Palm MultiPartition", "..\\BBMgr_Palm_MultiPartition.cpp", BBMgr_PalmMP::Construct);
