// "Samsung GBBM2.2 For PIA File" (0x4D) and "XSR with ADI solution"
// (0xAC) through the engine on four sockets of a small device (64 blocks of
// 8 pages of this device's size, 4 KB main areas, so the spare entries lie
// at 0x1000), each socket with its own factory bad blocks: the special
// blocks, the replacements and every control page byte for byte as the
// target reads them (written out here), what the host was told, the
// partition scan ending at the first missing setting, a second job on the
// devices the first one wrote, single-bad-block sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/codes.h"
#include "schemes/vendorfs/XsrScheme.h"
#include "support/engine_bench.h"

using namespace testsupport;

namespace {
using Bytes = std::vector<u8>;
constexpr u32 PIA = 0x4D, ADI = 0xAC;
constexpr u32 D = 64, RS = 48, RN = 16;
constexpr u32 kMain = 4096, kPage = 4096 + 128;

// PIA: user area from block 2, unlocked area from 20. ADI: locked area from
// 8, unlocked from 24, boot code in 6 blocks.
constexpr u32 kUba = 2, kPiaL = 20, kAdiL = 24, kBoot = 6;

struct Part {
    u32 id, attr, start, length;
};
const Part kParts[3] = {{0x10, 0x1, 0x0, 0x40000}, {0x20, 0x2, 0x20000, 0x80000}, {0x30, 0x3, 0x100000, 0x8000}};

void partitions(sim::Host& h, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        const std::string p = "Partition " + std::to_string(i + 1) + " ";
        h.setValue(p + "ID", kParts[i].id);
        h.setValue(p + "Attribute", kParts[i].attr);
        h.setValue(p + "Start", kParts[i].start);
        h.setValue(p + "Length", kParts[i].length);
    }
}

void settings(sim::Host& h, u32 scheme) {
    h.setValue("RBA area: Start block", RS);
    h.setValue("RBA area: Number of blocks", RN);
    h.setValue("Partition Table Format start size", 1);
    partitions(h, 3);
    // Partition 4 is missing its Start: the scan ends there, partition 5 unread.
    h.setValue("Partition 4 ID", 0x40);
    h.setValue("Partition 4 Attribute", 0x4);
    h.setValue("Partition 5 ID", 0x50), h.setValue("Partition 5 Attribute", 5);
    h.setValue("Partition 5 Start", 0), h.setValue("Partition 5 Length", 0x8000);
    if (scheme == PIA) {
        h.setValue("UBA area: Start block", kUba);
        h.setValue("Unlocked area: Start block", kPiaL);
    } else {
        h.setValue("Unlocked area: Start block", kAdiL);
        h.setValue("BootCode SizeBlock", kBoot);
    }
}

sim::NandGeometry device() {
    sim::NandGeometry g = sim::NandGeometry::x16Default();
    g.blocks = D;
    g.pagesPerBlock = 8;
    return g;
}

Scenario scenario(u32 scheme, std::array<std::vector<u32>, 4> bad) {
    Scenario s;
    s.scheme = scheme;
    s.imageBlocks = D;
    s.device = device();
    s.deviceBadMax = 20;
    s.bad = std::move(bad);
    s.settings = [scheme](sim::Host& h) { settings(h, scheme); };
    return s;
}

// Sockets with different factory bad blocks: none; the locked and the
// unlocked area and the device's last block; the RBA's first block and the
// user area's edges; the boot area (for ADI: blocks 3 and 5) and more.
const std::array<std::vector<u32>, 4> kBad = {std::vector<u32>{}, {10, 30, 63}, {19, 20, 47, 48}, {3, 5, 9, 33, 50, 62}};

// ----- The target's layout, written out --------------------------------------

struct Lane {
    u32 special[6];                         // reserved 1, 2, UPCB 1, 2, LPCB 1, 2
    std::vector<std::pair<u32, u32>> repl;  // bad user block, its replacement
};

