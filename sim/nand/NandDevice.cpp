/*
 * Models a NAND flash chip cycle by cycle. Command and address cycles drive a phase machine, data
 * cycles pass through one page register, and a load, program or erase works on a sparse array in
 * which an empty row means a page of 0xFF. These operations take effect at once and then end in
 * startBusy(); polls, passing time or a conflicting cycle end the busy state. Injected faults and
 * strict-mode violations sit on the same paths. The bus entry points start with sync(), and
 * PageShare lets equal pages share one copy.
 */
#include "sim/nand/NandDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <random>
#include <stdexcept>

namespace sim {

namespace {
// At least two digits: 7 gives 0x07, while 0x1FF keeps all three.
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned>(v));
    return b;
}

bool allOnes(const std::uint8_t* p, std::size_t n) {
    // A word at a time, a line of them between checks: pages with data
    // differ within the first line, erased ones are read through once.
    std::size_t i = 0;
    while (i + 64 <= n) {
        std::uint64_t acc = ~std::uint64_t(0);
        for (std::size_t k = 0; k < 64; k += 8) {
            std::uint64_t w;
            // Copied rather than cast, since the page pointer need not be aligned for a 64-bit
            // read.
            std::memcpy(&w, p + i + k, 8);
            acc &= w;
        }
        if (acc != ~std::uint64_t(0)) return false;
        i += 64;
    }
    // The tail that fills no 64-byte line: a 528-byte page has eight lines and 16 bytes left over.
    for (; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// A digest of a page's bytes: four words at a time in four independent
// lanes (the order of bytes in a word does not matter: it only finds pages
// to compare).
std::uint64_t digest(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t M = 0x9E3779B97F4A7C15ull;
    // The length goes into the start values, and the four differ so that equal words in all lanes
    // still give different lane values.
    std::uint64_t h[4] = {n, n ^ 1, n ^ 2, n ^ 3};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            h[k] = (h[k] ^ w) * M;
            h[k] ^= h[k] >> 29;
        }
    std::uint64_t r = h[0] ^ (h[1] * 3) ^ (h[2] * 5) ^ (h[3] * 7);
    for (; i < n; ++i) r = (r ^ p[i]) * M;
    return r ^ (r >> 32);
}
}  // namespace

// A ring that overwrites its oldest slot. It holds real references, so a page in it stays alive
// even after the last device has dropped it.
void PageShare::recent(const PageBytes& page, std::size_t n) {
    m_recent[m_next] = {page, n};
    m_next = (m_next + 1) % m_recent.size();
}

// Looks in the recent pages first, then in the index by digest, and only then makes a copy. The
// page returned may be in use by several rows or devices, so a change must go through a new
// store() and never into these bytes.
PageBytes PageShare::store(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t k = 0; k < m_recent.size(); ++k) {
        // Newest first. With four slots and m_next at 1, the order is 0, 3, 2, 1; adding the size
        // before subtracting keeps the unsigned index from wrapping below zero.
        const Recent& r = m_recent[(m_next + m_recent.size() - 1 - k) % m_recent.size()];
        if (r.page && r.bytes == n && std::memcmp(r.page.get(), bytes, n) == 0) return r.page;
    }
    const std::uint64_t key = digest(bytes, n);
    // Different pages can share a digest, so each candidate is compared byte by byte. lock() gives
    // null for a page already freed and otherwise keeps it alive during the comparison.
    for (auto [it, end] = m_held.equal_range(key); it != end; ++it) {
        if (it->second.bytes != n) continue;
        if (PageBytes p = it->second.page.lock(); p && std::memcmp(p.get(), bytes, n) == 0) {
            recent(p, n);
            return p;
        }
    }
    // Its own allocation, apart from the count block: a page no device holds
    // any more is freed at once, not when the index lets go of it.
    std::shared_ptr<std::uint8_t[]> page(new std::uint8_t[n]);
    std::memcpy(page.get(), bytes, n);
    // Entries of freed pages stay in the index until it reaches the limit. The next limit is twice
    // what survives, but at least 1024, so the cost of a sweep is spread over many inserts: 3000
    // survivors put the next one at 6000.
    if (m_held.size() >= m_sweepAt) {
        std::erase_if(m_held, [](const auto& e) { return e.second.page.expired(); });
        m_sweepAt = std::max<std::size_t>(1024, 2 * m_held.size());
    }
    m_held.emplace(key, Held{page, n});
    recent(page, n);
    return page;
}

