// The FlashFX Pro 3.0 map built by a walk from the top of the device.
#include "schemes/vendorfs/FFXTopWalk.h"

#include "schemes/vendorfs/FFXBMPPage.h"

namespace ffx {

TopWalkResult TopWalk(const BadBlockMgr& s, const kit::LaneList& bad, BadBlockMgr::BadBlkTable* list, u32 D, u32 R,
                      const TopWalkRules& rules, u32* map, u32 capacity) {
    const u32 top = D - 1, low = D - R;
    for (u32 k = 0; k < capacity; ++k) map[k] = kFree;
    for (u32 e = 0; e < bad.count; ++e) list[e].repl_blk = kit::kNoBlock;
    u32 k = 0;
    const auto put = [&](u32 v) {
        if (k < capacity) map[k] = v;
        ++k;
    };
    TopWalkResult r;

    // The bad blocks running down from the top, and the pair below them.
    s64 t = top;
    u32 b = 2;
    for (u32 e = bad.count; e > 0 && t >= low; --e) {
        const s64 x = bad[e - 1];
        if (x == t) {
            put(kReserveBad);
            t -= 1, b += 1;
        } else if (x + 1 == t) {
            put(kReserveBad), put(kReserveBad);
            t -= 2, b += 2;
        } else {
            break;
        }
    }
    if (t < low + 1) {
        r.need = b;
        return r;
    }
    put(kMapBlock), put(kMapBlock);
    r.copy0 = static_cast<u32>(t - 1);

    // The replaced blocks, on the blocks directly below the pair.
    u32 met = 0, below = 0;
    for (u32 l = 0; l < bad.count && bad[l] <= low; ++l) {
        if (bad[l] < rules.first) {
            ++below;
            continue;
        }
        const u32 taken = b + (l - below);
        u32 c = top - taken - met;  // may pass below the reserve: checked below
        for (u32 e = bad.count; e > 0; --e)
            if (bad[e - 1] == c && c >= low) {
                put(kReserveBad);
                ++met;
                c = top - taken - met;
            }
        if (bad[l] == low) break;  // the reserve's lowest block: nothing to replace
        if (static_cast<s64>(top) - taken - met < static_cast<s64>(low)) {
            r.copy0 = kit::kNoBlock;
            r.need = taken + met + 1;
            return r;
        }
        list[l].repl_blk = c;
        u32 entry = bad[l] | kReplaces;
        if (rules.relative) {
            entry = bad[l] - rules.first;
            InsertParityBit(s, entry, 1, 31);
        }
        put(entry);
    }
    return r;
}

}  // namespace ffx
