#include "support/scheme_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "frame/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "platform/ose/ose.h"
#include "sim/fpga/FpgaMap.h"

namespace testsupport {

// The board as the framework sees it: the socket register shows the lanes
// the host still counts as active; other registers hold what was written.
struct BenchBus : hw::Bus {
    explicit BenchBus(sim::Host* h) : host(h), prev(hw::busGet()) { hw::busSet(this); }
    ~BenchBus() override { hw::busSet(prev); }
    u16 read16(u32 a) override {
        if (a == sim::fpgamap::SOCKET) return static_cast<u16>((mem16[a] & 0x0FFF) | (host->lanesActive() << 12));
        return mem16[a];
    }
    void write16(u32 a, u16 v) override { mem16[a] = v; }
    u32 read32(u32 a) override { return mem32[a]; }
    void write32(u32 a, u32 v) override { mem32[a] = v; }
    sim::Host* host;
    hw::Bus* prev;
    std::map<u32, u16> mem16;
    std::map<u32, u32> mem32;
};

namespace {
void putBe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
u32 getBe32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
constexpr u32 GENERATED = 0x80000000u;
}

// --- BenchImage ------------------------------------------------------------

u64 BenchImage::read(u64 offset, u8* dst, u64 len) {
    const u32 pb = m_geo.pageBytes();
    const u64 whole = static_cast<u64>(m_geo.imageBlocks) * m_geo.pagesPerBlock * pb;
    if (offset >= whole) return 0;
    len = std::min(len, whole - offset);
    std::vector<u8> page(pb);
    for (u64 k = 0; k < len;) {
        const u64 at = offset + k;
        const u64 idx = at / pb;
        const u32 in = static_cast<u32>(at % pb);
        m_page(static_cast<u32>(idx / m_geo.pagesPerBlock), static_cast<u32>(idx % m_geo.pagesPerBlock), page.data());
        const u64 n = std::min<u64>(len - k, pb - in);
        std::memcpy(dst + k, page.data() + in, n);
        k += n;
    }
    return len;
}

// --- LaneFlash -------------------------------------------------------------

u32 LaneFlash::rec(u32 blk, u32 page) const {
    const std::size_t i = static_cast<std::size_t>(blk) * m_geo.pagesPerBlock + page;
    return i < m_rec.size() ? m_rec[i] : 0;
}

void LaneFlash::write(u32 blk, u32 page, const u8* data, u32 words, std::optional<ImagePage> src) {
    if (m_rec.empty()) {
        m_rec.assign(static_cast<std::size_t>(m_geo.blocks) * m_geo.pagesPerBlock, 0);
        m_words.assign(m_rec.size(), 0);
    }
    const std::size_t i = static_cast<std::size_t>(blk) * m_geo.pagesPerBlock + page;
    if (m_rec[i] != 0)
        m_overwrites.emplace_back(blk, page);
    else
        ++m_written;
    const u32 full = m_geo.mainWords + m_geo.spareWords;
    m_words[i] = static_cast<u16>(std::min(words, full));
    if (src) {
        m_rec[i] = 1 + src->blk * m_geo.pagesPerBlock + src->page;
    } else {
        const std::size_t n = static_cast<std::size_t>(m_words[i]) * m_geo.wordBytes();
        m_generated.emplace_back(data, data + n);
        m_rec[i] = GENERATED | static_cast<u32>(m_generated.size() - 1);
    }
}

void LaneFlash::erase(u32 blk) {
    if (m_rec.empty()) return;
    for (u32 p = 0; p < m_geo.pagesPerBlock; ++p) {
        u32& r = m_rec[static_cast<std::size_t>(blk) * m_geo.pagesPerBlock + p];
        if (r) --m_written;
        r = 0;
    }
}

std::optional<ImagePage> LaneFlash::imageAt(u32 blk, u32 page) const {
    const u32 r = rec(blk, page);
    if (r == 0 || (r & GENERATED)) return std::nullopt;
    return ImagePage{(r - 1) / m_geo.pagesPerBlock, (r - 1) % m_geo.pagesPerBlock};
}

std::optional<u32> LaneFlash::blockAt(u32 blk) const {
    const auto p = imageAt(blk, 0);
    if (!p || p->page != 0) return std::nullopt;
    return p->blk;
}

std::vector<u8> LaneFlash::read(u32 blk, u32 page) const {
    std::vector<u8> out(m_geo.pageBytes(), 0xFF);
    const u32 r = rec(blk, page);
    if (r == 0) return out;
    const std::size_t n =
        static_cast<std::size_t>(m_words[static_cast<std::size_t>(blk) * m_geo.pagesPerBlock + page]) *
        m_geo.wordBytes();
    if (r & GENERATED) {
        const auto& g = m_generated[r & ~GENERATED];
        std::copy(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(std::min(n, g.size())), out.begin());
    } else {
        std::vector<u8> img(m_geo.pageBytes());
        imageFill((r - 1) / m_geo.pagesPerBlock, (r - 1) % m_geo.pagesPerBlock, img.data());
        std::copy(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(n), out.begin());
    }
    return out;
}

// --- SchemeBench -------------------------------------------------------------

namespace {
int liveBenches = 0;
}

SchemeBench::SchemeBench(Geometry g) : geo(g) {
    // The board services, the pool and the bus are one per process.
    if (liveBenches) throw std::logic_error("SchemeBench: one bench at a time (end the other's scope first)");
    ++liveBenches;
    ose::moduleStateReset();
    hw::ProcessorConfig cpu;  // the FPGA on chip select 3, 5 wait states
    cpu.br3 = 0xFA400001u;
    cpu.or3 = 0xFFFF0050u;
    hw::processorReset(cpu);
    m_bus = std::make_unique<BenchBus>(&host);
    theLM_Phapi.LMRegisterAPI(&host);
    m_poolAtStart = LM_Phapi::PoolCountGet();
    for (int i = 0; i < 4; ++i) {
        m_flash.emplace_back(geo);
        m_flash.back().imageFill = [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); };
    }
    m_image = std::make_shared<BenchImage>(geo, [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); });
    // Word order 1: the first byte of a 16-bit image word is its high byte.
    host.imageSet(m_image, static_cast<u64>(geo.blocks) * geo.pagesPerBlock * geo.pageBytes(), 1);
    // The operator selects every image block for programming.
    host.blockSelectionReset(geo.imageBlocks, geo.blocks);
}

