// The image reader.
#include "bbm/kit/image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bbm/kit/access.h"

namespace kit {

// Works out the page geometry once from the host's scheme parameters, then serves range-checked
// reads of image structures in the byte order the target sees. The integer readers go through
// Read, which checks the range with Offset and fetches from the host in pieces. Main-area reads
// have MainSpan verify the whole span first, then call Read page by page. A failed check posts a
// log line and ends in Raise, so a caller gets back only values that passed.
ImageReader::ImageReader(BadBlockMgr& owner, Origin at, const char* badImage)
    : m_owner(owner), m_at(at), m_text(badImage), m_blocks(Access::DevBlocks(owner)),
      m_x16(Access::BusWidth(owner) == 16) {
    const BadBlockMgr::BB_SCHEME_PARAMS p = Access::Params(owner);
    m_mainBytes = p.page_size * Access::WordBytes(owner);
    m_pageBytes = (p.page_size + p.spare_size) * Access::WordBytes(owner);
    m_pagesPerBlock = p.pages_per_blk;
    // Widened before multiplying, since blocks times pages times page bytes can pass 32 bits.
    m_bytes = static_cast<u64>(p.img_blocks) * p.pages_per_blk * m_pageBytes;
}

u64 ImageReader::FileBytes() const {
    const char* s = Access::Api(m_owner)->InfoStringGet(HOST_INFO_USER_DATA_SIZE);
    if (!s || !*s) return m_bytes;
    // A reported size larger than the image's blocks is cut down to them.
    return std::min<u64>(std::strtoull(s, nullptr, 10), m_bytes);
}

void ImageReader::Refuse(const char* what, u64 value, u64 limit) {
    char line[160];
    std::snprintf(line, sizeof line, "Image: %s 0x%llX out of range (limit 0x%llX)\n", what,
                  static_cast<unsigned long long>(value), static_cast<unsigned long long>(limit));
    Access::Api(m_owner)->EvtLogPost(line);
    Raise(m_owner, ERR_SETUP, m_at, m_text);
}

void ImageReader::Read(u64 at, void* dst, u32 n) {
    Offset("read", at, n);
    u8* out = static_cast<u8*>(dst);
    // Whole bus words: on a 16-bit bus structure byte s lies at image byte s ^ 1.
    u64 pos = m_x16 ? at & ~u64(1) : at;
    // On a 16-bit bus, one byte asked for at 5 fetches image bytes 4 and 5, and byte 4 is the one
    // stored.
    const u64 end = m_x16 ? std::min<u64>((at + n + 1) & ~u64(1), m_bytes) : at + n;
    u8 chunk[64];
    while (pos < end) {
        const u32 len = static_cast<u32>(std::min<u64>(sizeof chunk, end - pos));
        void* buf = chunk;
        // The host call takes a 32-bit offset, so a position beyond that is refused rather than
        // truncated; a short delivery is refused too.
        if (pos > 0xFFFFFFFFu || Access::Api(m_owner)->ImageBufGet(static_cast<u32>(pos), &buf, len) < len)
            Refuse("read", pos, m_bytes);
        for (u32 k = 0; k < len; ++k) {
            const u64 s = m_x16 ? (pos + k) ^ 1 : pos + k;
            if (s >= at && s < at + n) out[s - at] = chunk[k];
        }
        pos += len;
    }
}

u8 ImageReader::Byte(u64 at) {
    u8 b = 0;
    Read(at, &b, 1);
    return b;
}

u16 ImageReader::Le16(u64 at) {
    u8 b[2];
    Read(at, b, 2);
    return static_cast<u16>(b[0] | b[1] << 8);
}

u32 ImageReader::Le32(u64 at) {
    u8 b[4];
    Read(at, b, 4);
    return Le32Get(b);
}

u32 ImageReader::Be32(u64 at) {
    u8 b[4];
    Read(at, b, 4);
    return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
}

u64 ImageReader::MainSpan(const char* what, u64 at, u64 n) {
    u64 page = at / m_pageBytes, off = at % m_pageBytes;
    if (off >= m_mainBytes) ++page, off = 0;
    // The last byte's page and the offset behind it.
    if (n) {
        // With 2048 main and 64 spare bytes, 100 bytes from offset 2000 end on page 1 at 52, image
        // offset 2164. Working from the last byte keeps a span that just fills a main area on its
        // own page.
        const u64 last = off + n - 1;
        page += last / m_mainBytes;
        off = last % m_mainBytes + 1;
    }
    const u64 end = page * m_pageBytes + off;
    if (at > m_bytes || end > m_bytes) Refuse(what, at, m_bytes);
    return end;
}

u64 ImageReader::ReadMain(u64 at, void* dst, u32 n) {
    const u64 end = MainSpan("read", at, n);
    u8* out = static_cast<u8*>(dst);
    u64 page = at / m_pageBytes, off = at % m_pageBytes;
    if (off >= m_mainBytes) ++page, off = 0;
    while (n) {
        const u32 len = static_cast<u32>(std::min<u64>(n, m_mainBytes - off));
        Read(page * m_pageBytes + off, out, len);
        out += len, n -= len;
        ++page, off = 0;
    }
    return end;
}

u32 ImageReader::MainLe32(u64 at) {
    u8 b[4];
    ReadMain(at, b, 4);
    return Le32Get(b);
}

u64 ImageReader::Offset(const char* what, u64 at, u64 length) {
    // Comparing length with what remains after `at` avoids the overflow that at + length could
    // have.
    if (at > m_bytes || length > m_bytes - at) Refuse(what, at, m_bytes);
    return at;
}

u64 ImageReader::MainOffset(const char* what, u64 x) {
    const u64 at = (x / m_mainBytes) * m_pageBytes + x % m_mainBytes;
    // The logged limit counts main-area bytes alone, the same unit as x.
    if (at >= m_bytes) Refuse(what, x, m_bytes / m_pageBytes * m_mainBytes);
    return at;
}

u32 ImageReader::Count(const char* what, u32 n, u32 most) {
    if (n > most) Refuse(what, n, most);
    return n;
}

u32 ImageReader::Block(const char* what, u32 blk) {
    if (blk >= m_blocks) Refuse(what, blk, m_blocks);
    return blk;
}

u32 ImageReader::Blocks(const char* what, u32 first, u32 count, u32 limit) {
    const u32 top = limit ? limit : m_blocks;
    // first is tested before the subtraction, which would otherwise wrap; a zero count at first ==
    // top passes.
    if (first > top || count > top - first) Refuse(what, static_cast<u64>(first) + count, top);
    return first;
}

void ImageReader::Expect(const char* what, bool ok, u32 value) {
    if (!ok) {
        char line[160];
        std::snprintf(line, sizeof line, "Image: %s 0x%X not accepted\n", what, static_cast<unsigned>(value));
        Access::Api(m_owner)->EvtLogPost(line);
        Raise(m_owner, ERR_SETUP, m_at, m_text);
    }
}

}  // namespace kit
