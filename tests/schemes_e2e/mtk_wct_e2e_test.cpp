// "MTK WCT/SE2/CS5 Style" (0xB2) and its V306 form (0xB9) as a job on four sockets of this page
// geometry with 560 blocks of 4 pages (mtk_reference.h), FMD4 and FMD5, in
// feature modes 0, 2 and 3: each socket's blocks and generated pages byte
// for byte against a reference from the layout's rules, single bad blocks
// swept over the blocks the layout depends on, settings and images refused
// before anything is written, and sockets that fail alone.
#include "schemes_e2e/mtk_reference.h"

using namespace mtkref;

namespace {

constexpr u32 WCT = 0xB2, V306 = 0xB9;
constexpr u32 BLOCK = PAGE * PAGES;  // image bytes of a block

// Partitions: 0 boot (block 0's records), 1 the tables' partition, 2 a
// block table in its first block and a reserve of 8, 3 "RESB". The code
// area ends at 16; blocks 16..19 hold the image's map table (never
// programmed); the file system starts at logical 20, physical 24.
struct Part {
    u32 start, size, attr, max;
};
const std::vector<Part> PARTS = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 6, 0x01, 8}, {14, 2, 0x02, 0}};
constexpr u32 FS_L = 20, FS_P = 24;
// FMD4: 10 file-system blocks in region 0, the pattern block 30, the map
// table in block 31 (the pattern page the last page of block 30).
constexpr u32 L4 = 10, PATTERN = FS_L + L4, MAP4 = PATTERN + 1;
// FMD5: the map table's count in block 17 page 0, its entries from main
// byte 17 x 4 x 4096 + 4 on; one region at 20: header, mapping table at
// 21, data 22..27 on blocks 30 + j (group j % 2), spares 40.. (group k % 2).
constexpr u32 MAP5 = 17 * BLOCK, TABLE5 = 21, L5 = 2 + DATA5;
inline u32 table5(u32 i) { return i < 8 ? i : i + 4; }  // entry i of the FMD5 map table

// In these modes the two schemes lay out the same.
struct Wct {
    bool fmd5 = false;
    u32 mode = 3;
    u32 ecc = 1;
    u32 scheme = WCT;
    std::string name() const {
        return std::string(scheme == V306 ? "V306" : "") + (fmd5 ? "Fmd5" : "Fmd4") + "Mode" + std::to_string(mode) +
               "Ecc" + std::to_string(ecc);
    }
};

inline void settingsOf(sim::Host& h, const Wct& w) {
    h.setValue("FMD Version", w.fmd5 ? 0x500 : 0x400);
    h.setValue("ECC Version", w.ecc);
    h.setValue("Feature set", w.mode);
    h.setValue("Map Table Offset", w.fmd5 ? MAP5 : MAP4 * BLOCK);
    h.setValue("FielSystem Start Block", FS_L);
    h.setValue("FielSystem Start Physical Block", FS_P);
    h.setValue("FileSystem Physical number of Blocks", 256);
    h.setValue("Max Partitions", static_cast<u32>(PARTS.size()));
    for (u32 i = 0; i < PARTS.size(); ++i) {
        const std::string n = "MTK Partition " + std::to_string(i);
        h.setValue(n + " Start", PARTS[i].start);
        h.setValue(n + " Size", PARTS[i].size);
        h.setValue(n + " Attribute", PARTS[i].attr);
        h.setValue(n + " Max Blks", PARTS[i].max);
    }
}

// An image byte offset as (block, page, byte) of a page.
inline void putAt(u32 blk, u32 page, u8* bytes, u64 at, u32 v) {
    if (at / BLOCK != blk || at % BLOCK / PAGE != page) return;
    putLe32(bytes, static_cast<u32>(at % PAGE), v);
}

