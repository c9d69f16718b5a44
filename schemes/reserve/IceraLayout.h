// The ICERA layout, shared by "BBM ICERA" and "BBM ICERA 4bit ECC": a
// target whose boot loader finds its boot code through header blocks at
// the start of the device. From block 0 up:
//   header area   H header blocks 0 .. H - 1, each a copy of one header:
//                 page 0 the header page, page 1 the bitmap page, the other
//                 pages the image's; never moved;
//   boot area     C copies of the boot code of K blocks each, then spare
//                 blocks up to the file system's first block F; bad blocks
//                 skipped (counted from H), the spare blocks absorb them;
//   file system   up to five partitions from F, each its data blocks and a
//                 reserve up to the next; bad blocks skipped inside the
//                 partition, its reserve absorbs them.
// Boot spare blocks, partition reserves and gaps are not programmed.
//
// Both pages are defined in the target's byte order (multi-byte values
// little-endian; on a 16-bit bus structure byte i is buffer byte i ^ 1):
//   header page (per socket)
//     0-3    checksum over bytes 4-59 (IceraChecksum)
//     4-15   the image's page 0
//     16-19  the device's blocks
//     20-23  the copy's index
//     24-39  the physical block of the first block of boot copy 0 .. 3
//     40-59  the image's (4-bit variant: 56-59 the last block of copy 3)
//     60 ..  the image's, main and spare area, the ECC written in
//   bitmap page (per socket)
//     main area  bit (b mod 8) of byte b / 8 set: block b is bad on this
//                socket; all other bits 0
//     spare area 0xFF, the ECC written in
// The ECC covers the whole page (main and spare bytes) in fragments of 528
// bytes; each variant says where its parity lies and how it is computed.
//
// At power-up the bitmap pages of every header copy are read back as the
// scan's result (every copy sound on every socket, their bits together);
// otherwise (a fresh device, one unsound fragment) the factory-mark scan
// decides.
#pragma once
#include "bbm/kit/kit.h"

namespace icera {

// What a variant does its own way.
class IceraCode {
public:
    virtual ~IceraCode() = default;
    // Writes the ECC of every fragment into a page in the target's order.
    virtual void Write(u8* page, u32 mainBytes, u32 pageBytes) const = 0;
    // Whether every fragment's stored ECC matches the page's data.
    virtual bool Sound(u8* page, u32 mainBytes, u32 pageBytes) const = 0;
};

struct IceraRules {
    kit::Origin origin;
    const char* dtor;       // the destructor's debug line
    bool lastBootBlock;     // header bytes 56-59: the last block of boot copy 3
    const IceraCode& code;  // the fragment ECC
};

// The checksum of the header page: over len / 4 groups b0 b1 b2 b3,
// sum += b1 << 16 | b0 << 8 | b2 (b3 never counts); the high half ORed into
// the low until none is left; the complement.
u32 IceraChecksum(const u8* p, u32 len);

class IceraLayout : public kit::ReadBackScheme<BadBlockMgr>, private kit::TableCodec {
public:
    IceraLayout(BB_CTOR_ARGS, const IceraRules& rules);
    ~IceraLayout() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override {
        const u32 user = m_dev_blocks - m_blk_bad_max;
        return m_img_blocks < user ? m_img_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }

    // The first valid partition whose data blocks hold blk, else -1.
    int FindFSPartition(u32 blk) const;

private:
    // The table codec: the bitmap page of each header copy.
    u32 Places() const override { return m_dwNumHeaderCpy; }
    kit::TablePlace Place(u32 k) const override { return {k, 1}; }
    const char* Check(const kit::TablePage& page) const override;
    void Decode(const kit::TablePage& page, kit::TableEntries& out) const override;

    bool Valid(int p) const { return m_dwFSPartStart[p] < m_progBlocks && m_dwFSPartDataBlocks[p] != 0; }
    u8* Buffer();
    // The lane's page in the target's order into the engine's order, and back.
    void Order(u8* dst, const u8* src) const;
    u32 BootCopyBlock(int lane, u32 log);
    void HeaderBuild(int lane, u32 copy, const u8* image);
    void BitmapBuild(int lane);

    const IceraRules& m_rules;
    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_dwFSPartStart[5] = {};
    u32 m_dwFSPartDataBlocks[5] = {};
    s32 m_dwFSPartBBMax[5] = {};
    u32 m_dwBootSpareBlocks = 0;
    u32 m_progBlocks = 0;  // NumBlocksProgGet()
    u8* m_work = nullptr;  // a page in the target's order
    mutable u8* m_check = nullptr;
    kit::LanePages m_out;
};

}  // namespace icera
