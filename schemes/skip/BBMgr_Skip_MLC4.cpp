// "Skip bad blocks MLC4": Skip Bad Blocks that leaves pages 4 to 9, 126
// and 127 of logical block 0 erased.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::LeftPages kPages{"BBMgr_Skip_MLC4", 8, {4, 5, 6, 7, 8, 9, 126, 127}};
}
using BBMgr_Skip_MLC4 = kit::SkipLeavingPages<kPages>;

BB_SCHEME_REGISTER(0xB0, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4.cpp", BBMgr_Skip_MLC4::Construct);
