// Settings read with their rules.
#include "bbm/kit/settings.h"

#include "bbm/kit/internal.h"

namespace kit {

u32 RequiredSetting(const BadBlockMgr& s, const char* name, const char* missingText, Origin at) {
    u32 v = 0;
    if (!Access::Api(s)->SFValueGet(name, &v)) Raise(s, ERR_SETUP, at, missingText);
    return v;
}

u32 SettingIn(const BadBlockMgr& s, const SettingRange& r, Origin at) {
    u32 v = r.fallback;
    if (!Access::Api(s)->SFValueGet(r.name, &v)) return r.fallback;
    if (v >= r.lo && v <= r.hi) return v;
    if (r.out == RANGE_DEFAULTS) return r.fallback;
    if (r.refusal) Raise(s, ERR_SETUP, at, r.refusal);
    return InRange(s, r.name, v, r.lo, r.hi, at);
}

u32 InRange(const BadBlockMgr& s, const char* name, u32 value, u32 lo, u32 hi, Origin at) {
    if (value >= lo && value <= hi) return value;
    Raisef(s, ERR_SETUP, at, "\"%s\" %u lies outside %u to %u", name, value, lo, hi);
}

}  // namespace kit
