// The PAN boot area: the target keeps its code in the boot area, blocks
// 0 .. B - 1 of the device, whose top R blocks (B - R .. B - 1) are its
// reserve. The image fills the data part below the reserve, every good
// block at its own number; the k-th bad block of the data part (lowest
// first) takes the (k + 1)-th good block counted down from B - 1, bad
// blocks of the reserve stepped over. Nothing on the device records the
// replacements: the target finds them by the same rule. The reserve and
// everything above it are never programmed. B and R come from the page
// geometry (kBootAreas).
//
// A socket with more bad blocks than the area allows fails alone, with
// the scheme's text; so does a socket whose reserve has too few good
// blocks for its bad data blocks ("Too many bad blocks in Device").
#pragma once
#include "bbm/kit/kit.h"

namespace pan {

// The boot area of a page geometry: main-area words per page, pages per
// block, the area's blocks B and its reserve R.
struct BootArea {
    u32 mainWords, pagesPerBlock, blocks, reserved;
};
inline constexpr BootArea kBootAreas[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

// How a variant differs.
struct PanRules {
    kit::Origin origin;
    const char* dtor;  // the destructor's debug line
    // The limit: false, every listed bad block of the socket against R;
    // true, the listed blocks below B against "# of Allowable Bad Blocks in
    // Boot Area" (default R).
    bool bootAreaAllowance;
    const char* limitText;  // two %d: the socket, the bad blocks counted
};

class PanBootArea : public BadBlockMgr {
public:
    PanBootArea(BB_CTOR_ARGS, const PanRules& rules);
    ~PanBootArea() override;

    int Initialize() override;
    int BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

protected:
    u32 m_NumBootBlks = 0;      // B
    u32 m_NumReservedBlks = 0;  // R
    u32 m_AllowedBootBadBlks = 0;

private:
    const PanRules& m_rules;
    kit::ReplaceRules m_replRules;
    kit::ReplacementMap m_repl;
};

}  // namespace pan
