// Every registered scheme through the engine: built by its number, power-up
// with bad blocks on every socket, erase, program, verify and power-down. A
// scheme that needs settings gets those of its contract set-up
// (tests/<folder>/contract_setup*.cpp), with its image and work space; one
// that needs another geometry runs on devices of that geometry, the engine
// built from a test device file of it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>

#include "support/engine_bench.h"

using namespace testsupport;

namespace {

// The settings a contract set-up makes, read back from the bench's host.
struct SettingsOf : sim::Host {
    static auto member() { return &SettingsOf::m_settings; }
};
using Settings = std::map<std::string, std::variant<u32, std::string>>;

bool sameDevice(const Geometry& a, const Geometry& b) {
    return a.blocks == b.blocks && a.pagesPerBlock == b.pagesPerBlock && a.mainWords == b.mainWords &&
           a.spareWords == b.spareWords && a.busWidth == b.busWidth && a.maxBad == b.maxBad;
}

struct Contract {
    Settings settings;
    std::function<void(u32, u32, u8*)> image;
    u32 workSpace = 0;
    u64 imageBytes = 0;  // the image's size as the host reports it
};
Contract contractOf(const ContractSetup& setup) {
    SchemeBench b(setup.geo);
    setup.prepare(b);
    return {b.host.*SettingsOf::member(), b.imageFill(), b.host.workSpaceSize(), b.host.image()->size()};
}

constexpr u32 kProgrammed = 8;  // image blocks the job programs

// Schemes that by design leave pages of logical block 0 unprogrammed: that
// block counts as placed when exactly those pages are erased and every
// other page holds the image.
const std::map<u32, std::vector<u32>> kBlockZeroLeft = {
    {0x62, {2, 3, 4, 5}},
    {0x8A, {4, 5, 6, 7, 8, 9}},
    {0xB0, {4, 5, 6, 7, 8, 9}},
    {0xBA, {4, 5, 6, 7, 8, 9}},
};

// Schemes that put a page of their own in place of one page of an image
// block: the image block and the page.
const std::map<u32, std::pair<u32, u32>> kGeneratedPage = {{0x0B, {0, 0}},
                                                           {0x27, {0, 15}},
                                                           {0xA6, {0, 63}},
                                                           {0x63, {0, 0}},
                                                           {0x9D, {0, 0}},
                                                           {0xB2, {0, 0}},
                                                           {0xB9, {0, 0}},
                                                           // the relocation table, last page of block 0
                                                           {0x6C, {0, 3}},
                                                           {0xC9, {0, 3}},
                                                           {0xE6, {0, 3}},
                                                           {0xE9, {0, 3}},
                                                           {0xF8, {0, 3}},
                                                           {0xE1, {0, 3}},
                                                           {0xEC, {0, 3}},
                                                           // the flag page, the page before the last of block 0
                                                           {0x6F, {0, 62}}};

// Schemes that replace bad blocks from a reserve far up the device (at its
// top for the relocation-table schemes): their image blocks are looked for
// on every block.
const std::set<u32> kReserveSchemes = {0x0B, 0x10, 0x7F, 0xA9, 0x6C, 0xC9, 0xE6, 0xE9, 0xF8, 0xE1, 0xAE, 0xCE, 0xD0,
                                       0x5F, 0x70, 0x21, 0x1C, 0x4C, 0x8E, 0x8D, 0xD6, 0x94, 0xDA, 0xD2, 0xD4, 0xEC};
// Schemes whose image is one stream of pages starting a page early: a
// block holds image block l's pages 1 on, then block l + 1's page 0.
const std::set<u32> kShiftedByOnePage = {0x10};

// Schemes that write every page in a layout of their own (the IM file's
// sector layout, block 0 on the highest good block; the Voicemate2
// management page over image block 0's first page): their own end-to-end
// tests check each socket's flash byte for byte; here the job must pass
// and the bad blocks stay as they were. The ICERA schemes write header
// and the bad blocks stay as they were. The ICERA schemes write header
// blocks of their own from block 0, the Lexmark scheme its header and
// table into block 0.
const std::set<u32> kOwnLayout = {0xE8, 0x33, 0x41, 0x98, 0xF0, 0xDE};

// Schemes that put pages of their own in place of several pages of an
// image block: the image block and the pages.
// (The Pantech system block: pages 0 to 7 of block 0.)
const std::map<u32, std::pair<u32, std::vector<u32>>> kGeneratedPages = {{0xED, {0, {0, 1, 2, 3}}},
                                                                         {0x76, {0, {0, 1, 2, 3, 4, 5, 6, 7}}}};

std::optional<u32> placedAt(const EngineBench& e, u32 id, int lane, u32 blk) {
    if (kShiftedByOnePage.count(id)) {
        const u32 pages = e.geo.pagesPerBlock;
        const auto first = e.imageAt(lane, blk, 0);
        if (!first || first->page != 1) return std::nullopt;
        for (u32 pg = 0; pg < pages; ++pg) {
            const u32 n = first->blk * pages + pg + 1;
            if (e.imageAt(lane, blk, pg) != ImagePage{n / pages, n % pages}) return std::nullopt;
        }
        return first->blk;
    }
    if (const auto l = e.blockAt(lane, blk)) return l;
    if (const auto gen = kGeneratedPages.find(id); gen != kGeneratedPages.end()) {
        const auto& [log, generated] = gen->second;
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
            const bool own = std::find(generated.begin(), generated.end(), pg) != generated.end();
            if (own ? !e.written(lane, blk, pg) : e.imageAt(lane, blk, pg) != ImagePage{log, pg}) return std::nullopt;
        }
        return log;
    }
    if (const auto gen = kGeneratedPage.find(id); gen != kGeneratedPage.end()) {
        const auto [log, generated] = gen->second;
        for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg)
            if (pg != generated && e.imageAt(lane, blk, pg) != ImagePage{log, pg}) return std::nullopt;
        return log;
    }
    const auto it = kBlockZeroLeft.find(id);
    if (it == kBlockZeroLeft.end()) return std::nullopt;
    for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
        const bool left = std::find(it->second.begin(), it->second.end(), pg) != it->second.end();
        if (left ? e.written(lane, blk, pg) : e.imageAt(lane, blk, pg) != ImagePage{0, pg}) return std::nullopt;
    }
    return 0u;
}

