// The bad-block scan (at power-up into the primary bad-info array, at
// power-down into the secondary one) and the mark tables it applies.
//
// Factory marks: on every block, the mark pages (pages 0 and 1 unless the
// device record names the first, second-to-last or last page) carry in
// the mark word of their spare area (spare word m_BadBlkmarkOffset) a
// value other than erased (0xFFFF, bits of the compare mask ignored) when
// the block is bad. A mark table describes instead, one code per spare
// word, which words or bytes must read erased (odd codes: the block is bad
// only if every odd-coded word is not erased) and which mark the block bad
// when not erased (even codes), ended by code 15.
//
// One bus read checks all four sockets at once: the controller compares
// each lane's word with the compare value and answers the lanes that differ.
// Between blocks a safety ID check makes sure every socket still answers
// with its ID, so that a socket with bad contact is failed instead of being
// taken for a device full of bad blocks.
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "engine/stdnand_internal.h"
#include "engine/stdnand_state.h"
#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"

using namespace stdnand;

namespace {
// A host buffer of the scan, given back however the scan ends.
class ScanBuf {
public:
    // The allocation may fail and leave a null pointer, so each scan method tests get() or bytes()
    // before it uses the buffer. The destructor skips a null pointer.
    ScanBuf(FlashProgAPI* api, u32 bytes) : m_api(api), m_p(api->BufferAlloc(bytes)) {}
    ~ScanBuf() {
        if (m_p) m_api->BufferFree(m_p);
    }
    // A copy would hold the same pointer and give the buffer back twice, so copying is ruled out.
    ScanBuf(const ScanBuf&) = delete;
    ScanBuf& operator=(const ScanBuf&) = delete;
    u16* get() const { return static_cast<u16*>(m_p); }
    u8* bytes() const { return static_cast<u8*>(m_p); }

private:
    FlashProgAPI* m_api;
    void* m_p;
};

// ReadSetUp picks from these by position: 0 for a failed address set-up on devices with a read
// confirm command, 1 for a failed ready wait after that command, 2 for a failed set-up on devices
// without one. PAGECHECK_TEXTS keeps the same order.
const char* const TABLE_TEXTS[3] = {
    "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
    "BusyWait(m_read_timeout, READ, addr) != 0\n",
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n",
};
const char* const PAGECHECK_TEXTS[3] = {
    "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
    "BusyWait(m_read_timeout, READ, addr) != 0\n",
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n",
};
}

// --- Mark pages and tables -----------------------------------------------------------

int StdNand::GetBBMarkPages(int) {
    // The reference points into the module state, so the count is worked out once and kept there;
    // a negative value means it is still to be done. With the first and last page options set the
    // result is 2. With none set it is also 2, for pages 0 and 1.
    int& n = StdNandState().bbMarkPages;
    if (n < 0) {
        const u32 o3 = m_DevParms_p->Options3;
        n = ((o3 & OPT3_MARK_FIRST) != 0) + ((o3 & OPT3_MARK_SECOND_LAST) != 0) + ((o3 & OPT3_MARK_LAST) != 0);
        if (n == 0) n = 2;
    }
    return n;
}

// Turns the running index of a mark page into its page number. Without option bits the index is
// the page number. Otherwise the chosen pages are listed in the order first, second-to-last, last:
// with 64 pages per block and the latter two set, index 0 gives 62 and index 1 gives 63.
int StdNand::GetRealBBMarkPage(int, int idx) {
    const u32 o3 = m_DevParms_p->Options3;
    if (!(o3 & (OPT3_MARK_FIRST | OPT3_MARK_SECOND_LAST | OPT3_MARK_LAST))) return idx;
    int pages[3];
    int n = 0;
    if (o3 & OPT3_MARK_FIRST) pages[n++] = 0;
    if (o3 & OPT3_MARK_SECOND_LAST) pages[n++] = static_cast<int>(m_PagesPerBlk) - 2;
    if (o3 & OPT3_MARK_LAST) pages[n++] = static_cast<int>(m_PagesPerBlk) - 1;
    // An index outside the list gives the last listed page. The early return above makes sure that
    // at least one option bit is set here, so pages[n - 1] exists.
    return idx >= 0 && idx < n ? pages[idx] : pages[n - 1];
}

