// Pages generated per lane, and the byte order of the structures written
// into them.
#pragma once
#include "bbm/kit/base.h"

namespace kit {

// One buffer per lane for pages a scheme builds for each socket (tables,
// records, patched image pages), owned here and freed by the destructor;
// the host's image window is never written.
class LanePages {
public:
    explicit LanePages(BadBlockMgr& owner) : m_owner(owner) {}
    ~LanePages();
    LanePages(const LanePages&) = delete;
    LanePages& operator=(const LanePages&) = delete;

    // Each lane's buffer of `bytes` (kept when already that large); 553
    // with noBuffer when the host has none.
    void Allocate(u32 bytes, Origin at, const char* noBuffer);
    bool Ready() const { return m_buf[0] != nullptr; }
    u32 Bytes() const { return m_bytes; }
    u8* Lane(int lane) const { return m_buf[lane]; }
    // Hands the lanes' buffers (from `offset` on) to the engine for a page.
    void Serve(BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u32 offset = 0) const;

private:
    BadBlockMgr& m_owner;
    u32 m_bytes = 0;
    u8* m_buf[MAX_SOCKET_NUM] = {};
};

// Writes a target's structure into a page buffer. Structures are defined as
// an 8-bit device holds them, byte by byte; on a 16-bit bus the module's
// page buffers hold bus word k in bytes 2k (high) and 2k + 1 (low), and the
// target reads each word low byte first, so structure byte i lies at buffer
// byte i ^ 1. The image reaches the module in this order whatever order the
// host's file keeps, so only the bus width matters here.
class PageWriter {
public:
    PageWriter(u8* page, u32 bytes, u32 busWidthBits) : m_page(page), m_bytes(bytes), m_x16(busWidthBits == 16) {}

    u32 At(u32 i) const { return m_x16 ? i ^ 1u : i; }
    void Byte(u32 i, u8 v) { m_page[At(i)] = v; }
    u8 ByteGet(u32 i) const { return m_page[At(i)]; }
    void Fill(u32 i, u32 n, u8 v) {
        for (u32 k = 0; k < n; ++k) Byte(i + k, v);
    }
    void Bytes(u32 i, const void* src, u32 n) {
        for (u32 k = 0; k < n; ++k) Byte(i + k, static_cast<const u8*>(src)[k]);
    }
    void Le16(u32 i, u16 v) { Byte(i, static_cast<u8>(v)), Byte(i + 1, static_cast<u8>(v >> 8)); }
    void Le32(u32 i, u32 v) {
        for (u32 k = 0; k < 4; ++k) Byte(i + k, static_cast<u8>(v >> (8 * k)));
    }
    void Be16(u32 i, u16 v) { Byte(i, static_cast<u8>(v >> 8)), Byte(i + 1, static_cast<u8>(v)); }
    void Be32(u32 i, u32 v) {
        for (u32 k = 0; k < 4; ++k) Byte(i + k, static_cast<u8>(v >> (24 - 8 * k)));
    }
    u32 Le32Get(u32 i) const {
        u32 v = 0;
        for (u32 k = 0; k < 4; ++k) v |= u32(ByteGet(i + k)) << (8 * k);
        return v;
    }
    u32 Size() const { return m_bytes; }

private:
    u8* m_page;
    u32 m_bytes;
    bool m_x16;
};

// Little-endian 32-bit values at a byte address (records defined in bytes).
inline u32 Le32Get(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
inline void Le32Put(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// While the host programs, an image page whose every byte (main and spare
// area) is 0xFF is left unprogrammed on every lane: data all null, and the
// debug line "Page Skip on Blk = %d, Page = %d\n". Verify and read still
// get the page, so it is compared with the erased device. True when the
// page was left.
bool ErasedPageLeft(const BadBlockMgr& s, u32 blk, u32 page, u8* data[4]);

}  // namespace kit