inline std::function<void(u32, u32, u8*)> imageOf(const Wct& w) {
    return [w](u32 blk, u32 page, u8* bytes) {
        defaultImagePage(Geometry::thisDevice(), blk, page, bytes);
        if (!w.fmd5) {
            if (blk == MAP4 && page == 0) {
                putLe32(bytes, 0, L4);
                for (u32 k = 0; k < L4; ++k) putLe32(bytes, 4 + 4 * k, k);
            }
            return;
        }
        putAt(blk, page, bytes, MAP5, L5);
        for (u32 i = 0; i < 64; ++i) {
            const u64 o = MAP5 + 4 + 4 * i;
            putAt(blk, page, bytes, o + o / MAIN * SPARE, table5(i));
        }
        if (blk == FS_L && page == 0) Fmd5Region::header(bytes, 1);
    };
}

inline Scenario wctScenario(const Wct& w, const std::array<std::vector<u32>, 4>& bad) {
    Scenario s;
    s.scheme = w.scheme;
    s.imageBlocks = w.fmd5 ? FS_L + L5 : MAP4 + 1;
    s.device = sim::NandGeometry{};
    s.device->blocks = BLOCKS;
    s.device->pagesPerBlock = PAGES;
    s.settings = [w](sim::Host& h) { settingsOf(h, w); };
    s.image = imageOf(w);
    s.bad = bad;
    return s;
}

// What the layout's rules give one socket.
struct WctRef {
    Wct w;
    std::vector<u32> bad;
    std::map<u32, u32> phys, index;  // logical -> physical, FMD5 map-table index
    u32 regionBad = 0;
    std::optional<Fmd5Region> region;

    WctRef(const Wct& cfg, std::vector<u32> b) : w(cfg), bad(std::move(b)) {
        auto skip = [&](u32 next) {
            while (listed(bad, next)) ++next;
            return next;
        };
        if (w.fmd5) {
            for (u32 x = 0; x < 4; ++x) phys[x] = good(bad, 0, x);
            u32 idx = 0;
            while (table5(idx) != phys[3]) ++idx;
            ++idx;
            for (u32 p = 1; p < 4; ++p) {
                if (p == 3) idx = index[PARTS[2].start] + PARTS[2].max + 5;  // behind the reserve, then 5 more
                for (u32 x = PARTS[p].start; x < PARTS[p].start + PARTS[p].size; ++x, ++idx) {
                    while (listed(bad, table5(idx))) ++idx;
                    phys[x] = table5(idx), index[x] = idx;
                }
            }
            region.emplace(bad, FS_L, phys);
            return;
        }
        if (w.mode == 2) {
            for (u32 x = 0; x < 8; ++x) phys[x] = good(bad, 0, x);
            u32 next = phys[7] + 1;
            for (u32 x = 8; x < 14; ++x) phys[x] = next = skip(next), ++next;
            next = phys[8] + 8;
            for (u32 x = 14; x < 16; ++x) phys[x] = next = skip(next), ++next;
        } else {
            for (u32 x = 0; x < 16; ++x) phys[x] = good(bad, 0, x);
        }
        regionBad =
            static_cast<u32>(std::count_if(bad.begin(), bad.end(), [](u32 v) { return v >= FS_P && v < FS_P + 256; }));
        for (u32 k = 0; k < L4; ++k) phys[FS_L + k] = good(bad, FS_P, k + 1);
        phys[PATTERN] = good(bad, FS_P, 0);
    }
    u32 at(u32 log) const {
        const auto it = phys.find(log);
        return it == phys.end() ? NONE : it->second;
    }
    // What the tables name a block by.
    u32 entryOf(u32 log) const {
        if (!w.fmd5) return at(log);
        const auto it = index.find(log);
        return it == index.end() ? NONE : it->second;
    }

    std::vector<u32> programmed() const {
        std::vector<u32> v;
        for (u32 b = 0; b < 16; ++b) v.push_back(b);
        if (w.fmd5) {
            for (u32 b = TABLE5; b < TABLE5 + 1 + DATA5; ++b) v.push_back(b);
        } else {
            for (u32 b = FS_L; b <= PATTERN; ++b) v.push_back(b);
        }
        return v;
    }

