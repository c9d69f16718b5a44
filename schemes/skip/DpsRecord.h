// The DPS boot parameter record, as the boot loaders of the DPS family find
// it in page 0 of four blocks at the top of the device. All values are
// little-endian 32-bit words at byte offsets of the page as stored (spare
// bytes included):
//
//   0                 signature (kDpsSignature)
//   52                block number (a physical block of this device)
//   68                bad-block count of this device
//   96 + 48 j         entry j (j = 0..15) of the entry table, 48 bytes:
//     + 4               entry kind, 255 = empty
//     + 8               entry block number (a physical block of this device)
//
// The record is a byte stream over the page's first 512 bytes; the rest of
// the stream lies past the bytes that follow them in the page, which depend
// on how the target's controller divides the page (Stride):
//   - sectors of 512 data bytes and 16 spare bytes (kSectors528): a stream
//     byte at or beyond 512 lies 16 bytes further in the page, so entry j's
//     block field is at 104 + 48 j for j = 0..8 and at 120 + 48 j for
//     j = 9..15. Each of the four 528-byte sectors carries its Hamming code
//     in spare bytes 6 to 8 (sector bytes 518 to 520).
//   - chunks of 524 protected bytes (512 data, 12 more) and 14 parity bytes
//     (kChunks538, 4096 + 224-byte pages): 26 bytes further, so entry j's
//     block field is at 130 + 48 j for j = 9..15.
#pragma once
#include "bbm/kit/kit.h"

namespace dps {

inline constexpr u32 kSignature = 0x31535044u;  // bytes 'D' 'P' 'S' '1'
inline constexpr u32 kBlockOff = 52;
inline constexpr u32 kBadCountOff = 68;
inline constexpr u32 kEntries = 16;
inline constexpr u32 kKindEmpty = 255;
inline constexpr u32 kSectorBytes = 528;
inline constexpr u32 kSectorData = 512;
inline constexpr u32 kSectorEccOff = 518;
// The record's four sectors: the least page a record fits in.
inline constexpr u32 kRecordBytes = 4 * kSectorBytes;
inline constexpr u32 kRecordBlocks = 4;

// How far the record's stream bytes from 512 on lie further in the page.
struct Stride {
    u32 skipped;  // page bytes between stream bytes 511 and 512

    // Page offset of a record stream offset (no field straddles byte 512).
    constexpr u32 PageOff(u32 stream) const { return stream < kSectorData ? stream : stream + skipped; }
    constexpr u32 EntryKindOff(u32 j) const { return PageOff(96 + 48 * j + 4); }
    constexpr u32 EntryBlockOff(u32 j) const { return PageOff(96 + 48 * j + 8); }
};
inline constexpr Stride kSectors528{16};
inline constexpr Stride kChunks538{26};
static_assert(kChunks538.EntryBlockOff(8) == 488 && kChunks538.EntryBlockOff(9) == 562 &&
              kChunks538.EntryBlockOff(15) == 850);

// The 528-byte sectors' offsets, which most of the family uses.
inline constexpr u32 PageOff(u32 stream) { return kSectors528.PageOff(stream); }
inline constexpr u32 EntryKindOff(u32 j) { return kSectors528.EntryKindOff(j); }
inline constexpr u32 EntryBlockOff(u32 j) { return kSectors528.EntryBlockOff(j); }
static_assert(EntryBlockOff(8) == 488 && EntryBlockOff(9) == 552 && EntryBlockOff(15) == 840);

inline u32 Get32(const u8* p) { return kit::Le32Get(p); }
inline void Put32(u8* p, u32 v) { kit::Le32Put(p, v); }

}  // namespace dps
