// "Skip bad blocks MLC5": Skip Bad Blocks that leaves pages 4 to 9, 126
// and 127 of logical block 0 erased.
#include "schemes/skip/SkipMlcPages.h"

namespace {
constexpr MlcLeftPages kPages = MlcPagesNamed("BBMgr_Skip_MLC5", kMlc2Pages);
}
using BBMgr_Skip_MLC5 = BBMgr_SkipMlcPages<kPages>;

BB_SCHEME_REGISTER(0xBA, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5.cpp", BBMgr_Skip_MLC5::Construct);