Lane laneOf(u32 scheme, std::vector<u32> bad) {
    std::sort(bad.begin(), bad.end());
    auto good = [&](u32 b) { return !std::binary_search(bad.begin(), bad.end(), b); };
    Lane l{};
    u32 c = D - 1;
    while (!good(c)) --c;
    l.special[4] = c--;
    while (!good(c)) --c;
    l.special[5] = c--;
    u32 u = RS;
    for (u32 k = 0; k < 4; ++k) {
        while (!good(u)) ++u;
        l.special[k] = u++;
    }
    const u32 L = scheme == PIA ? kPiaL : kAdiL;
    for (u32 b : bad) {
        if (b >= RS || (scheme == ADI && b < 8)) continue;
        if (b < L) {
            while (!good(c)) --c;
            l.repl.push_back({b, c--});
        } else {
            while (!good(u)) ++u;
            l.repl.push_back({b, u++});
        }
    }
    return l;
}

Bytes unit(std::initializer_list<u8> head) {
    Bytes u(512, 0xFF);
    std::copy(head.begin(), head.end(), u.begin());
    return u;
}
void le(Bytes& u, u32 at, u32 v, u32 n) {
    for (u32 k = 0; k < n; ++k) u[at + k] = static_cast<u8>(v >> (8 * k));
}
Bytes header(const char* tag, u32 blk) {
    Bytes u = unit({});
    std::memcpy(u.data(), tag, 8);
    le(u, 8, 1, 2), le(u, 10, blk, 2), le(u, 12, 0, 4), le(u, 16, 0, 4);
    return u;
}
Bytes partitionPage(u32 scheme, u32 blockBytes = 0x8000) {
    Bytes u = unit({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'});
    le(u, 8, scheme == PIA ? 0x00011000 : 0x00010000, 4);
    // PIA counts one more than the partitions whose Start is not 0 (two of
    // three); ADI the three read. Start and Length in blocks (main bytes).
    const u32 n = scheme == PIA ? 3 : 3;
    le(u, 12, n, 4);
    for (u32 i = 0; i < n; ++i) {
        le(u, 16 + 16 * i, kParts[i].id, 4), le(u, 20 + 16 * i, kParts[i].attr, 4);
        le(u, 24 + 16 * i, kParts[i].start / blockBytes, 4), le(u, 28 + 16 * i, kParts[i].length / blockBytes, 4);
    }
    return u;
}
Bytes map(const Lane& l, bool locked, u32 scheme) {
    Bytes u = unit({0xFE, 0xFC, 0x01, 0x00});
    const u32 L = scheme == PIA ? kPiaL : kAdiL;
    u32 at = 4;
    for (auto [b, r] : l.repl)
        if ((b < L) == locked) le(u, at, b, 2), le(u, at + 2, r - RS, 2), at += 4;
    return u;
}

// Spare entry of a unit: FF FF FF FF FF FE FF FF, its ECC from byte 8.
Bytes entry(const Bytes& u, u32 scheme) {
    Bytes e(16, 0xFF);
    e[5] = 0xFE;
    if (scheme == PIA)
        xsr::XsrEcc4(u.data(), e.data() + 8);
    else
        xsr::XsrEcc3(u.data(), e.data() + 8);
    return e;
}
// A control page: A twice, B twice, their spare entries (B's: erased, the
// map's own for a PIA tail, or the empty sector's).
// On a 16-bit bus whose host keeps the other word order every unit lies
// with the bytes of each word exchanged.
Bytes swapped(Bytes v) {
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) std::swap(v[i], v[i + 1]);
    return v;
}
Bytes controlPage(Bytes a, Bytes ea, Bytes b, Bytes eb, bool swap = false) {
    if (swap) a = swapped(a), ea = swapped(ea), b = swapped(b), eb = swapped(eb);
    Bytes p(kPage, 0xFF);
    for (u32 k = 0; k < 2; ++k) {
        std::copy(a.begin(), a.end(), p.begin() + 0x200 * k);
        std::copy(b.begin(), b.end(), p.begin() + 0x400 + 0x200 * k);
        std::copy(ea.begin(), ea.end(), p.begin() + kMain + 0x10 * k);
        std::copy(eb.begin(), eb.end(), p.begin() + kMain + 0x20 + 0x10 * k);
    }
    return p;
}

// Each socket's flash: the control pages, the other special blocks erased,
// every user block where the target looks for it; a socket in `failed`
// is not checked.
void expectXsr(const EngineBench& e, u32 scheme, u8 failed = 0) {
    const bool swap = e.scenario.wordOrder == 0;
    expectJobPassed(e, failed);
    const Bytes erased(kPage, 0xFF), none(16, 0xFF);
    for (int lane = 0; lane < 4; ++lane) {
        if (failed & (1u << lane)) continue;
        SCOPED_TRACE("lane " + std::to_string(lane));
        const Lane l = laneOf(scheme, e.scenario.bad[lane]);
        const Bytes u0 = header("ULOCKPCH", l.special[3]);
        const Bytes u1 = partitionPage(scheme);
        const Bytes u2 = header("LOCKPCHD", scheme == PIA ? l.special[4] : l.special[5]);
        const Bytes u3 = map(l, false, scheme), u4 = map(l, true, scheme);
        const Bytes empty = unit({0xFE, 0xFC, 0x01, 0x00});
        for (u32 pg = 0; pg < 8; ++pg) {
            SCOPED_TRACE("page " + std::to_string(pg));
            Bytes upcb = erased, lpcb = erased;
            if (pg == 0) {
                upcb = controlPage(u0, entry(u0, scheme), unit({}), none, swap);
                lpcb = controlPage(u2, entry(u2, scheme), u1, entry(u1, scheme), swap);
            } else if (pg == 1 && scheme == PIA) {
                upcb = controlPage(u3, entry(u3, scheme), empty, entry(u3, scheme), swap);
                lpcb = controlPage(u4, entry(u4, scheme), empty, entry(u4, scheme), swap);
            } else if (pg == 1) {
                upcb = controlPage(u3, entry(u3, scheme), empty, entry(empty, scheme), swap);
                lpcb = controlPage(u4, entry(u4, scheme), empty, entry(empty, scheme), swap);
            }
            EXPECT_EQ(e.pageRead(lane, l.special[2], pg), upcb);
            EXPECT_EQ(e.pageRead(lane, l.special[4], pg), lpcb);
            for (u32 d : {0u, 1u, 3u, 5u}) EXPECT_EQ(e.pageRead(lane, l.special[d], pg), erased) << d;
        }
        // User blocks: image block n on its block (PIA: n + the UBA start,
        // ADI: n itself, the boot code skipped over its bad blocks).
        auto where = [&](u32 b) {
            for (auto [bad, r] : l.repl)
                if (bad == b) return r;
            return b;
        };
        const auto& bad = e.scenario.bad[lane];
        if (scheme == PIA) {
            for (u32 n = 0; n < RS - kUba; ++n) EXPECT_EQ(e.blockAt(lane, where(n + kUba)), n) << n;
        } else {
            u32 phys = 0;
            for (u32 n = 0; n < kBoot; ++n, ++phys) {
                while (std::count(bad.begin(), bad.end(), phys)) ++phys;
                EXPECT_EQ(e.blockAt(lane, phys), n) << n;
            }
            for (u32 n = 8; n < RS; ++n) EXPECT_EQ(e.blockAt(lane, where(n)), n) << n;
        }
    }
}

TEST(XsrEcc, TheCodesOfKnownSectors) {
    struct Case {
        u32 at;
        u8 byte;
        Bytes ecc4, ecc3;
    };
    const Case cases[] = {
        {0, 0x00, {0xFF, 0xFF, 0xFF, 0xF0}, {0xFF, 0xFF, 0xFF}},
        {511, 0x80, {0x55, 0x55, 0x55, 0xA0}, {0x55, 0x55, 0x55}},
        {0, 0x01, {}, {0xAA, 0xAA, 0xAA}},
        {0, 0x80, {}, {0xAA, 0x5A, 0xA9}},
    };
    for (const Case& c : cases) {
        Bytes d(512, 0);
        d[c.at] = c.byte;
        u8 out4[4], out3[3];
        xsr::XsrEcc3(d.data(), out3);
        EXPECT_EQ(Bytes(out3, out3 + 3), c.ecc3) << c.at << " " << int(c.byte);
        if (c.ecc4.empty()) continue;
        xsr::XsrEcc4(d.data(), out4);
        EXPECT_EQ(Bytes(out4, out4 + 4), c.ecc4) << c.at << " " << int(c.byte);
    }
}

class XsrJob : public ::testing::TestWithParam<u32> {};

TEST_P(XsrJob, FourSocketsTheirControlPagesAndASecondJob) {
    const u32 scheme = GetParam();
    std::array<std::vector<u32>, 4> bad = kBad;
    if (scheme == PIA) bad[3] = {1, 9, 33, 50, 62};  // block 1 lies below the user area
    EngineBench e(scenario(scheme, bad));
    e.run();
    expectXsr(e, scheme);
    // What the host was told: the areas, the scan's end at partition 4.
    EXPECT_TRUE(e.logged("m_usRBAStartNo=48, m_usRBABlkAmount=16", scheme == PIA));
    EXPECT_TRUE(e.logged("m_UnlockedAreaStartBlk=" + std::to_string(scheme == PIA ? kPiaL : kAdiL), true));
    EXPECT_TRUE(e.logged("Partition info number is 3 \n", true));
    EXPECT_TRUE(
        e.logged("Last partition info = 3, ID =   30, Attribute =    3, Start = 100000, m_Length = 8000, \n", true));
    if (scheme == PIA) {
        EXPECT_TRUE(e.logged("m_usUBAStartNo=2", true));
    } else {
        EXPECT_TRUE(e.logged("m_usRBAStartNo=48, m_usRBABlkAmount=16 m_dwBootLoaderBlks = 6", true));
    }

    // A second job on the devices the first one wrote: the same.
    e.run();
    expectXsr(e, scheme);
}

INSTANTIATE_TEST_SUITE_P(Schemes, XsrJob, ::testing::Values(PIA, ADI),
                         [](const auto& tc) { return tc.param == PIA ? std::string("PIA") : std::string("ADI"); });

// A host that keeps the image's words low byte first: every unit, its ECC
// bytes included, with the bytes of each word exchanged; the user blocks
// as ever.
TEST(XsrWordOrder, UnitsWithTheBytesOfEachWordExchanged) {
    for (u32 scheme : {PIA, ADI}) {
        SCOPED_TRACE(scheme);
        Scenario s = scenario(scheme, {std::vector<u32>{}, {10, 30}, {}, {9, 33}});
        s.wordOrder = 0;
        EngineBench e(s);
        e.run();
        expectXsr(e, scheme);
    }
}

// Pages of 512 bus words: each control unit a page of its own, on an 8-bit
// bus with the page numbers and the uncomplemented ECC in its 16 spare
// bytes, on a 16-bit bus twice with FE in spare bytes 5 and 21.
TEST(XsrSmallPages, TheScheduleOfEachBus) {
    for (const u8 bus : {u8(8), u8(16)}) {
        SCOPED_TRACE(int(bus));
        const Geometry g{D, D, 8, 512, 16, bus, 20};
        Scenario s = scenario(PIA, {std::vector<u32>{}, {10, 30, 63}, {48}, {}});
        s.device = deviceOf(g);
        EngineBench e(s);
        e.run();
        expectJobPassed(e);
        const u32 main = 512 * g.wordBytes(), page = g.pageBytes();
        for (int lane = 0; lane < 4; ++lane) {
            SCOPED_TRACE(lane);
            const Lane l = laneOf(PIA, s.bad[lane]);
            // The unit's page: its 512 bytes (twice on a 16-bit bus), then its spare.
            auto unitPage = [&](const Bytes& u, int no) {
                Bytes p(page, 0xFF);
                std::copy(u.begin(), u.end(), p.begin());
                if (bus == 16) {
                    std::copy(u.begin(), u.end(), p.begin() + 512);
                    p[main + 5] = p[main + 21] = 0xFE;
                    return p;
                }
                if (no == 1) return p;
                EccGen3(u.data(), false);
                u8* sp = p.data() + main;
                u32 at = 0;
                if (no != 4) {
                    const u32 pn = no == 0 ? RS * 8 : no == 2 ? (D - 1) * 8 : RS * 8 + 2;
                    sp[0] = u8(pn), sp[1] = u8(pn >> 8), sp[2] = u8(pn >> 16), at = 3;
                }
                sp[at] = 0xFE;
                std::copy(ecc_gen, ecc_gen + 3, sp + at + 3);
                sp[at + 6] = sp[at + 7] = 0;
                return p;
            };
            const Bytes erased(page, 0xFF);
            const Bytes u0 = unitPage(header("ULOCKPCH", l.special[3]), 0),
                        u1 = unitPage(partitionPage(PIA, main * 8), 1);
            const Bytes u2 = unitPage(header("LOCKPCHD", l.special[4]), 2);
            const Bytes u3 = unitPage(map(l, false, PIA), 3), u4 = unitPage(map(l, true, PIA), 4);
            for (u32 pg = 0; pg < 8; ++pg) {
                SCOPED_TRACE(pg);
                const Bytes* upcb = bus == 8 ? (pg < 2   ? &u0
                                                : pg < 4 ? &erased
                                                         : &u3)
                                             : (pg == 0   ? &u0
                                                : pg == 1 ? &erased
                                                : pg < 4  ? &u3
                                                          : &erased);
                const Bytes* lpcb = bus == 8 ? (pg < 2   ? &u2
                                                : pg < 4 ? &u1
                                                         : &u4)
                                             : (pg == 0   ? &u2
                                                : pg == 1 ? &u1
                                                : pg < 4  ? &u4
                                                          : &erased);
                EXPECT_EQ(e.pageRead(lane, l.special[2], pg), *upcb);
                EXPECT_EQ(e.pageRead(lane, l.special[4], pg), *lpcb);
            }
            for (u32 n = 0; n < RS - kUba; ++n) {
                u32 b = n + kUba;
                for (auto [bad, r] : l.repl)
                    if (bad == b) b = r;
                EXPECT_EQ(e.blockAt(lane, b), n) << n;
            }
        }
    }
}

// Every single bad-block position the layout depends on, on socket 3
// (lane 1) while the others keep theirs; block 0 bad fails the socket, as
// on every scheme.
struct SweepCase {
    u32 scheme, block;
};
class XsrSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(XsrSweep, ASingleBadBlockOnOneSocket) {
    std::array<std::vector<u32>, 4> bad = kBad;
    bad[1] = {GetParam().block};
    if (GetParam().scheme == PIA) bad[3] = {9, 33, 50, 62};
    EngineBench e(scenario(GetParam().scheme, bad));
    e.run();
    const bool zero = GetParam().block == 0;
    expectXsr(e, GetParam().scheme, zero ? 0x2 : 0);
    EXPECT_EQ(e.logged("Block 0 is bad on Skt3"), zero);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, XsrSweep,
    ::testing::Values(SweepCase{PIA, 0}, SweepCase{PIA, 2}, SweepCase{PIA, 19}, SweepCase{PIA, 20}, SweepCase{PIA, 47},
                      SweepCase{PIA, 48}, SweepCase{PIA, 51}, SweepCase{PIA, 52}, SweepCase{PIA, 61},
                      SweepCase{PIA, 62}, SweepCase{PIA, 63}, SweepCase{ADI, 0}, SweepCase{ADI, 5}, SweepCase{ADI, 7},
                      SweepCase{ADI, 8}, SweepCase{ADI, 23}, SweepCase{ADI, 24}, SweepCase{ADI, 47}, SweepCase{ADI, 48},
                      SweepCase{ADI, 52}, SweepCase{ADI, 62}, SweepCase{ADI, 63}),
    [](const auto& tc) {
        return std::string(tc.param.scheme == PIA ? "PIA" : "ADI") + "_block" + std::to_string(tc.param.block);
    });

// A socket the scheme cannot serve fails alone with its text; the others
// are programmed.
TEST(XsrSockets, ASocketBeyondItsAllowanceOrItsBootPaddingFailsAlone) {
    struct Case {
        u32 scheme;
        std::vector<u32> bad;
        const char* text;
    };
    const Case cases[] = {
        // Three bad blocks in the boot area, two of padding.
        {ADI,
         {1, 2, 6},
         "There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding on DUT2 \n"},
        // More bad blocks than the RBA less its six special blocks.
        {PIA, {3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        std::array<std::vector<u32>, 4> bad = kBad;
        if (c.scheme == PIA) bad[3] = {9, 33, 50, 62};
        bad[2] = c.bad;
        EngineBench e(scenario(c.scheme, bad));
        e.run();
        expectXsr(e, c.scheme, 0x4);
        if (c.text) {
            EXPECT_TRUE(e.logged(c.text, true));
        }
    }
}

// The partition scan ends at the first partition with a setting missing;
// the table counts what the target's rule counts.
TEST(XsrPartitions, TheScanEndsAtTheFirstMissingSetting) {
    struct Case {
        u32 scheme;
        u32 complete;  // partitions 1 .. complete set
        u32 entries;   // in the table
        const char* info;
    };
    const Case cases[] = {
        {PIA, 0, 1, "Partition info number is 0 \n"},
        {ADI, 0, 0, "Partition info number is 0 \n"},
        {PIA, 2, 2, "Partition info number is 2 \n"},  // Starts 0 and 0x20000: 1 + 1
        {ADI, 2, 2, "Partition info number is 2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scheme) + " " + std::to_string(c.complete));
        Scenario s = scenario(c.scheme, {});
        s.settings = [c](sim::Host& h) {
            settings(h, c.scheme);
            for (u32 i = c.complete + 1; i <= 3; ++i) h.clearSetting("Partition " + std::to_string(i) + " Length");
        };
        EngineBench e(s);
        e.run();
        expectJobPassed(e);
        EXPECT_TRUE(e.logged(c.info, true));
        const Lane l = laneOf(c.scheme, {});
        const Bytes page = e.pageRead(0, l.special[4], 0);
        const Bytes table(page.begin() + 0x400, page.begin() + 0x600);
        Bytes want = unit({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'});
        le(want, 8, c.scheme == PIA ? 0x00011000 : 0x00010000, 4);
        le(want, 12, c.entries, 4);
        for (u32 i = 0; i < c.entries; ++i) {
            const Part p = i < c.complete ? kParts[i] : Part{0, 0, 0, 0};
            le(want, 16 + 16 * i, p.id, 4), le(want, 20 + 16 * i, p.attr, 4);
            le(want, 24 + 16 * i, p.start / 0x8000, 4), le(want, 28 + 16 * i, p.length / 0x8000, 4);
        }
        EXPECT_EQ(table, want);
    }
}

// Settings that would index, count or place blocks outside the device are
// refused with their text.
TEST(XsrSettings, AreasOutsideTheDeviceAreRefused) {
    struct Case {
        u32 scheme;
        const char* name;
        u32 value;
        const char* text;
    };
    const Case cases[] = {
        {PIA, "RBA area: Number of blocks", 5, "\"RBA area: Number of blocks\" 5 lies outside 6 to 64"},
        {PIA, "RBA area: Number of blocks", 0xFFFFFFF0,
         "\"RBA area: Number of blocks\" 4294967280 lies outside 6 to 64"},
        {PIA, "RBA area: Start block", 40, "RBA area is not at the end of the device"},
        {PIA, "RBA area: Start block", 0xFFFFFFF8, "RBA area exceeds device size."},
        {PIA, "UBA area: Start block", 64, "UBA area exceeds device size."},
        {PIA, "Unlocked area: Start block", 1, "Start of second partition is below UBA start"},
        {PIA, "Unlocked area: Start block", 48, "Start of second partition overlaps with RBA area"},
        {ADI, "Unlocked area: Start block", 7, "Start of second partition is below UBA start"},
        {ADI, "BootCode SizeBlock", 8, "bootloader block size overlaps with XSR area"},
        {ADI, "RBA area: Start block", 40, "The image of 64 blocks less the RBA's 16 does not end at the RBA start 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s = scenario(c.scheme, {});
        s.settings = [c](sim::Host& h) {
            settings(h, c.scheme);
            h.setValue(c.name, c.value);
        };
        EngineBench e(s);
        e.run();
        ASSERT_TRUE(e.error());
        EXPECT_EQ(e.error()->code, 553u);
        EXPECT_EQ(e.error()->text.value_or(""), c.text);
    }
}

}  // namespace

TEST(XsrRegistry, RegisteredByTheirNumbers) {
    EXPECT_TRUE(registeredAs(PIA, "Samsung GBBM2.2 For PIA File", "..\\BBMgr_GBBM2_PIA_RFS121"));
    EXPECT_TRUE(registeredAs(ADI, "XSR with ADI solution", "..\\BBMgr_ADI_XSR"));
}