NandGeometry NandGeometry::x8LargePage() {
    NandGeometry g;
    g.busWidth = 8;
    g.id = {0xAD, 0xDA, 0x10, 0x95, 0x44};
    return g;
}

// 1024 blocks of 32 pages make 32768 rows, which fit in two row cycles. One column cycle reaches
// only 256 units, so commands 0x01 and 0x50 select the rest of the page. Without a read confirm,
// the last address cycle itself starts the load.
NandGeometry NandGeometry::x8SmallPage() {
    NandGeometry g;
    g.blocks = 1024;
    g.pagesPerBlock = 32;
    g.mainUnits = 512;
    g.spareUnits = 16;
    g.busWidth = 8;
    g.id = {0xAD, 0x73};
    g.columnCycles = 1;
    g.rowCycles = 2;
    g.readConfirm = false;
    g.pagesInOrder = false;
    return g;
}

NandDevice::NandDevice(NandGeometry geometry, NandTiming timing)
    : m_geo(std::move(geometry)), m_pageUnits(m_geo.pageUnits()), m_timing(timing), m_rows(m_geo.pages()),
      m_reg(m_geo.pageBytes(), 0xFF) {
    if (m_geo.busWidth != 8 && m_geo.busWidth != 16) throw std::invalid_argument("NAND bus width must be 8 or 16");
    // A zero here would later divide by zero when a row is split into block and page, or wrap the
    // blocks - 1 in faultsSet().
    if (!m_geo.blocks || !m_geo.pagesPerBlock || !m_geo.mainUnits) throw std::invalid_argument("empty NAND geometry");
}

// --- Faults -------------------------------------------------------------------

NandDevice::~NandDevice() { sync(); }

// Replaces the whole fault set and restarts the counts of flipped reads and mark loads. Marks that
// an earlier set wrote into the array stay there.
void NandDevice::faultsSet(const NandFaults& faults) {
    sync();
    m_faults = faults;
    settle();
    m_flipReads.assign(m_faults.bitFlips.size(), 0);
    m_markLoads.clear();
    std::vector<std::uint32_t> bad;
    for (std::uint32_t b : m_faults.factoryBad)
        if (b < m_geo.blocks) bad.push_back(b);
    std::mt19937 rng(m_faults.randomSeed);
    // Block 0 is never drawn at random: with 1024 blocks the draw gives 1 to 1023. A device of one
    // block wants none, so the modulo by zero is not reached. The same seed gives the same blocks.
    std::uint32_t want = std::min(m_faults.randomBadCount, m_geo.blocks - 1);
    while (want) {
        const std::uint32_t b = 1 + static_cast<std::uint32_t>(rng() % (m_geo.blocks - 1));
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        bad.push_back(b);
        --want;
    }
    // pageRules() searches this list with binary_search, so it must be sorted.
    std::sort(bad.begin(), bad.end());
    bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
    m_factoryBad = bad;
    for (std::uint32_t b : bad) markFactoryBad(b);
}

void NandDevice::markFactoryBad(std::uint32_t block) {
    for (std::uint32_t p = 0; p < 2 && p < m_geo.pagesPerBlock; ++p) {
        if ((p == 0 && !m_faults.markPage0) || (p == 1 && !m_faults.markPage1)) continue;
        const std::uint32_t row = pageIndex(block, p);
        std::vector<std::uint8_t> page = pageRead(block, p);
        // The mark goes into the first unit after the main area, unit 512 on the small-page
        // device. The AND can only clear bits, and the rest of the page keeps its contents.
        unitSet(page.data(), m_geo.mainUnits,
                static_cast<std::uint16_t>(unitOf(page.data(), m_geo.mainUnits) & m_faults.badMark));
        // A mark page is stored even when it still reads erased.
        if (!m_rows[row]) ++m_stored;
        m_rows[row] = keep(page.data());
    }
}

// --- Helpers ------------------------------------------------------------------

void NandDevice::store(std::uint32_t row, const std::uint8_t* bytes) {
    // An all-0xFF page is dropped instead of kept, so blank pages cost no memory and read the same
    // as rows never written.
    if (allOnes(bytes, m_geo.pageBytes())) {
        unstore(row);
        return;
    }
    // m_stored counts filled rows, so replacing a page that is already there must not raise it.
    if (!m_rows[row]) ++m_stored;
    m_rows[row] = keep(bytes);
}

// Without a share every page gets its own copy. The buffer may start uninitialised because the
// memcpy fills all of it.
PageBytes NandDevice::keep(const std::uint8_t* bytes) {
    if (m_share) return m_share->store(bytes, m_geo.pageBytes());
    std::shared_ptr<std::uint8_t[]> page = std::make_shared_for_overwrite<std::uint8_t[]>(m_geo.pageBytes());
    std::memcpy(page.get(), bytes, m_geo.pageBytes());
    return page;
}

