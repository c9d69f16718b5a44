#include "sim/fpga/Fpga.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace sim {

namespace fm = fpgamap;

namespace {
constexpr std::uint32_t BRAM_BASE = fm::B + 0x10000;
constexpr std::uint32_t SLOT0 = 0x2000, SLOT1 = 0x2020;  // block-RAM offsets of the address slots
constexpr std::uint32_t BRAM3_OFF = 0x4000;
constexpr std::uint32_t VC_OFF = 0x8000;  // the page RAM ring inside the block RAM
constexpr std::uint32_t TIMER_ADDR = 0xFA20099Cu;
constexpr std::uint32_t MS_REGS = 0xFA800200u;
constexpr std::uint32_t MS_BUSY = 0x400, MS_START = 0x20000, MS_WRAP = 0x800000, MS_HALF = 0x4000;
constexpr std::uint32_t MS_ERR_OVERRUN = 0x800, MS_ERR_SOURCE = 0x1000, MS_ERR_MASK = 0x3800;
constexpr std::uint32_t MS_HALF_BYTES = 0x2000;

constexpr std::uint32_t SM_BUSY = 0x1, SM_PROGRAM = 0x100, SM_COMPARE2 = 0x200, SM_COMPARE = 0x400;
constexpr std::uint32_t SM_RESET = 0x10000, SM_VC_INPUT = 0x20000;
constexpr std::uint32_t SM_SECOND = 0x20000000;

// NAND mode: legacy bus control; compare each lane with its own register.
constexpr std::uint16_t MODE_LEGACY = 0x100, MODE_OWN_COMPARE = 0x08;
// Bus control bits of the pins routed to CLE and to ALE (outside legacy mode).
constexpr std::uint32_t CLE_PINS = 0x20020000u, ALE_PINS = 0x50040000u;

Fpga* g_timerOwner = nullptr;

// The block RAM window and the page RAM's second window (addresses modulo
// the ring's size).
bool inBram(std::uint32_t addr) {
    return (addr >= BRAM_BASE && addr < BRAM_BASE + Fpga::BRAM_BYTES) ||
           (addr >= fm::VC_PAGE_RAM && addr < fm::VC_PAGE_RAM + Fpga::VC_RAM_BYTES);
}
std::uint32_t bramOffset(std::uint32_t addr) {
    if (addr >= fm::VC_PAGE_RAM) return VC_OFF + (addr - fm::VC_PAGE_RAM) % Fpga::VC_RAM_BYTES;
    return addr - BRAM_BASE;
}
}

Fpga::Fpga(FpgaConfig cfg, FpgaTiming timing) : m_cfg(cfg), m_timing(timing), m_bram(BRAM_BYTES, 0) {
    switch (cfg.kind) {
    case FpgaKind::Standard:
        m_version = 0x0020;
        m_revision = 0;
        break;
    case FpgaKind::Tsop16:
        m_version = 0xF019;
        m_revision = 0;
        break;
    case FpgaKind::Accelerated:
        m_version = 0xF111;
        m_revision = 6;
        break;
    case FpgaKind::Streaming:
        m_version = 0xF112;
        m_revision = 2;
        break;
    }
    if (cfg.version) m_version = cfg.version;
    if (cfg.revision >= 0) m_revision = static_cast<std::uint8_t>(cfg.revision);
    m_laneSelected.fill(true);
    m_present.resize(BRAM_BYTES);
    for (std::uint32_t off = 0; off < BRAM_BYTES; ++off) m_present[off] = bramPresent(off) ? 1 : 0;
}

// Attached devices may already be gone (they are usually declared after the
// FPGA), so the destructor leaves them alone.
Fpga::~Fpga() {
    dataRunsEnd();
    uninstall();
}

std::uint32_t Fpga::timerNow() {
    if (!g_timerOwner) return 0;
    // Reading the counter takes the processor a bus access.
    g_timerOwner->m_clock += g_timerOwner->m_timing.accessNs;
    return static_cast<std::uint32_t>(g_timerOwner->m_clock / 1000);
}

void Fpga::install() {
    if (m_installed) return;
    m_prevBus = hw::busGet();
    hw::busSet(this);
    g_timerOwner = this;
    hw::cpmTimer1SourceSet(&Fpga::timerNow);
    m_installed = true;
}

void Fpga::uninstall() {
    if (!m_installed) return;
    if (hw::busGet() == this) hw::busSet(m_prevBus);
    if (g_timerOwner == this) {
        g_timerOwner = nullptr;
        hw::cpmTimer1SourceSet(nullptr);
    }
    m_installed = false;
}

void Fpga::attach(unsigned lane, NandDevice* dev) {
    if (lane >= LANES) return;
    busAccess();
    if (m_lanes[lane]) {
        m_lanes[lane]->clockAttach(nullptr);
        m_lanes[lane]->pageShareSet(nullptr);
    }
    m_lanes[lane] = dev;
    m_attached = static_cast<std::uint8_t>(dev ? m_attached | (1u << lane) : m_attached & ~(1u << lane));
    if (dev) {
        dev->clockAttach(&m_clock);
        dev->chipEnable(m_laneSelected[lane]);
        // The lanes mostly receive the same pages.
        dev->pageShareSet(m_share);
    }
}

