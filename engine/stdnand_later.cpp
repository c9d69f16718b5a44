// Operations of the engine that are not built yet: program, verify, read,
// erase and blank check, the sequencer and streaming paths and the OTP
// areas. Each answers "not supported" (error 33, no text) until its path is
// in place; replace the body, not the signature (they are slots of the
// engine's virtual tables).
#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"