void NandDevice::unstore(std::uint32_t row) {
    if (!m_rows[row]) return;
    m_rows[row].reset();
    --m_stored;
}

// Only makes a note, and only in strict mode. The caller decides whether the cycle is dropped or
// carried out anyway.
void NandDevice::violation(const std::string& what) {
    if (m_strict) m_violations.push_back(what);
}

// Sets two ways out of the busy state: a number of polls, or a moment on the clock. Whichever
// comes first ends it.
void NandDevice::startBusy(std::uint32_t polls, std::uint32_t ns) {
    m_busy = true;
    m_busyPolls = polls;
    m_busyEndNs = clock() + ns;
    settle();
}

void NandDevice::finishBusy() {
    if (!m_busy || m_faults.stuckBusy) return;
    m_busy = false;
    m_busyPolls = 0;
    // Polling can finish before the clock gets there, so the clock is moved up to the end of the
    // operation. It is never moved back.
    if (clock() < m_busyEndNs) clock() = m_busyEndNs;
    settle();
}

// One busy poll: a status read or a ready/busy sample.
void NandDevice::poll() {
    if (!m_busy || m_faults.stuckBusy) return;
    // With a count of 2, the first two polls still see the device busy and the third finds it
    // ready. A count of 0 makes the first poll end the wait.
    if (m_busyPolls > 0) {
        --m_busyPolls;
        return;
    }
    finishBusy();
}

bool NandDevice::addressComplete() const {
    // An erase names only a block, so it takes no column cycles: the small-page device needs two
    // bytes for an erase and three for a read or program.
    const std::size_t need = m_phase == Phase::EraseAddr ? m_geo.rowCycles : m_geo.columnCycles + m_geo.rowCycles;
    return m_addr.size() >= need;
}

// Needs a complete address and the phase still set to the one that collected it, so callers decode
// before they go back to Idle. The low byte comes first. On the small-page device the bytes 05 21
// 03 mean column 5 and row 0x0321, that is block 25, page 1.
void NandDevice::decodeAddress(std::uint32_t& column, std::uint32_t& row) const {
    column = 0;
    row = 0;
    std::size_t k = 0;
    if (m_phase != Phase::EraseAddr)
        for (; k < m_geo.columnCycles; ++k) column |= static_cast<std::uint32_t>(m_addr[k]) << (8 * k);
    for (std::uint32_t i = 0; i < m_geo.rowCycles; ++i, ++k) row |= static_cast<std::uint32_t>(m_addr[k]) << (8 * i);
    // The last read command picks the area, for programs too. Column 5 becomes 261 after 0x01 and
    // 517 after 0x50 on a page with 512 main units.
    if (!m_geo.readConfirm && m_phase != Phase::EraseAddr) {
        if (m_readCmd == 0x01) column += 256;
        if (m_readCmd == 0x50) column += m_geo.mainUnits;
    }
}

// --- Bus cycles -----------------------------------------------------------------

void NandDevice::chipEnable(bool selected) {
    sync();
    m_selected = selected;
    settle();
}

void NandDevice::writeProtect(bool on) {
    sync();
    m_wp = on;
}

void NandDevice::power(bool on) {
    sync();
    // Lets a running operation end first, which moves the clock to its end time.
    if (!on) finishBusy();
    m_powered = on;
    // Cleared again because finishBusy() leaves a stuck device busy.
    m_busy = false;
    m_busyPolls = 0;
    m_phase = Phase::Idle;
    m_output = Output::None;
    m_fail = false;
    m_readCmd = 0x00;
    std::fill(m_reg.begin(), m_reg.end(), 0xFF);
    settle();
}