// A mark position of its own: the code moves to that spare word and the
// table is then read from the first spare word, so that it examines word
// `offset` itself (read from the mark column it would fall on 2 x offset).
void StdNand::DefaultMarkTablePlace(u32 offset) {
    StdNandModuleState& st = StdNandState();
    u16* t = st.default_BBmark_16bitsmallpage;
    for (int i = 0; i < STDNAND_DEF_MARK_CODES - 1; ++i) t[i] = BBMARK_NONE;
    if (offset < STDNAND_DEF_MARK_CODES - 1) t[offset] = BBMARK_WORD_NOT_FF;
    t[STDNAND_DEF_MARK_CODES - 1] = BBMARK_END;
    // ScanDefault reads this flag to choose its column: when set, it starts at spare word 0. For
    // offset 5 the table then holds its code at index 5, and the sixth word read is the one
    // compared.
    st.defaultMarkTablePlaced = offset != 0;
}

// Rewrites the table's codes to match a compare mask, in which a set bit means "ignore this bit".
// Mask 0xFF00 ignores the high byte, so the codes become the low-byte ones. Parity is kept, since
// odd and even codes are combined differently; a mask other than the three known ones leaves the
// table as it is.
void StdNand::DefaultMarkTableRecode(u16 mask) {
    u16 even, odd;
    if (mask == 0) {
        even = BBMARK_WORD_NOT_FF;
        odd = BBMARK_WORD_FF;
    } else if (mask == 0xFF00) {
        even = BBMARK_LOW_NOT_FF;
        odd = BBMARK_LOW_FF;
    } else if (mask == 0x00FF) {
        even = BBMARK_HIGH_NOT_FF;
        odd = BBMARK_HIGH_FF;
    } else {
        return;
    }
    u16* t = StdNandState().default_BBmark_16bitsmallpage;
    for (int i = 0; i < STDNAND_DEF_MARK_CODES - 1; ++i) {
        // Codes outside 1 to 6, such as the one for an unexamined word, keep their value and so
        // their place in the table.
        if (t[i] == 2 || t[i] == 4 || t[i] == 6)
            t[i] = even;
        else if (t[i] == 1 || t[i] == 3 || t[i] == 5)
            t[i] = odd;
    }
}

// Walks a code table along the spare area and returns one bit per bad lane. The caller must have
// set up the read at the spare word that the first code describes, and have loaded the compare
// value with the erased pattern 0xFFFF, which is replaced here only when a special flag is
// configured.
u16 StdNand::SpecialBBmarkCompare(const u16* codes) {
    FlashProgAPI* api = Api();
    const u16 savedMask = m_CompareMaskReg_p;
    u32 v = 0;
    // With this setting a block is bad when its mark equals a given flag value, not when it
    // differs from the erased value. That reverses the meaning of the controller's answer, which
    // is undone further down.
    const bool special = api->SFValueGet("Bad Block Flag Type", &v) && v;
    u16 activeLanes = 0xF;
    if (special) {
        u32 flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag)) Raise(ERR_UNSUPPORTED, 7543, "Cannot find Special BB mark");
        m_CompareValueReg_p = static_cast<u16>(flag);
        activeLanes = 0;
        // Sockets are numbered against the lanes: lane 0 is socket 4 and lane 3 is socket 1.
        for (int i = 0; i < 4; ++i)
            if (api->SocketStateGet(static_cast<u16>(4 - i)) == SOCKET_ACTIVE) activeLanes |= 1u << i;
    }

    u16 result = 0;
    bool started = false;
    // A table without its end code stops after the spare area.
    for (u32 k = 0; k <= m_SpareSize; ++k) {
        const u16 code = codes[k];
        if (code == BBMARK_END) break;
        if (code < BBMARK_WORD_FF || code > BBMARK_HIGH_NOT_FF) {
            // The word is still clocked out, although its answer is dropped, so that code k stays
            // in step with spare word k.
            GangRead();
            continue;
        }
        // Set mask bits are ignored by the compare: codes 1 and 2 check the whole word, 3 and 4
        // the low byte, 5 and 6 the high byte.
        m_CompareMaskReg_p = code <= 2 ? 0x0000 : code <= 4 ? 0xFF00 : 0x00FF;
        u16 f = GangRead() & 0xF;
        // The controller flags the lanes that differ, but here the lanes that match the flag are
        // the bad ones. An answer of 0b1110 becomes 0b0001: lane 0 carries the flag.
        if (special) f = ~f & 0xF;
        // The first examined code sets the result; later odd codes narrow it by AND and even codes
        // widen it by OR. Two odd codes answering 0b0011 and then 0b0001 leave 0b0001: lane 1 had
        // one erased word and is good. The codes are combined in table order, so that order
        // matters when both kinds are mixed.
        const bool odd = code & 1;
        if (!started)
            result = f;
        else if (odd)
            result &= f;
        else
            result |= f;
        started = true;
        // After the inversion a lane without an active socket can look like a match, so such lanes
        // are taken out.
        if (special) result &= activeLanes;
        // No later odd code can bring a lane back once the AND has reached zero. The rest of the
        // spare area stays unread, so the next page needs a new read set-up.
        if (odd && result == 0) break;
    }
    m_CompareMaskReg_p = savedMask;
    m_CompareValueReg_p = 0xFFFF;
    return result;
}

