// Operations of the engine that are not built yet: program, verify, read,
// erase and blank check, the sequencer and streaming paths and the OTP
// areas. Each answers "not supported" (error 33, no text) until its path is
// in place; replace the body, not the signature (they are slots of the
// engine's virtual tables).
#include "engine/stdnand.h"
#include "frame/LM_Phapi.h"

u32 StdNand::Program(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::Verify(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::Read(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::BlankCheck() { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::Erase() { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }

u32 StdNand::ProgStatusCheck() { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::GetProgResult(u32, u32*, u32) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::EraseBlock(u32, u32*, u32*) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::PreProgVeriBlocks() { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::BlankCheckOTP() { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::ProgramOTP(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::VerifyOTP(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
u32 StdNand::ReadOTP(ImagePageInfo&) { ExcErrorMsg(ERR_NOT_SUPPORTED, __LINE__, __FILE__, nullptr); }
