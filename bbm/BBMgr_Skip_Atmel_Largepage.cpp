// "Skip with Atmel BBM Largepage": a plain Skip Bad Blocks under a number of
// its own.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_REGISTER(0xB5, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage.cpp", BBMgr_Skip::Construct);