void NandDevice::commandCycle(std::uint16_t value) {
    sync();
    if (!m_powered || m_faults.absent || !m_selected) {
        ++m_count.ignoredCycles;
        return;
    }
    ++m_count.commands;
    const std::uint8_t cmd = static_cast<std::uint8_t>(value);
    // Bytes that match the entry sequence are swallowed, not carried out, and the last one
    // switches to the OTP pages. A byte that breaks the sequence starts the matching over and is
    // then handled as an ordinary command.
    if (!m_otpEntry.empty() && !m_busy) {
        if (cmd == m_otpEntry[m_otpMatched]) {
            if (++m_otpMatched == m_otpEntry.size()) {
                m_otp = true;
                m_otpMatched = 0;
            }
            return;
        }
        m_otpMatched = 0;
    }
    // Only status and reset are accepted while busy. Any other command is noted, the running
    // operation is completed at once and the command then runs; a stuck device ignores it.
    if (m_busy && cmd != 0x70 && cmd != 0xFF) {
        violation("command " + hex(cmd) + " while busy");
        if (m_faults.stuckBusy) return;
        finishBusy();
    }
    switch (cmd) {
    case 0xFF:
        ++m_count.resets;
        m_otp = false;
        // Dropped without finishBusy(), so the clock does not jump to the end of the operation cut
        // short. The reset then starts a busy time of its own.
        m_busy = false;
        m_phase = Phase::Idle;
        m_output = Output::None;
        m_fail = false;
        m_readCmd = 0x00;
        startBusy(m_timing.resetPolls, m_timing.resetNs);
        break;
    // Only the output changes. The phase, register and column stay, so a status read does not
    // disturb a sequence in progress.
    case 0x70: m_output = Output::Status; break;
    case 0x01:
    case 0x50:
        if (m_geo.readConfirm) {
            violation("command " + hex(cmd) + " on a large-page device");
            break;
        }
        [[fallthrough]];
    case 0x00:
        // The page register and column are not touched, so 0x00 after a status read puts the
        // loaded data back on the output.
        m_readCmd = cmd;
        m_phase = Phase::ReadAddr;
        m_addr.clear();
        m_output = Output::Data;
        break;
    case 0x30:
        // loadPage() has to run before the phase goes back to Idle, because decoding the address
        // depends on the phase.
        if (m_geo.readConfirm && m_phase == Phase::ReadAddr && addressComplete())
            loadPage();
        else
            violation("read confirm 0x30 without a read address");
        m_phase = Phase::Idle;
        break;
    case 0x80:
        m_phase = Phase::ProgAddr;
        m_addr.clear();
        // Units the host does not send stay 0xFF and therefore change nothing when the register is
        // ANDed into the page.
        std::fill(m_reg.begin(), m_reg.end(), 0xFF);
        m_output = Output::None;
        break;
    case 0x10:
        // This phase is entered only once the full address is in, so no further check of the
        // address is needed.
        if (m_phase == Phase::ProgData)
            program();
        else
            violation("program confirm 0x10 without a program address");
        m_phase = Phase::Idle;
        break;
    case 0x60:
        m_phase = Phase::EraseAddr;
        m_addr.clear();
        m_output = Output::None;
        break;
    case 0xD0:
        if (m_phase == Phase::EraseAddr && addressComplete())
            erase();
        else
            violation("erase confirm 0xD0 without a block address");
        m_phase = Phase::Idle;
        break;
    case 0x90:
        ++m_count.idCommands;
        // Counted apart from m_count, so that countersReset() does not shift the command number a
        // wrong-ID fault waits for.
        ++m_idCommands;
        m_phase = Phase::IdAddr;
        m_output = Output::None;
        break;
    default: violation("unknown command " + hex(cmd)); break;
    }
    settle();
}

void NandDevice::addressCycle(std::uint16_t value) {
    sync();
    if (!m_powered || m_faults.absent || !m_selected) {
        ++m_count.ignoredCycles;
        return;
    }
    ++m_count.addressCycles;
    if (m_busy) {
        violation("address cycle while busy");
        if (m_faults.stuckBusy) return;
        finishBusy();
    }
    const std::uint8_t b = static_cast<std::uint8_t>(value);
    switch (m_phase) {
    // One address cycle of any value starts the ID output from its first unit.
    case Phase::IdAddr:
        m_idIndex = 0;
        m_output = Output::Id;
        m_phase = Phase::Idle;
        break;
    case Phase::ReadAddr:
    case Phase::ProgAddr:
    case Phase::EraseAddr:
        if (addressComplete()) {
            violation("surplus address cycle");
            break;
        }
        m_addr.push_back(b);
        if (!addressComplete()) break;
        // These devices have no 0x30, so the load starts here, while the phase still allows the
        // address to be decoded.
        if (m_phase == Phase::ReadAddr && !m_geo.readConfirm) {
            loadPage();
            m_phase = Phase::Idle;
        } else if (m_phase == Phase::ProgAddr) {
            std::uint32_t col, row;
            decodeAddress(col, row);
            // Out-of-range addresses are noted but accepted: data input then stops at the column
            // check, and program() leaves the array alone for a bad row.
            if (col >= m_geo.pageUnits()) violation("column out of range");
            if (row >= m_geo.pages()) violation("row out of range");
            m_column = col;
            m_regRow = row;
            m_phase = Phase::ProgData;
        }
        break;
    default: violation("stray address cycle"); break;
    }
    settle();
}

