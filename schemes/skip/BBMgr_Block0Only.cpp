// "Block 0 Only": Skip Bad Blocks that programs only logical block 0 (on
// each socket's first good block). At Initialize it selects block 0 for
// programming and deselects blocks 1 to the second-to-last; the last block
// keeps the host's selection. The engine programs, verifies and
// blank-checks only selected blocks.
//
// The logical blocks leave room for the bad-block allowance, as with every
// skip scheme: counted over the whole device, the last logical blocks would
// have no good block to go to on a socket with bad blocks, and a pass over
// them (reading the device, or programming the last block when the host
// keeps it selected) would end the job for every socket.
#include "bbm/kit/kit.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    explicit BBMgr_Block0OnlyType(BB_CTOR_ARGS) : BBMgr_Skip(BB_CTOR_PASS) {
        kit::Debug("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_Block0OnlyType, p); }

    int Initialize() override;
    ~BBMgr_Block0OnlyType() override { kit::Debug("BBMgr_Block0OnlyType: dtor\n"); }
};

int BBMgr_Block0OnlyType::Initialize() {
    BadBlockMgr::Initialize();
    m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
    for (u32 b = 1; b + 1 < m_dev_blocks; ++b) m_prog_api_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
    m_prog_api_p->BlockEnableCommit();
    return 0;
}

BB_SCHEME_REGISTER(0xD1, "Block 0 Only", "..\\BBMgr_Block0Only.cpp", BBMgr_Block0OnlyType::Construct);