// Reads the primary array, so the power-up scan must have filled it first. Bit n of a block's byte
// stands for lane n; keeping the lane within 0 to 3 is left to the caller.
bool StdNand::IsBlockBad(u32 lane, u32 blk) {
    if (blk >= m_DevBlocks) Raise(ERR_ASSERT, 7707, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[blk] >> lane) & 1;
}

// --- The scheme's mark request -----------------------------------------------------

void StdNand::MarkBadListCheck() {
    // Runs before the lists are used as indexes into arrays of m_DevBlocks entries. A lane that is
    // inactive or has a count of zero or less is passed over, so its list pointer may then be
    // null.
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i))) continue;
        const int n = m_MarkBadCount[i];
        if (n <= 0) continue;
        if (!m_MarkBadList[i])
            RaiseAt(ERR_ADDR_RANGE, __LINE__, __FILE__, "No list of blocks to mark bad on Skt%d", 4 - i);
        for (int j = 0; j < n; ++j) {
            const u32 blk = m_MarkBadList[i][j];
            if (blk >= m_DevBlocks)
                RaiseAt(ERR_ADDR_RANGE, __LINE__, __FILE__, "Block to mark bad out of range: blk=%u on Skt%d", blk,
                        4 - i);
        }
    }
}

// The bits are ORed in, so marks of other lanes and earlier findings stay, and a block listed
// twice does no harm.
void StdNand::AddNewBadBlocksToTable(u8* info) {
    MarkBadListCheck();
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i))) continue;
        for (int j = 0; j < m_MarkBadCount[i]; ++j) info[m_MarkBadList[i][j]] |= static_cast<u8>(1u << i);
    }
}

// Adds just the requested blocks for which MarkBadWrittenNote has set no bit, as a re-scan cannot
// be expected to find a mark that was not written. This includes factory-bad blocks, which
// WriteNewBadBlocks leaves alone and does not note.
void StdNand::AddUnwrittenMarkBlocks(u8* info) {
    MarkBadListCheck();
    const u16 active = ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        const u8 bit = static_cast<u8>(1u << i);
        if (!(active & bit)) continue;
        for (int j = 0; j < m_MarkBadCount[i]; ++j) {
            const u32 blk = m_MarkBadList[i][j];
            if (!(m_MarkWrittenInfo_p[blk] & bit)) info[blk] |= bit;
        }
    }
}

// WriteNewBadBlocks calls this once the program of at least one mark page was started for the
// block on this lane.
void StdNand::MarkBadWrittenNote(int lane, u32 blk) {
    if (lane < 0 || lane > 3 || blk >= m_DevBlocks) ExcErrorMsg(ERR_ADDR_RANGE, __LINE__, __FILE__, nullptr);
    m_MarkWrittenInfo_p[blk] |= static_cast<u8>(1u << lane);
}

