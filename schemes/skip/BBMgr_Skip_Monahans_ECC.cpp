// "Skip With Monahans ECC": Skip Bad Blocks under a number and name of its
// own. It computes and checks no ECC: the spare area is programmed with the
// bytes the image holds there.
#include "bbm/kit/kit.h"

namespace {
constexpr char kClass[] = "BBMgr_Skip_Monahans_ECC";
}
using BBMgr_Skip_Monahans_ECC = kit::SkipAs<kClass>;

BB_SCHEME_REGISTER(0xC0, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC.cpp",
                   BBMgr_Skip_Monahans_ECC::Construct);
