// The partition rules of the GMPF table family ("Generic MPF NFC_IMX_ECC &
// BBT", "Generic MPF NFC BBT ECC", "MPF MECC", "MPF IECC"): up to 16 QMP
// partitions set in blocks, used from partition 1 on without holes, each
// after the one before; every block deselected, then each partition's data
// selected and committed once; each socket skipping bad blocks inside each
// partition. With a table at the device's top the last partition holds its
// data at its top instead: its Length blocks from End downward, placed on
// its good blocks from End downward, so its last logical blocks (the
// table's copies) take the highest good blocks, each a block of its own.
//
// The settings are refused, with 553, when a partition's End lies beyond
// the device ("Partition End Address exceeds device size."), before its
// Start ("Partition Start address exceeds end address."), or its Length
// exceeds its blocks ("Partition length exceeds partition size."), and when
// a partition does not begin after the end of the one before it, or is used
// after an unused one ("Partition overlap.").
#pragma once
#include "schemes/mpf/QmpRules.h"

namespace gmpf {

// The family's partition rules record: the mark table from the mark
// settings (64 entries; on an 8-bit bus with 512-byte pages the mark at
// spare byte 5 alone), the shortage text per "DUT".
inline constexpr kit::PartitionRules kRules = [] {
    kit::PartitionRules r = qmp::kRules;
    r.shortage = qmp::kShortageDut;
    r.selection = kit::SELECT_DATA;
    r.commit = kit::COMMIT_ONCE;
    r.deselectLastTail = false;
    r.marks.entries = 64;
    r.marks.smallX8FiveOnly = true;
    return r;
}();
static_assert(qmp::Possible(kRules));

}  // namespace gmpf

class GmpfPartitions : public kit::PartitionScheme<BBMgr_Qualcomm> {
public:
    GmpfPartitions(BB_CTOR_ARGS, const kit::PartitionRules& rules);

    // The scheme's own settings first (OwnSettingsRead), then the
    // partitions: read, checked, selected and committed; the maps; the mark
    // table.
    int Initialize() override;
    // 552 "Wrong Block # Passed In" beyond the device.
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    using PartitionScheme::BlockNumTranslate;
    // The maps, then (always, or with the debug level set) the partition
    // table and where each socket's bad blocks' logical blocks went.
    bool BadBlocksReadNotify() override;

protected:
    // The scheme's settings and its build line, before the partitions.
    virtual void OwnSettingsRead() = 0;
    // Whether the last partition lies at the device's top (a table there).
    virtual bool LastAtTop() const { return false; }
    // Whether the partition table is posted after each map whatever the
    // debug level.
    virtual bool TableAlwaysPosted() const { return true; }
    // "Debug Messages in Eventlog", read by OwnSettingsRead.
    u32 DebugRead(u32 fallback);
    u32 m_debug = 0;

private:
    void Checked() const;
    void MapPost() const;
};
