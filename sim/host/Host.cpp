/*
 * Answers the module's host calls from state held in one object, and records what the module does
 * for the caller to inspect. Lane state is kept as used, failed and suspended masks, from which
 * the active lanes are worked out and written to the socket register. Image data leaves either as
 * copies into a buffer or as a stream, where a seek or advance starts the FPGA's loader and
 * streamRead supplies bytes from the position set just before. The socket and stream calls go
 * through the processor bus, so a bus must be installed before they are used.
 */
#include "sim/host/Host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/hw/hw.h"
#include "sim/fpga/FpgaMap.h"

namespace sim {

namespace {
std::string describe(u32 code, u16 line, const std::string& file, const std::optional<std::string>& text) {
    std::string s = "error " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
    if (text) s += ": " + *text;
    return s;
}
}

// The base class is initialised before the members, so describe reads f and t before they are
// moved from.
HostError::HostError(u32 c, u16 l, std::string f, std::optional<std::string> t)
    : std::runtime_error(describe(c, l, f, t)), code(c), line(l), file(std::move(f)), text(std::move(t)) {}

Host::Host() : m_workSpace(0x40000, 0xFF) {
    // Ids for which the map gives 0 are left out, and HWRegAddrGet answers 0 for them.
    for (unsigned id = 0; id < 32; ++id) {
        const u32 a = fpgamap::hwRegAddr(id);
        if (a) m_regAddr[static_cast<int>(id)] = a;
    }
}

// Frees the buffers the module never gave back; BufferFree takes returned ones out of the set, so
// none is freed twice.
Host::~Host() {
    for (void* p : m_buffers) std::free(p);
}

void Host::setValue(const std::string& name, u32 value) { m_settings[name] = value; }
void Host::setString(const std::string& name, const std::string& text) { m_settings[name] = text; }
void Host::clearSetting(const std::string& name) { m_settings.erase(name); }

// The callback hears the level whatever apply says; apply is kept only in the record. The other
// two supplies work the same way.
void Host::Supply1LevelSet(u16 level, bool apply) {
    m_supplies.push_back({1, level, apply});
    if (m_onSupply) m_onSupply(1, level);
}
void Host::Supply2LevelSet(u16 level, bool apply) {
    m_supplies.push_back({2, level, apply});
    if (m_onSupply) m_onSupply(2, level);
}
void Host::Supply3LevelSet(u16 level, bool apply) {
    m_supplies.push_back({3, level, apply});
    if (m_onSupply) m_onSupply(3, level);
}

void Host::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32) {
    // The second field is 0 for a level and 1 for a mode (PinModeSet), so one list keeps the order
    // of both.
    m_pins.push_back({pin, 0, static_cast<u32>(level)});
    if (m_onPin) m_onPin(pin, static_cast<u32>(level));
}

u32 Host::SysEvtGet() {
    // n is the number of polls before this one: with m_stopAfter at 3, polls 0 to 2 answer 0 and
    // later ones answer 1. A negative limit never stops the job.
    const long n = m_stopPolls++;
    return m_stopAfter >= 0 && n >= m_stopAfter ? 1 : 0;
}

// Socket register: active lanes in bits 12 to 15, the read lane in bits 8
// and 9 (socket n is lane 4 - n); board control bit 0x200 is single-socket
// mode.
void Host::socketRegisterSync() {
    const hw::Reg16 reg(fpgamap::SOCKET);
    const u16 readLane = m_readSocket ? static_cast<u16>(4 - m_readSocket) : 0;
    // The mask 0x0CFF keeps the bits that are neither read lane nor active lanes. With socket 3
    // read and lanes 0 and 1 active, 0x0100 and 0x3000 are merged in.
    reg = static_cast<u16>((reg.read() & 0x0CFF) | (readLane << 8) | (static_cast<u16>(lanesActive()) << 12));
}

void Host::readSocketSet(int socket) {
    // A number outside 1 to 4 becomes 0, which selects read lane 0 and switches single-socket mode
    // off. It is stored before the sync, which reads it.
    m_readSocket = socket >= 1 && socket <= 4 ? socket : 0;
    socketRegisterSync();
    const hw::Reg16 board(fpgamap::BOARD_CTRL);
    const u16 single = 0x200;
    board = static_cast<u16>(m_readSocket ? board.read() | single : board.read() & ~single);
}

