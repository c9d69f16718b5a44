// The Monahans reserved-block family: the image's blocks programmed in
// place from block 0, each socket's bad blocks replaced from a reserve of
// R blocks (the replacement map, kit/replace.h), and the relocation table
// (NRTable, bbm/codes/monahans.h) at the start of the last page of block 0,
// one per socket. Each scheme file is a record over it.
//
// The reserve [N - R, N), N "MON: Next Block of Reserved Area" (default:
// the device's blocks), R "MON: Number of Reserved blocks"; or, for the
// boot-ROM scheme, R "RBA area: Number of blocks", its first block S "RBA
// area: Start block" (default: the device's blocks less 2 %), N = S + R
// when that lies inside the device; replacements counted down from N - 1,
// or up from S ("Reserved block direction" 0). The top R blocks of the
// device are never selected for programming; the image's blocks are
// [0, min(image blocks, device blocks - R)), and a reserve that reaches
// below the last of them the host programs serves no socket.
//
// The table page (block 0, last page), per socket: the table over bytes
// [0, 4R + 4), then the image's bytes of the page; when "Spare area" is set
// (always, for the boot-ROM scheme) the table page's code of the record:
//   6BYTE     spare bytes 40 + 6j .. 45 + 6j: ECC_Monahans_6BYTE of main
//             sector j (512 bytes), structure bytes (i ^ 1 on a 16-bit bus)
//   ATMEL     the same places, ECC_Monahans_2_3BByte; on a 16-bit bus with
//             "ECC Byte Swap Enable" the six bytes in plain buffer order
//   ONCHIP    spare bytes 8 + 16j .. 15 + 16j 0xFF: the device's on-chip
//             ECC fills them (every block is written with it on)
//   ONCHIP_V2 blocks below "OMAP ECC Block Cnt" (default 1) 6BYTE, the
//             others ONCHIP; the table page's code as block 0's
//   BCH       spare bytes 32 .. 61: CalBootRomEcc of the buffer's first
//             2080 bytes, parity[29 - k] at structure byte 32 + k
// The spare area must be 64 bytes and the main area 2048, where these
// codes and the boot ROM's 2080 bytes lie.
//
// With "MON: Force filling FF to reserved bad block tables" = 1, pages
// P - 24 .. P - 2 of block 0 (P pages per block) are left erased.
//
// Errors name the scheme's own source file: its record's origin.
#pragma once
#include "bbm/kit/kit.h"

namespace mon {

enum TableCode : u8 { CODE_6BYTE, CODE_ATMEL, CODE_ONCHIP, CODE_ONCHIP_V2, CODE_BCH };

struct FamilyRules {
    kit::Origin origin;
    const char* className;  // for the debug lines of Initialize and the destructor
    TableCode code;
    bool bootRom = false;  // the "RBA area" settings, the parity always written, no force-FF
};

class FamilyScheme : public BadBlockMgr {
public:
    FamilyScheme(BB_CTOR_ARGS, const FamilyRules& rules);
    ~FamilyScheme() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override { return BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    u8 QueryExpOnChipECCState(int blk) override;
    virtual int BlockNumTranslate(u32 log, u32 phys[4], u32 start);

private:
    void ReserveRead();
    void TableCodeWrite(int lane);

    const FamilyRules& m_rules;
    kit::ReplaceRules m_replRules;
    kit::ReplacementMap m_repl;
    kit::LanePages m_NRPage;
    u32 m_NumReservedBlks = 16;
    u32 m_NextReservedBlk;
    u32 m_RbaStartBlk = 0;
    u8 m_UpdateEcc = 0;
    u8 m_EccByteSwap = 0;
    u8 m_ForceFillFF = 0;
    u8 m_ReservedDirDown = 1;
    s32 m_OmapEccBlkCnt = 1;
};

}  // namespace mon
