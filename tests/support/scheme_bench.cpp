#include "support/scheme_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "frame/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "platform/ose/ose.h"

namespace testsupport {

namespace {
void putBe32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
u32 getBe32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }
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

void LaneFlash::factoryTake() {
    m_factory.clear();
    for (u32 blk = 0; blk < m_geo.blocks; ++blk)
        for (u32 pg = 0; pg < m_geo.pagesPerBlock; ++pg)
            if (!m_dev->pageErased(blk, pg)) m_factory[{blk, pg}] = m_dev->pageRead(blk, pg);
}

std::vector<u8> LaneFlash::factoryPage(u32 blk, u32 page) const {
    const auto it = m_factory.find({blk, page});
    return it == m_factory.end() ? std::vector<u8>(m_geo.pageBytes(), 0xFF) : it->second;
}

bool LaneFlash::written(u32 blk, u32 page) const {
    if (m_dev->pageProgrammed(blk, page)) return true;
    const auto it = m_factory.find({blk, page});
    if (it == m_factory.end()) return !m_dev->pageErased(blk, page);
    return m_dev->pageRead(blk, page) != it->second;
}

u32 LaneFlash::pagesWritten() const {
    u32 n = 0;
    for (u32 blk = 0; blk < m_geo.blocks; ++blk)
        for (u32 pg = 0; pg < m_geo.pagesPerBlock; ++pg) n += written(blk, pg) ? 1 : 0;
    return n;
}

std::optional<ImagePage> LaneFlash::imageAt(u32 blk, u32 page) const {
    if (m_dev->pageErased(blk, page)) return std::nullopt;
    const std::vector<u8> bytes = m_dev->pageRead(blk, page);
    const std::optional<ImagePage> name = SchemeBench::stampOf(bytes.data());
    if (!name || name->blk >= m_geo.imageBlocks || name->page >= m_geo.pagesPerBlock) return std::nullopt;
    std::vector<u8> want(m_geo.pageBytes());
    m_image(name->blk, name->page, want.data());
    if (want == bytes) return name;
    // Programming only clears bits: over a factory's page not erased since,
    // what the factory left stays.
    const auto f = m_factory.find({blk, page});
    if (f == m_factory.end()) return std::nullopt;
    for (std::size_t k = 0; k < want.size(); ++k) want[k] &= f->second[k];
    if (want != bytes) return std::nullopt;
    return name;
}

std::optional<u32> LaneFlash::blockAt(u32 blk) const {
    const auto p = imageAt(blk, 0);
    if (!p || p->page != 0) return std::nullopt;
    return p->blk;
}

void LaneFlash::write(u32 blk, u32 page, const u8* data, u32 words) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(words) * m_geo.wordBytes(), m_geo.pageBytes());
    m_dev->pageWriteRaw(blk, page, std::vector<u8>(data, data + n));
}

// --- The factory's marks, the algorithm ----------------------------------------

void factoryMarks(sim::NandDevice& dev, const std::vector<u32>& blocks, const std::vector<u32>& units, u16 value) {
    const sim::NandGeometry& g = dev.geometry();
    const u32 unit = g.unitBytes();
    for (u32 blk : blocks) {
        if (blk >= g.blocks) continue;
        for (u32 pg = 0; pg < 2 && pg < g.pagesPerBlock; ++pg) {
            std::vector<u8> page = dev.pageRead(blk, pg);
            for (u32 k : units) {
                if (k >= g.spareUnits) continue;
                u8* at = &page[static_cast<std::size_t>(g.mainUnits + k) * unit];
                if (unit == 2) *at++ = static_cast<u8>(value >> 8);
                *at = static_cast<u8>(value);
            }
            dev.pageWriteRaw(blk, pg, page);
        }
    }
}

SpindrelAlgorithm* AlgorithmSlot::load() {
    unload();
    m_alg = m_file ? m_prog->connect(*m_file) : m_prog->connect();
    if (!m_alg)
        throw std::runtime_error(m_file ? "the engine could not be built from the device file"
                                        : "the module did not answer signal 3");
    return m_alg;
}

void AlgorithmSlot::unload() {
    if (!m_alg) return;
    m_alg = nullptr;
    m_prog->disconnect();
    const sim::Host& host = m_prog->host;
    EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u) << "the algorithm left blocks in the static pool";
    EXPECT_EQ(host.buffersOutstanding(), 0u) << "the algorithm kept host buffers";
    EXPECT_EQ(host.bufferFaults(), 0) << "the algorithm freed host buffers it did not own";
}