    std::optional<std::vector<u8>> generated(const EngineBench& e, u32 log, u32 pg) const {
        std::vector<u8> s(PAGE);
        const bool pattern = !w.fmd5 && w.mode != 1 && log == PATTERN && pg == 0;
        if (pattern)
            e.imagePage(PATTERN, PAGES - 1, s.data());  // the page in front of the map table
        else
            e.imagePage(log, pg, s.data());
        Reference::pairsSwap(s);
        auto le16 = [&](u32 i, u32 v) { s[i] = static_cast<u8>(v), s[i + 1] = static_cast<u8>(v >> 8); };
        auto le32 = [&](u32 i, u32 v) { le16(i, v & 0xFFFF), le16(i + 2, v >> 16); };
        auto word = [&](u32 i) { return s[i] | s[i + 1] << 8 | s[i + 2] << 16 | u32(s[i + 3]) << 24; };
        bool table = false, ecc = true;
        u32 value = 0;
        const u32 N = 4;
        auto list = [&](u32 first, u32 count) {
            for (u32 k = first; k < first + 10; ++k) {
                le32(16 * (k - first) + 8, k < N ? entryOf(PARTS[k].start) : 0);
                if (k < N && PARTS[k].attr == 1) std::memcpy(&s[16 * (k - first) + 12], "ENFB", 4);
                if (k < N && PARTS[k].attr == 2) std::memcpy(&s[16 * (k - first) + 12], "RESB", 4);
            }
            le32(160, count);
        };
        if (log == 0 && pg == 0) {
            for (u32 j = 0; j < 8; ++j)
                for (u32 i = 1; i <= 6; ++i) le16(64 * j + 0x32 + 2 * (i - 1), i < 4 ? at(i) & 0xFFFF : 0);
        } else if (w.mode == 3 && log == 4 && pg == PAGES - 1) {
            list(1, N - 1);
        } else if (w.mode == 2 && log == 4 && pg == 0) {
            std::memcpy(&s[0], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
            ecc = false;
        } else if (w.mode == 2 && log == 4 && pg == 1) {
            le32(4, N - 2);
            for (u32 i = 8; i < 268; ++i) s[i] = i >= 128 && i < 144 ? 0xFF : 0x00;
            // Partition 2 with its reserve of 8, partition 3 without.
            le32(8, entryOf(8)), le32(12, entryOf(13)), le32(16, entryOf(8) + 7);
            le32(20, entryOf(14)), le32(24, entryOf(15)), le32(28, entryOf(15));
            u32 sum = 0;
            for (u32 i = 0; i < 268; i += 4) sum += word(i);
            le32(268, sum);
        } else if (w.mode == 2 && log == 4 && pg == 2) {
            list(2, N - 2);
        } else if (w.mode == 3 && log == 8 && pg == 0) {
            for (u32 k = 0; k < 6; ++k) le32(4 * k, entryOf(9 + k));  // blocks 9..14: one past the partition
        } else if (w.fmd5 && log == TABLE5 && pg == 0) {
            region->table(s);
            table = true;
        } else if (pattern) {
            value = regionBad + 12;
            le32(0x40, value), le32(0x140, value);
            table = true;
        } else {
            return std::nullopt;
        }
        if (ecc) spareOf(s.data(), w.ecc, table, value, !w.fmd5);
        Reference::pairsSwap(s);
        return s;
    }
};

inline void expectWct(const EngineBench& e, int lane, const WctRef& ref) {
    expectPages(e, lane, ref, ref.programmed());
}

const std::array<std::vector<u32>, 4> WBAD = {
    std::vector<u32>{2, 30},  // partition 0, the first file-system data block (FMD5: replaced from group 0)
    {24, 46},                 // the region's first block (FMD4 pattern), the FMD5 mapping-table block
    {9, 31, 40},              // partition 2; an FMD5 data block of group 1, a group-0 spare
    {},
};

class WctJob : public ::testing::TestWithParam<Wct> {};

}  // namespace

