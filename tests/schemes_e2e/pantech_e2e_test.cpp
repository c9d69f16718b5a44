// "Pantech Bad Block Management" (0x76) as jobs on four sockets: each
// socket's three drives skipped over its own bad blocks, and its system
// block (content, chunk layout, Reed-Solomon parity) byte for byte against
// a reference written from the target's layout: its own field tables and
// parity register, not the module's code. Devices of 2048 blocks of 8
// pages of 2048 + 64 bytes (the system block's 8 pages), 40 bad allowed.
#include <cstring>

#include "schemes_e2e/reserve_reference.h"

using namespace reserveref;

namespace {
constexpr u32 ID = 0x76, D = 2048, PAGES = 8, PAGE = 2112;
const Geometry kGeo{D, D, PAGES, 2048, 64, 8, 40};

struct Sizes {
    u32 boot, data1, data2;
};
constexpr Sizes kSizes{10, 4, 4};

// --- The reference --------------------------------------------------------------
// GF(2^10), x^10 + x^3 + 1, the encoder's six registers as the target
// runs them.
struct Gf {
    u16 exp[1023];
    u16 log[1024];
    Gf() {
        u32 v = 1;
        for (u32 i = 0; i < 1023; ++i) {
            exp[i] = static_cast<u16>(v);
            log[v] = static_cast<u16>(i);
            v <<= 1;
            if (v & 0x400) v ^= 0x409;
        }
    }
    u16 mul(u16 a, u32 power) const { return a ? exp[(log[a] + power) % 1023] : 0; }
};
std::array<u8, 8> parityOf(const u8* chunk) {
    static const Gf gf;
    static const u32 g[6] = {966, 303, 603, 308, 976, 15};  // powers of α, x^5 .. x^0
    u16 r[6] = {};
    for (u32 i = 0; i < 520; ++i) {
        u16 sym = 0;
        for (u32 b = 0; b < 8; ++b)
            if ((chunk[i] >> b) & 1) sym = static_cast<u16>(sym | (1u << (9 - b)));
        const u16 f = sym ^ r[0];
        for (u32 k = 0; k < 5; ++k) r[k] = r[k + 1] ^ gf.mul(f, g[k]);
        r[5] = gf.mul(f, g[5]);
    }
    std::array<u8, 8> out{};
    u32 bit = 4;  // four zero bits first
    for (u32 k = 0; k < 6; ++k)
        for (u32 b = 0; b < 10; ++b, ++bit)
            if ((r[k] >> b) & 1) out[bit / 8] = static_cast<u8>(out[bit / 8] | (0x80 >> (bit % 8)));
    return out;
}

void le32(std::vector<u8>& c, u32 at, u32 v) {
    for (u32 k = 0; k < 4; ++k) c[at + k] = static_cast<u8>(v >> (8 * k));
}

// One socket's drives and system block.
struct Socket {
    std::map<u32, u32> blocks;    // logical -> physical, programmed ones
    std::vector<u8> pages;        // the 8 system-block pages as the flash holds them
    std::vector<u32> records[3];  // bad blocks per drive record
};
Socket socketOf(const std::vector<u32>& bad, Sizes z, u32 n = D - 40) {
    Socket s;
    const u32 first[3] = {0, 384, 1024}, walked[3] = {z.boot, z.data1, n - 1024},
              chosen[3] = {z.boot, z.data1, z.data2};
    for (u32 d = 0; d < 3; ++d) {
        u32 p = first[d];
        for (u32 i = 0; i < walked[d]; ++i) {
            while (listed(bad, p)) s.records[d].push_back(p++);
            if (i < chosen[d]) s.blocks[first[d] + i] = p;
            ++p;
        }
    }
    s.blocks[0] = 0;
    std::vector<u8> c(16384, 0xFF);
    const char ver[] = "OKNFS_SYS_FAT_100S";
    std::memcpy(&c[0], ver, 19);
    std::memcpy(&c[0x3E00], ver, 19);
    const u32 head[] = {0x200, 3,          0x204, 13,   0x208, 11,    0x210, 0x00010001, 0x214, 16,    0x218, 6128,
                        0x2B4, 0x00010001, 0x2B8, 6144, 0x2BC, 10240, 0x358, 0x00010001, 0x35C, 16384, 0x360, 16384};
    for (u32 k = 0; k < std::size(head); k += 2) le32(c, head[k], head[k + 1]);
    const u32 rec[3] = {0xA00, 0x1200, 0x1A00};
    for (u32 d = 0; d < 3; ++d) {
        std::memcpy(&c[rec[d]], "OKNFS1S0", 8);
        std::memcpy(&c[rec[d] + 2040], "OKNFS1S0", 8);
        le32(c, rec[d] + 8, static_cast<u32>(s.records[d].size()));
        for (u32 i = 0; i < s.records[d].size(); ++i) le32(c, rec[d] + 12 + 4 * i, s.records[d][i] * 16);
    }
    s.pages.assign(PAGES * PAGE, 0xFF);
    for (u32 k = 0; k < PAGES; ++k)
        for (u32 j = 0; j < 4; ++j) {
            u8 t[520];
            std::memcpy(t, &c[2048 * k + 512 * j], 512);
            std::memset(t + 512, 0xFF, 8);
            if (k < 2 && j == 0) std::memcpy(t + 512, &c[2048 * k + 2000], 4);
            if (k < 2 && j == 3) std::memset(t + 464, 0xFF, 4);
            u8* chunk = &s.pages[PAGE * k + 528 * j];
            for (u32 w = 0; w < 130; ++w)
                for (u32 b = 0; b < 4; ++b) chunk[4 * w + b] = t[4 * w + 3 - b];
            const auto par = parityOf(chunk);
            std::copy(par.begin(), par.end(), chunk + 520);
        }
    return s;
}

Scenario pantechScenario(const std::array<std::vector<u32>, 4>& bad, Sizes z = kSizes) {
    Scenario s;
    s.scheme = ID;
    s.imageBlocks = D;
    s.device = deviceOf(kGeo);
    s.deviceBadMax = 40;
    s.bad = bad;
    s.settings = [z](sim::Host& h) {
        h.setValue("Pantech_Skip: Boot and DMSS Size (in blocks)", z.boot);
        h.setValue("Pantech_Skip: Data 1 Size (in blocks)", z.data1);
        h.setValue("Pantech_Skip: Data 2 Size (in blocks)", z.data2);
    };
    return s;
}

// The lane's device: the drives' image blocks where the reference puts
// them, block 0 the system block, nothing else written.
void expectPantech(const EngineBench& e, int lane, Sizes z = kSizes) {
    SCOPED_TRACE("lane " + std::to_string(lane) + " (socket " + std::to_string(4 - lane) + ")");
    const Socket s = socketOf(e.scenario.bad[lane], z);
    auto chosen = [&e](u32 log) {
        if (e.scenario.selected.empty()) return true;
        for (const auto& [first, last] : e.scenario.selected)
            if (log >= first && log <= last) return true;
        return false;
    };
    Layout l;
    for (const auto& [log, phys] : s.blocks)
        if (log != 0 && chosen(log)) l.push_back({log, phys, 1});
    expectLayout(e, lane, l, {}, {0});
    for (u32 pg = 0; pg < PAGES; ++pg) {
        const std::vector<u8> want(s.pages.begin() + PAGE * pg, s.pages.begin() + PAGE * (pg + 1));
        EXPECT_EQ(e.pageRead(lane, 0, pg), want) << "system block page " << pg;
    }
}

const std::array<std::vector<u32>, 4> kBad = {{{5}, {384, 1024}, {}, {12, 386, 1500}}};
}  // namespace