// --- The scan ----------------------------------------------------------------------

u32 StdNand::BadBlockMemUpdate(u8* info) {
    // ScanRun has many early returns, so the closing notification and the reset of the compare
    // mask are kept here, where each of them passes through. A nonzero result means that the scan
    // failed.
    FlashProgAPI* api = Api();
    const u32 wordOrder = api->InfoValueGet(HOST_INFO_WORD_ORDER);
    api->BadBlockScanNotify(0);
    hw::busyLoop(5000);
    const u32 result = ScanRun(info, wordOrder);
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    api->BadBlockScanNotify(1);
    return result;
}

// Lets the scheme scan first, by table or by page check, and falls back to the factory marks if
// the scheme cannot supply the bad-block info. Returns 0 on success and 1 on failure.
u32 StdNand::ScanRun(u8* info, u32 wordOrder) {
    if (ResetDevice()) return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();
    u32 found = 0;
    bool factoryScan = true;
    if (m_BBDetection && m_BBMarkStyle != BBMARK_DEFAULT) {
        CePin(PIN_LOW);
        if (m_BBMarkStyle == BBMARK_TABLE)
            ScanTable();
        else
            ScanPageCheck(found);
        // The active lanes are asked for after the scheme's scan, because the ID checks in it may
        // have failed sockets.
        const u16 active = ActiveDUTMaskGet();
        if (!active) {
            dbgprintf("No active sockets left!\n");
            return 1;
        }
        // On true the scheme has supplied the info and the factory scan is skipped. Otherwise
        // m_BBDetection decides: 1 fails the active sockets, another nonzero value goes on with
        // the factory marks.
        if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
            dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            factoryScan = false;
        } else if (m_BBDetection == 1) {
            Post("BB mark style As error met\n");
            MisCompare(BADBLOCK_CHECK, static_cast<u8>(active), 0, 0);
            return 1;
        } else {
            Post("Use BBMARK_DEFAULT BB mark style As error met\n");
            if (ResetDevice()) return 1;
        }
    }
    u32 result = 0;
    if (factoryScan) {
        result = ScanDefault(info, wordOrder, found);
        // Result 2 leaves at once. Result 1 still goes through the closing reset and is then
        // returned as a failure.
        if (result > 1) return 1;  // ended early
    }
    if (ResetDevice()) result = 1;
    return result;
}

// The read set-up of a whole page (table and page-check styles); 0 ok.
u32 StdNand::ReadSetUp(u32 blk, u32* dieBlk, u32 page, const char* const texts[3]) {
    if (m_DevParms_p->Options & OPT_READ_CONFIRM) {
        if (BlkAddSet(CMD_READ, false, blk, dieBlk, page, m_read_timeout, false)) {
            dbgprintf("%s", texts[0]);
            return 1;
        }
        CmdWrite(CMD_READ_CONFIRM);
        if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(blk, page), true)) {
            dbgprintf("%s", texts[1]);
            return 1;
        }
        // After status polling a NAND device keeps putting out status. The read command, sent
        // without an address, switches it back to data output so that the page can be clocked out.
        CmdWrite(CMD_READ);
        hw::busyLoop(10);
    } else if (BlkAddSet(CMD_READ, true, blk, dieBlk, page, m_read_timeout, false)) {
        dbgprintf("%s", texts[2]);
        return 1;
    }
    return 0;
}

// Mismatching lanes are failed; false when no socket is left.
bool StdNand::SafetyIDCheck(u32 blk) {
    // Compares the first ID word with the maker code and, if no lane differs, the next one with
    // the device code; expect keeps the value that failed for the report. The compare registers
    // are left holding ID settings, so a caller must load its own before it compares page data.
    const DEVPARMS* d = m_DevParms_p;
    ReadIdCommand();
    u16 expect = d->MakerId;
    m_CompareValueReg_p = expect;
    m_CompareMaskReg_p = m_DefBBMarkCompMask;
    u16 flags = GangRead();
    if (!flags) {
        expect = d->DeviceId;
        m_CompareValueReg_p = expect;
        flags = GangRead();
    }
    flags &= 0xF;
    if (!flags) return true;
    char text[120];
    std::snprintf(text, sizeof text,
                  "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ", static_cast<int>(blk));
    SocketListAppend(text, sizeof text, flags);
    Post("%s", text);
    return MisCompare(ID_CHECK, static_cast<u8>(flags), 0, expect) != 0;
}