void NandDevice::dataWriteOther(std::uint16_t value) {
    sync();
    if (!m_powered || m_faults.absent || !m_selected) {
        ++m_count.ignoredCycles;
        return;
    }
    ++m_count.dataInCycles;
    if (m_phase != Phase::ProgData) {
        violation("data input outside a program");
        return;
    }
    // A refused unit still counts as a cycle but does not move the column.
    if (m_column >= m_geo.pageUnits()) {
        violation("data input past the end of the page");
        return;
    }
    unitSet(m_reg.data(), m_column++, value);
}

std::uint32_t NandDevice::dataWriteUnits(const std::uint8_t* bytes, std::uint32_t n) {
    sync();
    if (!dataInOpen()) return 0;
    // Takes no more than fits in the page: at column 520 of 528, a request for 16 units takes 8.
    // The caller learns the number from the result.
    const std::uint32_t k = std::min(n, m_pageUnits - m_column);
    std::memcpy(m_reg.data() + static_cast<std::size_t>(m_column) * m_geo.unitBytes(), bytes,
                static_cast<std::size_t>(k) * m_geo.unitBytes());
    m_column += k;
    m_count.dataInCycles += k;
    return k;
}

std::uint32_t NandDevice::dataReadUnits(std::uint8_t* bytes, std::uint32_t n) {
    sync();
    if (!dataOutOpen()) return 0;
    const std::uint32_t k = std::min(n, m_pageUnits - m_column);
    std::memcpy(bytes, m_reg.data() + static_cast<std::size_t>(m_column) * m_geo.unitBytes(),
                static_cast<std::size_t>(k) * m_geo.unitBytes());
    m_column += k;
    m_count.dataOutCycles += k;
    return k;
}

// Gives the caller a pointer straight into the page register and the number of units it may read
// there. The column and the counters do not move until dataRunEnd() reports how many were used.
std::uint32_t NandDevice::dataOutRun(DataRunHolder& holder, const std::uint8_t*& at) {
    sync();
    if (!dataOutOpen()) return 0;
    m_run.holder = &holder;
    m_runIn = false;
    at = m_reg.data() + static_cast<std::size_t>(m_column) * m_geo.unitBytes();
    return m_outEnd - m_column;
}

std::uint32_t NandDevice::dataInRun(DataRunHolder& holder, std::uint8_t*& at) {
    sync();
    if (!dataInOpen()) return 0;
    m_run.holder = &holder;
    m_runIn = true;
    at = m_reg.data() + static_cast<std::size_t>(m_column) * m_geo.unitBytes();
    return m_inEnd - m_column;
}

void NandDevice::dataRunEnd(std::uint32_t cycles) {
    // Without an open run there is nothing to book, so a run is counted only once.
    if (!m_run.holder) return;
    m_run.holder = nullptr;
    m_column += cycles;
    if (m_runIn)
        m_count.dataInCycles += cycles;
    else
        m_count.dataOutCycles += cycles;
}

std::uint16_t NandDevice::dataReadOther() {
    sync();
    if (!m_powered || m_faults.absent || !m_selected) {
        ++m_count.ignoredCycles;
        return floating();
    }
    ++m_count.dataOutCycles;
    switch (m_output) {
    case Output::Status: {
        ++m_count.statusReads;
        // Polled before the status is put together, so the read that ends the wait already shows
        // ready.
        poll();
        // 0x80 means not write-protected, 0x40 ready and 0x01 failed. The failure shows only once
        // ready: 0x80 while busy, then 0xC0 for a pass or 0xC1 for a failure.
        std::uint16_t s = m_wp ? 0x00 : 0x80;
        if (!m_busy) s = static_cast<std::uint16_t>(s | 0x40 | (m_fail ? 0x01 : 0x00));
        return s;
    }
    case Output::Data:
        if (m_busy) {
            violation("data read while busy");
            if (m_faults.stuckBusy) return floating();
            finishBusy();
        }
        if (m_column < m_geo.pageUnits()) return unitOf(m_reg.data(), m_column++);
        return floating();
    case Output::Id: {
        const std::uint32_t k = m_idIndex++;
        // Units past the end of the ID read as zero. A wrong-ID fault with atCommand 0 applies to
        // every ID command, others to that one command only; if several match, the last in the
        // list wins.
        std::uint16_t v = k < m_geo.id.size() ? m_geo.id[k] : 0x0000;
        for (const NandFaults::WrongId& w : m_faults.wrongId)
            if (w.unit == k && (w.atCommand == 0 || w.atCommand == m_idCommands)) v = w.value;
        return v;
    }
    case Output::None: break;
    }
    return floating();
}