// The reference's own parity agrees with the target's check values.
TEST(PantechReference, ParityOfTheCheckValues) {
    std::vector<u8> ff(520, 0xFF), zero(520, 0);
    EXPECT_EQ(parityOf(ff.data()), (std::array<u8, 8>{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
    EXPECT_EQ(parityOf(zero.data()), (std::array<u8, 8>{}));
}

// Each socket's drives skip its own bad blocks; its system block lists
// them per drive; a second job on the devices the first one wrote ends the
// same.
TEST(PantechJob, EachSocketHoldsItsDrivesAndSystemBlock) {
    EngineBench e(pantechScenario(kBad));
    expectTwoJobs(e, [&e](int lane) { expectPantech(e, lane); });
    // Lane 0: logical 5 to 9 on 6 to 10, drive 0's record one entry of 80.
    EXPECT_EQ(e.blockAt(0, 10), 9u);
    const std::vector<u8> page1 = e.pageRead(0, 0, 1);  // content 0xA00.. lies in page 1, chunk 1
    const u32 at = 528 + (0xA00 - 2048 - 512) + 8;      // the count, its bytes reversed
    EXPECT_EQ(std::vector<u8>(page1.begin() + at, page1.begin() + at + 8), (std::vector<u8>{0, 0, 0, 1, 0, 0, 0, 80}));
    // Lane 3: block 12 lies behind drive 0's last block: in no record.
    EXPECT_EQ(socketOf(kBad[3], kSizes).records[0].size(), 0u);
    EXPECT_EQ(e.pageRead(0, 0, 0)[2048], 0xFF) << "the mark byte of the system block";
}

namespace {
class PantechSweep : public ::testing::TestWithParam<u32> {};
}

TEST_P(PantechSweep, TheSocketsDrivesAndRecordsFollowIt) {
    sweepJob(pantechScenario(kBad), GetParam(), [](const EngineBench& e, int lane) { expectPantech(e, lane); });
}

// Block 0, drive 0's image blocks and the one behind, each drive's edges.
INSTANTIATE_TEST_SUITE_P(Positions, PantechSweep,
                         ::testing::Values(0u, 1u, 9u, 10u, 383u, 384u, 387u, 388u, 1023u, 1024u, 1027u, 1028u, 2046u,
                                           2047u));

namespace {
struct Overflow {
    const char* name;
    Sizes sizes;
    std::vector<u32> bad;  // lane 1's (socket 3)
    const char* line;      // null: the socket is served
};
void PrintTo(const Overflow& c, std::ostream* os) { *os << c.name; }
class PantechOverflow : public ::testing::TestWithParam<Overflow> {};
}  // namespace

// A socket whose image blocks do not fit their drive fails alone, at
// power-up, whichever blocks the host programs; the others are served.
TEST_P(PantechOverflow, ASocketItsDriveCannotHoldFailsAlone) {
    const Overflow& c = GetParam();
    // The other sockets' bad blocks lie in drive 2, which these jobs leave empty.
    const std::array<std::vector<u32>, 4> bad = {{{1030}, c.bad, {}, {1500, 2046}}};
    Scenario s = pantechScenario(bad, c.sizes);
    s.selected = {{0, 3}, {384, 387}};  // the walks are checked whole; four blocks of each are programmed
    EngineBench e(s);
    e.run(jobSteps());
    expectFailedAloneOrServed(e, 1, c.line, [&](int lane) { expectPantech(e, lane, c.sizes); });
}

INSTANTIATE_TEST_SUITE_P(Cases, PantechOverflow,
                         ::testing::Values(Overflow{"drive0_full_one_bad",
                                                    {384, 0, 0},
                                                    {200},
                                                    "Device Block in block map exceeds device FS start. (Skt3)\n"},
                                           Overflow{"drive0_one_short_one_bad", {383, 0, 0}, {200}, nullptr},
                                           Overflow{"drive1_full_one_bad",
                                                    {1, 640, 0},
                                                    {700},
                                                    "Device Block in block map exceeds device FS start. (Skt3)\n"},
                                           Overflow{"drive1_bad_behind_drive0", {1, 639, 0}, {383, 700}, nullptr}),
                         [](const auto& tc) { return std::string(tc.param.name); });
