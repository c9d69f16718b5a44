// The simulated host: the programmer's control software as the module sees
// it through FlashProgAPI. Settings, the event log, the error path, host
// buffers, register addresses, supplies and pins, stop requests.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "sim/host/Image.h"

namespace sim {

// What ErrorThrow raises: the error the host reports for the operation.
struct HostError : std::runtime_error {
    HostError(u32 code, u16 line, std::string file, std::optional<std::string> text);
    u32 code;
    u16 line;
    std::string file;
    std::optional<std::string> text;  // null text stays null
};

class Host : public FlashProgAPI {
public:
    Host();
    ~Host() override;

    // --- The job's settings ------------------------------------------------
    void setValue(const std::string& name, u32 value);
    void setString(const std::string& name, const std::string& text);
    void clearSetting(const std::string& name);

    // --- What the module told the operator -------------------------------
    const std::vector<std::string>& eventLog() const { return m_log; }
    void eventLogClear() { m_log.clear(); }
    // The errors raised through ErrorThrow, oldest first.
    const std::vector<HostError>& errors() const { return m_errors; }

    // --- Host buffers ------------------------------------------------------
    // Buffers handed out and not returned.
    std::size_t buffersOutstanding() const { return m_buffers.size(); }
    // Frees of buffers the host never handed out (or handed back twice).
    int bufferFaults() const { return m_bufferFaults; }
    // Limit for BufferAlloc (bytes per buffer); larger requests answer null.
    void bufferLimitSet(u32 bytes) { m_bufferLimit = bytes; }
    // Requests of exactly this many bytes answer null (0: none refused).
    void bufferRefuseSet(u32 bytes) { m_bufferRefuse = bytes; }

    // --- Sockets --------------------------------------------------------------
    // One failure report as the module made it (lanes: bit n = lane n; the
    // operator's socket number of lane n is 4 - n).
    struct FailReport {
        DEV_OP_E op;
        u8 lanes;
        u32 address;
        u16 data;
        // The row (block * pages per block + page) of the page in the page
        // register of the first failing lane's device as the report was made;
        // unset when the host has no devices to ask (failRowHookSet).
        std::optional<u32> deviceRow;
    };
    const std::vector<FailReport>& failReports() const { return m_failReports; }
    // Lanes the job uses (bit n = lane n); the others are never active.
    void lanesUsedSet(u8 lanes);
    // Lanes failed so far in the job.
    u8 lanesFailed() const { return m_lanesFailed; }
    // Lanes active now: used, not failed, not suspended.
    u8 lanesActive() const;

    // --- The image -------------------------------------------------------------
    // The job's image; the device covers deviceBytes (the image reads erased
    // past its user data). wordOrder is what InfoValueGet(8) answers: 0 = the
    // first byte of a 16-bit image word is its low byte.
    void imageSet(std::shared_ptr<ImageSource> image, u64 deviceBytes, u32 wordOrder);
    ImageSource* image() const { return m_image.get(); }
    u64 deviceBytes() const { return m_deviceBytes; }
    // Fills a window over [offset, offset + bytes) of the image into buffer
    // and describes it; blocks of blockBytes.
    ImagePageInfo windowFill(std::vector<u8>& buffer, u64 offset, u64 bytes, u32 firstBlock, u32 numBlocks);

    // --- The image stream (streaming FPGA) -------------------------------------
    // A streamable image is also streamed to the FPGA's loader in 512-byte
    // sectors. The host primes the loader at a stream position by loading
    // 16 sectors from there into one half of the loader's page RAM (the two
    // halves in turn); MassStorageStreamCmd QUERY answers state 1 and the
    // position the loader is primed at (all ones: not primed), SEEK primes
    // at the position asked for, ADVANCE moves the stream on to the
    // position given and primes there. A prime fails when the loader stays
    // busy or ends with an error bit; a seek fails then, past the device's
    // end, or when the job injects it.
    // The loader's data source: the next bytes of the stream (erased past
    // the device's end); false when the image cannot be read.
    bool streamRead(u8* dst, u32 bytes);
    void streamSeekFailSet(bool on) { m_streamSeekFail = on; }
    int streamSeeks() const { return m_streamSeeks; }
    int streamAdvances() const { return m_streamAdvances; }
    u64 streamPosition() const { return m_streamPrimed ? m_streamPos : ~u64(0); }