void Fpga::activeLanesSet(std::uint8_t mask) {
    busAccess();
    m_socket = static_cast<std::uint16_t>((m_socket & 0x0FFF) | ((mask & 0xF) << 12));
}

void Fpga::pinLevelSet(std::uint32_t pin, std::uint32_t level) {
    busAccess();
    if (pin != m_cePin) return;
    m_ceLow = level == 0;
    chipEnableUpdate();
}

void Fpga::powerSet(bool on) {
    busAccess();
    for (NandDevice* d : m_lanes)
        if (d) d->power(on);
}

void Fpga::wait(std::uint64_t ns) {
    busAccess();
    m_clock += ns;
    for (NandDevice* d : m_lanes)
        if (d) d->timePassed();
}

void Fpga::writeProtectSet(bool on) {
    busAccess();
    for (NandDevice* d : m_lanes)
        if (d) d->writeProtect(on);
}

void Fpga::faultsSet(const FpgaFaults& f) {
    busAccess();
    m_faults = f;
}

// Legacy mode switches chip enable per lane in the bus control register
// (bit i set = lane i deselected); otherwise the host's chip enable pin
// reaches every lane.
void Fpga::chipEnableUpdate() {
    for (unsigned i = 0; i < LANES; ++i) {
        const bool sel = legacy() ? (m_busCtrl & (1u << i)) == 0 : m_ceLow;
        m_laneSelected[i] = sel;
        if (m_lanes[i]) m_lanes[i]->chipEnable(sel);
    }
}

// CLE and ALE: the bus control bits of the pins the driver routes (177/189
// and 178/188/190, bit = pin - 160), or 0x10 and 0x20 in legacy mode.
bool Fpga::cle() const { return legacy() ? (m_busCtrl & 0x10) != 0 : (m_busCtrl & CLE_PINS) != 0; }
bool Fpga::ale() const { return legacy() ? (m_busCtrl & 0x20) != 0 : (m_busCtrl & ALE_PINS) != 0; }

// --- Lane cycles -------------------------------------------------------------------

// A data cycle of the page loops is made here: in a run on the lanes' page
// registers, or where every lane takes it as a plain one; anything else goes
// the general way.
void Fpga::gangWrite(std::uint16_t value) {
    ++m_count.gangWrites;
    if ((m_run == Run::In && m_runLeft) || runOpen(Run::In)) {
        --m_runLeft;
        const std::size_t at = 2 * static_cast<std::size_t>(m_runMade++);
        for (unsigned i = 0; i < LANES; ++i) {
            if (!(m_runLanes & (1u << i))) continue;
            m_runIn[i][at] = static_cast<std::uint8_t>(value >> 8);
            m_runIn[i][at + 1] = static_cast<std::uint8_t>(value);
        }
        return;
    }
    if (!(m_nandMode & MODE_LEGACY) && !m_smSwitch[0] && m_dutEnable != 0xFFFF &&
        !(m_busCtrl & (CLE_PINS | ALE_PINS))) {
        const unsigned lanes = activeLanes() & m_attached;
        for (unsigned i = 0; i < LANES; ++i) {
            if (!(lanes & (1u << i))) continue;
            NandDevice* d = m_lanes[i];
            const std::uint16_t v = d->geometry().busWidth == 8 ? static_cast<std::uint16_t>(value & 0xFF) : value;
            if (!d->dataWritePlain(v)) d->dataWrite(v);
        }
        return;
    }
    gangWriteOther(value);
}

void Fpga::gangWriteOther(std::uint16_t value) {
    if (legacy() && (m_oscCtrl & 0x40)) return;  // the processor drives the data pins itself
    if (m_smSwitch[0]) {
        ++m_count.cyclesLost;
        return;
    }
    const bool perLane = m_dutEnable == 0xFFFF;
    const bool c = cle(), a = !c && ale();
    const unsigned lanes = activeLanes() & m_attached;
    for (unsigned i = 0; i < LANES; ++i) {
        if (!(lanes & (1u << i))) continue;
        NandDevice* d = m_lanes[i];
        std::uint16_t v = perLane ? m_dutAddr[i] : value;
        if (d->geometry().busWidth == 8) v &= 0xFF;
        if (c)
            d->commandCycle(v);
        else if (a)
            d->addressCycle(v);
        else
            d->dataWrite(v);
    }
}

