// A model of one NAND flash device on a programmer socket.
//
// Page contents are kept as bytes in the layout of an image page: main area
// then spare area; on a 16-bit device bus word k is bytes 2k (high) and
// 2k + 1 (low), on an 8-bit device bus unit k is byte k. A dump file is a
// sequence of such pages, block by block, page by page.
//
// Command set (the low byte of a command cycle; x16 devices ignore the high
// byte of command and address cycles):
//   FF                         reset (also aborts a busy operation)
//   90 <00>                    read ID: the ID units follow on data reads
//   70                         read status: 0x40 ready, 0x80 not write
//                              protected, 0x01 last program/erase failed
//   00 <col..> <row..> 30      page read (large page); 00 after 70 returns to
//                              data output at the current column, no new read
//   00/01/50 <col> <row..>     page read (small page: the read starts after
//                              the last address cycle; 01 = second half of
//                              the main area on x8, 50 = spare area)
//   80 <col..> <row..> data 10 page program (only clears bits)
//   60 <row..> D0              block erase
//   <entry commands>           the OTP area (otpAreaSet): page reads and
//                              programs reach the OTP pages until a reset
// Column addresses count bus units (words on x16). Cycles while chip enable
// is high are ignored; read cycles in no output state return all ones.
#pragma once
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sim {

// A stored page's bytes in the page layout. A stored page never changes: a
// program over it or a new mark stores a new one, so that devices holding the
// same bytes share one page.
using PageBytes = std::shared_ptr<const std::uint8_t[]>;

// The pages the devices that share it hold: a device storing bytes that one
// of them holds takes that page instead of a copy of its own. One program
// usually puts the same page on every lane, so the pages stored last are
// looked at first; the others are found by a digest of their bytes (a dump
// loaded into one socket after another).
class PageShare {
public:
    PageBytes store(const std::uint8_t* bytes, std::size_t n);

private:
    struct Recent {
        PageBytes page;
        std::size_t bytes = 0;
    };
    struct Held {
        std::weak_ptr<const std::uint8_t[]> page;
        std::size_t bytes = 0;
    };
    std::array<Recent, 8> m_recent{};
    std::size_t m_next = 0;
    void recent(const PageBytes& page, std::size_t n);
    // Every page stored, by digest; pages no device holds any more are
    // swept out when the index has doubled since the last sweep.
    std::unordered_multimap<std::uint64_t, Held> m_held;
    std::size_t m_sweepAt = 1024;
};

// Someone who makes a device's plain data cycles itself, on its page
// register (see NandDevice::dataOutRun): it ends its runs when the device is
// used otherwise meanwhile.
class DataRunHolder {
public:
    virtual void dataRunsEnd() = 0;

protected:
    ~DataRunHolder() = default;
};

// What the device is. Sizes are in bus units: 16-bit words on an x16 device,
// bytes on an x8 device.
struct NandGeometry {
    std::uint32_t blocks = 2048;
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t mainUnits = 2048;
    std::uint32_t spareUnits = 64;
    std::uint8_t busWidth = 16;  // 8 or 16
    std::vector<std::uint16_t> id{0x00AD, 0x00BC, 0x0090, 0x0055, 0x0056};
    std::uint8_t columnCycles = 2;
    std::uint8_t rowCycles = 3;
    // Large page: the read starts with 0x30. Small page: after the last
    // address cycle, with 0x01/0x50 pointers.
    bool readConfirm = true;
    // The pages of a block are programmed in ascending order after its
    // erase; a page below one already programmed is refused (the large-page
    // devices' rule; small-page devices program their pages in any order).
    bool pagesInOrder = true;

    // This module's device: x16, 2048 x 64 x (2048 + 64) words.
    static NandGeometry x16Default() { return {}; }
    // An 8-bit large-page device: 2048 x 64 x (2048 + 64) bytes.
    static NandGeometry x8LargePage();
    // An 8-bit small-page device: 1024 x 32 x (512 + 16) bytes, 1 column and
    // 2 row cycles.
    static NandGeometry x8SmallPage();

    std::uint32_t unitBytes() const { return busWidth == 8 ? 1 : 2; }
    std::uint32_t pageUnits() const { return mainUnits + spareUnits; }
    std::uint32_t pageBytes() const { return pageUnits() * unitBytes(); }
    std::uint32_t pages() const { return blocks * pagesPerBlock; }
    std::uint32_t blockBytes() const { return pageBytes() * pagesPerBlock; }
};

// How long operations take: model time and how many busy polls (status
// reads or ready/busy samples) the device stays busy for. The times are this
// module's device's (4 Gbit x16 NAND at 1.8 V): page program 250 us and block
// erase 3.5 ms typical; page read 25 us, the most it takes (there is no
// typical figure for it); reset 5 us, the most from idle.
struct NandTiming {
    std::uint32_t readNs = 25000;
    std::uint32_t programNs = 250000;
    std::uint32_t eraseNs = 3500000;
    std::uint32_t resetNs = 5000;
    std::uint32_t readPolls = 1;
    std::uint32_t programPolls = 2;
    std::uint32_t erasePolls = 3;
    std::uint32_t resetPolls = 1;
};

// Faults of one socket, set by a test or a job before or between operations.
struct NandFaults {
    struct Page {
        std::uint32_t block;
        std::uint32_t page;
    };
    struct BitFlip {
        std::uint32_t block;
        std::uint32_t page;
        std::uint32_t column;               // bus unit in the page
        std::uint16_t mask;                 // bits inverted on read
        std::uint32_t reads = 0xFFFFFFFFu;  // how many page loads it affects
    };
    struct WrongId {
        std::uint32_t atCommand = 0;  // 0 = every ID command; n = only the n-th (1-based)
        std::uint32_t unit = 0;       // which ID unit reads wrong
        std::uint16_t value = 0x0000;
    };
    struct GoesBad {
        std::uint32_t block;
        std::uint32_t afterLoads;  // page loads of page 0 or 1 of the block before the mark appears
    };

    // Factory bad blocks: mark badMark in spare unit 0 of the mark pages.
    std::vector<std::uint32_t> factoryBad;
    std::uint32_t randomBadCount = 0;  // plus this many seeded random blocks (never block 0)
    std::uint32_t randomSeed = 1;
    std::uint16_t badMark = 0x0000;
    bool markPage0 = true;
    bool markPage1 = true;

    std::vector<Page> programFail;         // status FAIL, page left as it was
    std::vector<Page> otpProgramFail;      // the same for pages of the OTP area
    std::vector<std::uint32_t> eraseFail;  // status FAIL, block left as it was
    std::vector<BitFlip> bitFlips;
    std::vector<WrongId> wrongId;
    std::vector<GoesBad> goesBad;
    bool stuckBusy = false;  // never ready again, not even after reset
    bool absent = false;     // no device: sees nothing, the bus floats
};

struct NandCounters {
    std::uint64_t commands = 0;
    std::uint64_t addressCycles = 0;
    std::uint64_t dataInCycles = 0;
    std::uint64_t dataOutCycles = 0;
    std::uint64_t statusReads = 0;
    std::uint64_t idCommands = 0;
    std::uint64_t pageLoads = 0;
    std::uint64_t programs = 0;
    std::uint64_t erases = 0;
    std::uint64_t resets = 0;
    std::uint64_t ignoredCycles = 0;  // while chip enable high or powered off
};

class NandDevice {
public:
    explicit NandDevice(NandGeometry geometry = NandGeometry::x16Default(), NandTiming timing = {});
    // Ends a data run someone holds on it. A copy or an assignment ends the
    // runs on both devices first; the new one is in none.
    ~NandDevice();
    NandDevice(const NandDevice&) = default;
    NandDevice(NandDevice&&) = default;
    NandDevice& operator=(const NandDevice&) = default;
    NandDevice& operator=(NandDevice&&) = default;

    const NandGeometry& geometry() const { return m_geo; }
    NandTiming& timing() { return m_timing; }

    // --- Faults ----------------------------------------------------------
    // Replaces the fault set; factory marks are written into the contents.
    void faultsSet(const NandFaults& faults);
    const NandFaults& faults() const { return m_faults; }
    // The blocks that carry factory marks (list and random ones), ascending.
    const std::vector<std::uint32_t>& factoryBadBlocks() const { return m_factoryBad; }

    // --- Bus pins and cycles (one call = one cycle) -------------------------
    void chipEnable(bool selected);  // CE# low = selected
    void commandCycle(std::uint16_t value);
    void addressCycle(std::uint16_t value);
    void dataWrite(std::uint16_t value) {
        if (!dataWritePlain(value)) dataWriteOther(value);
    }
    std::uint16_t dataRead() {
        std::uint16_t v;
        return dataReadPlain(v) ? v : dataReadOther();
    }
    // A data cycle while it is a plain page-register cycle (a program's data
    // input, a ready read's data output), exactly as dataWrite or dataRead
    // would make it; false, and nothing done, when it is not one.
    bool dataWritePlain(std::uint16_t value) {
        sync();
        if (!dataInOpen()) return false;
        ++m_count.dataInCycles;
        unitSet(m_reg.data(), m_column++, value);
        return true;
    }
    bool dataReadPlain(std::uint16_t& value) {
        sync();
        if (!dataOutOpen()) return false;
        ++m_count.dataOutCycles;
        value = unitOf(m_reg.data(), m_column++);
        return true;
    }
    // Data cycles in a row while they are plain page-register cycles (a
    // program's data input, a read's data output), up to n units in the page
    // layout (unitBytes() each, high byte first): exactly what as many calls
    // of dataWrite or dataRead would do. Answers the units moved; the next
    // cycle, if any, is not a plain one: make it with dataWrite or dataRead.
    std::uint32_t dataWriteUnits(const std::uint8_t* bytes, std::uint32_t n);
    std::uint32_t dataReadUnits(std::uint8_t* bytes, std::uint32_t n);
    // A run of plain data cycles that `holder` makes itself, on the page
    // register: where the register stands (units of unitBytes(), high byte
    // first) and how many plain cycles are left; 0 and nothing opened when
    // the next cycle is not a plain one. The holder reads (output) or writes
    // (input) the units there and ends the run with dataRunEnd(the cycles
    // it made): exactly what as many dataRead or dataWrite calls would have
    // done. Any other use of the device meanwhile has the holder end its runs
    // first (DataRunHolder::dataRunsEnd).
    std::uint32_t dataOutRun(DataRunHolder& holder, const std::uint8_t*& at);
    std::uint32_t dataInRun(DataRunHolder& holder, std::uint8_t*& at);
    void dataRunEnd(std::uint32_t cycles);
    // The ready/busy line: true = ready. A sample counts as one busy poll.
    bool readyBusy();
    void writeProtect(bool on);
    // Power off loses the state of an operation, never the contents.
    void power(bool on);
    bool powered() const { return m_powered; }
    bool busy() const { return m_busy; }
    // Time passed on the device's clock without a bus cycle (the host waited):
    // an operation whose time is up is over.
    void timePassed();

    // The clock the device's busy times are added to (model time, ns). The
    // FPGA attaches its own; by default the device keeps one of its own.
    void clockAttach(std::uint64_t* clockNs) {
        sync();
        m_extClock = clockNs;
    }
    // Where the device looks for a stored page with the bytes it stores (the
    // FPGA hands its lanes one); null: every page stored is its own.
    void pageShareSet(std::shared_ptr<PageShare> share) { m_share = std::move(share); }

    // --- OTP area ------------------------------------------------------------
    // A device with an OTP area: this command sequence (vendor command bytes,
    // none of the ordinary commands) enters it; 0xFF leaves it. Empty: none.
    void otpAreaSet(std::vector<std::uint8_t> entryCommands);
    bool inOtpArea() const { return m_otp; }
    // An OTP page as stored (erased: all ones).
    std::vector<std::uint8_t> otpPageRead(std::uint32_t block, std::uint32_t page) const;
    void otpPageWriteRaw(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& bytes);

    // --- Inspection and direct access (tests, jobs) ----------------------------
    std::vector<std::uint8_t> pageRead(std::uint32_t block, std::uint32_t page) const;
    // The stored bytes of a page (geometry().pageBytes() of them), without a
    // copy; null when nothing is stored there (the page reads erased).
    const std::uint8_t* pageData(std::uint32_t block, std::uint32_t page) const;
    // Raw contents, no NAND rules (bytes in the page layout; shorter = rest 0xFF).
    void pageWriteRaw(std::uint32_t block, std::uint32_t page, const std::vector<std::uint8_t>& bytes);
    std::uint16_t unitRead(std::uint32_t block, std::uint32_t page, std::uint32_t column) const;
    bool pageErased(std::uint32_t block, std::uint32_t page) const;
    // The row (block * pages per block + page) of the page last loaded into
    // or addressed for the page register.
    std::uint32_t pageRegisterRow() const { return m_regRow; }
    // A program command reached the page since its block's last erase (even
    // one that left it reading erased).
    bool pageProgrammed(std::uint32_t block, std::uint32_t page) const;
    std::size_t pagesStored() const { return m_stored; }
    // Erases the whole device (contents only).
    void eraseAll();

    const NandCounters& counters() const {
        sync();
        return m_count;
    }
    std::uint32_t eraseCount(std::uint32_t block) const;
    void countersReset();

    // Strict mode: record what a real device would not accept (a command
    // while busy, an address out of range, a page programmed again or out
    // of order before its block is erased, a program over non-erased data,
    // data cycles outside a program). A factory-bad block is outside the
    // page rules: marking or zero-filling it again is what a programmer
    // does with it.
    void strictSet(bool on) { m_strict = on; }
    const std::vector<std::string>& violations() const { return m_violations; }

    // --- Dumps ---------------------------------------------------------------
    // Pages of blocks [firstBlock, firstBlock + blocks) in the page layout.
    void dumpSave(std::ostream& out, std::uint32_t firstBlock = 0, std::uint32_t blocks = 0xFFFFFFFFu) const;
    // Loads whole pages from firstBlock on; returns the pages read. A trailing
    // partial page is an error (std::runtime_error).
    std::uint32_t dumpLoad(std::istream& in, std::uint32_t firstBlock = 0);
    void dumpSave(const std::string& path, std::uint32_t firstBlock = 0, std::uint32_t blocks = 0xFFFFFFFFu) const;
    std::uint32_t dumpLoad(const std::string& path, std::uint32_t firstBlock = 0);

private:
    enum class Phase { Idle, ReadAddr, ProgAddr, ProgData, EraseAddr, IdAddr };
    enum class Output { None, Data, Id, Status };

    std::uint32_t pageIndex(std::uint32_t block, std::uint32_t page) const {
        return block * m_geo.pagesPerBlock + page;
    }
    const std::uint8_t* stored(std::uint32_t row) const { return row < m_rows.size() ? m_rows[row].get() : nullptr; }
    // Stores bytes (one page) at row; all ones: nothing is stored there.
    void store(std::uint32_t row, const std::uint8_t* bytes);
    void unstore(std::uint32_t row);
    PageBytes keep(const std::uint8_t* bytes);
    // Where plain data cycles end (0: none), kept by settle() after any pin
    // change, cycle or busy time that can open or close them: a program's
    // data input and a ready device's data output run to the end of the page.
    // A holder's run ends before the device does anything else.
    void sync() const { m_run.end(); }
    void settle() {
        const bool live = m_powered && !m_faults.absent && m_selected;
        m_inEnd = live && m_phase == Phase::ProgData ? m_pageUnits : 0;
        m_outEnd = live && m_output == Output::Data && !m_busy ? m_pageUnits : 0;
    }
    bool dataInOpen() const { return m_column < m_inEnd; }
    bool dataOutOpen() const { return m_column < m_outEnd; }
    void dataWriteOther(std::uint16_t value);
    std::uint16_t dataReadOther();
    void violation(const std::string& what);
    void startBusy(std::uint32_t polls, std::uint32_t ns);
    void finishBusy();
    void poll();
    bool addressComplete() const;
    void decodeAddress(std::uint32_t& column, std::uint32_t& row) const;
    void loadPage();
    void program();
    void pageRules(std::uint32_t block, std::uint32_t page);
    void erase();
    void markFactoryBad(std::uint32_t block);
    std::uint16_t unitOf(const std::uint8_t* page, std::uint32_t column) const {
        if (m_geo.busWidth == 8) return page[column];
        return static_cast<std::uint16_t>((page[2 * column] << 8) | page[2 * column + 1]);
    }
    void unitSet(std::uint8_t* page, std::uint32_t column, std::uint16_t v) const {
        if (m_geo.busWidth == 8) {
            page[column] = static_cast<std::uint8_t>(v);
        } else {
            page[2 * column] = static_cast<std::uint8_t>(v >> 8);
            page[2 * column + 1] = static_cast<std::uint8_t>(v);
        }
    }
    std::uint64_t& clock() { return m_extClock ? *m_extClock : m_ownClock; }
    std::uint16_t floating() const { return m_geo.busWidth == 8 ? 0x00FF : 0xFFFF; }

    // Who makes the data cycles of the run open (null: none). The first
    // member, so that a copy or an assignment has the runs ended before any
    // other member is copied.
    class RunLink {
    public:
        RunLink() = default;
        RunLink(const RunLink& o) { o.end(); }
        RunLink& operator=(const RunLink& o) {
            end();
            o.end();
            return *this;
        }
        ~RunLink() = default;
        void end() const {
            if (holder) holder->dataRunsEnd();
        }
        DataRunHolder* holder = nullptr;
    };
    RunLink m_run;
    NandGeometry m_geo;
    std::uint32_t m_pageUnits;
    NandTiming m_timing;
    NandFaults m_faults;
    std::vector<std::uint32_t> m_factoryBad;
    std::vector<PageBytes> m_rows;  // by row; null = erased, nothing stored
    std::size_t m_stored = 0;       // rows that hold a page
    std::shared_ptr<PageShare> m_share;
    std::unordered_map<std::uint32_t, std::uint32_t> m_eraseCounts;
    std::unordered_map<std::uint32_t, std::uint32_t> m_markLoads;  // goesBad progress
    std::vector<std::uint32_t> m_flipReads;                        // per bitFlips entry
    std::vector<bool> m_programmed;  // by row: programmed since its block's erase (sized on first use)

    bool m_powered = true;
    bool m_selected = true;
    bool m_wp = false;
    bool m_strict = false;
    Phase m_phase = Phase::Idle;
    Output m_output = Output::None;
    std::uint8_t m_readCmd = 0x00;  // 00, 01 or 50 (small page pointer)
    std::vector<std::uint8_t> m_addr;
    std::vector<std::uint8_t> m_reg;  // page register
    std::uint32_t m_regRow = 0;
    std::uint32_t m_column = 0;
    std::uint32_t m_inEnd = 0, m_outEnd = 0;  // see settle()
    bool m_runIn = false;                     // the run is data input
    std::uint32_t m_idIndex = 0;
    std::uint32_t m_idCommands = 0;
    bool m_fail = false;
    bool m_busy = false;
    std::uint32_t m_busyPolls = 0;
    std::uint64_t m_busyEndNs = 0;
    std::uint64_t m_ownClock = 0;
    std::uint64_t* m_extClock = nullptr;  // null: the device's own clock

    NandCounters m_count;
    std::vector<std::string> m_violations;

    std::vector<std::uint8_t> m_otpEntry;
    std::size_t m_otpMatched = 0;
    bool m_otp = false;
    std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> m_otpPages;
};

}  // namespace sim