    // --- Block selection ---------------------------------------------------
    // The operator's selection: blocks [0, programBlocks) for programming
    // (and verify, blank check), [0, eraseBlocks) for erase. A
    // BlockEnableSet takes effect at once; BlockEnableCommit marks the end
    // of a batch (counted).
    void blockSelectionReset(u32 programBlocks, u32 eraseBlocks);
    bool blockSelected(BLOCK_OP_E kind, u32 block) const;
    int blockCommits() const { return m_blockCommits; }

    // --- The operation in progress ---------------------------------------------
    void currentOpSet(u32 op) { m_currentOp.op = op; }
    void jobTypeSet(u32 type) { m_jobType = type; }
    // The operator presses stop after that many SysEvtGet polls (0 = at once;
    // negative = never).
    void stopAfterPolls(long polls) { m_stopAfter = polls; }
    long stopPolls() const { return m_stopPolls; }

    // --- Work space ----------------------------------------------------------
    void workSpaceSizeSet(u32 bytes);
    u32 workSpaceSize() const { return static_cast<u32>(m_workSpace.size()); }

    // --- Operator and board ------------------------------------------------
    void stopRequest(bool on) { m_stopAfter = on ? 0 : -1; }
    // Writes the active lanes into the FPGA's socket register, so that a
    // failed or suspended socket sees no bus cycle, and the socket chosen
    // for reading into its read-lane bits.
    void socketRegisterSync();
    // The one socket the single-socket read register reads (1 to 4; 0: none,
    // the programmer back in gang mode).
    void readSocketSet(int socket);
    int readSocket() const { return m_readSocket; }
    struct SupplyEvent {
        int supply;
        u16 level;
        bool apply;
    };
    const std::vector<SupplyEvent>& supplyEvents() const { return m_supplies; }
    struct PinEvent {
        PIN_NAME_E pin;
        int kind;  // 0 level, 1 mode
        u32 value;
        u32 idle = 0;  // a mode's idle level
    };
    const std::vector<PinEvent>& pinEvents() const { return m_pins; }
    struct BusPins {
        u32 width;
        PIN_NAME_E we, oe, ale, cle;
    };
    const std::vector<BusPins>& busPinsEvents() const { return m_busPins; }
    // Every BusTimingSet value, in order.
    const std::vector<u32>& busTimings() const { return m_busTimings; }
    // Where the programmer's pins and supplies go (the board around the
    // sockets); unset: only recorded.
    void pinHookSet(std::function<void(PIN_NAME_E, u32)> fn) { m_onPin = std::move(fn); }
    void supplyHookSet(std::function<void(int, u16)> fn) { m_onSupply = std::move(fn); }
    // Where the module's waits go (FineDelayWait counts microseconds,
    // CoarseDelayWait milliseconds): the time, in ns, passes on the board.
    void delayHookSet(std::function<void(u64)> fn) { m_onDelay = std::move(fn); }
    // Asked at each failure report, with the lane: the row of the page its
    // device holds in its page register.
    void failRowHookSet(std::function<u32(int)> fn) { m_failRow = std::move(fn); }
    // Register addresses the host hands out, by HW_REG_ID_E (0 = none).
    void hwRegAddrSet(HW_REG_ID_E id, u32 addr) { m_regAddr[id] = addr; }