// Each socket's blocks and generated pages, ECC included.
TEST_P(WctJob, EachSocketHoldsItsLayout) {
    const Wct w = GetParam();
    EngineBench e(wctScenario(w, WBAD));
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectWct(e, lane, WctRef(w, WBAD[lane]));
}

INSTANTIATE_TEST_SUITE_P(Configurations, WctJob,
                         ::testing::Values(Wct{false, 3, 1}, Wct{false, 2, 2}, Wct{false, 0, 1}, Wct{true, 3, 1},
                                           Wct{true, 2, 2}, Wct{true, 0, 2}, Wct{false, 3, 2, V306},
                                           Wct{false, 2, 1, V306}, Wct{true, 2, 1, V306}, Wct{true, 0, 1, V306}),
                         [](const auto& i) { return i.param.name(); });

TEST(WctRegistry, RegisteredUnderItsNumberNameAndFile) {
    EXPECT_TRUE(registeredAs(WCT, "MTK WCT/SE2/CS5 Style", "..\\BBMgr_MTK_WCT.cpp"));
    EXPECT_TRUE(registeredAs(V306, "MTK WCT/SE2/CS5 Style V306", "..\\BBMgr_MTK_WCT_V306.cpp"));
}

// --- One bad block on socket 3 (lane 1) at each block the layout depends on --

namespace {
struct Position {
    Wct w;
    u32 blk;
};
class WctSweep : public ::testing::TestWithParam<Position> {};
std::vector<Position> sweep() {
    std::vector<Position> v;
    // FMD4 mode 2: partition edges, partition 2's reserve, the code area's
    // room, the region's pattern, first, last data blocks and its end.
    for (u32 b : {1u, 3u, 4u, 7u, 8u, 13u, 14u, 15u, 16u, 23u, 24u, 25u, 34u, 35u, 279u, 280u})
        v.push_back({Wct{false, 2, 1}, b});
    // FMD5 mode 3: partition edges, the map table's code blocks, data,
    // spare and mapping-table blocks.
    for (u32 b : {3u, 4u, 7u, 8u, 13u, 14u, 26u, 27u, 30u, 35u, 40u, 41u, 44u, 46u, 47u})
        v.push_back({Wct{true, 3, 2}, b});
    // The same over V306: FMD4 mode 2, FMD5 mode 2 (partition 2's reserve
    // taken from the map table).
    for (u32 b : {3u, 4u, 8u, 13u, 14u, 15u, 24u, 34u, 35u, 279u}) v.push_back({Wct{false, 2, 2, V306}, b});
    for (u32 b : {3u, 4u, 7u, 8u, 13u, 14u, 15u, 16u, 17u, 30u, 35u, 40u, 46u}) v.push_back({Wct{true, 2, 1, V306}, b});
    return v;
}
}  // namespace

TEST_P(WctSweep, EachSocketHoldsItsLayout) {
    const Position p = GetParam();
    std::array<std::vector<u32>, 4> bad = WBAD;
    bad[1] = {p.blk};
    EngineBench e(wctScenario(p.w, bad));
    e.run(JOB);
    expectJobPassed(e);
    for (int lane = 0; lane < 4; ++lane) expectWct(e, lane, WctRef(p.w, bad[lane]));
}

INSTANTIATE_TEST_SUITE_P(Positions, WctSweep, ::testing::ValuesIn(sweep()),
                         [](const auto& i) { return i.param.w.name() + "Block" + std::to_string(i.param.blk); });

// --- Settings and images refused before any socket is written ----------------