SchemeBench::~SchemeBench() {
    if (m_scheme) {
        try {
            destroy();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "destroying the scheme raised: " << e.what();
        }
    }
    m_bus.reset();
    ose::moduleStateReset();
    --liveBenches;
}

void SchemeBench::bad(int lane, std::vector<u32> blocks) { m_bad[lane] = std::move(blocks); }

void SchemeBench::badAll(const std::vector<u32>& blocks) {
    for (auto& l : m_bad) l = blocks;
}

void SchemeBench::image(std::function<void(u32, u32, u8*)> fill) {
    m_imageFill = std::move(fill);
    m_windowValid = false;
}

void defaultImagePage(const Geometry& g, u32 blk, u32 page, u8* bytes) {
    const u32 main = g.mainWords * g.wordBytes();
    std::memset(bytes, 0xA5, main);
    std::memset(bytes + main, 0xFF, g.pageBytes() - main);
    putBe32(bytes, blk);
    putBe32(bytes + 4, page);
}

void SchemeBench::imagePage(u32 blk, u32 page, u8* bytes) const {
    if (m_imageFill) return m_imageFill(blk, page, bytes);
    defaultImagePage(geo, blk, page, bytes);
}

std::optional<ImagePage> SchemeBench::stampOf(const u8* bytes) {
    if (!bytes) return std::nullopt;
    return ImagePage{getBe32(bytes), getBe32(bytes + 4)};
}