void Host::imageSet(std::shared_ptr<ImageSource> image, u64 deviceBytes, u32 wordOrder) {
    m_image = std::move(image);
    m_deviceBytes = deviceBytes;
    m_wordOrder = wordOrder;
}

// The result points into buffer, so the caller must not resize or free that while the window is in
// use. The end pointer names the last byte, not the one after it; for an empty window both
// pointers are equal. Unlike ImageBufGet, this does not clip to the device size. An offset of
// 0x120000000 is split into high word 1 and low word 0x20000000.
ImagePageInfo Host::windowFill(std::vector<u8>& buffer, u64 offset, u64 bytes, u32 firstBlock, u32 numBlocks) {
    buffer.assign(bytes, 0xFF);
    if (m_image && bytes) m_image->read(offset, buffer.data(), bytes);
    ImagePageInfo info{};
    info.beg_data_p = buffer.data();
    info.end_data_p = bytes ? buffer.data() + bytes - 1 : buffer.data();
    info.img_offset = static_cast<u32>(offset);
    info.img_offset_hi = static_cast<u32>(offset >> 32);
    info.first_blk = firstBlock;
    info.num_blks = numBlocks;
    info.src_kind = m_image && m_image->streamable() ? IMAGE_SRC_STREAMABLE : 1;
    info.stream_addr_hi = 0xFFFFFFFFu;
    info.stream_addr_lo = 0xFFFFFFFFu;
    return info;
}

void Host::blockSelectionReset(u32 programBlocks, u32 eraseBlocks) {
    m_selected[BLOCK_OP_PROGRAM].assign(programBlocks, 1);
    m_selected[BLOCK_OP_ERASE].assign(eraseBlocks, 1);
    m_blockCommits = 0;
}

bool Host::blockSelected(BLOCK_OP_E kind, u32 block) const {
    // Other kinds are turned away first because kind indexes m_selected.
    if (kind != BLOCK_OP_ERASE && kind != BLOCK_OP_PROGRAM) return false;
    const std::vector<u8>& v = m_selected[kind];
    return block < v.size() && v[block];
}

void Host::workSpaceSizeSet(u32 bytes) { m_workSpace.assign(bytes, 0xFF); }

void Host::PinModeSet(PIN_NAME_E pin, PIN_MODE_E mode, PIN_LEVEL_E idle) {
    m_pins.push_back({pin, 1, static_cast<u32>(mode), static_cast<u32>(idle)});
}

void Host::FineDelayWait(u32 count) {
    // Widened first, since a count of 5,000,000 times 1000 no longer fits 32 bits.
    if (m_onDelay) m_onDelay(static_cast<u64>(count) * 1000);
}
void Host::CoarseDelayWait(u32 count) {
    if (m_onDelay) m_onDelay(static_cast<u64>(count) * 1000000);
}

u32 Host::BusBaseAddrGet() { return fpgamap::B; }
u32 Host::GangSktAddrGet() { return fpgamap::GANG_DATA; }
u32 Host::CompareValueAddrGet() { return fpgamap::COMPARE_VALUE; }
u32 Host::CompareMaskAddrGet() { return fpgamap::COMPARE_MASK; }
u32 Host::SingleSktAddrGet() { return fpgamap::SINGLE_READ; }

const char* Host::InfoStringGet(u32 id) {
    // The returned pointer is into this member, so the text lasts only until the next call.
    m_infoString.clear();
    if (id == HOST_INFO_USER_DATA_SIZE) m_infoString = std::to_string(m_image ? m_image->size() : 0);
    return m_infoString.c_str();
}

u32 Host::InfoValueGet(u32 id) { return id == HOST_INFO_WORD_ORDER ? m_wordOrder : 0; }

void Host::BusPinsSet(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
    m_busPins.push_back({width, we, oe, ale, cle});
}

void Host::lanesUsedSet(u8 lanes) {
    m_lanesUsed = lanes & 0xF;
    m_lanesFailed = 0;
    m_lanesSuspended = 0;
    laneStateChanged();
}

// With used 0xF, failed 0x1 and suspended 0x4, the active lanes are 0xA.
u8 Host::lanesActive() const { return m_lanesUsed & ~m_lanesFailed & ~m_lanesSuspended & 0xF; }