    // --- FlashProgAPI --------------------------------------------------------
    void Supply1LevelSet(u16 level, bool apply) override;
    void Supply2LevelSet(u16 level, bool apply) override;
    void Supply3LevelSet(u16 level, bool apply) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32 a, u32 b) override;
    u32 SysEvtGet() override;
    void PinModeSet(PIN_NAME_E pin, PIN_MODE_E mode, PIN_LEVEL_E idle) override;
    void FineDelayWait(u32 count) override;
    void CoarseDelayWait(u32 count) override;
    u32 BusBaseAddrGet() override;
    u32 GangSktAddrGet() override;
    u32 CompareValueAddrGet() override;
    u32 CompareMaskAddrGet() override;
    const char* InfoStringGet(u32 id) override;
    u32 InfoValueGet(u32 id) override;
    u32 SingleSktAddrGet() override;
    void BusPinsSet(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override;
    u32 SocketFailReport(DEV_OP_E op, u8 lanes, u32 address, u16 data) override;
    bool BlockEnableGet(BLOCK_OP_E kind, u32 block) override;
    bool BlockEnableSet(BLOCK_OP_E kind, u32 block, bool enable) override;
    void BusTimingSet(u32 value) override;
    void* BufferAlloc(u32 bytes) override;
    void BufferFree(void* buffer) override;
    bool SFValueGet(const char* name, u32* value) override;
    bool SFStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* text) override;
    bool PinAvailableGet(PIN_NAME_E pin) override;
    [[noreturn]] void ErrorThrow(u32 code, u16 line, const char* file, const char* text) override;
    void SocketStateSet(SOCKET_STATE_E state, u16 socket) override;
    const HOST_CURRENT_OP* CurrentOpGet() override;
    u32 SocketStateGet(u16 socket) override;
    u32 WorkSpaceGet(void** out) override;
    u32 ImageBufGet(u32 offset, void** buf, u32 length) override;
    void ReadPhaseNotify(u32 phase) override;
    u32 HWRegAddrGet(HW_REG_ID_E id) override;
    void BadBlockScanNotify(u32 phase) override;
    void PowerStateNotify(u32 on) override;
    void BlockEnableCommit() override;
    u32 JobTypeGet() override;
    bool MassStorageStreamCmd(MS_STREAM_CMD_E cmd, u64* state, u64* position, u64* aux) override;

protected:
    std::map<std::string, std::variant<u32, std::string>> m_settings;
    std::vector<std::string> m_log;
    std::vector<HostError> m_errors;
    std::set<void*> m_buffers;
    int m_bufferFaults = 0;
    u32 m_bufferLimit = 64u * 1024 * 1024;
    u32 m_bufferRefuse = 0;
    long m_stopAfter = -1;
    long m_stopPolls = 0;
    std::shared_ptr<ImageSource> m_image;
    u64 m_deviceBytes = 0;
    u32 m_wordOrder = 1;
    std::vector<u8> m_selected[2];
    int m_blockCommits = 0;
    u32 m_jobType = 1;
    std::vector<u8> m_workSpace;
    std::function<void(PIN_NAME_E, u32)> m_onPin;
    std::function<void(int, u16)> m_onSupply;
    std::function<void(u64)> m_onDelay;
    std::function<u32(int)> m_failRow;
    std::vector<SupplyEvent> m_supplies;
    std::vector<PinEvent> m_pins;
    std::vector<BusPins> m_busPins;
    std::vector<u32> m_busTimings;
    std::map<int, u32> m_regAddr;
    HOST_CURRENT_OP m_currentOp{HOST_OP_PROGRAM};
    std::vector<FailReport> m_failReports;
    u8 m_lanesUsed = 0xF;
    u8 m_lanesFailed = 0;
    u8 m_lanesSuspended = 0;
    int m_readSocket = 0;
    std::string m_infoString;

    bool m_streamSeekFail = false;
    bool m_streamPrimed = false;
    u64 m_streamPos = 0;   // where the primed half begins
    u64 m_streamNext = 0;  // the next byte the loader takes
    int m_streamPrimes = 0;
    int m_streamSeeks = 0;
    int m_streamAdvances = 0;

private:
    void laneStateChanged() { socketRegisterSync(); }
    bool streamPrime(u64 position);
};

}  // namespace sim
