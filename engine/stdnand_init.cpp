// Initialize: the driver, every setting of the job, and the bad-block scheme.
// Initialize runs at the start of every job; the module may stay loaded
// from one job to the next, so each job's settings start from the device
// records and the free-page state from nothing, whatever an earlier job
// left (the host buffers, the driver and the scheme stay in use).
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_state.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
constexpr const char* SF_VERIFY_AFTER_PROG = "Verify After Programming";
constexpr const char* SF_VERIFY_LEVEL = "Verify Level";
}

void StdNand::Initialize() {
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    HostArraysEnsure();
    SpindrelAlgorithm::Initialize();
    DriverInit();
    JobDefaultsSet();
    MarkSettingsRead();
    BusInit();
    SchemeEnsure();
    JobSettingsRead();
    ReadBackAndReadyInit();
    VerifySettingsRead();
    PageBufferEnsure();
    FreePageSettingsRead();
    JobStateReset();
    DetectionSettingRead();
    DieTableEnsure();
    ConfigurationLog();
    PreProgFlagsMake();
    Post("While an addressed error report, The address is formatted as:\n");
    Post("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");
    SafetySettingsRead();
    StreamingDecide();
    ExtraIdsRead();
}

void StdNand::HostBufEnsure(u8*& p, u32 bytes, u16 line, const char* text, const char* file) {
    if (p) return;
    p = static_cast<u8*>(Api()->BufferAlloc(bytes));
    if (!p) RaiseAt(ERR_SETUP, line, file, "%s", text);
}

void StdNand::HostArraysEnsure() {
    HostBufEnsure(m_PrimaryBadBlockInfo_p, m_DevBlocks, 1444, "No enough memory m_PrimaryBadBlockInfo_p");
    HostBufEnsure(m_SecondaryBadBlockInfo_p, m_DevBlocks, 1453, "No enough memory m_SecondaryBadBlockInfo_p");
    HostBufEnsure(m_MarkWrittenInfo_p, m_DevBlocks, __LINE__, "No enough memory m_MarkWrittenInfo_p", __FILE__);
    HostBufEnsure(m_SchemeMarkInfo_p, m_DevBlocks, __LINE__, "No enough memory m_SchemeMarkInfo_p", __FILE__);
}

void StdNand::DriverInit() {
    if (!m_NandAPI_p) m_NandAPI_p = NANDHardwareAPI::CreateObj();
    if (m_NandAPI_p->Initialize(Api(), m_bLegacyAdapter) != 0)
        Raise(ERR_UNSUPPORTED, 1465, "NandAPI initialize failed");
}

void StdNand::JobDefaultsSet() {
    m_BlkBadMax = m_RecordBlkBadMax;
    m_BadBlkmarkOffset = m_RecordMarkOffset;
    m_bForceOTPBlankCheck = false;
    m_bFill00InitialBB = false;
    m_bVerifyAfterProg = false;
    m_bSkipFreePages = false;
    m_bSkipLastFreeSpace = false;
    m_bNoSafetyIDCheck = false;
    m_bHardwareECC = false;
}

void StdNand::MarkSettingsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    if (api->SFValueGet("BB: max allowed", &v) && v < m_DevBlocks) m_BlkBadMax = v;

    if (api->SFValueGet("BB: mark position", &v) && v < m_SpareSize) {
        m_BadBlkmarkOffset = v;
        if (SmallPage16()) DefaultMarkTablePlace(v);
    }

    m_BBMarkCompMask = m_DefBBMarkCompMask;
    if (api->SFValueGet("BB: mark mask", &v) && v != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkCompMask = static_cast<u16>(v);
        if (SmallPage16()) DefaultMarkTableRecode(m_BBMarkCompMask);
    }
    dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n", static_cast<int>(m_BlkBadMax),
              static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);
}

void StdNand::BusInit() {
    const u32 n = (m_DevParms_p->Options2 >> 8) & 0xF;
    m_uSdelayBusyPoll = 50 * ((1u << n) - 1);
    dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
    FpgaSetUp();
}

void StdNand::FpgaSetUp() {
    if (m_NandAPI_p->SpeedUpInstalled()) {
        NAND_API_PARMS p;
        InitAPIParams(&p);
        m_NandAPI_p->SetFPGADefaults();
        m_NandAPI_p->SM_InitNandParameters(&p);
    }
    m_NandAPI_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

void StdNand::SchemeEnsure() {
    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params = {};
        params.dev_blocks = m_DevBlocks;
        params.img_blocks = m_ImgBlocks;
        params.pages_per_blk = m_PagesPerBlk;
        params.blk_bad_max = m_BlkBadMax;
        params.page_size = m_MainSize;
        params.spare_size = m_SpareSize;
        params.prog_api_p = Api();
        params.bus_width = m_DevParms_p->BusWidth;
        params.die_area_start = static_cast<u32>(m_DieAreaStart);
        params.die_user_start = static_cast<u32>(m_DieUserStart);
        params.die_area_end = static_cast<u32>(m_DieAreaEnd);
        params.die_user_end = static_cast<u32>(m_DieUserEnd);
        params.whole_area_size = static_cast<u32>(m_WholeAreaSize);
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBTypeSFName);
        if (m_bb_mgr_p) {
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bInitialized = true;
        }
    }
    if (!m_bInitialized) Raise(ERR_SETUP, 1624, "Initialization failed");
    // The scheme's own mark position, in every job it serves.
    const u32 off = m_bb_mgr_p->GetBadBlockMarkOffset();
    if (off) m_BadBlkmarkOffset = off & 0xFF;
}

