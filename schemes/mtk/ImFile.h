// The MediaTek IM file: an image that is its own layout description.
//
// Header, the first 48 main-area bytes of the image, twelve little-endian
// u32 (structure bytes: on a 16-bit bus the image's bytes exchanged in
// pairs; "high" and "low" the word's 16-bit halves):
//   0   high: blockSize (main-area KB per block); low: pageSize (main bytes)
//   2   bits 31..8 FeatureSet (0); bits 7..0 ioWidth (the bus width)
//   3   high: ECCVer (3); low: FDMVer (0x500)
//   4   IMEXVer (1)
//   8   image offset of the region table
//   9   image offset of the image table
//   10  image offset of the control information
//   11  high: imageCount; low: regionCount
//   1, 5..7 not used
// Tables are read over main areas only, from their offset on (a table
// that reaches the end of a page's main area goes on at the next page's).
// Region and image table: 16-byte entries {start, size, attr, reserve}:
// first logical block, blocks, attribute bits, reserved blocks (0: none).
// Image attributes: 0x01 the first block carries the image's mapping
// table, 0x04 the first file-system disk (it and every image after it are
// file-system disks), 0x10 a U-image (only when the last code image is a
// B-image), 0x20 the mapping table from page 1, 0x40 the first logical
// block on the image's last position (with a mapping table), 0x80 a
// B-image (the last code image).
// Control information: u32 size, then size physical blocks: the positions
// the target uses in order.
// Each disk is a run of file-system regions (MtkRegions.h), the first at
// the disk's start, the last ending at its end.
//
// Every offset, count and block number is checked before it is used; a
// file that fails posts one "Image: ..." line and raises 553 "IM File
// Error.\n" at Initialize.
#pragma once
#include <vector>

#include "schemes/mtk/MtkRegions.h"

namespace mtk {

// Image attributes.
inline constexpr u32 kImTable = 0x01, kImFs = 0x04, kImU = 0x10, kImTableLate = 0x20, kImLastFirst = 0x40, kImB = 0x80;

struct ImEntry {
    u32 start, size, attr, reserve;
};

struct ImDisk {
    u32 start, size;
    std::vector<FsRegion> regions;
};

class ImFile {
public:
    // Reads and checks the file: logical blocks must lie below `blocks`.
    void Read(BadBlockMgr& s, kit::Origin at, u32 blocks);

    std::vector<ImEntry> regions;  // boot regions
    std::vector<ImEntry> images;   // code images, then file-system disks
    u32 codeImages = 0;
    int uImage = -1;  // index of the U-image
    bool lastIsB = false;
    std::vector<u32> ctrl;  // control information
    std::vector<ImDisk> disks;

    const ImEntry* Code0() const { return codeImages && images[0].size ? &images[0] : nullptr; }
    const ImEntry* Boot0() const { return !regions.empty() && regions[0].size ? &regions[0] : nullptr; }
    // The disk and region whose mapping-table blocks hold logical block blk.
    const FsRegion* TableRegion(u32 blk, u32* disk = nullptr, u32* region = nullptr) const;
    // Each logical block the file has the host program (block 0 aside).
    template <class F>
    void EachSelected(F f) const {
        for (const ImEntry& r : regions)
            for (u32 b = r.start; b < r.start + r.size; ++b) f(b);
        for (u32 i = 0; i < codeImages; ++i)
            for (u32 b = images[i].start; b < images[i].start + images[i].size; ++b) f(b);
        for (const ImDisk& d : disks)
            for (const FsRegion& r : d.regions)
                for (u32 b = r.Mapping(); b < r.End(); ++b) f(b);
    }

private:
    void Header(kit::ImageReader& im, BadBlockMgr& s, kit::Origin at);
    void Tables(kit::ImageReader& im, u32 blocks);
    void Attributes(BadBlockMgr& s, kit::Origin at);
    void Disks(kit::ImageReader& im);
    void Distinct(kit::ImageReader& im, u32 devBlocks);

    u64 m_regionAt = 0, m_imageAt = 0, m_ctrlAt = 0;
    u32 m_regionCount = 0, m_imageCount = 0, m_devBlocks = 0;
};

}  // namespace mtk
