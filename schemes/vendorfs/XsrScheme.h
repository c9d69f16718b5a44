// The XSR layout of the PIA and ADI targets, once for both: a replacement
// block area (RBA) from "RBA area: Start block" to the device's end, six
// special blocks taken from it per socket, the control units written into
// two of them, every bad block of the user area replaced from the RBA.
//
// Special blocks d = 0 .. 5, per socket: reserved 1, reserved 2, UPCB 1,
// UPCB 2 (the four lowest good blocks of the RBA, upwards), LPCB 1, LPCB 2
// (the two highest good blocks of the device, downwards). Replacements come
// from what lies between them: a bad block of the locked area takes the
// next good block downwards (below LPCB 2), one of the unlocked area the
// next good block upwards (above UPCB 2), a bad block of the RBA itself
// none. The two runs never cross: a socket whose RBA runs out fails alone
// with "RBA table overflow".
//
// Units per socket (layouts in GbbmUnits.h): 0 "ULOCKPCH", 1 the partition
// page, 2 "LOCKPCHD", 3 the unlocked map, 4 the locked map, each one
// 512-byte unit with its spare bytes; the ADI target adds unit 5, an empty
// map sector, the same for all sockets. Spare bytes by geometry:
//   512 words, 8-bit bus: the small spare layout (GbbmUnits.h);
//   512 words, 16-bit bus: bytes 5 and 21 0xFE, the rest 0xFF;
//   1024 or 2048 words: FF FF FF FF FF FE FF FF, then at byte 8 the unit's
//   own ECC (XsrEcc4 on the PIA target, XsrEcc3 on the ADI one), then 0xFF.
// On a 16-bit bus whose host keeps the other word order, each unit, its
// spare bytes included, has its bytes exchanged in pairs.
//
// Pages of the special blocks (every other page, and the other special
// blocks, erased):
//   512 words, 8-bit:  UPCB 1  pages 0-1 unit 0, 4.. unit 3
//                      LPCB 1  pages 0-1 unit 2, 2-3 unit 1, 4.. unit 4
//   512 words, 16-bit (each unit twice, then its 32 spare bytes):
//                      UPCB 1  page 0 unit 0, 2-3 unit 3
//                      LPCB 1  page 0 unit 2, 1 unit 1, 2-3 unit 4
//   large pages (two units A and B, the large-page layout of GbbmUnits.h):
//                      UPCB 1  page 0 unit 0 + erased, 1 unit 3 + tail
//                      LPCB 1  page 0 unit 2 + unit 1, 1 unit 4 + tail
// where the tail of a map is its signature followed by 0xFF with the map's
// spare bytes (PIA), or unit 5 (ADI).
#pragma once
#include "schemes/vendorfs/GbbmUnits.h"

namespace xsr {

inline constexpr u32 kSpecialBlocks = 6;
inline constexpr u32 kBootBlocks = 8;  // the ADI target's boot area

// The 4-byte ECC of 512 bytes: the complemented 3-byte code, then 0xF0
// for an even number of one bits, 0xA0 for an odd one.
void XsrEcc4(const u8* data, u8 out[4]);
// The 3-byte ECC of 512 bytes: each bit the complement of a column or line
// parity (data bit k of byte i; A0..A8 the bits of i, B0..B2 those of k;
// for each, P(X=1) and P(X=0)), bit 7 first:
//   out[0]  A6 A6' A5 A5' A4 A4' A3 A3'
//   out[1]  B1 B1' B0 B0' A8 A8' A7 A7'
//   out[2]  A2 A2' A1 A1' A0 A0' B2 B2'
void XsrEcc3(const u8* data, u8 out[3]);

// What sets the two targets apart.
struct Rules {
    const char* className;    // for the debug lines
    bool bootArea;            // ADI: blocks 0 .. 7 a skipped boot area, logical = physical
    u32 version;              // of the partition page
    bool lpcbNamesSecond;     // "LOCKPCHD" names LPCB 2 rather than LPCB 1
    bool countNonZeroStarts;  // PIA's partition count: 1 + the Starts not 0
};

class XsrScheme : public BadBlockMgr {
public:
    XsrScheme(BB_CTOR_ARGS, const Rules& rules) : BadBlockMgr(BB_CTOR_PASS), m_rules(rules) {}
    ~XsrScheme() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_logical + kSpecialBlocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

protected:
    // The special block d of a lane.
    u32 Special(int lane, u32 d) const { return m_special[lane][d]; }

private:
    enum Geometry : u8 { SMALL_X8, SMALL_X16, LARGE };
    Geometry GeometryOf() const;
    void PartitionsRead();
    void Allocate();
    // True when the host has no socket left.
    bool CalculateReplacementBlks();
    bool PCBBufferGenerate();
    bool LaneFailed(int lane, const char* fmt, u32 a, u32 b, u32 c = 0);
    void UnitFinish(u8* unit, u8 unitNo);
    const u8* LargePageOf(int lane, u32 d, u32 page);

    const Rules& m_rules;
    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_UnlockedAreaStartBlk = 0;
    u32 m_dwBootLoaderBlks = 0;
    u32 m_logical = 0;  // image blocks programmed as user-area blocks
    u32 m_special[MAX_SOCKET_NUM][kSpecialBlocks] = {};
    u8 m_failed = 0;  // lanes failed here since the last power-up
    u8 m_partition_num = 0;
    gbbm::Partition m_read[gbbm::kMaxPartitions] = {};
    u8* m_units[6][MAX_SOCKET_NUM] = {};  // unit 5: one buffer for every lane
    u8* m_erased = nullptr;
    u8* m_page[MAX_SOCKET_NUM] = {};
    u8 m_tail[MAX_SOCKET_NUM][gbbm::kUnitBytes] = {};
};

}  // namespace xsr
