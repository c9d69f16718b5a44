// The MediaTek IM file, read and checked.
#include "schemes/mtk/ImFile.h"

#include <algorithm>
#include <utility>

namespace mtk {

namespace {
constexpr u32 kHeaderBytes = 48;
constexpr u32 kEntryBytes = 16;

// [begin, end) image offsets of a table; an empty one overlaps nothing.
struct Span {
    const char* what;
    u64 begin, end;
};
}  // namespace

void ImFile::Read(BadBlockMgr& s, kit::Origin at, u32 blocks) {
    *this = ImFile{};
    m_devBlocks = kit::ParamsOf(s).dev_blocks;
    kit::ImageReader im(s, at, "IM File Error.\n");
    Header(im, s, at);
    Tables(im, blocks);
    Attributes(s, at);
    Disks(im);
    Distinct(im, m_devBlocks);
    EachSelected([&](u32 b) {
        if (b == 0) kit::Raise(s, ERR_SETUP, at, "DummyBlk shouldn't be programmed!");
    });
}

void ImFile::Header(kit::ImageReader& im, BadBlockMgr& s, kit::Origin at) {
    u8 h[kHeaderBytes];
    im.ReadMain(0, h, kHeaderBytes);
    auto word = [&h](u32 i) { return kit::Le32Get(h + 4 * i); };
    const u32 blockSize = word(0) >> 16, pageSize = word(0) & 0xFFFF;
    const u32 featureSet = word(2) >> 8, ioWidth = word(2) & 0xFF;
    const u32 eccVer = word(3) >> 16, fdmVer = word(3) & 0xFFFF, imexVer = word(4);
    kit::Debug("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", static_cast<int>(pageSize),
               static_cast<int>(fdmVer));
    if (featureSet != 0 || fdmVer != 0x500 || eccVer != 3 || imexVer != 1) {
        kit::Debug("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", featureSet,
                   fdmVer, eccVer, imexVer);
        kit::Raise(s, ERR_SETUP, at, "IM File is not supported");
    }
    const BadBlockMgr::BB_SCHEME_PARAMS p = kit::ParamsOf(s);
    if (u64(p.pages_per_blk) * im.MainBytes() / 1024 != blockSize || pageSize != im.MainBytes() ||
        ioWidth != p.bus_width) {
        kit::Debug("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", blockSize, pageSize,
                   ioWidth);
        kit::Raise(s, ERR_SETUP, at, "IM File is unmatch with device");
    }
    m_regionAt = word(8), m_imageAt = word(9), m_ctrlAt = word(10);
    m_imageCount = word(11) >> 16, m_regionCount = word(11) & 0xFFFF;
}

void ImFile::Tables(kit::ImageReader& im, u32 blocks) {
    const u32 devBlocks = m_devBlocks;
    // The file holds every block it names.
    const u64 blockBytes = u64(im.PagesPerBlock()) * im.PageBytes();
    blocks = static_cast<u32>(std::min<u64>(blocks, (im.FileBytes() + blockBytes - 1) / blockBytes));
    // The layout page records 20 bytes per region from byte 8 on.
    im.Count("region count", m_regionCount, (im.MainBytes() - 16) / 20 + 1);
    const Span spans[4] = {
        {"header", 0, im.MainSpan("header", 0, kHeaderBytes)},
        {"region table", m_regionAt, im.MainSpan("region table", m_regionAt, u64(kEntryBytes) * m_regionCount)},
        {"image table", m_imageAt, im.MainSpan("image table", m_imageAt, u64(kEntryBytes) * m_imageCount)},
        {"control information", m_ctrlAt, im.MainSpan("control information", m_ctrlAt, 4)},
    };
    const u32 size = im.Count("control information size", im.MainLe32(m_ctrlAt), devBlocks);
    Span all[4] = {spans[0], spans[1], spans[2], spans[3]};
    all[3].end = im.MainSpan("control information", m_ctrlAt, 4 + 4ull * size);
    for (u32 a = 0; a < 4; ++a)
        for (u32 b = a + 1; b < 4; ++b) {
            const bool empty = (a == 1 && !m_regionCount) || (b == 1 && !m_regionCount) || (a == 2 && !m_imageCount) ||
                               (b == 2 && !m_imageCount);
            if (!empty && all[a].begin < all[b].end && all[b].begin < all[a].end)
                im.Refuse(all[b].what, all[b].begin, all[a].end);
        }
    auto entries = [&](const char* what, u64 at, u32 n, std::vector<ImEntry>& out) {
        u8 e[kEntryBytes];
        for (u32 k = 0; k < n; ++k) {
            at = im.ReadMain(at, e, kEntryBytes);
            ImEntry v{kit::Le32Get(e), kit::Le32Get(e + 4), kit::Le32Get(e + 8), kit::Le32Get(e + 12)};
            im.Blocks(what, v.start, v.size, blocks);
            im.Count("reserve", v.reserve, devBlocks);
            out.push_back(v);
        }
    };
    entries("region", m_regionAt, m_regionCount, regions);
    entries("image", m_imageAt, m_imageCount, images);
    u64 pos = m_ctrlAt + 4;
    ctrl.resize(size);
    for (u32 q = 0; q < size; ++q) {
        u8 b[4];
        pos = im.ReadMain(pos, b, 4);
        ctrl[q] = im.Block("control information block", kit::Le32Get(b));
    }
    kit::Debug("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", static_cast<int>(size));
}

void ImFile::Attributes(BadBlockMgr& s, kit::Origin at) {
    codeImages = static_cast<u32>(images.size());
    for (u32 i = 0; i < images.size(); ++i)
        if (images[i].attr & kImFs) {
            codeImages = i;
            break;
        }
    kit::Debug("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n", static_cast<int>(codeImages),
               static_cast<int>(images.size() - codeImages));
    lastIsB = codeImages && (images[codeImages - 1].attr & kImB);
    for (u32 i = 0; i < codeImages; ++i) {
        if ((images[i].attr & kImB) && i + 1 != codeImages)
            kit::Raise(s, ERR_SETUP, at, "B-Image is not the last code image");
        if (images[i].attr & kImU) {
            if (!lastIsB) kit::Raise(s, ERR_SETUP, at, "U-Image is not the last code image");
            uImage = static_cast<int>(i);
        }
    }
}

void ImFile::Disks(kit::ImageReader& im) {
    kit::Debug("BBMgr_MTK_WCT_V310::InitFSData() Start\n");
    // The list page records 16 bytes per code image from byte 36 on.
    im.Count("code image count", codeImages, (im.MainBytes() - 44) / 16 + 1);
    for (u32 i = codeImages; i < images.size(); ++i) {
        ImDisk d{images[i].start, images[i].size, {}};
        const u32 end = d.start + d.size;
        for (u32 b = d.start; b < end;) {
            d.regions.push_back(RegionRead(im, b, end, TABLE_BY_SIZE));
            b = d.regions.back().End();
            kit::Debug("BBMgr_MTK_WCT_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%llX\n",
                       static_cast<int>(d.regions.size() - 1),
                       static_cast<unsigned long long>(
                           u64(d.regions.back().first) * im.PagesPerBlock() * im.PageBytes() + 48));
        }
        disks.push_back(std::move(d));
    }
}

// No logical block belongs to two tables' entries, no physical block is
// listed twice in the control information or in the regions' entries.
void ImFile::Distinct(kit::ImageReader& im, u32 devBlocks) {
    std::vector<std::pair<u32, u32>> ranges;
    for (const ImEntry& r : regions)
        if (r.size) ranges.push_back({r.start, r.size});
    for (const ImEntry& e : images)
        if (e.size) ranges.push_back({e.start, e.size});
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t k = 1; k < ranges.size(); ++k)
        if (ranges[k].first < ranges[k - 1].first + ranges[k - 1].second)
            im.Refuse("blocks listed twice at", ranges[k].first, ranges[k - 1].first + ranges[k - 1].second);
    std::vector<u8> seen(devBlocks, 0);
    for (u32 b : ctrl) {
        if (seen[b]) im.Refuse("control information block listed twice", b, devBlocks);
        seen[b] = 1;
    }
    seen.assign(devBlocks, 0);
    for (const ImDisk& d : disks)
        for (const FsRegion& r : d.regions)
            for (u32 e : r.entry) {
                if (seen[FsRegion::Phys(e)]) im.Refuse("region entry block listed twice", FsRegion::Phys(e), devBlocks);
                seen[FsRegion::Phys(e)] = 1;
            }
}

const FsRegion* ImFile::TableRegion(u32 blk, u32* disk, u32* region) const {
    for (u32 d = 0; d < disks.size(); ++d)
        for (u32 r = 0; r < disks[d].regions.size(); ++r) {
            const FsRegion& g = disks[d].regions[r];
            if (blk < g.Mapping() || blk >= g.Data()) continue;
            if (disk) *disk = d;
            if (region) *region = r;
            return &g;
        }
    return nullptr;
}

}  // namespace mtk