// --- SchemeBench -------------------------------------------------------------

namespace {
bool benchLives = false;

// A bus neither 8 nor 16 bits wide has no simulated device: the scheme is
// then only constructed, and the programmer's devices stay unused.
sim::ProgrammerConfig configOf(const Geometry& g, sim::FpgaKind fpga) {
    sim::ProgrammerConfig cfg;
    cfg.fpga = sim::FpgaConfig::of(fpga);
    if (g.busWidth == 8 || g.busWidth == 16) cfg.geometry = deviceOf(g);
    return cfg;
}
}

SchemeBench::OneAtATime::OneAtATime() {
    if (benchLives) throw std::logic_error("SchemeBench: one bench at a time (end the other's scope first)");
    benchLives = true;
}

SchemeBench::OneAtATime::~OneAtATime() { benchLives = false; }

sim::NandGeometry deviceOf(const Geometry& g) {
    const bool small = g.mainWords <= 512;
    sim::NandGeometry n = small             ? sim::NandGeometry::x8SmallPage()
                          : g.busWidth == 8 ? sim::NandGeometry::x8LargePage()
                                            : sim::NandGeometry::x16Default();
    n.blocks = g.blocks;
    n.pagesPerBlock = g.pagesPerBlock;
    n.mainUnits = g.mainWords;
    n.spareUnits = g.spareWords;
    n.busWidth = g.busWidth;
    if (small) n.rowCycles = n.pages() > 0x10000 ? 3 : 2;
    return n;
}

SchemeBench::SchemeBench(Geometry g, sim::FpgaKind fpga)
    : m_prog(std::make_unique<sim::Programmer>(configOf(g, fpga))), host(m_prog->host), geo(g) {
    // Until the module is loaded, the board services serve this host (for
    // tests that construct a scheme themselves).
    ose::moduleStateReset();
    theLM_Phapi.LMRegisterAPI(&host);
    for (int i = 0; i < 4; ++i)
        m_flash.emplace_back(geo, m_prog->lane(i), [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); });
    m_image = std::make_shared<BenchImage>(geo, [this](u32 b, u32 p, u8* bytes) { imagePage(b, p, bytes); });
    // Word order 1: the first byte of a 16-bit image word is its high byte.
    host.imageSet(m_image, static_cast<u64>(geo.blocks) * geo.pagesPerBlock * geo.pageBytes(), 1);
    // The operator selects every image block for programming.
    host.blockSelectionReset(geo.imageBlocks, geo.blocks);
}