void NandDevice::timePassed() {
    sync();
    // Time alone ends the wait here, even when polls are still left to count.
    if (m_busy && !m_faults.stuckBusy && clock() >= m_busyEndNs) finishBusy();
}

bool NandDevice::readyBusy() {
    sync();
    // A device that is absent or without power reads as ready, and no poll is used up.
    if (!m_powered || m_faults.absent) return true;
    poll();
    return !m_busy;
}

// --- Array operations -------------------------------------------------------------

void NandDevice::loadPage() {
    std::uint32_t col, row;
    decodeAddress(col, row);
    ++m_count.pageLoads;
    // 0x01 holds for one page load, after which reads start in the first half again. 0x50 stays in
    // force until another read command, a reset or a power change.
    if (m_readCmd == 0x01) m_readCmd = 0x00;
    if (row >= m_geo.pages()) {
        violation("row out of range");
        std::fill(m_reg.begin(), m_reg.end(), 0xFF);
    } else if (m_otp) {
        // Looked up with find(), so reading an OTP page never written does not create it.
        auto it = m_otpPages.find(row);
        if (it != m_otpPages.end())
            m_reg = it->second;
        else
            std::fill(m_reg.begin(), m_reg.end(), 0xFF);
    } else if (const std::uint8_t* p = stored(row)) {
        std::memcpy(m_reg.data(), p, m_reg.size());
    } else {
        std::fill(m_reg.begin(), m_reg.end(), 0xFF);
    }
    if (col >= m_geo.pageUnits()) violation("column out of range");
    const std::uint32_t block = row / m_geo.pagesPerBlock, page = row % m_geo.pagesPerBlock;
    for (std::size_t i = 0; i < m_faults.bitFlips.size(); ++i) {
        const NandFaults::BitFlip& f = m_faults.bitFlips[i];
        // The flip is made in the register only, never in the array. With reads set to 2, the
        // first two loads of the page are wrong and the third is correct.
        if (f.block != block || f.page != page || f.column >= m_geo.pageUnits() || m_flipReads[i] >= f.reads) continue;
        ++m_flipReads[i];
        unitSet(m_reg.data(), f.column, static_cast<std::uint16_t>(unitOf(m_reg.data(), f.column) ^ f.mask));
    }
    // Runs after the register is filled, so the load that reaches the count still returns the old
    // contents and the next one shows the mark. Only pages 0 and 1 can carry marks, so only their
    // loads count.
    if (page < 2 && row < m_geo.pages())
        for (const NandFaults::GoesBad& g : m_faults.goesBad)
            if (g.block == block && ++m_markLoads[block] == g.afterLoads) markFactoryBad(block);
    m_column = col;
    m_regRow = row;
    m_output = Output::Data;
    startBusy(m_timing.readPolls, m_timing.readNs);
}

void NandDevice::program() {
    const std::uint32_t row = m_regRow;
    ++m_count.programs;
    m_fail = false;
    // A protected device or a bad row still goes through the busy time, but nothing is written and
    // no failure is reported.
    if (row >= m_geo.pages() || m_wp) {
        startBusy(m_timing.programPolls, m_timing.programNs);
        return;
    }
    const std::uint32_t block = row / m_geo.pagesPerBlock, page = row % m_geo.pagesPerBlock;
    for (const NandFaults::Page& f : m_otp ? m_faults.otpProgramFail : m_faults.programFail)
        if (f.block == block && f.page == page) m_fail = true;
    if (m_otp) {
        if (!m_fail) {
            std::vector<std::uint8_t>& dst = m_otpPages[row];
            // A new OTP page starts erased, so that the AND below has bits to clear.
            if (dst.empty()) dst.assign(m_geo.pageBytes(), 0xFF);
            for (std::size_t i = 0; i < dst.size(); ++i) dst[i] &= m_reg[i];
        }
        startBusy(m_timing.programPolls, m_timing.programNs);
        return;
    }
    // Must come before the store, because it checks whether the page was still erased. It also
    // marks the page as programmed when the program fails or holds only 0xFF.
    pageRules(block, page);
    if (!m_fail && !allOnes(m_reg.data(), m_reg.size())) {
        // Programming only clears bits: the page becomes what it held AND
        // the page register.
        if (const std::uint8_t* old = stored(row)) {
            // Merged in a copy, since the stored page may be shared. Old 0xF0 and register 0x3C
            // give 0x30; if no byte changes, the stored page is kept as it is.
            std::vector<std::uint8_t> merged(old, old + m_reg.size());
            bool same = true;
            for (std::size_t i = 0; i < merged.size(); ++i) {
                const std::uint8_t b = static_cast<std::uint8_t>(merged[i] & m_reg[i]);
                same = same && b == merged[i];
                merged[i] = b;
            }
            if (!same) store(row, merged.data());
        } else {
            store(row, m_reg.data());
        }
    }
    startBusy(m_timing.programPolls, m_timing.programNs);
}