// The scheme chooses the pages and judges the contents; this method reads each page from all four
// lanes into separate buffers and hands them over. Leaving early reports nothing itself: ScanRun
// afterwards asks the scheme whether it has a result.
void StdNand::ScanTable() {
    FlashProgAPI* api = Api();
    // Two bytes are kept per bus word on 8-bit devices too, because a lane's register is stored as
    // a whole word.
    const u32 bytes = m_PageWords * 2;
    ScanBuf b0(api, bytes), b1(api, bytes), b2(api, bytes), b3(api, bytes);
    if (!b0.get() || !b1.get() || !b2.get() || !b3.get()) Raise(ERR_SETUP, 3055, "No enough memory allocated\n");
    u16* bufs[4] = {b0.get(), b1.get(), b2.get(), b3.get()};
    hw::Reg16 lanes[4];
    for (int i = 0; i < 4; ++i)
        lanes[i] = hw::Reg16(api->HWRegAddrGet(static_cast<HW_REG_ID_E>(HW_REG_DUT_READ_0 + i)));

    const u32 limit = m_PagesPerBlk * m_DevBlocks;
    // The page count is asked anew on each round, so the scheme may change it while results come
    // in. The limit keeps the loop finite: 64 pages times 1024 blocks allows 65536 rounds.
    for (u32 i = 0; i < limit && static_cast<s32>(i) < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
        int blk = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(i), blk, page);
        if (blk < 0 || static_cast<u32>(blk) >= m_DevBlocks || page < 0 || static_cast<u32>(page) >= m_PagesPerBlk)
            ExcErrorMsg(ERR_ADDR_RANGE, __LINE__, __FILE__, nullptr);
        u32 dieBlk[4], dieIdx[4];
        BlockNumTranslate(static_cast<u32>(blk), nullptr, dieBlk, dieIdx);
        SwitchToDie(dieIdx[0], nullptr);
        if (!m_bNoSafetyIDCheck && !SafetyIDCheck(static_cast<u32>(blk))) break;
        SwitchToDie(dieIdx[0], nullptr);
        if (ReadSetUp(static_cast<u32>(blk), dieBlk, static_cast<u32>(page), TABLE_TEXTS)) break;
        // Each gang read clocks one word out of every lane; the lanes'
        // read-back registers then hold what each lane read.
        for (u32 k = 0; k < m_PageWords; ++k) {
            m_NandAPI_p->SetDataPins(0xFFFF, true);
            if (!m_bLegacyAdapter) GangRead();
            for (int l = 0; l < 4; ++l) WordPut(bufs[l], k, lanes[l].read());
        }
        if (!m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(i), bufs)) break;
    }
}