// One read cycle on every active lane; returns the lanes whose value differs
// from the expected one (the compare value, or with NAND mode bit 0x08 the
// lane's own register) in a bit the compare mask does not hide. An active
// lane without a device reads all ones. The page loops' cycle (every active
// lane has a device and is compared with the compare value) is made here
// while the lanes take it as a plain one.
std::uint16_t Fpga::readCycle() {
    ++m_count.gangReads;
    const std::uint16_t compare = m_compare, keep = static_cast<std::uint16_t>(~m_compareMask);
    unsigned flags = 0;
    if ((m_run == Run::Out && m_runLeft) || runOpen(Run::Out)) {
        --m_runLeft;
        const std::size_t at = 2 * static_cast<std::size_t>(m_runMade++);
        for (unsigned i = 0; i < LANES; ++i) {
            if (!(m_runLanes & (1u << i))) continue;
            const std::uint16_t v = static_cast<std::uint16_t>(m_runOut[i][at] << 8 | m_runOut[i][at + 1]);
            m_dutRead[i] = v;
            flags |= ((v ^ compare) & keep) ? 1u << i : 0u;
        }
        return static_cast<std::uint16_t>(flags);
    }
    const unsigned active = activeLanes();
    if ((m_nandMode & (MODE_LEGACY | MODE_OWN_COMPARE)) || m_smSwitch[0] || (active & ~m_attached))
        return readCycleOther(0, 0);
    for (unsigned i = 0; i < LANES; ++i) {
        if (!(active & (1u << i))) continue;
        std::uint16_t v;
        if (!m_lanes[i]->dataReadPlain(v)) return readCycleOther(i, flags);
        m_dutRead[i] = v;
        flags |= ((v ^ compare) & keep) ? 1u << i : 0u;
    }
    return static_cast<std::uint16_t>(flags);
}

// Opens a run of the page loops' data-port cycles (output: reads compared
// with the compare value on every active lane, each with a device; input:
// data writes to the active lanes with a device) where every such lane is
// x16 and has plain cycles left; the run lasts as long as the shortest.
bool Fpga::runOpen(Run kind) {
    dataRunsEnd();
    if (m_runRefused) return false;
    unsigned lanes = activeLanes();
    bool ok = !legacy() && !m_smSwitch[0];
    if (kind == Run::Out) {
        ok = ok && !(m_nandMode & MODE_OWN_COMPARE) && !(lanes & ~m_attached);
    } else {
        ok = ok && m_dutEnable != 0xFFFF && !(m_busCtrl & (CLE_PINS | ALE_PINS));
        lanes &= m_attached;
    }
    if (!ok || !lanes) {
        m_runRefused = true;
        return false;
    }
    m_run = kind;
    std::uint32_t left = std::numeric_limits<std::uint32_t>::max();
    for (unsigned i = 0; i < LANES; ++i) {
        if (!(lanes & (1u << i))) continue;
        NandDevice& d = *m_lanes[i];
        std::uint32_t n = 0;
        if (d.geometry().unitBytes() == 2)
            n = kind == Run::Out ? d.dataOutRun(*this, m_runOut[i]) : d.dataInRun(*this, m_runIn[i]);
        if (!n) {
            dataRunsEnd();
            m_runRefused = true;
            return false;
        }
        m_runLanes = static_cast<std::uint8_t>(m_runLanes | (1u << i));
        left = std::min(left, n);
    }
    m_runLeft = left;
    m_runMade = 0;
    return true;
}

// The lanes take the cycles made as theirs.
void Fpga::dataRunsEnd() {
    if (m_run == Run::None) return;
    m_run = Run::None;
    const std::uint32_t made = m_runMade;
    m_runMade = m_runLeft = 0;
    for (unsigned i = 0; i < LANES; ++i)
        if (m_runLanes & (1u << i)) m_lanes[i]->dataRunEnd(made);
    m_runLanes = 0;
}

// The read cycle from lane `first` on (the lanes before it read as flags
// says).
std::uint16_t Fpga::readCycleOther(unsigned first, unsigned flags) {
    if (first == 0) {
        if (legacy() && (m_oscCtrl & 0x40)) return 0;
        if (m_smSwitch[0]) {
            ++m_count.cyclesLost;
            return 0;
        }
    }
    const unsigned active = activeLanes();
    const bool own = (m_nandMode & MODE_OWN_COMPARE) != 0;
    const std::uint16_t keep = static_cast<std::uint16_t>(~m_compareMask);
    for (unsigned i = first; i < LANES; ++i) {
        if (!(active & (1u << i))) continue;
        const std::uint16_t v = m_lanes[i] ? m_lanes[i]->dataRead() : 0xFFFF;
        m_dutRead[i] = v;
        const std::uint16_t expect = own ? m_dutAddr[i] : m_compare;
        if ((v ^ expect) & keep) flags |= 1u << i;
    }
    return static_cast<std::uint16_t>(flags);
}

// --- Block RAM ----------------------------------------------------------------------

bool Fpga::bramPresent(std::uint32_t off) const {
    if (off >= SLOT0 && off < SLOT0 + 0x400) return hasSequencer();
    switch (m_cfg.kind) {
    case FpgaKind::Accelerated: return off < SLOT0 || (m_revision >= 4 && off >= BRAM3_OFF && off < BRAM3_OFF + 0x4000);
    case FpgaKind::Streaming: return off >= VC_OFF && off < VC_OFF + VC_RAM_BYTES;
    default: return false;
    }
}

std::uint8_t Fpga::bramRead8(std::uint32_t off) const {
    if (off >= BRAM_BYTES || !m_present[off]) return 0xFF;
    std::uint8_t b = m_bram[off];
    for (const FpgaFaults::Stuck& s : m_faults.bramWords) {
        if (((s.addr - BRAM_BASE) & ~3u) != (off & ~3u)) continue;
        const unsigned shift = 8 * (3 - (off & 3));
        b = static_cast<std::uint8_t>((b | (s.ones >> shift)) & ~(s.zeros >> shift));
    }
    return b;
}

