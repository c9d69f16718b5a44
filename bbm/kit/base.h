// The kit's ground: errors raised on a scheme's behalf, the block that
// is none, the lane list's entry.
#pragma once
#include "bbm/BadBlockMgr.h"

namespace kit {

using BadBlkTable = BadBlockMgr::BadBlkTable;

// A map entry, or a translation, without a block.
inline constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Where an error raised on a scheme's behalf points: the scheme's own file
// and a line in it (KIT_ORIGIN where the scheme states its rules), so the
// operator's error names one place whichever part of the kit raised it.
struct Origin {
    const char* file;
    u16 line;
};
#define KIT_ORIGIN (::kit::Origin{__FILE__, static_cast<u16>(__LINE__)})

[[noreturn]] void Raise(const BadBlockMgr& s, u32 code, Origin at, const char* text);
// printf-style text, at most 160 characters.
[[noreturn]] void Raisef(const BadBlockMgr& s, u32 code, Origin at, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace kit