SchemeBench::~SchemeBench() {
    try {
        destroy();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "destroying the algorithm raised: " << e.what();
    }
    m_job.reset();
    m_prog.reset();
    ose::moduleStateReset();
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

void SchemeBench::run(sim::Step step) {
    if (!m_job) throw std::logic_error("SchemeBench: build() a scheme first");
    m_steps.push_back(m_job->run(step));
    if (m_steps.back().error) throw *m_steps.back().error;
}

BadBlockMgr& SchemeBench::build(u32 schemeId) {
    if (m_alg || m_scheme) throw std::logic_error("SchemeBench: one build per bench");
    host.setValue("Bad block handling type", schemeId);
    for (int lane = 0; lane < 4; ++lane) {
        sim::NandFaults f;
        f.factoryBad = m_bad[lane];
        f.badMark = 0xFFFF;  // the marks are written where the scheme looks, below
        m_prog->lane(lane).faultsSet(f);
    }
    std::unique_ptr<DeviceFile> file;
    if (!(geo == Geometry::thisDevice())) {
        file = std::make_unique<DeviceFile>(deviceFileOf(deviceOf(geo), geo.maxBad));
        file->params.ImgBlocks = geo.imageBlocks;  // the image blocks the record gives the scheme
    }
    m_alg = std::make_unique<AlgorithmSlot>(*m_prog, std::move(file));
    m_alg->load();
    m_job = std::make_unique<sim::Job>(host, m_alg->get());
    m_job->begin({sim::Step::Program});
    run(sim::Step::Initialize);
    m_scheme = m_alg->engine()->BBMgrGet();
    if (!m_scheme) throw std::logic_error("SchemeBench: Initialize left the engine without a scheme");
    factoryMark();
    return *m_scheme;
}

// The factory's mark, 0 in pages 0 and 1 at every spare unit the scheme
// looks at: the words its mark table names, else its mark offset.
void SchemeBench::factoryMark() {
    std::vector<u32> at;
    if (m_scheme->HasSpecialBBmark()) {
        const u16* codes = m_scheme->GetSpecialBBmark();
        for (u32 k = 0; codes && k <= geo.spareWords && codes[k] != BBMARK_END; ++k)
            if (codes[k] >= BBMARK_WORD_FF && codes[k] <= BBMARK_HIGH_NOT_FF) at.push_back(k);
    } else {
        at.push_back(m_scheme->GetBadBlockMarkOffset());
    }
    for (int lane = 0; lane < 4; ++lane) {
        factoryMarks(m_prog->lane(lane), m_bad[lane], at, 0x0000);
        m_flash[static_cast<std::size_t>(lane)].factoryTake();
    }
}

BadBlockMgr& SchemeBench::construct(u32 schemeId) {
    if (m_alg || m_scheme) throw std::logic_error("SchemeBench: one build per bench");
    host.setValue("Bad block handling type", schemeId);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    BadBlockMgr::GetAllBBSchemes();
    m_scheme = BadBlockMgr::Construct(&p, nullptr);
    m_constructed = true;
    m_scheme->GetBadBlockMarkOffset();
    m_scheme->Initialize();
    m_scheme->NewImageDataNotify();
    return *m_scheme;
}

void SchemeBench::powerUp() { run(sim::Step::PowerUp); }

void SchemeBench::powerDown() { run(sim::Step::PowerDown); }

void SchemeBench::destroy() {
    if (m_constructed && m_scheme) {
        std::exchange(m_scheme, nullptr)->DeleteObj();
        EXPECT_EQ(LM_Phapi::PoolCountGet(), 0u) << "the scheme left blocks in the static pool";
        EXPECT_EQ(host.buffersOutstanding(), 0u) << "the scheme kept host buffers";
        EXPECT_EQ(host.bufferFaults(), 0) << "the scheme freed host buffers it did not own";
    }
    if (!m_alg) return;
    m_scheme = nullptr;
    m_job.reset();
    m_alg.reset();
}

std::vector<std::string> SchemeBench::destroyedLines() {
    const std::size_t before = debug.lines().size();
    const bool engine = m_alg && m_alg->get();
    destroy();
    const std::vector<std::string> lines = debug.lines();
    auto from = lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size()));
    if (engine) {
        const auto own = std::find(from, lines.end(), "StdNand dtor\n");
        if (own != lines.end()) from = own + 1;
    }
    return {from, lines.end()};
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

void SchemeBench::program() { program(0, geo.imageBlocks); }

void SchemeBench::program(u32 first, u32 count) {
    // Blocks outside the range are set aside for the pass, then given back.
    const u64 end = static_cast<u64>(first) + count;
    std::vector<u32> aside;
    for (u32 b = 0; b < geo.imageBlocks; ++b)
        if ((b < first || b >= end) && host.BlockEnableGet(BLOCK_OP_PROGRAM, b)) {
            host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
            aside.push_back(b);
        }
    try {
        run(sim::Step::Program);
    } catch (...) {
        for (u32 b : aside) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
        throw;
    }
    for (u32 b : aside) host.BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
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

::testing::AssertionResult registeredAs(u32 id, const char* name, const char* file) {
    BadBlockMgr::BB_QUERY_FN f = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &f))
        return ::testing::AssertionFailure() << "no scheme 0x" << std::hex << id;
    void* held = nullptr;
    void* heldFile = nullptr;
    if (!f(BadBlockMgr::BB_QUERY_NAME, &held) || !f(BadBlockMgr::BB_QUERY_FILE_NAME, &heldFile))
        return ::testing::AssertionFailure() << "scheme 0x" << std::hex << id << " answers no name or file";
    const std::string n = static_cast<const char*>(held), fn = static_cast<const char*>(heldFile);
    if (n != name || fn != file)
        return ::testing::AssertionFailure() << "scheme 0x" << std::hex << id << " is \"" << n << "\" in \"" << fn
                                             << "\", not \"" << name << "\" in \"" << file << "\"";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