BadBlockMgr& SchemeBench::scheme() {
    if (!m_scheme) throw std::logic_error("SchemeBench: build() a scheme first");
    return *m_scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS SchemeBench::params() {
    u32 maxBad = geo.maxBad;
    u32 v = 0;
    if (host.SFValueGet("BB: max allowed", &v) && v < geo.blocks) maxBad = v;
    return BadBlockMgr::BB_SCHEME_PARAMS{geo.blocks,
                                         geo.imageBlocks,
                                         geo.pagesPerBlock,
                                         maxBad,
                                         geo.mainWords,
                                         geo.spareWords,
                                         &host,
                                         geo.busWidth,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0};
}

BadBlockMgr& SchemeBench::build(u32 schemeId) {
    host.setValue("Bad block handling type", schemeId);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    BadBlockMgr::GetAllBBSchemes();
    m_scheme = BadBlockMgr::Construct(&p, nullptr);
    m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return *m_scheme;
}

std::vector<u16> SchemeBench::laneWords(int lane, u32 blk, u32 page) const {
    const std::vector<u8> bytes = m_flash[lane].read(blk, page);
    const u32 n = geo.mainWords + geo.spareWords;
    std::vector<u16> w(n);
    for (u32 k = 0; k < n; ++k)
        w[k] = geo.busWidth == 16 ? static_cast<u16>((bytes[2 * k] << 8) | bytes[2 * k + 1]) : bytes[k];
    // A factory-bad block carries its mark in pages 0 and 1.
    const auto& bl = m_bad[lane];
    if (page < 2 && std::find(bl.begin(), bl.end(), blk) != bl.end()) {
        const u32 at = geo.mainWords + (m_scheme ? m_scheme->GetBadBlockMarkOffset() : 0);
        if (at < n) w[at] = 0;
    }
    return w;
}

void SchemeBench::scanPageCheck(u8 active) {
    BadBlockMgr& s = scheme();
    const u32 n = geo.mainWords + geo.spareWords;
    const u16 busMask = geo.busWidth == 16 ? 0xFFFF : 0x00FF;
    std::vector<u16> data(n), mask(n), result(n);
    for (u32 blk = 0; blk < geo.blocks; ++blk) {
        for (int j = 0; j < static_cast<int>(geo.pagesPerBlock) && j < s.BB_MarkGetNumPages(static_cast<int>(blk));
             ++j) {
            int page = 0;
            std::fill(data.begin(), data.end(), 0xFFFF);
            std::fill(mask.begin(), mask.end(), 0);
            std::fill(result.begin(), result.end(), 0);
            s.BB_MarkQueryPage(j, static_cast<int>(blk), page, data.data(), mask.data());
            for (int lane = 0; lane < 4; ++lane) {
                if (!(active & (1u << lane))) continue;
                const std::vector<u16> w = laneWords(lane, blk, static_cast<u32>(page));
                for (u32 k = 0; k < n; ++k)
                    if ((w[k] ^ data[k]) & ~mask[k] & busMask) result[k] |= static_cast<u16>(1u << lane);
            }
            const u16 r = s.BB_MarkAnalyzePageResult(j, static_cast<int>(blk), result.data());
            if ((r >> 8) & active) return;
        }
    }
}

bool SchemeBench::scanTable(u8 active) {
    BadBlockMgr& s = scheme();
    std::vector<u16> buf[4];
    u16* ptrs[4];
    const u64 limit = static_cast<u64>(geo.pagesPerBlock) * geo.blocks;
    for (int i = 0; i < static_cast<int>(limit) && i < s.BB_TableGetNumPages(); ++i) {
        int blk = 0, page = 0;
        s.BB_TableQueryPage(i, blk, page);
        for (int lane = 0; lane < 4; ++lane) {
            buf[lane] = (active & (1u << lane)) && blk >= 0 && static_cast<u32>(blk) < geo.blocks
                            ? laneWords(lane, static_cast<u32>(blk), static_cast<u32>(page))
                            : std::vector<u16>(geo.mainWords + geo.spareWords, 0xFFFF);
            ptrs[lane] = buf[lane].data();
        }
        if (!s.BB_TableAnalyzeResult(i, ptrs)) break;
    }
    return true;
}

void SchemeBench::powerUp() {
    BadBlockMgr& s = scheme();
    const u8 active = host.lanesActive();
    m_info.assign(geo.blocks, 0);
    for (int lane = 0; lane < 4; ++lane)
        if (active & (1u << lane))
            for (u32 b : m_bad[lane])
                if (b < geo.blocks) m_info[b] |= static_cast<u8>(1u << lane);

    s.BB_InitialHandleBBMark();
    u32 detection = 0;
    host.SFValueGet("bad block detection", &detection);
    if (detection) {
        const BBMARK_STYLE_E style = s.BB_QueryStyle();
        if (style == BBMARK_PAGECHECK) scanPageCheck(active);
        if (style == BBMARK_TABLE) scanTable(active);
        if (style != BBMARK_DEFAULT) {
            std::vector<u8> info(geo.blocks, 0);
            if (s.BB_GetBadBlockInfo(info.data())) {
                m_info = info;
            } else if (detection == 1) {
                host.EvtLogPost("BB mark style As error met\n");
                host.SocketFailReport(AlgorithmTypes::BADBLOCK_CHECK, host.lanesActive(), 0, 0);
                host.ErrorThrow(ERR_SETUP, __LINE__, "bench", "Unknown error calling BadBlockMemUpdate");
            } else {
                host.EvtLogPost("Use BBMARK_DEFAULT BB mark style As error met\n");
            }
        }
    }

    for (u32 blk : m_deselected) host.BlockEnableSet(BLOCK_OP_PROGRAM, blk, true);
    m_deselected.clear();
    m_factory = m_info;
    m_firstProgram = true;
    m_mark = MarkRequest{};
    m_mark.pageData.assign(geo.pageBytes(), 0xFF);
    m_mark.result = s.GetBlocksToMarkBad(m_mark.count, m_mark.list, m_mark.pageData.data(), &m_mark.pages);
    if (m_mark.result != 2) {
        for (int lane = 0; lane < 4; ++lane) {
            if (!(host.lanesActive() & (1u << lane)) || !m_mark.list[lane]) continue;
            for (int k = 0; k < m_mark.count[lane]; ++k)
                if (m_mark.list[lane][k] < geo.blocks) m_info[m_mark.list[lane][k]] |= static_cast<u8>(1u << lane);
        }
    }
    s.NewDevicesNotify();
    for (u32 b = 0; b < geo.blocks; ++b)
        if (m_info[b] && s.ReportBadBlock(m_info[b], b) != 0)
            host.ErrorThrow(ERR_SETUP, __LINE__, "bench", "Unknown error calling ReportBadBlock");
    s.ReportBackBadBlock(m_info.data());
    s.PostBadBlockInfo();
    if (s.BadBlocksReadNotify())
        host.ErrorThrow(ERR_SETUP, __LINE__, "bench", "unexpected number or position of bad blocks see eventlog");
}

void SchemeBench::powerDown() { scheme().CleanUpGetBlocksToMarkBad(m_mark.count, m_mark.list); }

void SchemeBench::destroy() {
    if (!m_scheme) return;
    BadBlockMgr* s = m_scheme;
    m_scheme = nullptr;
    s->DeleteObj();
    EXPECT_EQ(LM_Phapi::PoolCountGet(), m_poolAtStart) << "the scheme left blocks in the static pool";
    EXPECT_EQ(host.buffersOutstanding(), 0u) << "the scheme kept host buffers";
    EXPECT_EQ(host.bufferFaults(), 0) << "the scheme freed host buffers it did not own";
}

Lanes SchemeBench::phys(u32 log) {
    Lanes p{};
    scheme().BlockNumTranslate(log, p.data());
    return p;
}

ImagePageInfo& SchemeBench::window(u32 blk) {
    const u32 pb = geo.pageBytes();
    const u32 count = blk < geo.imageBlocks ? std::min(m_windowBlocks, geo.imageBlocks - blk) : 1;
    const std::size_t bytes = static_cast<std::size_t>(count) * geo.pagesPerBlock * pb;
    // The default image differs from page to page only in its name: once
    // laid out, a window only needs its pages renamed.
    const bool rename = !m_imageFill && m_windowValid && m_windowFirst < geo.imageBlocks && m_window.size() == bytes;
    m_window.resize(bytes);
    for (u32 b = 0; b < count; ++b)
        for (u32 p = 0; p < geo.pagesPerBlock; ++p) {
            u8* at = m_window.data() + (static_cast<std::size_t>(b) * geo.pagesPerBlock + p) * pb;
            if (blk + b >= geo.imageBlocks) {
                std::memset(at, 0xFF, pb);
            } else if (rename) {
                putBe32(at, blk + b);
                putBe32(at + 4, p);
            } else {
                imagePage(blk + b, p, at);
            }
        }
    const u64 offset = static_cast<u64>(blk) * geo.pagesPerBlock * pb;
    ImagePageInfo& w = m_info_window;
    w = ImagePageInfo{};
    w.beg_data_p = m_window.data();
    w.end_data_p = m_window.data() + bytes - 1;
    w.img_offset = static_cast<u32>(offset);
    w.img_offset_hi = static_cast<u32>(offset >> 32);
    w.first_blk = blk;
    w.num_blks = count;
    w.src_kind = 1;
    w.stream_addr_hi = w.stream_addr_lo = 0xFFFFFFFFu;
    m_windowValid = true;
    m_windowFirst = blk;
    m_windowCount = count;
    return w;
}

PageData SchemeBench::page(u32 blk, u32 pageNo) {
    BadBlockMgr& s = scheme();
    if (!m_windowValid || (blk < geo.imageBlocks && (blk < m_windowFirst || blk >= m_windowFirst + m_windowCount)))
        window(blk < geo.imageBlocks ? blk : 0);
    PageData d;
    d.words = s.NumWordsProgPerPageGet(blk, pageNo);
    u8* data[4] = {};
    s.PageDataGet(blk, pageNo, d.mode, data, m_info_window);
    for (int i = 0; i < 4; ++i) d.data[i] = data[i];
    const u8* beg = m_window.data();
    const u8* end = beg + m_window.size();
    const u32 pb = geo.pageBytes();
    for (int i = 0; i < 4; ++i) {
        const u8* p = d.lane(i);
        if (!p || p < beg || p >= end) continue;
        const std::size_t dist = static_cast<std::size_t>(p - beg);
        if (dist % pb) continue;
        const u64 idx = static_cast<u64>(m_windowFirst) * geo.pagesPerBlock + dist / pb;
        d.image[i] = ImagePage{static_cast<u32>(idx / geo.pagesPerBlock), static_cast<u32>(idx % geo.pagesPerBlock)};
    }
    return d;
}

void SchemeBench::program() { program(0, blocksProg()); }

// What the first program after a power-up does before the main pass: the
// blocks the scheme asked to have marked, the zero fill of bad blocks, and
// the blocks the scheme wants written first.
void SchemeBench::firstProgram() {
    BadBlockMgr& s = scheme();
    const u8 active = host.lanesActive();
    if (m_mark.result == 0) {
        for (int lane = 0; lane < 4; ++lane) {
            if (!(active & (1u << lane)) || !m_mark.list[lane]) continue;
            for (int k = 0; k < m_mark.count[lane]; ++k) {
                const u32 blk = m_mark.list[lane][k];
                if (blk >= geo.blocks || (m_factory[blk] & (1u << lane))) continue;
                for (int pg = 0; pg < m_mark.pages; ++pg)
                    m_flash[lane].write(blk, static_cast<u32>(pg), m_mark.pageData.data(),
                                        geo.mainWords + geo.spareWords, std::nullopt);
            }
        }
    }
    if (s.FillBadBlocksWithZeros() == 1) {
        const std::vector<u8> zeros(geo.pageBytes(), 0);
        for (u32 blk = 0; blk < geo.blocks; ++blk)
            for (int lane = 0; lane < 4; ++lane) {
                // A socket out of the job sees no bus cycle.
                if (!(m_info[blk] & active & (1u << lane))) continue;
                if (s.EraseBadBlockBeforeFillWithZeros() == 1) m_flash[lane].erase(blk);
                for (u32 pg = 0; pg < 2; ++pg)
                    m_flash[lane].write(blk, pg, zeros.data(), geo.mainWords + geo.spareWords, std::nullopt);
            }
    }
    for (u32 i = 0; i < s.GetNumBlocksPreProg(); ++i) {
        Lanes ph{};
        u32 blk = static_cast<u32>(s.GetPreProgBlock(i, ph.data()));
        if (blk < geo.imageBlocks) {
            if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, blk)) continue;
            host.BlockEnableSet(BLOCK_OP_PROGRAM, blk, false);
            m_deselected.push_back(blk);
        } else {
            blk = geo.blocks - 1;  // erased data, under the device's last block number
        }
        for (u32 pg = 0; pg < geo.pagesPerBlock; ++pg) {
            const PageData d = page(blk, pg);
            for (int lane = 0; lane < 4; ++lane) {
                u8* p = d.lane(lane);
                if ((active & (1u << lane)) && p && ph[lane] < geo.blocks)
                    m_flash[lane].write(ph[lane], pg, p, d.words, d.image[lane]);
            }
        }
    }
}

