// "Skip BCH24-EC": Skip Bad Blocks under a number and name of its own. It
// computes and checks no BCH code: the spare area is programmed with the
// bytes the image holds there.
#include "bbm/kit/kit.h"

namespace {
constexpr char kClass[] = "BBMgr_Skip_BCH24EC";
}
using BBMgr_Skip_BCH24EC = kit::SkipAs<kClass, BBMgr_Skip>;

BB_SCHEME_REGISTER(0xFB, "Skip BCH24-EC", "..\\BBMgr_Skip_BCH24EC.cpp", BBMgr_Skip_BCH24EC::Construct);