u32 Host::SocketFailReport(DEV_OP_E op, u8 lanes, u32 address, u16 data) {
    // Takes the row from the lowest reported lane that has one, before the lane state changes.
    std::optional<u32> row;
    for (int lane = 0; lane < 4 && !row && m_failRow; ++lane)
        if (lanes & (1u << lane)) row = m_failRow(lane);
    m_failReports.push_back({op, lanes, address, data, row});
    // Lanes not in use are never marked failed, though the report keeps the mask as given.
    m_lanesFailed |= lanes & m_lanesUsed & 0xF;
    laneStateChanged();
    return lanesActive() != 0 ? 1 : 0;
}

bool Host::BlockEnableGet(BLOCK_OP_E kind, u32 block) { return blockSelected(kind, block); }

bool Host::BlockEnableSet(BLOCK_OP_E kind, u32 block, bool enable) {
    if (kind != BLOCK_OP_ERASE && kind != BLOCK_OP_PROGRAM) return false;
    std::vector<u8>& v = m_selected[kind];
    if (block >= v.size()) {
        // Clearing a block past the end needs no entry, as it already counts as unselected.
        // Setting one grows the list with unselected blocks between: from 4 entries, block 9 gives
        // 10, with 4 to 8 at 0.
        if (!enable) return false;
        v.resize(block + 1, 0);
    }
    v[block] = enable ? 1 : 0;
    return enable;
}

void Host::BlockEnableCommit() { ++m_blockCommits; }

void Host::BusTimingSet(u32 value) { m_busTimings.push_back(value); }

void* Host::BufferAlloc(u32 bytes) {
    if (bytes > m_bufferLimit || (m_bufferRefuse && bytes == m_bufferRefuse)) return nullptr;
    // A request of 0 still allocates one byte, so null means only a refusal or a failed
    // allocation.
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) m_buffers.insert(p);
    return p;
}

void Host::BufferFree(void* buffer) {
    auto it = m_buffers.find(buffer);
    // An unknown pointer, which includes null and one already given back, is counted and not
    // passed to free.
    if (it == m_buffers.end()) {
        ++m_bufferFaults;
        return;
    }
    m_buffers.erase(it);
    std::free(buffer);
}

bool Host::SFValueGet(const char* name, u32* value) {
    auto it = m_settings.find(name);
    // A setting stored as text counts as absent here, and *value is left untouched.
    if (it == m_settings.end() || !std::holds_alternative<u32>(it->second)) return false;
    *value = std::get<u32>(it->second);
    return true;
}

// The caller gets the stored string's own memory: setting or clearing that name again can
// invalidate the pointer.
bool Host::SFStringGet(const char* name, char** text) {
    auto it = m_settings.find(name);
    if (it == m_settings.end() || !std::holds_alternative<std::string>(it->second)) return false;
    *text = std::get<std::string>(it->second).data();
    return true;
}

void Host::EvtLogPost(const char* text) { m_log.emplace_back(text ? text : ""); }

bool Host::PinAvailableGet(PIN_NAME_E) { return true; }

void Host::ErrorThrow(u32 code, u16 line, const char* file, const char* text) {
    HostError e(code, line, file ? file : "", text ? std::optional<std::string>(text) : std::nullopt);
    // Recorded before the throw, so the error stays on the list even if a caller swallows the
    // exception.
    m_errors.push_back(e);
    throw e;
}

// Sockets are numbered 1..4 as the operator sees them: socket n is lane 4 - n.
void Host::SocketStateSet(SOCKET_STATE_E state, u16 socket) {
    if (socket < 1 || socket > 4) return;
    // Socket 1 is bit 0x8 and socket 4 is bit 0x1.
    const u8 bit = static_cast<u8>(1u << (4 - socket));
    if (state == SOCKET_SUSPENDED)
        m_lanesSuspended |= bit;
    else if (state == SOCKET_ACTIVE)
        m_lanesSuspended &= static_cast<u8>(~bit);  // a failed socket stays failed
    laneStateChanged();
}
const HOST_CURRENT_OP* Host::CurrentOpGet() { return &m_currentOp; }
u32 Host::SocketStateGet(u16 socket) {
    if (socket < 1 || socket > 4) return 0;
    const u8 bit = static_cast<u8>(1u << (4 - socket));
    // Unused and failed come before suspended, so a lane both failed and suspended reads 0.
    if (!(m_lanesUsed & bit) || (m_lanesFailed & bit)) return 0;
    return (m_lanesSuspended & bit) ? SOCKET_SUSPENDED : SOCKET_ACTIVE;
}