void StdNand::JobSettingsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    m_bCheckBBMarkInImage = true;
    if (api->SFValueGet("Check BB Marker In DataFile", &v) && v == 0) m_bCheckBBMarkInImage = false;

    m_ErrBitsAllowed = m_ErrBitsAllowedSF = 0;
    if (api->SFValueGet("Error bits allowed in one page", &v)) {
        m_ErrBitsAllowed = m_ErrBitsAllowedSF = v;
        Post("Error bits allowed in one page=%d", static_cast<int>(v));
        if (v > 14) Raise(ERR_SETUP, 1647, "Error bits allowed in one page exceeds maximum of 16");
    }

    if (api->SFValueGet("Force OTP Blank Check", &v) && v) {
        m_bForceOTPBlankCheck = true;
        dbgprintf("Force OTP Blank Check Enabled \n");
    }

    m_BBType = 1;
    if (api->SFValueGet("Bad block handling type", &v)) m_BBType = v;
    if (m_BBType == 0) dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    if (api->SFValueGet("Fill00 to Initial BB", &v) && v) {
        if (api->JobTypeGet() != 1) Raise(ERR_SETUP, 1676, "\"Fill00 to Initial BB\" can only be used in Program Job");
        m_bFill00InitialBB = true;
        dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }
}

void StdNand::ReadBackAndReadyInit() {
    FlashProgAPI* api = Api();
    for (int i = 0; i < 4; ++i)
        m_DutReadReg_p[i] = hw::Reg16(api->HWRegAddrGet(static_cast<HW_REG_ID_E>(HW_REG_DUT_READ_0 + i)));
    m_ReadyBitMask = STATUS_READY;
    if (m_DevParms_p->Options & OPT_READY_BIT) {
        m_ReadyBitMask = static_cast<u16>(1u << ((m_DevParms_p->Options >> 20) & 7));
        dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    }
}

void StdNand::VerifySettingsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    if (api->SFValueGet(SF_VERIFY_AFTER_PROG, &v)) {
        Post("%s=%d", SF_VERIFY_AFTER_PROG, static_cast<int>(v));
        if (v > 1) RaiseF(ERR_SETUP, 1718, "Unexpected setting for %s", SF_VERIFY_AFTER_PROG);
        m_bVerifyAfterProg = v == 1;
    }

    m_VerifyLevelDiv = 1;
    if (api->SFValueGet(SF_VERIFY_LEVEL, &v)) {
        Post("%s=%d", SF_VERIFY_LEVEL, static_cast<int>(v));
        switch (v) {
        case 10: m_VerifyLevelDiv = 10; break;
        case 25: m_VerifyLevelDiv = 4; break;
        case 50: m_VerifyLevelDiv = 2; break;
        case 100: m_VerifyLevelDiv = 1; break;
        default: RaiseF(ERR_SETUP, 1735, "Unexpected setting for %s", SF_VERIFY_LEVEL);
        }
    }
}

void StdNand::PageBufferEnsure() {
    HostBufEnsure(m_PageBuf_p, m_PageBytes, __LINE__, "No enough memory m_PageBuf_p", __FILE__);
    std::memset(m_PageBuf_p, 0xFF, m_PageBytes);
}

// m_pPageFreeStatus: one bit per image page; m_pBlockLastFreeSpaceBgnPage:
// one u16 per image block.
void StdNand::FreePageSettingsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    if (api->SFValueGet("Skip Free Pages", &v) && v) m_bSkipFreePages = true;
    if (api->SFValueGet("Skip Last Free Space", &v) && v) m_bSkipLastFreeSpace = true;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (m_bSkipFreePages) dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
        dbgprintf("Within a block, The last Free spaces which all pages are filled with all 0xFF will "
                  "skip programming\n");
    HostBufEnsure(m_pPageFreeStatus, (m_ImgBlocks * m_PagesPerBlk + 7) / 8, 1775,
                  "No enough space for m_pPageFreeStatus");
    HostBufEnsure(m_pBlockLastFreeSpaceBgnPage, m_ImgBlocks * 2, 1779,
                  "No enough space for m_pBlockLastFreeSpaceBgnPage");
}

void StdNand::JobStateReset() {
    // The free pages of an earlier job's image are not this job's.
    if (m_pPageFreeStatus) std::memset(m_pPageFreeStatus, 0, (m_ImgBlocks * m_PagesPerBlk + 7) / 8);
    if (m_pBlockLastFreeSpaceBgnPage) std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImgBlocks * 2);
    StdNandState().lastAnalysedBlk = 0;
    m_bStdProgDone = false;
}

