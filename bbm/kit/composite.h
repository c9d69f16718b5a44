// Composites: a registered scheme serving a range of a composite scheme's
// blocks, built on Member. The member is initialised (Initialize, then
// NewImageDataNotify), told of new devices and of the bad blocks in its
// range (in its own numbering), asked for its translation and for the page
// data of its blocks. It sees the composite's blocks [first, first +
// blocks) as its own 0 .. blocks - 1 and the image from the composite's
// image block `first` on: its image window, its reads of the image and
// its block selection are shifted by `first` blocks, so a member reads and
// selects exactly what it would as a scheme of its own on that range.
//
//   kit::RangeMember m_fx;
//   Initialize:  m_fx.Build(*this, 0xD2, M, D - (R + M), I - (R + M), KIT_ORIGIN, "Error, BBM not contructed");
//                m_fx.Initialize(*this, KIT_ORIGIN, "FX41 not contructed");
//   NewDevicesNotify:   m_fx.NewDevices();
//   ReportBadBlock:     m_fx.Report(lanes, blk);
//   BadBlocksReadNotify: m_fx.BadBlocksRead();
//   BlockNumTranslate:  m_fx.Translate(log, phys);
//   PageDataGet:        m_fx.PageData(blk, page, mode, data, info);
//   destructor:         m_fx.Release();
#pragma once
#include "bbm/kit/base.h"
#include "bbm/kit/members.h"

namespace kit {

// The host as a member sees it: every call passed on, the image offsets
// and block numbers shifted by the member's first block.
class ShiftedHost : public FlashProgAPI {
public:
    void Set(FlashProgAPI* host, u32 firstBlock, u64 firstByte) {
        m_host = host;
        m_block = firstBlock;
        m_byte = firstByte;
    }
    // Blocks first .. last (the host's numbering) are the member's to
    // select, or with outside all others: a selection of any other block is
    // dropped and any other reads as not selected, so a member that spans
    // more blocks than it serves neither changes nor checks the selection
    // of another's.
    void SelectOnly(u32 first, u32 last, bool outside = false) {
        m_selFirst = first;
        m_selLast = last;
        m_selOutside = outside;
    }

    u32 ImageBufGet(u32 offset, void** buf, u32 length) override;
    bool BlockEnableGet(BLOCK_OP_E kind, u32 block) override;
    bool BlockEnableSet(BLOCK_OP_E kind, u32 block, bool enable) override;