u32 Host::WorkSpaceGet(void** out) {
    *out = m_workSpace.empty() ? nullptr : m_workSpace.data();
    return static_cast<u32>(m_workSpace.size());
}

u32 Host::ImageBufGet(u32 offset, void** buf, u32 length) {
    if (!buf || !*buf) return 0;
    // Summed in 64 bits and clipped to the device: offset 0xF00 with length 0x200 on a 0x1000-byte
    // device returns 0x100, and the rest of the buffer is not touched.
    const u64 end = std::min<u64>(static_cast<u64>(offset) + length, m_deviceBytes);
    if (offset >= end) return 0;
    const u64 n = end - offset;
    u8* dst = static_cast<u8*>(*buf);
    std::memset(dst, 0xFF, n);
    if (m_image) m_image->read(offset, dst, n);
    return static_cast<u32>(n);
}
void Host::ReadPhaseNotify(u32) {}

u32 Host::HWRegAddrGet(HW_REG_ID_E id) {
    auto it = m_regAddr.find(static_cast<int>(id));
    return it == m_regAddr.end() ? 0 : it->second;
}

void Host::BadBlockScanNotify(u32) {}
void Host::PowerStateNotify(u32) {}
u32 Host::JobTypeGet() { return m_jobType; }

bool Host::MassStorageStreamCmd(MS_STREAM_CMD_E cmd, u64* state, u64* position, u64* aux) {
    const bool open = m_image && m_image->streamable();
    switch (cmd) {
    case MS_STREAM_QUERY:
        if (state) *state = open ? 1 : 0;
        if (position) *position = streamPosition();
        if (aux) *aux = 0;
        return open;
    case MS_STREAM_SEEK:
        ++m_streamSeeks;
        // A seek must land inside the device, while an advance below may also stop exactly at its
        // end, where streamRead supplies 0xFF.
        if (!open || !position || m_streamSeekFail || *position >= m_deviceBytes) {
            m_streamPrimed = false;
            return false;
        }
        return streamPrime(*position);
    case MS_STREAM_ADVANCE:
        ++m_streamAdvances;
        if (!open || !position || *position > m_deviceBytes) {
            m_streamPrimed = false;
            return false;
        }
        return streamPrime(*position);
    }
    return false;
}

// The loader's control word as the host drives it: 16 sectors into one half
// of the page RAM (address wrap off), then wait for the load to end.
bool Host::streamPrime(u64 position) {
    constexpr u32 BUSY = 0x400, ERRORS = 0x3800, HALF = 0x4000, WRAP = 0x800000, PAGES = 0x3F000000u, START = 0x20000,
                  POLLS = 100000;
    const hw::Reg32 ctrl(fpgamap::MS_CTRL);
    m_streamPrimed = false;
    u32 v = ctrl;
    // A start while the loader is busy would be ignored, so a load still running is waited out
    // first, for a bounded number of polls.
    for (u32 n = 0; n < POLLS && (v & BUSY); ++n) v = ctrl;
    if (v & BUSY) return false;
    // Set before START because streamRead takes its position from here.
    m_streamNext = position;
    // Loads alternate between the halves; the count moves on even when a load fails.
    const u32 half = static_cast<u32>(m_streamPrimes++ & 1);
    // The field holds sectors minus 1: 15 means 16 sectors of 512 bytes, 0x2000 in all, exactly
    // one half.
    ctrl = (v & ~(WRAP | PAGES | HALF | BUSY | ERRORS)) | (15u << 24) | (half ? HALF : 0) | START;
    v = ctrl;
    for (u32 n = 0; n < POLLS && (v & BUSY); ++n) v = ctrl;
    // On failure the stream stays unprimed and m_streamPos keeps the last good position.
    if (v & (BUSY | ERRORS)) return false;
    m_streamPos = position;
    m_streamPrimed = true;
    return true;
}

bool Host::streamRead(u8* dst, u32 bytes) {
    std::memset(dst, 0xFF, bytes);
    const u64 at = m_streamNext;
    // Moves on by the full request, even when the read fails or passes the end.
    m_streamNext += bytes;
    // Data past the device's end is not an error: the 0xFF fill stands. Only an exception from the
    // image source makes this return false.
    if (!m_image || at >= m_deviceBytes) return true;
    const u64 n = std::min<u64>(bytes, m_deviceBytes - at);
    try {
        m_image->read(at, dst, n);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace sim
