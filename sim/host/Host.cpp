#include "sim/host/Host.h"

#include <cstdlib>
#include <cstring>

#include "sim/fpga/FpgaMap.h"

namespace sim {

namespace {
std::string describe(u32 code, u16 line, const std::string& file, const std::optional<std::string>& text) {
    std::string s = "error " + std::to_string(code) + " at " + file + " line " + std::to_string(line);
    if (text) s += ": " + *text;
    return s;
}
}

HostError::HostError(u32 c, u16 l, std::string f, std::optional<std::string> t)
    : std::runtime_error(describe(c, l, f, t)), code(c), line(l), file(std::move(f)), text(std::move(t)) {}

Host::Host() {
    for (unsigned id = 0; id < 32; ++id) {
        const u32 a = fpgamap::hwRegAddr(id);
        if (a) m_regAddr[static_cast<int>(id)] = a;
    }
}

Host::~Host() {
    for (void* p : m_buffers) std::free(p);
}

void Host::setValue(const std::string& name, u32 value) { m_settings[name] = value; }
void Host::setString(const std::string& name, const std::string& text) { m_settings[name] = text; }
void Host::clearSetting(const std::string& name) { m_settings.erase(name); }

void Host::Supply1LevelSet(u16 level, bool apply) { m_supplies.push_back({1, level, apply}); }
void Host::Supply2LevelSet(u16 level, bool apply) { m_supplies.push_back({2, level, apply}); }
void Host::Supply3LevelSet(u16 level, bool apply) { m_supplies.push_back({3, level, apply}); }

void Host::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32) {
    m_pins.push_back({pin, 0, static_cast<u32>(level)});
}

u32 Host::SysEvtGet() { return m_stop ? 1 : 0; }

void Host::PinModeSet(PIN_NAME_E pin, PIN_MODE_E mode, PIN_LEVEL_E) {
    m_pins.push_back({pin, 1, static_cast<u32>(mode)});
}

void Host::FineDelayWait(u32) {}
void Host::CoarseDelayWait(u32) {}

u32 Host::BusBaseAddrGet() { return fpgamap::B; }
u32 Host::GangSktAddrGet() { return fpgamap::GANG_DATA; }
u32 Host::CompareValueAddrGet() { return fpgamap::COMPARE_VALUE; }
u32 Host::CompareMaskAddrGet() { return fpgamap::COMPARE_MASK; }
u32 Host::SingleSktAddrGet() { return fpgamap::SINGLE_READ; }

const char* Host::InfoStringGet(u32) {
    m_infoString.clear();
    return m_infoString.c_str();
}

u32 Host::InfoValueGet(u32) { return 0; }

void Host::BusPinsSet(u32, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) {}

void Host::lanesUsedSet(u8 lanes) { m_lanesUsed = lanes & 0xF; }

u8 Host::lanesActive() const { return m_lanesUsed & ~m_lanesFailed & ~m_lanesSuspended & 0xF; }

u32 Host::SocketFailReport(DEV_OP_E op, u8 lanes, u32 address, u16 data) {
    m_failReports.push_back({op, lanes, address, data});
    m_lanesFailed |= lanes & m_lanesUsed & 0xF;
    return lanesActive() != 0 ? 1 : 0;
}

bool Host::BlockEnableGet(BLOCK_OP_E, u32) { return true; }
bool Host::BlockEnableSet(BLOCK_OP_E, u32, bool enable) { return enable; }
void Host::BlockEnableCommit() {}

void Host::BusTimingSet(u32) {}

void* Host::BufferAlloc(u32 bytes) {
    if (bytes > m_bufferLimit) return nullptr;
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) m_buffers.insert(p);
    return p;
}

void Host::BufferFree(void* buffer) {
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end()) {
        ++m_bufferFaults;
        return;
    }
    m_buffers.erase(it);
    std::free(buffer);
}

bool Host::SFValueGet(const char* name, u32* value) {
    auto it = m_settings.find(name);
    if (it == m_settings.end() || !std::holds_alternative<u32>(it->second)) return false;
    *value = std::get<u32>(it->second);
    return true;
}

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
    m_errors.push_back(e);
    throw e;
}

// Sockets are numbered 1..4 as the operator sees them: socket n is lane 4 - n.
void Host::SocketStateSet(SOCKET_STATE_E state, u16 socket) {
    if (socket < 1 || socket > 4) return;
    const u8 bit = static_cast<u8>(1u << (4 - socket));
    if (state == SOCKET_SUSPENDED)
        m_lanesSuspended |= bit;
    else if (state == SOCKET_ACTIVE)
        m_lanesSuspended &= static_cast<u8>(~bit);  // a failed socket stays failed
}
const HOST_CURRENT_OP* Host::CurrentOpGet() { return &m_currentOp; }
u32 Host::SocketStateGet(u16 socket) {
    if (socket < 1 || socket > 4) return 0;
    const u8 bit = static_cast<u8>(1u << (4 - socket));
    if (!(m_lanesUsed & bit) || (m_lanesFailed & bit)) return 0;
    return (m_lanesSuspended & bit) ? SOCKET_SUSPENDED : SOCKET_ACTIVE;
}

u32 Host::WorkSpaceGet(void** out) {
    *out = nullptr;
    return 0;
}

u32 Host::ImageBufGet(u32, void**, u32) { return 0; }
void Host::ReadPhaseNotify(u32) {}

u32 Host::HWRegAddrGet(HW_REG_ID_E id) {
    auto it = m_regAddr.find(static_cast<int>(id));
    return it == m_regAddr.end() ? 0 : it->second;
}

void Host::BadBlockScanNotify(u32) {}
void Host::PowerStateNotify(u32) {}
u32 Host::JobTypeGet() { return 1; }

bool Host::MassStorageStreamCmd(MS_STREAM_CMD_E, u64*, u64*, u64*) { return false; }

} // namespace sim
