// "Skip Bad Blocks for MLC": Skip Bad Blocks that leaves pages 2 to 5, 126
// and 127 of logical block 0 erased.
#include "bbm/kit/kit.h"

namespace {
constexpr kit::LeftPages kPages{"BBMgr_Skip_MLC", 6, {2, 3, 4, 5, 126, 127}};
}
using BBMgr_Skip_MLC = kit::SkipLeavingPages<kPages>;

BB_SCHEME_REGISTER(0x62, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC.cpp", BBMgr_Skip_MLC::Construct);