class RegisteredEndToEnd : public ::testing::TestWithParam<u32> {};

}  // namespace

TEST_P(RegisteredEndToEnd, EraseProgramVerifyWithBadBlocksOnEverySocket) {
    const u32 id = GetParam();
    const ContractSetup* setup = ContractSetup::find(id);
    Contract contract;
    if (setup && setup->prepare) contract = contractOf(*setup);
    const Settings& settings = contract.settings;

    Scenario s;
    s.scheme = id;
    if (setup && !sameDevice(setup->geo, Geometry::thisDevice())) {
        s.device = deviceOf(setup->geo);
        s.deviceBadMax = setup->geo.maxBad;
    }
    const u32 n = setup ? setup->geo.blocks : 2048;
    s.imageBlocks = n;
    // A scheme whose image must fit its user area reports a smaller one.
    const u64 blockBytes = static_cast<u64>(setup ? setup->geo.pageBytes() * setup->geo.pagesPerBlock : 0);
    if (blockBytes && contract.imageBytes && contract.imageBytes / blockBytes < n)
        s.imageBlocks = static_cast<u32>(contract.imageBytes / blockBytes);
    s.image = contract.image;
    s.markWords = {0, 1, 2, 5};  // marks every mark table of these schemes sees
    s.settings = [&settings](sim::Host& h) {
        for (const auto& [name, v] : settings) {
            if (std::holds_alternative<u32>(v))
                h.setValue(name, std::get<u32>(v));
            else
                h.setString(name, std::get<std::string>(v));
        }
    };
    // "None" handles no bad block: its full erase takes the factory marks
    // and the power-down re-scan then fails every socket, as it should.
    for (int lane = 0; lane < 4 && id != 0; ++lane)
        s.bad[lane] = {3u + lane, 500u + 13 * lane, n / 2 + lane, n - 100 - lane};

    EngineBench e(s);
    if (contract.workSpace) e.host().workSpaceSizeSet(contract.workSpace);
    std::set<u32> selected;
    // Whatever the scheme selects, the operator programs only the first blocks.
    e.run({sim::Step::Erase, sim::Step::BlankCheck, sim::Step::Program, sim::Step::Verify},
          [&selected, n](sim::Host& h) {
              for (u32 b = 0; b < n; ++b) {
                  if (b >= kProgrammed) h.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
                  if (h.blockSelected(BLOCK_OP_PROGRAM, b)) selected.insert(b);
              }
          });

    if (const auto err = e.error()) {
        // A scheme may refuse this device or these settings, saying why.
        const sim::StepResult& init = e.step(sim::Step::Initialize);
        const sim::StepResult& up = e.step(sim::Step::PowerUp);
        ASSERT_TRUE(init.error || up.error) << "raised after power-up: " << err->what();
        EXPECT_TRUE(err->code == 553 || err->code == 552) << err->what();
        EXPECT_FALSE(err->text.value_or("").empty()) << "error " << err->code << " without a text";
        return;
    }
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE("lane " + std::to_string(lane));
        std::multiset<u32> found;
        const u32 looked = kReserveSchemes.count(id) ? e.geo.blocks : 64;
        for (u32 blk = 0; blk < looked; ++blk)
            if (const auto l = placedAt(e, id, lane, blk)) found.insert(*l);
        for (u32 l : selected) {
            if (kOwnLayout.count(id)) break;
            EXPECT_EQ(found.count(l), 1u) << "image block " << l << " on the device's first blocks";
        }
        for (u32 b : s.bad[lane]) {
            if (e.untouched(lane, b)) continue;
            // Or filled with zeros in its mark pages, as some schemes ask.
            for (u32 pg = 0; pg < e.geo.pagesPerBlock; ++pg) {
                const std::vector<u8> page = e.pageRead(lane, b, pg);
                const u8 want = pg < 2 ? 0x00 : 0xFF;
                EXPECT_EQ(std::count(page.begin(), page.end(), want), static_cast<long>(page.size()))
                    << "bad block " << b << " page " << pg;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Registered, RegisteredEndToEnd, ::testing::ValuesIn(testsupport::registeredSchemeIds()),
                         [](const auto& tc) { return testsupport::schemeCaseName(tc.param); });
