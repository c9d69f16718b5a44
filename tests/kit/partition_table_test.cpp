// The partition rules' table filled by a family that reads settings of its
// own names and units, apart from the rules' own settings reader.
#include <gtest/gtest.h>

#include <string>

#include "bbm/kit/kit.h"
#include "support/scheme_bench.h"

using namespace testsupport;

namespace {

// A member whose settings are named otherwise ("TSB Partition N Start",
// "... Size", "... Length", from 1, in bytes of main area; a partition
// without all three unused) reads them itself and fills the table.
constexpr kit::PartitionRules kBytesRules = {
    .origin = KIT_ORIGIN,
    .prefix = "TSB",
    .partitions = 3,
    .unit = kit::UNIT_BYTES,
    .shortage = "Short of blocks in %d on socket %d",
    .selection = kit::SELECT_GAPS,
    .deselectLastTail = true,
};
constexpr u32 kBytesId = 0x1011;
constexpr u32 kBlockBytes = 2048 * 2 * 64;  // main-area bytes of a block

class BBMgr_KitBytes : public kit::PartitionScheme<BBMgr_Skip> {
public:
    explicit BBMgr_KitBytes(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kBytesRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_KitBytes, p); }
    ~BBMgr_KitBytes() override = default;
    const kit::Partitions& parts() const { return m_parts; }

protected:
    void PartitionsRead() override {
        m_parts.Resize(kBytesRules.partitions);
        for (u32 j = 0; j < kBytesRules.partitions; ++j) {
            u32 v[3] = {};
            bool all = true;
            for (int k = 0; k < 3; ++k) {
                const std::string n = "TSB Partition " + std::to_string(j + 1) +
                                      (k == 0   ? " Start"
                                       : k == 1 ? " Size"
                                                : " Length");
                all = m_prog_api_p->SFValueGet(n.c_str(), &v[k]) && all;
            }
            if (all) m_parts.Set(j, v[0], v[0] + v[1] - 1, v[2]);
        }
    }
};
BB_SCHEME_REGISTER(kBytesId, "Kit test partitions in bytes", "..\\partition_table_test.cpp", BBMgr_KitBytes::Construct);

}  // namespace

// Bytes: partition 1 blocks 0-1 with half a block of data (one block),
// partition 2 from block 4 for 6 blocks with 3 blocks and one byte of data
// (four blocks); partition 3 without its Length is unused.
TEST(KitPartitions, AFamilyWithSettingsOfItsOwnFillsTheTableInBytes) {
    SchemeBench b;
    const auto set = [&](u32 n, const char* kind, u32 v) {
        b.host.setValue("TSB Partition " + std::to_string(n) + " " + kind, v);
    };
    set(1, "Start", 0), set(1, "Size", 2 * kBlockBytes), set(1, "Length", kBlockBytes / 2);
    set(2, "Start", 4 * kBlockBytes), set(2, "Size", 6 * kBlockBytes), set(2, "Length", 3 * kBlockBytes + 1);
    set(3, "Start", 20 * kBlockBytes), set(3, "Size", kBlockBytes);
    b.bad(2, {5});
    auto& s = static_cast<BBMgr_KitBytes&>(b.build(kBytesId));
    const kit::Partitions& p = s.parts();
    ASSERT_EQ(p.Count(), 3u);
    EXPECT_EQ(std::vector<u32>(p.start.begin(), p.start.end()), (std::vector<u32>{0, 4, kit::kNoBlock}));
    EXPECT_EQ(std::vector<u32>(p.end.begin(), p.end.end()), (std::vector<u32>{1, 9, kit::kNoBlock}));
    EXPECT_EQ(std::vector<u32>(p.length.begin(), p.length.end()), (std::vector<u32>{1, 4, 0}));
    EXPECT_FALSE(s.IsPartitionUsed(2));
    for (u32 blk = 0; blk < 24; ++blk) {
        const bool data = blk == 0 || (blk >= 4 && blk < 8);
        EXPECT_EQ(b.host.BlockEnableGet(BLOCK_OP_PROGRAM, blk), data) << "block " << blk;
    }
    b.powerUp();
    EXPECT_EQ(b.phys(4), lanes(4, 4, 4, 4));
    EXPECT_EQ(b.phys(5), lanes(5, 5, 6, 5));
    EXPECT_EQ(b.phys(20), allLanes(kit::kNoBlock));
    b.program();
    EXPECT_EQ(b.flash(2).blockAt(6), 5u);
    EXPECT_FALSE(b.flash(2).written(1, 0));
}