// The page rules of a program (strict mode): a page once, and in order
// where the device asks for it, until the block's erase.
void NandDevice::pageRules(std::uint32_t block, std::uint32_t page) {
    // Set up at the first program, so a device that is only read does not pay for it.
    if (m_programmed.empty()) m_programmed.assign(m_geo.pages(), false);
    const std::uint32_t row = pageIndex(block, page);
    // Blocks marked bad from the start are exempt from these rules.
    const bool factoryBad = std::binary_search(m_factoryBad.begin(), m_factoryBad.end(), block);
    if (m_strict && !factoryBad) {
        const std::string at = "block " + std::to_string(block) + " page " + std::to_string(page);
        // The second check catches what the data cannot show: a page programmed with only 0xFF
        // still looks erased.
        if (!pageErased(block, page))
            violation("program over non-erased data at " + at);
        else if (m_programmed[row])
            violation("page programmed twice without erase at " + at);
        // Looks for a later page already programmed, from the end of the block down: for page 10
        // of 64 it tries 63 to 11. Skipping pages is allowed, going back is not.
        if (m_geo.pagesInOrder)
            for (std::uint32_t p = m_geo.pagesPerBlock; p-- > page + 1;)
                if (m_programmed[pageIndex(block, p)]) {
                    violation("program out of order at " + at + " after page " + std::to_string(p));
                    break;
                }
    }
    m_programmed[row] = true;
}

void NandDevice::erase() {
    std::uint32_t col, row;
    decodeAddress(col, row);
    ++m_count.erases;
    m_fail = false;
    const std::uint32_t block = row / m_geo.pagesPerBlock;
    // Noted, but the whole block is erased all the same: with 64 pages to a block, row 70 erases
    // block 1.
    if (row % m_geo.pagesPerBlock) violation("erase row not at a block start");
    if (block >= m_geo.blocks) {
        violation("row out of range");
    } else if (!m_wp) {
        m_fail = std::find(m_faults.eraseFail.begin(), m_faults.eraseFail.end(), block) != m_faults.eraseFail.end();
        // A failed erase leaves the data, the programmed flags and the erase count as they were.
        if (!m_fail) {
            for (std::uint32_t p = 0; p < m_geo.pagesPerBlock; ++p) {
                unstore(pageIndex(block, p));
                if (!m_programmed.empty()) m_programmed[pageIndex(block, p)] = false;
            }
            ++m_eraseCounts[block];
        }
    }
    startBusy(m_timing.erasePolls, m_timing.eraseNs);
}

// --- Inspection -----------------------------------------------------------------------

const std::uint8_t* NandDevice::pageData(std::uint32_t block, std::uint32_t page) const {
    // Null stands both for a page outside the device and for one with nothing stored; pageRead()
    // turns either into 0xFF bytes.
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock) return nullptr;
    return stored(pageIndex(block, page));
}

std::vector<std::uint8_t> NandDevice::pageRead(std::uint32_t block, std::uint32_t page) const {
    if (const std::uint8_t* p = pageData(block, page)) return std::vector<std::uint8_t>(p, p + m_geo.pageBytes());
    return std::vector<std::uint8_t>(m_geo.pageBytes(), 0xFF);
}

void NandDevice::pageWriteRaw(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& bytes) {
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock) throw std::out_of_range("NAND page address out of range");
    // Replaces the page instead of ANDing into it, and the programmed flags stay as they are.
    // Extra bytes are ignored, and a short buffer is filled up with 0xFF.
    if (bytes.size() >= m_geo.pageBytes()) {
        store(pageIndex(block, page), bytes.data());
        return;
    }
    std::vector<std::uint8_t> p(m_geo.pageBytes(), 0xFF);
    std::copy(bytes.begin(), bytes.end(), p.begin());
    store(pageIndex(block, page), p.data());
}

