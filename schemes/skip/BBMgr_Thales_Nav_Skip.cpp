// "Thales Navigation Skip": Skip Bad Blocks under a number and name of its
// own. Every page is the image page, spare area included.
#include "bbm/kit/kit.h"

namespace {
constexpr char kClass[] = "BBMgr_Thales_Nav_Skip";
}
using BBMgr_Thales_Nav_Skip = kit::SkipAs<kClass>;

BB_SCHEME_REGISTER(0x17, "Thales Navigation Skip", "..\\BBMgr_Thales_Nav_Skip.cpp", BBMgr_Thales_Nav_Skip::Construct);
