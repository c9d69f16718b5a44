/*
 * Builds the simulated programmer the tests run on and registers a skip scheme that can hand out
 * unusual pages. The Rig constructor resets one shared configuration, tests change it through
 * vcConfig(), and the scheme reads it again at each call, so options must be set after the rig is
 * built. What is not configured falls through to BBMgr_Skip. Because the configuration is shared,
 * a second rig would clear the first one's options.
 */
#include "vc_rig.h"

#include <algorithm>

#include "bbm/BBMgr_Skip.h"

namespace vctest {

namespace {
VcSchemeConfig g_cfg;

class VcScheme : public BBMgr_Skip {
public:
    explicit VcScheme(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(VcScheme, p); }
    ~VcScheme() override = default;

    u32 NumBlocksProgGet() override { return g_cfg.blocks ? g_cfg.blocks : BBMgr_Skip::NumBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return g_cfg.blocks ? g_cfg.blocks : BBMgr_Skip::NumBlocksReadGet(); }
    u32 TotallyErrorBitsAllowedInBlock(int) override { return g_cfg.errorBitsPerBlock; }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override {
        const u32 n = BBMgr_Skip::NumWordsProgPerPageGet(blk, page);
        // An exact word count wins over a partial mark; a partial page of 2112 words reports 2080.
        const auto w = g_cfg.words.find({blk, page});
        if (w != g_cfg.words.end()) return w->second;
        return g_cfg.partial.count({blk, page}) ? n - 32 : n;
    }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const int r = BBMgr_Skip::PageDataGet(blk, page, mode, data, info);
        const PageKey key{blk, page};
        if (!data[0]) return r;
        if (g_cfg.foreign.count(key)) {
            // The bytes stay the same but now lie outside the window, which is what makes the page
            // foreign to the stream.
            m_own[0].assign(data[0], data[0] + m_page_sz_bytes);
            for (int l = 0; l < 4; ++l) data[l] = m_own[0].data();
        } else if (g_cfg.perSocket.count(key)) {
            // Each socket's page is the image page, read from the host.
            u8* place = data[0];
            mode = DATA_MODE_PER_SOCKET;
            // Block 1 page 9 is page 1 * 64 + 9 = 73, at byte 308352.
            const u32 offset = (blk * m_pages_per_blk + page) * m_page_sz_bytes;
            const auto lanes = g_cfg.perSocketLanes.find(key);
            for (int l = 0; l < 4; ++l) {
                m_own[l].assign(m_page_sz_bytes, 0xFF);
                void* dst = m_own[l].data();
                m_prog_api_p->ImageBufGet(offset, &dst, m_page_sz_bytes);
                // With mask 0x1 lane 0 gets the page and lanes 1 to 3 get null; with no entry all
                // four get it.
                const bool gets = lanes == g_cfg.perSocketLanes.end() || (lanes->second >> l) & 1;
                data[l] = gets ? m_own[l].data() : nullptr;
            }
            // A scheme of this kind also puts its page where the window
            // has it (never into the host's own window).
            if (g_cfg.perSocketFillsWindow && info.src_kind != IMAGE_SRC_STREAMABLE)
                std::copy(m_own[0].begin(), m_own[0].end(), place);
        }
        return r;
    }

private:
    // A member, because the pointers handed out must stay valid after PageDataGet returns; the
    // next special page overwrites it.
    std::array<std::vector<u8>, 4> m_own;
};
BB_SCHEME_REGISTER(VC_SCHEME_ID, "Streaming test scheme", "..\\vc_rig.cpp", VcScheme::Construct);
}  // namespace

VcSchemeConfig& vcConfig() { return g_cfg; }

Rig::Rig(sim::FpgaConfig fpga, u8 lanes) {
    g_cfg = VcSchemeConfig{};
    sim::ProgrammerConfig cfg;
    cfg.fpga = fpga;
    cfg.lanes = lanes;
    prog = std::make_unique<sim::Programmer>(cfg);
}

Rig::~Rig() { prog->disconnect(); }

void Rig::image(const std::vector<u8>& bytes, u32 blocks) {
    img = std::make_shared<sim::MemoryImage>(bytes);
    // On the other FPGA kinds the image is not streamable, so the same test can run there on the
    // other paths.
    img->streamableSet(prog->fpga.kind() == sim::FpgaKind::Streaming);
    prog->host.imageSet(img, static_cast<u64>(BLOCK_BYTES) * DEVICE_BLOCKS, 1);
    prog->host.blockSelectionReset(blocks, blocks);
}

StdNand* Rig::engine() { return testsupport::connectedEngine(*prog); }

std::vector<sim::StepResult> Rig::run(const std::vector<sim::Step>& steps, u32 windowBlocks) {
    return testsupport::runConnected(*prog, steps, windowBlocks);
}

std::optional<sim::HostError> firstError(const std::vector<sim::StepResult>& steps) {
    for (const sim::StepResult& s : steps)
        if (s.error) return s.error;
    return std::nullopt;
}

}  // namespace vctest