namespace {
struct Refused {
    const char* name;
    Wct w;
    std::function<void(sim::Host&)> settings;  // after the good ones
    std::function<void(u32, u32, u8*)> image;  // after the good one
    const char* text;
};
constexpr char kImageError[] = "IM File Error.\n";
void set(sim::Host& h, const std::string& n, u32 v) { h.setValue(n, v); }

const Refused REFUSED[] = {
    {"NoPartitions",
     {},
     [](sim::Host& h) { set(h, "Max Partitions", 0); },
     {},
     "Image Error: Number of Partitions set to 0."},
    {"SeventeenPartitions",
     {},
     [](sim::Host& h) { set(h, "Max Partitions", 17); },
     {},
     "\"Max Partitions\" 17 lies outside 1 to 16"},
    {"StartBeyondDevice",
     {},
     [](sim::Host& h) { set(h, "MTK Partition 2 Start", BLOCKS + 1); },
     {},
     "Partition Address exceeds device size."},
    {"PartitionsOverlap",
     {},
     [](sim::Host& h) { set(h, "MTK Partition 1 Size", 5); },
     {},
     "MTK Partition 1 (start 4, 5 blocks) runs into the next partition or the file system"},
    {"RegionsPastDevice",
     {},
     [](sim::Host& h) { set(h, "FileSystem Physical number of Blocks", 1024); },
     {},
     "The file system's 1024 physical blocks from block 24 run past the device"},
    {"MapTableOffsetPastImage", {}, [](sim::Host& h) { set(h, "Map Table Offset", 0xFFFFFFF0u); }, {}, kImageError},
    // Past the image's blocks the image reads erased: a count of all ones.
    {"FileSystemPastDevice",
     {},
     [](sim::Host& h) { set(h, "Map Table Offset", (MAP4 + 1) * BLOCK); },
     {},
     "The file system's 4294967295 blocks from block 20 run past logical block 520"},
    {"MapTableCountTooLarge",
     {},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == MAP4 && page == 0) putLe32(b, 0, 245);
     },
     "245 file-system blocks exceed the 244 its 1 regions hold"},
    {"MapTableOutOfOrder",
     {},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == MAP4 && page == 0) putLe32(b, 4 + 4 * 5, 2);
     },
     kImageError},
    {"MapTableValuePastRegions",
     {},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == MAP4 && page == 0) putLe32(b, 4 + 4 * 9, 244);
     },
     kImageError},
    {"Fmd5RegionGroups",
     {true, 3, 2},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == FS_L && page == 0) putLe32(b, 4, 9);
     },
     kImageError},
    {"Fmd5EntryPastDevice",
     {true, 3, 2},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == FS_L && page == 0) putLe32(b, 48 + 4 * 2, BLOCKS << 8);
     },
     kImageError},
    {"Fmd5MappingTableLargerThanItsBlock",
     {true, 3, 2},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == FS_L && page == 0) putLe32(b, 28, PAGES * MAIN + 2);
     },
     kImageError},
    {"Fmd5NoGroupZeroEntryForTheTable",
     {true, 3, 2},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk != FS_L || page != 0) return;
         for (u32 k = 0; k < SPARES5; ++k) putLe32(b, 48 + 4 * (DATA5 + k), (40 + k) << 8 | 1);
     },
     kImageError},
    // The same checks in 0xB9.
    {"V306MapTableOutOfOrder",
     {false, 2, 1, V306},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == MAP4 && page == 0) putLe32(b, 4 + 4 * 5, 2);
     },
     kImageError},
    {"V306Fmd5EntryPastDevice",
     {true, 2, 2, V306},
     {},
     [](u32 blk, u32 page, u8* b) {
         if (blk == FS_L && page == 0) putLe32(b, 48 + 4 * 2, BLOCKS << 8);
     },
     kImageError},
    {"V306PartitionsOverlap",
     {false, 3, 1, V306},
     [](sim::Host& h) { set(h, "MTK Partition 1 Size", 5); },
     {},
     "MTK Partition 1 (start 4, 5 blocks) runs into the next partition or the file system"},
    // Partition 0's last block (3 on a device without bad blocks) is not in the table.
    {"Fmd5MapTableWithoutPartitionZero",
     {true, 3, 2},
     {},
     [](u32 blk, u32 page, u8* b) {
         const u64 o = MAP5 + 4 + 4 * 3;
         putAt(blk, page, b, o + o / MAIN * SPARE, 50);
     },
     kImageError},
};
class WctRefused : public ::testing::TestWithParam<Refused> {};
}  // namespace