void SchemeBench::program(u32 first, u32 count) {
    if (m_firstProgram) {
        m_firstProgram = false;
        firstProgram();
    }
    const u32 end = std::min<u64>(static_cast<u64>(first) + count, blocksProg());
    for (u32 log = first; log < end; ++log) {
        if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, log)) continue;
        const Lanes ph = phys(log);
        const u8 active = host.lanesActive();
        for (u32 pg = 0; pg < geo.pagesPerBlock; ++pg) {
            const PageData d = page(log, pg);
            for (int i = 0; i < 4; ++i) {
                u8* p = d.lane(i);
                if (!(active & (1u << i)) || !p) continue;
                if (ph[i] >= geo.blocks) {
                    ADD_FAILURE() << "lane " << i << ": logical block " << log << " went to block " << ph[i]
                                  << ", past the device end";
                    continue;
                }
                m_flash[i].write(ph[i], pg, p, d.words, d.image[i]);
            }
        }
    }
}

bool SchemeBench::logged(const std::string& text, bool whole) const {
    for (const auto& l : host.eventLog())
        if (whole ? l == text : l.find(text) != std::string::npos) return true;
    return false;
}

std::optional<sim::HostError> errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const sim::HostError& e) {
        return e;
    }
    return std::nullopt;
}

// --- Contract set-ups ---------------------------------------------------------

namespace {
std::map<u32, const ContractSetup*>& setups() {
    static std::map<u32, const ContractSetup*> m;
    return m;
}
}

ContractSetup::ContractSetup(u32 id_, Geometry g, std::function<void(SchemeBench&)> p)
    : id(id_), geo(g), prepare(std::move(p)) {
    setups()[id] = this;
}

const ContractSetup* ContractSetup::find(u32 id) {
    auto it = setups().find(id);
    return it == setups().end() ? nullptr : it->second;
}

std::vector<u32> registeredSchemeIds() {
    std::vector<u32> ids;
    for (int i = 0; i < BadBlockMgr::BBSchemeCountGet(); ++i) {
        void* id = nullptr;
        BadBlockMgr::BBSchemeAt(i)(BadBlockMgr::BB_QUERY_ID, &id);
        ids.push_back(static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)));
    }
    return ids;
}

std::string schemeCaseName(u32 id) {
    BadBlockMgr::BB_QUERY_FN f = nullptr;
    const char* name = "";
    if (BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &f)) BadBlockMgr::BBSchemeGetName(f, &name);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X_", id);
    std::string s = hex;
    for (const char* c = name; *c; ++c) s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return s;
}

}  // namespace testsupport