// The scheme supplies the expected data and an ignore mask for each page; the controller compares
// all lanes at once, so result word k holds one bit for each lane that differs at bus word k.
void StdNand::ScanPageCheck(u32& found) {
    FlashProgAPI* api = Api();
    const u32 bytes = m_PageWords * 2;
    ScanBuf data(api, bytes);
    if (!data.get()) Raise(ERR_SETUP, 3193, "NO enough memory for pcompdata\n");
    ScanBuf mask(api, bytes);
    if (!mask.get()) Raise(ERR_SETUP, 3196, "NO enough memory for pcompmask\n");
    ScanBuf result(api, bytes);
    if (!result.get()) Raise(ERR_SETUP, 3199, "NO enough memory for pcompresult\n");

    const DEVPARMS* d = m_DevParms_p;
    bool stop = false;
    for (u32 die = 0; die < DieCount() && !stop; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& di = m_DieInfo_p[die];
        for (u32 blk = di.DieFirstBlock; blk <= di.DieLastBlock && !stop; ++blk) {
            if (!m_bNoSafetyIDCheck) {
                // With this option the ID check is left out for a block that follows one with
                // findings. Clearing the count here means that the check returns as soon as a
                // block has none.
                if ((d->Options3 & OPT3_REPEAT_STATUS) && found) {
                    found = 0;
                } else {
                    if (d->Options & OPT_CE_PULSE_PAGECHECK) CePulse();
                    if (!SafetyIDCheck(blk)) {
                        stop = true;
                        break;
                    }
                    found = 0;
                }
            }
            u32 dieBlk[4];
            BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
            const int pages = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(blk));
            for (int j = 0; j < static_cast<int>(m_PagesPerBlk) && j < pages && !stop; ++j) {
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(blk), page, data.get(), mask.get());
                // A failed set-up gives up the remaining pages of this block; the scan goes on
                // with the next block.
                if (ReadSetUp(blk, dieBlk, static_cast<u32>(page), PAGECHECK_TEXTS)) break;
                for (u32 k = 0; k < m_PageWords; ++k) {
                    // Both registers are loaded for every word, since the data and mask may change
                    // from word to word.
                    m_CompareMaskReg_p = WordGet(mask.get(), k);
                    m_CompareValueReg_p = WordGet(data.get(), k);
                    m_NandAPI_p->SetDataPins(0xFFFF, true);
                    WordPut(result.get(), k, GangRead());
                }
                const u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(blk), result.get());
                // The low byte of the scheme's answer reports a finding and the high byte names
                // lanes for which the scan should stop. 0x0201 counts one finding and stops the
                // scan if lane 1 is active.
                if (r & 0xFF) ++found;
                if ((r >> 8) & ActiveDUTMaskGet()) stop = true;
            }
        }
    }
}