std::uint16_t NandDevice::unitRead(std::uint32_t block, std::uint32_t page, std::uint32_t column) const {
    if (column >= m_geo.pageUnits()) return floating();
    if (const std::uint8_t* p = pageData(block, page)) return unitOf(p, column);
    return floating();
}

bool NandDevice::pageErased(std::uint32_t block, std::uint32_t page) const {
    const std::uint8_t* p = stored(pageIndex(block, page));
    // A filled row can still be erased, because bad-block marks are stored even when they read
    // 0xFF.
    return !p || allOnes(p, m_geo.pageBytes());
}

bool NandDevice::pageProgrammed(std::uint32_t block, std::uint32_t page) const {
    const std::uint32_t row = pageIndex(block, page);
    // The flags are empty before the first program, and the size check then answers false.
    return row < m_programmed.size() && m_programmed[row];
}

void NandDevice::eraseAll() {
    // Bad-block marks are wiped with the rest, while m_factoryBad, the OTP pages and the erase
    // counts stay.
    for (PageBytes& p : m_rows) p.reset();
    m_stored = 0;
    m_programmed.clear();
}

void NandDevice::otpAreaSet(std::vector<std::uint8_t> entryCommands) {
    sync();
    m_otpEntry = std::move(entryCommands);
    m_otpMatched = 0;
    m_otp = false;
}

std::vector<std::uint8_t> NandDevice::otpPageRead(std::uint32_t block, std::uint32_t page) const {
    auto it = m_otpPages.find(pageIndex(block, page));
    return it == m_otpPages.end() ? std::vector<std::uint8_t>(m_geo.pageBytes(), 0xFF) : it->second;
}

void NandDevice::otpPageWriteRaw(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& bytes) {
    if (block >= m_geo.blocks || page >= m_geo.pagesPerBlock) throw std::out_of_range("NAND page address out of range");
    std::vector<std::uint8_t> p(m_geo.pageBytes(), 0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), p.size()), p.begin());
    m_otpPages[pageIndex(block, page)] = std::move(p);
}

std::uint32_t NandDevice::eraseCount(std::uint32_t block) const {
    auto it = m_eraseCounts.find(block);
    return it == m_eraseCounts.end() ? 0 : it->second;
}

void NandDevice::countersReset() {
    sync();
    m_count = {};
    m_eraseCounts.clear();
}

// --- Dumps ------------------------------------------------------------------------------

void NandDevice::dumpSave(std::ostream& out, std::uint32_t firstBlock, std::uint32_t blocks) const {
    // Clamped without overflow: from block 1000 of 1024, even the largest count stops at 1024. A
    // start past the end writes nothing.
    const std::uint32_t end = firstBlock + std::min(blocks, m_geo.blocks - std::min(firstBlock, m_geo.blocks));
    const std::vector<std::uint8_t> erased(m_geo.pageBytes(), 0xFF);
    for (std::uint32_t b = firstBlock; b < end; ++b)
        for (std::uint32_t p = 0; p < m_geo.pagesPerBlock; ++p) {
            const std::uint8_t* s = stored(pageIndex(b, p));
            out.write(reinterpret_cast<const char*>(s ? s : erased.data()),
                      static_cast<std::streamsize>(erased.size()));
        }
}

std::uint32_t NandDevice::dumpLoad(std::istream& in, std::uint32_t firstBlock) {
    std::vector<std::uint8_t> page(m_geo.pageBytes());
    std::uint32_t row = firstBlock * m_geo.pagesPerBlock, n = 0;
    while (row < m_geo.pages()) {
        in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
        const std::streamsize got = in.gcount();
        if (got == 0) break;
        // The input may end only between pages. Pages read before a broken one have already been
        // written to the array.
        if (static_cast<std::size_t>(got) != page.size()) throw std::runtime_error("NAND dump ends inside a page");
        pageWriteRaw(row / m_geo.pagesPerBlock, row % m_geo.pagesPerBlock, page);
        ++row;
        ++n;
    }
    return n;
}

void NandDevice::dumpSave(const std::string& path, std::uint32_t firstBlock, std::uint32_t blocks) const {
    std::ofstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot write NAND dump " + path);
    dumpSave(f, firstBlock, blocks);
    if (!f) throw std::runtime_error("cannot write NAND dump " + path);
}

std::uint32_t NandDevice::dumpLoad(const std::string& path, std::uint32_t firstBlock) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read NAND dump " + path);
    return dumpLoad(f, firstBlock);
}

}  // namespace sim
