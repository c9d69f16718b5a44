// One window of the programming image, as the host lends it.
//
// The image is a sequence of logical blocks of pages; each page is its
// main-area bus words followed by its spare-area bus words. The page of
// logical block b, page p starts at image byte offset
// (b * pages per block + p) * bytes per page.
#pragma once
#include "types.h"

struct ImagePageInfo {
    u8* beg_data_p;  // first byte of the window in memory
    u8* end_data_p;  // last valid byte of the window (inclusive)
    u32 img_offset;  // image offset of beg_data_p, low 32 bits
    u32 first_blk;   // first logical block of the request
    u32 num_blks;    // logical blocks in the request
    u8 reserved_a;
    u8 reserved_b;
    u16 reserved_c;
    u16 reserved_d;
    u8 reserved_e;
    u8 pad_;
    u32 img_offset_hi;  // image offset of beg_data_p, high 32 bits
    s32 src_kind;       // 4 = a streamable source
    u32 reserved_f;
    u32 stream_addr_hi;  // byte position in the streamed image, high word first;
    u32 stream_addr_lo;  // all ones = none (use img_offset_hi:img_offset)
};

enum { IMAGE_SRC_STREAMABLE = 4 };

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ImagePageInfo) == 48, "the window record spans 48 bytes");
#endif
