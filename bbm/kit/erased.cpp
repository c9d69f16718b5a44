// Pages left erased: an image page whose every byte is 0xFF needs no
// program, and a second program of an MLC page is never wanted.
#include <algorithm>

#include "bbm/kit/internal.h"
#include "bbm/kit/kit.h"

namespace kit {

bool ErasedPageLeft(const BadBlockMgr& s, u32 blk, u32 page, u8* data[4]) {
    const HOST_CURRENT_OP* op = Access::Api(s)->CurrentOpGet();
    if (!op || op->op != HOST_OP_PROGRAM) return false;
    const u8* image = nullptr;
    for (int i = 0; i < MAX_SOCKET_NUM && !image; ++i) image = data[i];
    const u32 bytes = Access::WordBytes(s) * (Access::MainWords(s) + Access::SpareWords(s));
    if (!image || !std::all_of(image, image + bytes, [](u8 b) { return b == 0xFF; })) return false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
    Debug("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    return true;
}

}  // namespace kit