    void Supply1LevelSet(u16 level, bool apply) override { m_host->Supply1LevelSet(level, apply); }
    void Supply2LevelSet(u16 level, bool apply) override { m_host->Supply2LevelSet(level, apply); }
    void Supply3LevelSet(u16 level, bool apply) override { m_host->Supply3LevelSet(level, apply); }
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32 a, u32 b) override {
        m_host->PinLevelSet(pin, level, a, b);
    }
    u32 SysEvtGet() override { return m_host->SysEvtGet(); }
    void PinModeSet(PIN_NAME_E pin, PIN_MODE_E mode, PIN_LEVEL_E idle) override { m_host->PinModeSet(pin, mode, idle); }
    void FineDelayWait(u32 count) override { m_host->FineDelayWait(count); }
    void CoarseDelayWait(u32 count) override { m_host->CoarseDelayWait(count); }
    u32 BusBaseAddrGet() override { return m_host->BusBaseAddrGet(); }
    u32 GangSktAddrGet() override { return m_host->GangSktAddrGet(); }
    u32 CompareValueAddrGet() override { return m_host->CompareValueAddrGet(); }
    u32 CompareMaskAddrGet() override { return m_host->CompareMaskAddrGet(); }
    const char* InfoStringGet(u32 id) override { return m_host->InfoStringGet(id); }
    u32 InfoValueGet(u32 id) override { return m_host->InfoValueGet(id); }
    u32 SingleSktAddrGet() override { return m_host->SingleSktAddrGet(); }
    void BusPinsSet(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override {
        m_host->BusPinsSet(width, we, oe, ale, cle);
    }
    u32 SocketFailReport(DEV_OP_E op, u8 lanes, u32 address, u16 data) override {
        return m_host->SocketFailReport(op, lanes, address, data);
    }
    void BusTimingSet(u32 value) override { m_host->BusTimingSet(value); }
    void* BufferAlloc(u32 bytes) override { return m_host->BufferAlloc(bytes); }
    void BufferFree(void* buffer) override { m_host->BufferFree(buffer); }
    bool SFValueGet(const char* name, u32* value) override { return m_host->SFValueGet(name, value); }
    bool SFStringGet(const char* name, char** text) override { return m_host->SFStringGet(name, text); }
    void EvtLogPost(const char* text) override { m_host->EvtLogPost(text); }
    bool PinAvailableGet(PIN_NAME_E pin) override { return m_host->PinAvailableGet(pin); }
    [[noreturn]] void ErrorThrow(u32 code, u16 line, const char* file, const char* text) override;
    void SocketStateSet(SOCKET_STATE_E state, u16 socket) override { m_host->SocketStateSet(state, socket); }
    const HOST_CURRENT_OP* CurrentOpGet() override { return m_host->CurrentOpGet(); }
    u32 SocketStateGet(u16 socket) override { return m_host->SocketStateGet(socket); }
    u32 WorkSpaceGet(void** out) override { return m_host->WorkSpaceGet(out); }
    void ReadPhaseNotify(u32 phase) override { m_host->ReadPhaseNotify(phase); }
    u32 HWRegAddrGet(HW_REG_ID_E id) override { return m_host->HWRegAddrGet(id); }
    void BadBlockScanNotify(u32 phase) override { m_host->BadBlockScanNotify(phase); }
    void PowerStateNotify(u32 on) override { m_host->PowerStateNotify(on); }
    void BlockEnableCommit() override { m_host->BlockEnableCommit(); }
    u32 JobTypeGet() override { return m_host->JobTypeGet(); }
    bool MassStorageStreamCmd(MS_STREAM_CMD_E cmd, u64* state, u64* position, u64* aux) override {
        return m_host->MassStorageStreamCmd(cmd, state, position, aux);
    }

private:
    FlashProgAPI* m_host = nullptr;
    bool Selects(u64 b) const { return (b >= m_selFirst && b <= m_selLast) != m_selOutside; }
    u32 m_block = 0;
    u64 m_byte = 0;
    u32 m_selFirst = 0, m_selLast = 0xFFFFFFFFu;
    bool m_selOutside = false;
};

class RangeMember {
public:
    RangeMember() = default;
    RangeMember(const RangeMember&) = delete;
    RangeMember& operator=(const RangeMember&) = delete;

    // Scheme id (once) over the composite's blocks [first, first + blocks),
    // the image's blocks from first on (imageBlocks of them); the errors of
    // Member::Build. 553 at `at` when the range lies beyond the device.
    void Build(BadBlockMgr& owner, u32 id, u32 first, u32 blocks, u32 imageBlocks, Origin at, const char* failText);
    // The member selects only the composite's blocks first .. last, or
    // with outside only the others (a member over more blocks than it
    // serves); before Initialize.
    void SelectOnly(u32 first, u32 last, bool outside = false) { m_host.SelectOnly(first, last, outside); }
    // Initialize, then NewImageDataNotify; 553 notBuilt before Build.
    void Initialize(BadBlockMgr& owner, Origin at, const char* notBuilt);
    void NewDevices() const;
    // A report of a composite block, passed on inside the range.
    int Report(u16 lanes, u32 blk) const { return m_member.Report(lanes, blk); }
    bool BadBlocksRead() const;
    int Translate(u32 log, u32 phys[4]) const { return m_member.Translate(log, phys); }
    // The member's page data for composite block blk (inside the range), in
    // the composite's image window.
    int PageData(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) const;
    void Release() { m_member.Release(); }

    bool Has(u32 blk) const { return m_member.Has(blk); }
    BadBlockMgr* operator->() const { return m_member.Get(); }
    BadBlockMgr* Get() const { return m_member.Get(); }

private:
    Member m_member;
    ShiftedHost m_host;
    u64 m_shift = 0;  // image bytes before the member's block 0
};

}  // namespace kit
