// The scheme kit: what a scheme file includes, and all it includes.
//
// A scheme is mostly a record of how it differs from its family; the
// mechanisms the families share live in the kit once, a header each:
//   - base.h: errors raised on a scheme's behalf (Origin, Raise), kNoBlock;
//   - lanes.h: a lane's listed bad blocks, failing one lane with its
//     event-log line, the socket numbers texts show, the board's active
//     lanes and debug channel, the "Bad Block Marker Offset" rule;
//   - maps.h: LaneMaps, one logical-to-physical map per lane, and
//     MappedScheme, translation and page data served from them;
//   - marks.h: MarkShape / MarkTable, the mark code table handed to the
//     engine; MarkerOffsets, where a setting moves the engine's mark, by
//     page size;
//   - partitions.h: PartitionRules / Partitions / PartitionScheme, the
//     partition rules of the multi-partition families, as data, and
//     RulesFault, the check of a record; a partition skipped over its good
//     blocks or laid out in place (one to one, pairs: MapInPlace);
//   - zones.h: ZoneScheme, bad blocks skipped inside their own zone;
//   - top.h: SkipAndTopDown, skip maps with a few blocks of the scheme's
//     own top-down at the device's end, and TopReached, the lanes whose
//     programmed blocks reach them;
//   - walks.h: MapRange, the range walk (single blocks or pairs) into one
//     lane's map; MapsCheck, no two programmed blocks on one; DataPlaced,
//     no image data on no block;
//   - efs.h: EfsRules / EfsAreas / EfsScheme, a boot/code partition and a
//     file-system area at a fixed block (the EFS family);
//   - pages.h: LanePages / PageWriter, pages generated per lane, and the
//     byte order of the structures written into them; ErasedPageLeft,
//     erased image pages left unprogrammed;
//   - reserve.h: ReservePool, replacement blocks from a reserved area;
//     TwoEndedReserve, one lane's area taken from both ends at once;
//   - members.h: Member, a registered scheme serving a range of blocks for
//     a composite scheme;
//   - room.h: LaneRoom, sockets a scheme's blocks do not fit on, counting
//     the blocks the host will program;
//   - settings.h: settings required in a scheme's own words, settings
//     with an allowed range and a default (SettingIn), a value read checked
//     against its range (InRange);
//   - skip.h: Skip Bad Blocks under another name, with pages left
//     unprogrammed, with a required-good area, with a mark table;
//   - words.h: BusWords, the view of the engine's buffers of bus words;
//   - readback.h: ReadBackScheme / TableReader, tables read back from the
//     devices, validated before anything is indexed by them;
//   - replace.h: ReplacementMap, per-lane {bad, replacement} pairs from a
//     reserve;
//   - workspace.h: WorkSpace, pages copied into the host's work space;
//   - image.h: ImageReader, structures read from the image, checked first;
//   - composite.h: RangeMember, a member scheme serving a block range of a
//     composite with the image window shifted.
// This header includes them all; internal.h (the kit's own files only)
// holds what the kit's mechanisms share among themselves.
// Everything a scheme reaches of the framework comes through this header:
// scheme files include neither the board services nor the kernel shim.
//
// A scheme of the QMP family, whole:
//
//   namespace {
//   constexpr kit::PartitionRules kRules = {
//       .origin = KIT_ORIGIN,
//       .prefix = "QMP",
//       .shortage = "Not enough blocks in partition %d on SKT %d \n",
//       .selection = kit::SELECT_GAPS,
//       .commit = kit::COMMIT_EACH,
//       .deselectLastTail = true,
//       .marks = {.source = kit::MARKS_FROM_SETTINGS},
//   };
//   }
//   class BBMgr_X : public kit::PartitionScheme<BBMgr_Qualcomm> {
//   public:
//       explicit BBMgr_X(BB_CTOR_ARGS) : PartitionScheme(BB_CTOR_PASS, kRules) {}
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_X, p); }
//       ~BBMgr_X() override { kit::Debug("BBMgr_X: dtor\n"); }
//   };
//   BB_SCHEME_REGISTER(0x99, "X", "..\\BBMgr_X.cpp", BBMgr_X::Construct);
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/codes/codes.h"
#include "bbm/kit/base.h"
#include "bbm/kit/efs.h"
#include "bbm/kit/lanes.h"
#include "bbm/kit/maps.h"
#include "bbm/kit/marks.h"
#include "bbm/kit/members.h"
#include "bbm/kit/pages.h"
#include "bbm/kit/partitions.h"
#include "bbm/kit/reserve.h"
#include "bbm/kit/room.h"
#include "bbm/kit/settings.h"
#include "bbm/kit/skip.h"
#include "bbm/kit/words.h"
#include "bbm/kit/readback.h"
#include "bbm/kit/replace.h"
#include "bbm/kit/workspace.h"
#include "bbm/kit/image.h"
#include "bbm/kit/composite.h"
#include "bbm/kit/zones.h"
#include "bbm/kit/top.h"
#include "bbm/kit/walks.h"