void StdNand::DetectionSettingRead() {
    u32 v = 0;
    m_BBMarkStyle = BBMARK_DEFAULT;
    m_BBDetection = 0;
    if (!Api()->SFValueGet("bad block detection", &v)) return;
    m_BBDetection = v;
    if (!v) return;
    m_BBMarkStyle = m_bb_mgr_p->BB_QueryStyle();
    Post("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
    Post("Please NOT put on programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
    case BBMARK_TABLE: Post("BBM Use BBMARK_TABLE BB mark style\n"); break;
    case BBMARK_PAGECHECK: Post("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
    case BBMARK_DEFAULT: Post("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
    default: Raise(ERR_SETUP, 1810, "Error: Unknown BB MARK STYLE");
    }
}

void StdNand::DieTableEnsure() {
    if (m_DieInfo_p) return;
    if (DieCount() > 1) Raise(ERR_SETUP, 1857, "Error: No die info while die numbers > 1");
    m_OwnDie = NandDieInfo{m_DevParms_p->DeviceId, m_pinCE, 0, m_DevBlocks - 1, {0, 0, 0, 0}};
    m_DieInfo_p = &m_OwnDie;
}

void StdNand::ConfigurationLog() {
    dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
    dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(DieCount()));
    if (m_DevParms_p->Options3 & OPT3_SUBTRACT_STARTBLK)
        dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (m_DevParms_p->Options3 & OPT3_FORCE_STD) dbgprintf("Force ZR2 to use std mode\n");
    if (m_PageBytes % 4) dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        dbgprintf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                  "supportted!\n");
}

void StdNand::PreProgFlagsMake() {
    const u32 pre = m_bb_mgr_p->GetNumBlocksPreProg();
    if (static_cast<s32>(pre) <= 0) return;
    if (m_PreProgFlags_p) Api()->BufferFree(m_PreProgFlags_p);
    m_PreProgFlags_p = nullptr;
    m_PreProgFlagsSize = 0;
    HostBufEnsure(m_PreProgFlags_p, pre + 5, __LINE__, "No enough memory m_PreProgFlags_p", __FILE__);
    std::memset(m_PreProgFlags_p, 0, pre + 5);
    m_PreProgFlagsSize = pre + 5;
    dbgprintf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(pre));
}

void StdNand::SafetySettingsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    if (api->SFValueGet("forcely close safety ID check", &v) && v) {
        m_bNoSafetyIDCheck = true;
        Post("safety ID check(what is designed to make sure the chip is properly working while detect BB) had "
             "been forcely closed, NOT recommend!\n");
    }
    if (api->SFValueGet("Hardware ECC", &v) && v == 1) m_bHardwareECC = true;
}

// Once the streaming path is ruled out it stays off for the module's life.
void StdNand::StreamingDecide() {
    FlashProgAPI* api = Api();
    StdNandModuleState& st = StdNandState();
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        st.bDisable_VC = true;
        Post("Disable VC as Skip Free Pages enabled.\n");
    }
    const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    for (u32 b = 0; b < progBlocks; ++b) {
        if (!api->BlockEnableGet(BLOCK_OP_PROGRAM, b + m_BlockOffset)) continue;
        if (QueryExpOnChipECCState(static_cast<int>(b))) {
            st.bDisable_VC = true;
            Post("Disable VC as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (DieCount() > 1) {
        st.bDisable_VC = true;
        Post("Disable VC as Multi-Dies not supported yet\n");
    }
    u32 v = 0;
    if (api->SFValueGet("Disable Velocast", &v) && v) {
        st.bDisable_VC = true;
        Post("Disable VC as special feature disabled it\n");
    }
    if (!st.bDisable_VC) {
        Post("WARNNING: Velocast can't fully support checking BB mark within data file\n");
        Post("Velocast can be disabled via speical feature [Disable Velocast]\n");
    }
}

void StdNand::ExtraIdsRead() {
    FlashProgAPI* api = Api();
    u32 v = 0;
    m_ExtraIDCount = 0;
    if (!api->SFValueGet("extra ID: check extra IDs", &v)) return;
    if (v >= 1 && v <= 10) m_ExtraIDCount = v;
    char text[160];
    std::snprintf(text, sizeof text, "check #%d extra IDs: ", static_cast<int>(m_ExtraIDCount));
    for (u32 j = 1; j <= m_ExtraIDCount; ++j) {
        char name[40];
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(j));
        u32 id = 0xFFFF;
        api->SFValueGet(name, &id);
        m_ExtraID[j - 1] = static_cast<u16>(id);
        const std::size_t len = std::strlen(text);
        std::snprintf(text + len, sizeof text - len, "_0x%X", m_ExtraID[j - 1]);
    }
    if (m_ExtraIDCount > 0) Post("%s", text);
}
