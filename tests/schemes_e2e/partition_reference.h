// Test support for the partition schemes run end to end: the reference walk
// of the partition rules, written apart from the scheme kit's.
#pragma once
#include <functional>
#include <set>
#include <vector>

#include "types.h"

namespace partref {

constexpr u32 kNone = 0xFFFFFFFFu;

// `count` logical blocks onto the good blocks from `from` upward; where
// pairAt(k), blocks k and k + 1 go together onto two good blocks side by
// side, both on the device. kNone: no block.
inline std::vector<u32> walk(u32 count, u32 from, const std::vector<u32>& badList, u32 devBlocks,
                             const std::function<bool(u32)>& pairAt = {}) {
    const std::set<u32> bad(badList.begin(), badList.end());
    std::vector<u32> out(count, kNone);
    u32 phys = from;
    for (u32 k = 0; k < count; ++k) {
        if (pairAt && pairAt(k) && k + 1 < count) {
            while (phys + 1 < devBlocks && (bad.count(phys) || bad.count(phys + 1))) phys += 2;
            if (phys + 1 < devBlocks) out[k] = phys, out[k + 1] = phys + 1;
            phys = phys + 1 < devBlocks ? phys + 2 : devBlocks;
            ++k;
            continue;
        }
        while (phys < devBlocks && bad.count(phys)) ++phys;
        if (phys < devBlocks) out[k] = phys++;
    }
    return out;
}

inline std::vector<u32> range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k) v.push_back(first + k);
    return v;
}

}  // namespace partref
