// Settings a scheme reads with their rules: required ones whose absence
// the scheme names in its own words, and settings with an allowed range
// and a default.
#pragma once
#include "bbm/kit/base.h"

namespace kit {

// A required setting whose absence the scheme names in its own words:
// 553 with missingText.
u32 RequiredSetting(const BadBlockMgr& s, const char* name, const char* missingText, Origin at);

// What a value outside the range does.
enum OutOfRange : u8 {
    RANGE_REFUSED,   // 553 "\"<name>\" <value> lies outside <lo> to <hi>"
    RANGE_DEFAULTS,  // the default is taken, without a word
};

// A setting with its allowed values lo .. hi (inclusive) and the value a
// missing setting has.
struct SettingRange {
    const char* name;
    u32 lo, hi;
    u32 fallback;
    OutOfRange out = RANGE_REFUSED;
    // The text of the refusal when the scheme has its own (null: the one above).
    const char* refusal = nullptr;
};

// A value the scheme has read (a required setting, say) checked against
// its range: the value within lo .. hi, otherwise 553 "\"<name>\" <value>
// lies outside <lo> to <hi>".
u32 InRange(const BadBlockMgr& s, const char* name, u32 value, u32 lo, u32 hi, Origin at);

// The setting's value: the fallback when the host has none, the host's
// value within the range, otherwise as r.out says.
u32 SettingIn(const BadBlockMgr& s, const SettingRange& r, Origin at);

}  // namespace kit
