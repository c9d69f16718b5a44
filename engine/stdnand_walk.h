// The bus work of a programming path, as the walk over a window's blocks
// and pages (stdnand_walk.cpp) asks for it. The walk does what program and
// verify do alike on every path:
//   - the block range of the window, clamped to the scheme's blocks;
//   - per block: the host's selection, the stop request, the translation to
//     each lane's physical block and die, the chip ECC state, the dies;
//   - per die of a block: the free-page analysis (program) or the bit-error
//     allowances (verify); per page: the skip rule, the scheme's words and
//     data, the lanes that have data (a page for some lanes only sets the
//     others aside and gives them back however the page ends), the image
//     mark check.
// A path's bus gets each page with its data and does the rest: the
// commands, addresses and data cycles, or the sequencer's address slots and
// page buffers, and the collection of each page's result.
#pragma once
#include "engine/stdnand.h"

class StdNand::PathBus {
public:
    // op: PROGRAM or VERIFY; pages: the pages of each block the pass walks.
    PathBus(StdNand& engine, DEV_OP_E operation, u32 pagesWalked) : e(engine), op(operation), pages(pagesWalked) {}
    virtual ~PathBus() = default;
    PathBus(const PathBus&) = delete;
    PathBus& operator=(const PathBus&) = delete;

    StdNand& e;
    const DEV_OP_E op;
    const u32 pages;
    // Program: the walk checks the marks of the image's mark pages.
    bool marksChecked = false;
    // Verify: the FPGA also counts bit errors per block.
    bool blockBudgets = false;

    // One page, as the walk hands it to the bus.
    struct Page {
        u32 blk;
        u32 page;
        u32 words;     // the scheme's words of the page
        u32 busWords;  // the words to program or compare
        BadBlockMgr::DATA_MODE_E mode;
        u8** data;  // shared: data[0]; per socket: one buffer per lane
        u32* dieBlk;
        bool shared() const { return mode == BadBlockMgr::DATA_MODE_SHARED; }
    };

    // --- The window's blocks --------------------------------------------------
    // A block of the range the host left out.
    virtual void BlockLeftOut(u32 blk) {}
    // Around the block's chip ECC state.
    virtual void BlockTranslated() {}
    virtual void ChipEccSet() {}
    // One die of a block; a non-zero answer ends the pass with BlockFailed's code.
    virtual u32 Block(ImagePageInfo& info, u32 blk, u32* dieBlk) = 0;
    virtual u32 BlockFailed(u32 result) const {
        return op == PROGRAM ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_VERIFY_FAIL;
    }

    // --- A block's pages ---------------------------------------------------------
    virtual void BlockStart(u32 blk, u32* dieBlk) {}
    virtual void PageStart(u32 blk, u32 page) {}
    // A page the walk leaves out (free, or no lane has data for it).
    virtual void PageLeftOut(u32 blk, u32 page) {}
    virtual u32 PageRun(const Page& pg) = 0;
    // After the block's last page (result: the pages' result).
    virtual u32 BlockEnd(u32 blk, u32* dieBlk, u32 result) { return result; }
};