// The factory-mark scan. 0 done, 1 done with a failed ready wait, 2 ended early.
u32 StdNand::ScanDefault(u8* info, u32 wordOrder, u32& found) {
    const DEVPARMS* d = m_DevParms_p;
    const bool twoCmd = (d->Options & OPT_READ_CONFIRM) != 0;
    const bool special = m_bb_mgr_p->HasSpecialBBmark();
    const u16* defTable = StdNandState().default_BBmark_16bitsmallpage;
    const bool useDefTable = !special && SmallPage16();
    // A code table placed for a position of its own names spare words from
    // the first one.
    const u32 markColumn = special || (useDefTable && StdNandState().defaultMarkTablePlaced) ? 0 : m_BadBlkmarkOffset;
    // Devices with a read confirm command address the page as a whole, so the spare area begins at
    // m_MainSize: mark word 0 of a page with 2048 main words is column 2048. The others reach it
    // by the spare read command and count from 0.
    const u32 column = markColumn + (twoCmd ? m_MainSize : 0);
    u32 result = 0;

    CePin(PIN_LOW);
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& di = m_DieInfo_p[die];
        for (u32 blk = di.DieFirstBlock; blk <= di.DieLastBlock; ++blk) {
            if (!m_bNoSafetyIDCheck) {
                // The count may come in above zero from a page-check scan that fell back to the
                // factory marks, so even the first block can pass without an ID check.
                if ((d->Options3 & OPT3_REPEAT_STATUS) && found) {
                    found = 0;
                } else {
                    // Ending here leaves the entries of this and later blocks unwritten, so the
                    // caller must treat the array as incomplete.
                    if (!SafetyIDCheck(blk)) return 2;
                    found = 0;
                }
            }
            u32 dieBlk[4];
            BlockNumTranslate(blk, nullptr, dieBlk, nullptr);
            // Collects the lanes over all mark pages, so one marked page is enough: 0b0001 from
            // the first page and 0b0100 from the second give 0b0101.
            u16 bits = 0;
            const int pages = GetBBMarkPages(static_cast<int>(blk));
            for (int j = 0; j < pages; ++j) {
                const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), j));
                const u32 addr0 = DeviceAddrCompute(dieBlk[0], page) + column;
                if (d->Options2 & OPT2_RESET_BEFORE_MARK_READ) {
                    CePulse();
                    CmdWrite(CMD_RESET);
                    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true)) return 2;
                }
                if (twoCmd) {
                    CmdWrite(CMD_READ);
                    if (d->Options & OPT_CE_PULSE_CMD) CePulse();
                    AddrCycles(dieBlk, page, column, false);
                    CmdWrite(CMD_READ_CONFIRM);
                } else {
                    CmdWrite(CMD_READ_SPARE);
                    AddrCycles(dieBlk, page, column, false);
                }
                if (BusyWait(static_cast<int>(m_read_timeout), READ, addr0, true)) {
                    // Unlike a failed reset, a failed read wait does not end the scan. The block
                    // keeps what its earlier mark pages showed, and the method returns 1 at the
                    // end.
                    result = 1;
                    break;
                }
                hw::busyLoop(10);
                if (twoCmd) {
                    CmdWrite(CMD_READ);
                    if (d->Options & OPT_READ_CONFIRM_AGAIN) CmdWrite(CMD_READ_CONFIRM);
                } else {
                    CmdWrite(CMD_READ_SPARE);
                }

                m_CompareMaskReg_p = m_DefBBMarkCompMask;
                u16 mask = m_BBMarkCompMask;
                // One byte of the word holds the mark, and the host's word order decides which. If
                // the order's low byte is nonzero the high byte is ignored: 0x00FF then reads as
                // good and 0xFF00 as bad.
                if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = (wordOrder & 0xFF) ? 0xFF00 : 0x00FF;
                m_CompareMaskReg_p = mask;
                // Must be set again for each page, because the ID check leaves an ID code in this
                // register.
                m_CompareValueReg_p = 0xFFFF;
                m_NandAPI_p->SetDataPins(0xFFFF, true);
                u16 c;
                // A table from the scheme comes before the engine's own; without either, the
                // single word at the mark column decides.
                if (special)
                    c = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
                else if (useDefTable)
                    c = SpecialBBmarkCompare(defTable);
                else
                    c = GangRead();
                c &= 0xF;
                m_CompareMaskReg_p = m_DefBBMarkCompMask;

                if (c) {
                    ++found;
                    for (int i = 0; i < 4; ++i) {
                        if (!(c & (1u << i))) continue;
                        // The register holds the last word clocked out of the lane. After a table
                        // walk that need not be the word that was found bad, so the value serves
                        // the log alone.
                        u16 value = m_DutReadReg_p[i].read();
                        if (m_DataWidth == 8) value &= 0xFF;
                        if (value)
                            dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", value,
                                      static_cast<int>(blk), static_cast<int>(page), i + 1);
                    }
                }
                bits |= c;
            }

            // The power-up's bad blocks only: the power-down re-scan's would
            // be programmed over what the job wrote.
            if (m_bFill00InitialBB && bits && info == m_PrimaryBadBlockInfo_p) {
                // Zeros over the mark pages of the lanes on which the block is bad.
                ScanBuf buf(Api(), m_PageBytes);
                // Programming can clear bits without an erase, so zeros can be written straight
                // over the marks. The buffer lives for this one block and is given back at the end
                // of the scope.
                u8* zeros = buf.bytes();
                if (!zeros) RaiseAt(ERR_SETUP, __LINE__, __FILE__, "No enough memory allocated\n");
                std::memset(zeros, 0, m_PageBytes);
                for (int lane = 0; lane < 4; ++lane) {
                    // On the other lanes the same block number is a good block and must stay
                    // untouched.
                    if (!(bits & (1u << lane))) continue;
                    for (int j = 0; j < pages; ++j)
                        PageProgramDut(lane, blk, dieBlk, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), j)),
                                       zeros, m_PageWords);
                }
            }
            // This overwrites the entry instead of adding to it, so blocks from the scheme's mark
            // request have to be merged in after the scan.
            info[blk] = static_cast<u8>(bits);
        }
        SetDutsState(0xFF);
    }
    return result;
}
