// The image reader: structures a scheme reads from the image (headers,
// tables, addresses, entry lists), each value checked before it is used.
// Every read must lie inside the image; every offset, length, count and
// block number a scheme takes from the image goes through a check against
// the image and the device. The first that fails posts one event-log line
// naming what was wrong and raises 553 with the scheme's text (the
// MediaTek IM file: "IM File Error.\n"), at Initialize, before any device
// is written.
//
// Offsets are image bytes, the spare areas counted as they lie in the
// image; MainOffset turns an offset counted over main areas only into one.
// Structures are as the target reads them: byte i of a structure is byte
// i of an 8-bit device's page, and on a 16-bit bus the bytes of each bus
// word are exchanged (PageWriter's order).
//
//   kit::ImageReader im(*this, KIT_ORIGIN, "IM File Error.\n");
//   const u32 regions = im.Count("region count", im.Le32(44) & 0xFFFF, 16);
//   const u64 table = im.Offset("region table", im.Le32(32), 16 * regions);
//   const u32 start = im.Block("region start", im.Le32(table));
#pragma once
#include "bbm/kit/base.h"
#include "bbm/kit/pages.h"

namespace kit {

class ImageReader {
public:
    ImageReader(BadBlockMgr& owner, Origin at, const char* badImage);

    // The image's bytes: its blocks (as the host reports them) of whole pages.
    u64 Bytes() const { return m_bytes; }
    // The bytes of the host's image file, as the host reports its user
    // data size; Bytes() when it reports none. A device reads the rest as
    // erased.
    u64 FileBytes() const;
    u32 PageBytes() const { return m_pageBytes; }
    u32 MainBytes() const { return m_mainBytes; }
    u32 PagesPerBlock() const { return m_pagesPerBlock; }

    // n structure bytes at image offset `at` into dst.
    void Read(u64 at, void* dst, u32 n);
    u8 Byte(u64 at);
    u16 Le16(u64 at);
    u32 Le32(u64 at);
    u32 Be32(u64 at);
    // n structure bytes of main areas from image offset `at` on: up to the
    // end of that page's main area, then on at the next page's main area,
    // the spare areas passed over (a start inside a spare area moves to the
    // next page's main area). Answers the image offset just past the last
    // byte read.
    u64 ReadMain(u64 at, void* dst, u32 n);
    u32 MainLe32(u64 at);

    // --- Checks: each answers the value it passed -----------------------------
    // An offset from the image at which `length` bytes must lie inside it.
    u64 Offset(const char* what, u64 at, u64 length);
    // Where a ReadMain of n bytes from `at` ends, refused unless every
    // byte lies inside the image.
    u64 MainSpan(const char* what, u64 at, u64 n);
    // The image offset of main-area byte x (main areas counted alone).
    u64 MainOffset(const char* what, u64 x);
    // A count of at most `most`.
    u32 Count(const char* what, u32 n, u32 most);
    // A device block (below the device's blocks).
    u32 Block(const char* what, u32 blk);
    // A run of blocks [first, first + count) inside [0, limit) (limit 0:
    // the device's blocks).
    u32 Blocks(const char* what, u32 first, u32 count, u32 limit = 0);
    // A value a scheme checks on its own (a version, a size that must
    // match the device): refused when !ok.
    void Expect(const char* what, bool ok, u32 value);

    // Posts "Image: <what> ..." and raises 553 with the scheme's text.
    [[noreturn]] void Refuse(const char* what, u64 value, u64 limit);

private:
    BadBlockMgr& m_owner;
    Origin m_at;
    const char* m_text;
    u64 m_bytes;
    u32 m_pageBytes, m_mainBytes, m_blocks, m_pagesPerBlock;
    bool m_x16;
};

}  // namespace kit