std::uint32_t Fpga::bramRead32(std::uint32_t off) const {
    if (m_faults.bramWords.empty() && off + 3 < BRAM_BYTES && m_present[off] && m_present[off + 3]) {
        const std::uint8_t* b = &m_bram[off];
        if (m_present[off + 1] && m_present[off + 2])
            return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                   static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    }
    return static_cast<std::uint32_t>(bramRead8(off)) << 24 | static_cast<std::uint32_t>(bramRead8(off + 1)) << 16 |
           static_cast<std::uint32_t>(bramRead8(off + 2)) << 8 | bramRead8(off + 3);
}

void Fpga::bramWrite32(std::uint32_t off, std::uint32_t v) {
    if (off + 3 < BRAM_BYTES && m_present[off] && m_present[off + 1] && m_present[off + 2] && m_present[off + 3]) {
        std::uint8_t* b = &m_bram[off];
        b[0] = static_cast<std::uint8_t>(v >> 24);
        b[1] = static_cast<std::uint8_t>(v >> 16);
        b[2] = static_cast<std::uint8_t>(v >> 8);
        b[3] = static_cast<std::uint8_t>(v);
        return;
    }
    for (unsigned k = 0; k < 4; ++k)
        if (off + k < BRAM_BYTES && m_present[off + k]) m_bram[off + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
}

// Bus unit `unit` of the sequencer's data. The sequencer counts buffer
// starts in bus units from the first page buffer; on revision 4 and later a
// 16-bit sequencer finds the second buffer at unit 0x1000, before that and
// on 8-bit buses the units run on through the block RAM (an 8-bit unit
// 0x4000 is the second buffer; a 16-bit unit 0x800 is 0x1000 bytes on).
// On the streaming kind the units come from the page RAM ring at the page
// start register, whichever input feeds the ring.
std::uint16_t Fpga::seqUnit(std::uint32_t unit, bool word) const {
    const std::uint32_t ub = word ? 2 : 1;
    std::uint32_t off;
    if (m_cfg.kind == FpgaKind::Streaming) {
        off = VC_OFF + ((m_vcStart + unit) * ub) % VC_RAM_BYTES;
    } else if (word && m_revision >= 4 && unit >= 0x1000) {
        off = BRAM3_OFF + 2 * (unit - 0x1000);
    } else {
        off = unit * ub;
    }
    if (!word) return bramRead8(off);
    return static_cast<std::uint16_t>(bramRead8(off) << 8 | bramRead8(off + 1));
}

// The units [first, first + len) of the sequencer's data as seqUnit reads
// them, one or two bytes each (high byte first). Without a fault on the
// block RAM, runs of present memory are read directly.
void Fpga::seqUnits(std::uint32_t first, std::uint32_t len, bool word, std::uint8_t* out) const {
    const std::uint32_t ub = word ? 2 : 1;
    const bool streaming = m_cfg.kind == FpgaKind::Streaming;
    const bool split = word && m_revision >= 4;
    bool direct = m_faults.bramWords.empty();
    // The ring position is taken modulo 2^32 first: only positions that stay
    // below that run on in order.
    if (streaming && (static_cast<std::uint64_t>(m_vcStart) + first + len) * ub > 0xFFFFFFFFull) direct = false;
    std::uint32_t u = 0;
    while (u < len) {
        const std::uint32_t unit = first + u;
        std::uint32_t off, run = len - u;
        if (streaming) {
            const std::uint32_t pos = ((m_vcStart + unit) * ub) % VC_RAM_BYTES;
            off = VC_OFF + pos;
            run = std::min(run, std::max<std::uint32_t>((VC_RAM_BYTES - pos) / ub, 1));
        } else if (split && unit >= 0x1000) {
            off = BRAM3_OFF + 2 * (unit - 0x1000);
        } else {
            off = unit * ub;
            if (split) run = std::min(run, 0x1000 - unit);
        }
        const std::uint32_t bytes = run * ub;
        if (direct && off + bytes <= BRAM_BYTES && !std::memchr(&m_present[off], 0, bytes)) {
            std::memcpy(out + u * ub, &m_bram[off], bytes);
        } else {
            for (std::uint32_t j = 0; j < run; ++j) {
                const std::uint16_t v = seqUnit(unit + j, word);
                std::uint8_t* at = out + (u + j) * ub;
                if (word) {
                    at[0] = static_cast<std::uint8_t>(v >> 8);
                    at[1] = static_cast<std::uint8_t>(v);
                } else {
                    at[0] = static_cast<std::uint8_t>(v);
                }
            }
        }
        u += run;
    }
}

namespace {
std::uint16_t unitAt(const std::uint8_t* units, std::uint32_t u, bool word) {
    return word ? static_cast<std::uint16_t>(units[2 * u] << 8 | units[2 * u + 1]) : units[u];
}
}

// The data cycles of a program on one lane (m_units, len units): runs of
// plain cycles in one call where the lane's bus is as wide as the units.
void Fpga::seqWrite(NandDevice& d, std::uint32_t len, bool word) {
    const std::uint32_t ub = word ? 2 : 1;
    const bool runs = d.geometry().unitBytes() == ub;
    for (std::uint32_t u = 0; u < len;) {
        if (runs)
            if (const std::uint32_t k = d.dataWriteUnits(m_units.data() + u * ub, len - u)) {
                u += k;
                continue;
            }
        d.dataWrite(unitAt(m_units.data(), u, word));
        ++u;
    }
}

// The read cycles of a compare on one lane against m_units; answers how
// many bits under cmpBits differed.
unsigned Fpga::seqCompare(NandDevice& d, std::uint32_t len, bool word, std::uint16_t cmpBits) {
    const std::uint32_t ub = word ? 2 : 1;
    const bool runs = d.geometry().unitBytes() == ub;
    m_laneUnits.resize(static_cast<std::size_t>(len) * ub);
    unsigned bits = 0;
    for (std::uint32_t u = 0; u < len;) {
        if (runs)
            if (const std::uint32_t k = d.dataReadUnits(m_laneUnits.data() + u * ub, len - u)) {
                u += k;
                continue;
            }
        // A cycle on its own is compared as the lane drove it; its place in
        // the run then holds the expected unit.
        const std::uint16_t v = d.dataRead();
        bits += static_cast<unsigned>(
            std::popcount(static_cast<std::uint16_t>((v ^ unitAt(m_units.data(), u, word)) & cmpBits)));
        std::memcpy(m_laneUnits.data() + u * ub, m_units.data() + u * ub, ub);
        ++u;
    }
    if (std::memcmp(m_laneUnits.data(), m_units.data(), static_cast<std::size_t>(len) * ub) != 0)
        for (std::uint32_t u = 0; u < len; ++u)
            bits += static_cast<unsigned>(std::popcount(static_cast<std::uint16_t>(
                (unitAt(m_laneUnits.data(), u, word) ^ unitAt(m_units.data(), u, word)) & cmpBits)));
    return bits;
}

// --- Sequencer ------------------------------------------------------------------------

std::uint32_t Fpga::smControlRead() {
    if (m_smBusy && !m_faults.sequencerHang && (m_clock >= m_smEndNs || ++m_smBusyReads > m_timing.smBusyReads)) {
        // The processor polled until the sequencer was done.
        m_clock = std::max(m_clock, m_smEndNs);
        m_smBusy = false;
    }
    std::uint32_t v = m_smCtrl & (SM_RESET | SM_VC_INPUT);
    if (m_smBusy)
        v |= SM_BUSY;
    else
        v |= static_cast<std::uint32_t>(m_smTimeouts) << 4;
    return v;
}

void Fpga::smControlWrite(std::uint32_t v) {
    m_smCtrl = v & (SM_RESET | SM_VC_INPUT);
    if (v & SM_RESET) {
        m_smBusy = false;
        m_smTimeouts = 0;
        m_smCompQ = 0;
        m_bitErr = 0;
        return;
    }
    if (v & (SM_PROGRAM | SM_COMPARE | SM_COMPARE2)) {
        if (m_smBusy) {
            ++m_count.seqStartsBusy;
            if (m_faults.sequencerHang) return;
            m_clock = std::max(m_clock, m_smEndNs);
            m_smBusy = false;
        }
        smRun((v & SM_PROGRAM) != 0, (v & (SM_COMPARE | SM_COMPARE2)) != 0);
    }
}

// Runs a page program or compare on every active lane in its own time: the
// processor's clock goes on, the control register shows busy until the
// sequencer's end time. Program: 80, address, data, 10, ready, then the
// status byte; a lane that stays busy or reports FAIL counts as "did not
// finish" (bits 4-7), so a failed program never looks good. Compare: 00,
// address, 30 (two-byte read), ready, then the page compared under the
// compare mask; result per lane and bit errors (saturating at 15).
void Fpga::smRun(bool program, bool compare) {
    if (program)
        ++m_count.seqPrograms;
    else
        ++m_count.seqCompares;
    m_smTimeouts = 0;
    m_smCompQ = 0;
    m_bitErr = 0;
    m_smBusy = true;
    m_smBusyReads = 0;
    if (m_faults.sequencerHang) {
        m_smEndNs = std::numeric_limits<std::uint64_t>::max();
        return;
    }
    const std::uint64_t cpu = m_clock;
    const bool word = (m_smCount & 0x400) != 0;
    const unsigned addrBytes = m_smCount & 7;
    const bool twoByteRead = (m_smCount & 0x10) != 0;
    const bool interleaved = (m_smCount & 0x20) != 0;
    const std::uint32_t len = m_smStart & 0xFFFF;
    const bool second = (m_smStart & SM_SECOND) != 0;
    // With the streaming data input the page start register says where the
    // data is; the buffer start field is not used.
    const bool vcInput = m_cfg.kind == FpgaKind::Streaming && (m_smCtrl & SM_VC_INPUT);
    const std::uint32_t first = second && !vcInput ? (m_smStart >> 16) & 0xDFFF : 0;  // bits 16-31 without bit 29
    const std::uint32_t slot = second ? SLOT1 : SLOT0;
    const std::uint16_t dataMask = static_cast<std::uint16_t>(m_smSwitch[0]);
    const std::uint16_t cmpBits = static_cast<std::uint16_t>(dataMask & ~m_compareMask);

    std::uint8_t lanes = 0;
    for (unsigned i = 0; i < LANES; ++i)
        if (m_lanes[i] && (activeLanes() & (1u << i))) lanes = static_cast<std::uint8_t>(lanes | (1u << i));
    if (!m_smSwitch[0]) {
        // The lane switches still belong to the processor: nothing reaches a lane.
        ++m_count.seqStartsNoBus;
        m_smTimeouts = lanes;
        m_smEndNs = cpu;
        return;
    }

    auto cycle = [&](auto&& fn) {
        for (unsigned i = 0; i < LANES; ++i)
            if (lanes & (1u << i)) fn(*m_lanes[i], i);
        m_clock += m_timing.seqCycleNs;
    };
    auto address = [&]() {
        for (unsigned k = 0; k < addrBytes; ++k) {
            const std::uint32_t w = bramRead32(slot + 4 * k);
            cycle(
                [&](NandDevice& d, unsigned i) { d.addressCycle(static_cast<std::uint16_t>((w >> (8 * i)) & 0xFF)); });
        }
    };
    auto waitReady = [&](std::uint8_t& ok) {
        m_clock += static_cast<std::uint64_t>(m_smBusyWait) * 1000 / 48;
        std::uint8_t pending = ok;
        for (std::uint32_t n = 0; pending && n < m_timing.seqTimeoutPolls; ++n) {
            for (unsigned i = 0; i < LANES; ++i)
                if ((pending & (1u << i)) && m_lanes[i]->readyBusy())
                    pending = static_cast<std::uint8_t>(pending & ~(1u << i));
            m_clock += m_timing.seqPollNs;
        }
        m_smTimeouts = static_cast<std::uint8_t>(m_smTimeouts | pending);
        ok = static_cast<std::uint8_t>(ok & ~pending);
    };
    auto comparePage = [&](std::uint8_t ok) {
        std::array<unsigned, LANES> bits{};
        cycle([&](NandDevice& d, unsigned) { d.commandCycle(0x00); });
        address();
        if (twoByteRead) cycle([&](NandDevice& d, unsigned) { d.commandCycle(0x30); });
        waitReady(ok);
        // The page's read cycles, lane by lane: what a lane reads does not
        // depend on the others, and no lane left is busy.
        m_units.resize(static_cast<std::size_t>(len) * (word ? 2 : 1));
        seqUnits(first, len, word, m_units.data());
        for (unsigned i = 0; i < LANES; ++i) {
            if (!(ok & (1u << i))) continue;
            bits[i] = seqCompare(*m_lanes[i], len, word, cmpBits);
            if (bits[i]) m_smCompQ |= 1u << i;
        }
        m_clock += static_cast<std::uint64_t>(len) * m_timing.seqCycleNs;
        for (unsigned i = 0; i < LANES; ++i) m_bitErr |= std::min(bits[i], 15u) << (4 * i);
    };

    std::uint8_t ok = lanes;
    if (program) {
        cycle([&](NandDevice& d, unsigned) { d.commandCycle(0x80); });
        address();
        m_units.resize(static_cast<std::size_t>(len) * (word ? 2 : 1));
        seqUnits(first, len, word, m_units.data());
        for (unsigned i = 0; i < LANES; ++i)
            if (lanes & (1u << i)) seqWrite(*m_lanes[i], len, word);
        m_clock += static_cast<std::uint64_t>(len) * m_timing.seqCycleNs;
        cycle([&](NandDevice& d, unsigned) { d.commandCycle(0x10); });
        waitReady(ok);
        std::uint8_t failed = 0;
        for (unsigned i = 0; i < LANES; ++i) {
            if (!(ok & (1u << i))) continue;
            m_lanes[i]->commandCycle(0x70);
            if (m_lanes[i]->dataRead() & 0x01) failed = static_cast<std::uint8_t>(failed | (1u << i));
        }
        m_clock += 2 * m_timing.seqCycleNs;
        m_smTimeouts = static_cast<std::uint8_t>(m_smTimeouts | failed);
        ok = static_cast<std::uint8_t>(ok & ~failed);
        if (interleaved && ok) {
            comparePage(ok);
            m_smTimeouts = static_cast<std::uint8_t>(m_smTimeouts | m_smCompQ);
        }
    } else if (compare) {
        comparePage(ok);
    }
    m_smEndNs = m_clock;
    m_clock = cpu;
}

// The loader. A start takes (sectors per load) 512-byte sectors from the
// stream source at once; the control word shows busy until the sectors'
// transfer time has passed (or, so that polling stays cheap, for a few
// reads, after which model time jumps to the end of the transfer).
void Fpga::msControlWrite(std::uint32_t v) {
    const std::uint32_t kept = v & ~(MS_START | MS_BUSY | MS_ERR_MASK);
    m_msCtrl = stuck32(fm::MS_CTRL, kept) & ~(MS_START | MS_BUSY | MS_ERR_MASK);
    if (!(v & MS_START)) return;
    if (m_msBusy && (m_msHung || m_clock < m_msEndNs)) {
        ++m_count.msStartsBusy;
        return;
    }
    m_clock = std::max(m_clock, m_msBusy ? m_msEndNs : m_clock);
    msLoad();
}

void Fpga::msLoad() {
    const std::uint64_t index = m_count.msLoads++;
    const bool faulty = m_faults.loaderFaultAt >= 0 && index == static_cast<std::uint64_t>(m_faults.loaderFaultAt);
    const std::uint32_t sectors = ((m_msCtrl >> 24) & 0x3F) + 1;
    const std::uint32_t bytes = sectors * 512;
    m_load.assign(bytes, 0xFF);
    m_msStatus = 0;
    if (m_stream && !m_stream(m_load.data(), bytes)) m_msStatus |= MS_ERR_SOURCE;
    const bool wrap = (m_msCtrl & MS_WRAP) != 0;
    std::uint32_t at = wrap ? (m_msBramAddr / 2) % VC_RAM_BYTES : ((m_msCtrl & MS_HALF) ? MS_HALF_BYTES : 0);
    for (std::uint32_t done = 0; done < bytes;) {
        if (at >= VC_RAM_BYTES) {
            if (!wrap) {
                m_msStatus |= MS_ERR_OVERRUN;
                break;
            }
            at = 0;
        }
        const std::uint32_t n = std::min(bytes - done, VC_RAM_BYTES - at);
        std::memcpy(&m_bram[VC_OFF + at], m_load.data() + done, n);
        at += n;
        done += n;
    }
    m_msBramAddr = (at % VC_RAM_BYTES) * 2;
    m_count.msSectors += sectors;
    if (faulty) {
        m_msStatus |= m_faults.loaderErrorBits & MS_ERR_MASK;
        if (m_faults.loaderHang) m_msHung = true;
    }
    m_msBusy = true;
    m_msBusyReads = 0;
    m_msEndNs = m_clock + static_cast<std::uint64_t>(sectors) * m_timing.msSectorNs;
}

std::uint32_t Fpga::msControlRead() {
    if (m_msBusy && !m_msHung && (m_clock >= m_msEndNs || ++m_msBusyReads > m_timing.msBusyReads)) {
        m_clock = std::max(m_clock, m_msEndNs);
        m_msBusy = false;
    }
    return m_msCtrl | (m_msBusy ? MS_BUSY : 0) | m_msStatus;
}

// --- Register decode --------------------------------------------------------------------

std::uint16_t Fpga::stuck16(std::uint32_t addr, std::uint16_t v) const {
    for (const FpgaFaults::Stuck& s : m_faults.registerBits)
        if (s.addr == addr) v = static_cast<std::uint16_t>((v | s.ones) & ~s.zeros);
    return v;
}

std::uint32_t Fpga::stuck32(std::uint32_t addr, std::uint32_t v) const {
    for (const FpgaFaults::Stuck& s : m_faults.registerBits)
        if (s.addr == addr) v = (v | s.ones) & ~s.zeros;
    return v;
}

std::uint16_t* Fpga::reg16(std::uint32_t addr) {
    if (addr >= fm::DUT_ADDR_0 && addr < fm::DUT_ADDR_0 + 8 && !(addr & 1))
        return &m_dutAddr[(addr - fm::DUT_ADDR_0) / 2];
    switch (addr) {
    case fm::SCOPE: return &m_scope;
    case fm::BOARD_CTRL: return &m_boardCtrl;
    case fm::SOCKET: return &m_socket;
    case fm::DUT_ENABLE: return &m_dutEnable;
    case fm::AUX: return &m_aux;
    case fm::NAND_MODE: return &m_nandMode;
    case fm::COMPARE_VALUE: return &m_compare;
    case fm::COMPARE_MASK: return &m_compareMask;
    default: return nullptr;
    }
}

std::uint32_t* Fpga::reg32(std::uint32_t addr) {
    switch (addr) {
    case fm::BUS_CTRL: return &m_busCtrl;
    case fm::OSC_CTRL: return &m_oscCtrl;
    case fm::PIN_SELECT: return &m_pinSelect;
    default: break;
    }
    if (hasSequencer()) {
        switch (addr) {
        case fm::SM_COUNT: return &m_smCount;
        case fm::SM_START_ADDR: return &m_smStart;
        case fm::SM_SWITCH_0: return &m_smSwitch[0];
        case fm::SM_SWITCH_0 + 4: return &m_smSwitch[1];
        case fm::SM_SWITCH_0 + 8: return &m_smSwitch[2];
        case fm::PIN_ROUTE: return &m_pinRoute;
        case fm::EXT_PIN: return &m_extPin;
        case fm::SM_BUSYWAIT: return &m_smBusyWait;
        default: break;
        }
    }
    if (m_cfg.kind == FpgaKind::Streaming) {
        if (addr == fm::VC_START) return &m_vcStart;
        if (addr == fm::MS_BRAM_ADDR) return &m_msBramAddr;
        if (addr >= MS_REGS && addr < MS_REGS + 0x100 && !(addr & 3) && addr != fm::MS_CTRL)
            return &m_msRegs[(addr - MS_REGS) / 4];
    }
    return nullptr;
}

std::uint16_t Fpga::registerValue(std::uint32_t addr) const { return *const_cast<Fpga*>(this)->reg16(addr); }

std::uint32_t Fpga::register32Value(std::uint32_t addr) const {
    std::uint32_t* r = const_cast<Fpga*>(this)->reg32(addr);
    return r ? *r : 0xFFFFFFFFu;
}

std::uint16_t Fpga::read16(std::uint32_t addr) {
    m_clock += m_timing.accessNs;
    ++m_count.reads;
    if (addr == fm::GANG_DATA) return readCycle();
    busAccess();
    switch (addr) {
    case fm::SINGLE_READ: {
        readCycle();
        return m_dutRead[(m_socket >> 8) & 3];
    }
    case fm::AUX: return static_cast<std::uint16_t>(m_aux & 0xFF);  // an 8-bit register
    case TIMER_ADDR: return static_cast<std::uint16_t>(m_clock / 1000);
    default: break;
    }
    if (addr >= fm::DUT_READ_0 && addr < fm::DUT_READ_0 + 8 && !(addr & 1))
        return m_dutRead[(addr - fm::DUT_READ_0) / 2];
    if (std::uint16_t* r = reg16(addr)) return *r;
    if (inBram(addr)) {
        const std::uint32_t off = bramOffset(addr & ~3u);
        const std::uint32_t w = bramRead32(off);
        return static_cast<std::uint16_t>((addr & 2) ? w : w >> 16);
    }
    // A 16-bit access to a 32-bit register reaches its low half.
    if (addr == fm::FPGA_VERSION) return m_version;
    if (std::uint32_t* r = reg32(addr)) return static_cast<std::uint16_t>(*r);
    return 0xFFFF;
}

void Fpga::write16(std::uint32_t addr, std::uint16_t value) {
    m_clock += m_timing.accessNs;
    ++m_count.writes;
    if (addr == fm::GANG_DATA) {
        gangWrite(value);
        return;
    }
    if (addr == fm::COMPARE_VALUE) {
        // The compare loops' other access.
        m_compare = stuck16(addr, value);
        return;
    }
    busAccess();
    if (std::uint16_t* r = reg16(addr)) {
        *r = stuck16(addr, value);
        if (addr == fm::NAND_MODE) chipEnableUpdate();
        return;
    }
    if (inBram(addr)) {
        const std::uint32_t off = bramOffset(addr & ~3u);
        const std::uint32_t w = bramRead32(off);
        bramWrite32(off,
                    (addr & 2) ? (w & 0xFFFF0000u) | value : (w & 0xFFFFu) | (static_cast<std::uint32_t>(value) << 16));
        return;
    }
    if (std::uint32_t* r = reg32(addr)) {
        *r = stuck32(addr, (*r & 0xFFFF0000u) | value);
        if (addr == fm::BUS_CTRL) chipEnableUpdate();
    }
}

std::uint32_t Fpga::read32(std::uint32_t addr) {
    m_clock += m_timing.accessNs;
    ++m_count.reads;
    busAccess();
    if (inBram(addr)) return bramRead32(bramOffset(addr));
    switch (addr) {
    case fm::FPGA_VERSION: return static_cast<std::uint32_t>(m_revision) << 24 | m_version;
    default: break;
    }
    if (hasSequencer()) {
        switch (addr) {
        case fm::SM_CTRL: return stuck32(addr, smControlRead());
        case fm::SM_COMP_Q:
            return stuck32(addr, m_faults.compareResult >= 0 ? static_cast<std::uint32_t>(m_faults.compareResult)
                                                             : m_smCompQ);
        case fm::BITERR: return stuck32(addr, m_bitErr);
        default: break;
        }
    }
    if (m_cfg.kind == FpgaKind::Streaming) {
        if (addr == fm::MS_CTRL) return stuck32(addr, msControlRead());
        if (addr == fm::MS_BRAM_ADDR) return m_msBramAddr & ~7u;
    }
    if (std::uint32_t* r = reg32(addr)) return *r;
    if (reg16(addr) || addr == fm::GANG_DATA || addr == fm::SINGLE_READ ||
        (addr >= fm::DUT_READ_0 && addr < fm::DUT_READ_0 + 8)) {
        m_clock -= m_timing.accessNs;
        --m_count.reads;
        return read16(addr);
    }
    return 0xFFFFFFFFu;
}

void Fpga::write32(std::uint32_t addr, std::uint32_t value) {
    m_clock += m_timing.accessNs;
    ++m_count.writes;
    busAccess();
    if (inBram(addr)) {
        bramWrite32(bramOffset(addr), value);
        return;
    }
    if (hasSequencer() && addr == fm::SM_CTRL) {
        smControlWrite(stuck32(addr, value));
        return;
    }
    if (m_cfg.kind == FpgaKind::Streaming && addr == fm::MS_CTRL) {
        msControlWrite(value);
        return;
    }
    if (std::uint32_t* r = reg32(addr)) {
        *r = stuck32(addr, value);
        if (addr == fm::BUS_CTRL) chipEnableUpdate();
        return;
    }
    if (reg16(addr) || addr == fm::GANG_DATA) {
        m_clock -= m_timing.accessNs;
        --m_count.writes;
        write16(addr, static_cast<std::uint16_t>(value));
    }
}

}  // namespace sim
