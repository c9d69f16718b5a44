// The system's own headers and the platform's, as system code includes them.
#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/hw/hw.h"
#include "platform/ose/ose.h"