TEST_P(WctRefused, EndsTheJobBeforeAnySocketIsWritten) {
    const Refused& r = GetParam();
    Scenario s = wctScenario(r.w, WBAD);
    const Wct w = r.w;
    const auto more = r.settings;
    s.settings = [w, more](sim::Host& h) {
        settingsOf(h, w);
        if (more) more(h);
    };
    const auto base = s.image, patch = r.image;
    s.image = [base, patch](u32 blk, u32 page, u8* b) {
        base(blk, page, b);
        if (patch) patch(blk, page, b);
    };
    EngineBench e(s);
    e.run(JOB);
    ASSERT_TRUE(e.error());
    EXPECT_EQ(e.error()->code, 553u);
    EXPECT_EQ(e.error()->text.value_or(""), r.text);
    EXPECT_NE(e.error()->file.find(r.w.scheme == V306 ? "BBMgr_MTK_WCT_V306.cpp" : "BBMgr_MTK_WCT.cpp"),
              std::string::npos);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(e.dataPages(lane), 0u) << "lane " << lane;
}

INSTANTIATE_TEST_SUITE_P(Cases, WctRefused, ::testing::ValuesIn(REFUSED),
                         [](const auto& i) { return std::string(i.param.name); });

// --- A socket the layout does not fit fails alone ---------------------------------

namespace {
struct Short {
    const char* name;
    Wct w;
    std::vector<u32> bad;  // lane 0's
    const char* line;
};
const Short SHORT[] = {
    // Three bad blocks in partition 2's run push its last block to the end of its reserve of 8.
    {"PartitionPastItsReserve",
     {false, 2, 1},
     {9, 10, 11},
     "Too many bad blocks in the code area on DUT4: a partition runs past its reserve \n"},
    // Nine bad blocks in the code area push its last block onto the region's first.
    {"CodeIntoTheFileSystem",
     {false, 3, 1},
     {4, 5, 6, 7, 8, 9, 10, 11, 12},
     "FS Image start after 24, on DUT4, currently 24 \n"},
    // The group-0 entries above the reserve cursor are all bad.
    {"NoMappingTableBlock",
     {true, 3, 2},
     {42, 44, 46},
     "Found too many bad blocks on DUT4, Can not allocate FS remap block \n"},
    {"V306PartitionPastItsReserve",
     {false, 2, 2, V306},
     {9, 10, 11},
     "Too many bad blocks in the code area on DUT4: a partition runs past its reserve \n"},
    {"V306NoMappingTableBlock",
     {true, 2, 1, V306},
     {42, 44, 46},
     "Found too many bad blocks on DUT4, Can not allocate FS remap block \n"},
};
class WctShort : public ::testing::TestWithParam<Short> {};
}  // namespace

TEST_P(WctShort, FailsThatSocketAlone) {
    const Short& c = GetParam();
    std::array<std::vector<u32>, 4> bad = WBAD;
    bad[0] = c.bad;
    EngineBench e(wctScenario(c.w, bad));
    e.run(JOB);
    expectJobPassed(e, 0x1);
    expectReports(e, {laneFailed(0)});
    EXPECT_EQ(logCount(e, c.line), 1);
    expectLayout(e, 0, {});
    for (int lane : {1, 2, 3}) expectWct(e, lane, WctRef(c.w, bad[lane]));
}

INSTANTIATE_TEST_SUITE_P(Cases, WctShort, ::testing::ValuesIn(SHORT),
                         [](const auto& i) { return std::string(i.param.name); });
