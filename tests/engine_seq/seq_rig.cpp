#include "seq_rig.h"

#include <cstring>

#include "bbm/BBMgr_Skip.h"

namespace seqtest {

namespace {
SeqSchemeConfig g_cfg;

class SeqScheme : public BBMgr_Skip {
public:
    explicit SeqScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(SeqScheme, p); }

    int GetBlocksToMarkBad(int* count, u32** list, u8* pageData, int* nPages) override {
        if (g_cfg.markResult == 2) return 2;
        for (int i = 0; i < 4; ++i) {
            count[i] = static_cast<int>(g_cfg.markLists[i].size());
            list[i] = g_cfg.markLists[i].empty() ? nullptr : g_cfg.markLists[i].data();
        }
        // The mark: the factory mark word of the page (spare word 0).
        pageData[2 * m_page_size] = g_cfg.markByte;
        pageData[2 * m_page_size + 1] = g_cfg.markByte;
        *nPages = g_cfg.markPages;
        return g_cfg.markResult;
    }
    void CleanUpGetBlocksToMarkBad(int* count, u32** list) override {
        for (int i = 0; i < 4; ++i) {
            count[i] = 0;
            list[i] = nullptr;
        }
    }
    int FillBadBlocksWithZeros() override { return g_cfg.fillZeros; }
    int EraseBadBlockBeforeFillWithZeros() override { return g_cfg.eraseBeforeFill; }
    u32 GetNumBlocksPreProg() override { return static_cast<u32>(g_cfg.preProg.size()); }
    int GetPreProgBlock(u32 i, u32 phys[4]) override {
        const PreProgBlock& b = g_cfg.preProg.at(i);
        for (int l = 0; l < 4; ++l) phys[l] = b.phys[static_cast<std::size_t>(l)];
        return b.logical;
    }
    u32 ErrorBitsAllowedPerSector(int) override { return g_cfg.errorBitsPerSector; }

    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (g_cfg.lastBlockByte && blk == m_dev_blocks - 1) {
            own[0].assign(m_page_sz_bytes, *g_cfg.lastBlockByte);
            own[0][m_mainarea_sz_bytes] = own[0][m_mainarea_sz_bytes + 1] = 0xFF;  // the mark reads good
            mode = DATA_MODE_SHARED;
            for (int l = 0; l < 4; ++l) data[l] = own[0].data();
            return 1;
        }
        const int r = BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
        auto it = g_cfg.perSocket.find({blk, page});
        if (it == g_cfg.perSocket.end() || !data[0]) return r;
        const u8* shared = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (int l = 0; l < 4; ++l) {
            if (!(it->second & (1u << l))) {
                data[l] = nullptr;
                continue;
            }
            own[l].assign(shared, shared + m_page_sz_bytes);
            own[l][0] = static_cast<u8>(l);
            data[l] = own[l].data();
        }
        return r;
    }
    ~SeqScheme() override = default;

private:
    std::array<std::vector<u8>, 4> own;
};

BB_SCHEME_REGISTER(SEQ_SCHEME_ID, "Sequencer test scheme", "..\\seq_rig.cpp", SeqScheme::Construct);
} // namespace

SeqSchemeConfig& seqConfig() { return g_cfg; }
void seqReset() { g_cfg = SeqSchemeConfig{}; }

Rig::Rig(sim::FpgaConfig fpga) {
    sim::ProgrammerConfig cfg;
    cfg.fpga = fpga;
    prog = std::make_unique<sim::Programmer>(cfg);
}

Rig::~Rig() { prog->disconnect(); }

void Rig::image(const std::vector<u8>& bytes, u32 blocks) {
    prog->host.imageSet(std::make_shared<sim::MemoryImage>(bytes), static_cast<u64>(BLOCK_BYTES) * 2048, 1);
    prog->host.blockSelectionReset(blocks, blocks);
}

StdNand* Rig::engine() { return testsupport::connectedEngine(*prog); }

std::vector<sim::StepResult> Rig::run(const std::vector<sim::Step>& steps) {
    return testsupport::runConnected(*prog, steps);
}

} // namespace seqtest
