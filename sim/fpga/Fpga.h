// A model of the programmer's NAND FPGA: the processor-bus registers of
// sim/fpga/FpgaMap.h, four socket lanes driven in lock-step, the block RAM
// with the two page buffers and the address slots, the page sequencer, and
// (on the streaming kind) the page RAM ring and its loader.
//
// Block RAM (B + 0x10000 on): 32-bit words, big-endian: word at byte offset o
// is bytes o..o+3, most significant first. Sequencer bus units are read from
// it as bytes (x8) or as 16-bit words of two bytes, high byte first (x16).
//   accelerated:  BRAM1   B + 0x10000 .. 0x11FFF
//                 slots   B + 0x12000 .. 0x123FF (slot 0 at +0x00, slot 1 at +0x20)
//                 BRAM3   B + 0x14000 .. 0x17FFF (revision 4 on)
//   streaming:    slots as above; page RAM ring of 0x4800 bytes at
//                 B + 0x18000 (and at 0xFA824000, addresses modulo 0x4800)
// On the streaming kind the sequencer always takes its data from the ring,
// from the page start register on (the sequencer path points it at one of
// the two halves it fills itself, the streaming path at the loaded page).
//
// The mass-storage loader (streaming kind), control word at 0xFA800218:
//   bits 24-29  sectors per load minus 1 (512-byte sectors)
//   0x800000    address wrap: a load goes to the loader address (byte
//               address = register / 2) and wraps round the ring; without
//               it a load fills the half named by 0x4000 from its start
//               (half 0 = ring bytes 0..0x1FFF, half 1 = 0x2000..0x3FFF)
//               and a load past the ring's end is an overrun
//   0x20000     start a load (reads 0)
//   0x4000      the half (kept as written)
//   0x2000      error: the transfer failed (injected)
//   0x1000      error: the stream source could not be read
//   0x800       error: overrun (a load past the ring's end without wrap)
//   0x400       busy (read only) until the load's sectors have arrived
// A start clears the error bits; a start while busy is ignored (counted).
// BRAM1, the slots and BRAM3 are one contiguous memory: a write past the end
// of BRAM1 lands in the slots.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hw/hw.h"
#include "sim/fpga/FpgaMap.h"
#include "sim/nand/NandDevice.h"

namespace sim {

enum class FpgaKind { Standard, Tsop16, Accelerated, Streaming };

struct FpgaConfig {
    FpgaKind kind = FpgaKind::Accelerated;
    // Version register: low 16 bits version, top byte revision. 0 = the
    // kind's own (standard 0x0020, TSOP 0xF019, accelerated 0xF111 revision
    // 6, streaming 0xF112 revision 2).
    std::uint16_t version = 0;
    std::int32_t revision = -1;  // -1 = the kind's own

    static FpgaConfig of(FpgaKind k, std::int32_t revision = -1) {
        FpgaConfig c;
        c.kind = k;
        c.revision = revision;
        return c;
    }
};

// Model time of the bus (ns).
struct FpgaTiming {
    std::uint32_t accessNs = 100;           // one processor access to the FPGA
    std::uint32_t seqCycleNs = 45;          // one NAND cycle the sequencer makes: the device's read and write cycle
    std::uint32_t seqPollNs = 200;          // one ready/busy sample of the sequencer
    std::uint32_t seqTimeoutPolls = 10000;  // a lane not ready after these is a "DUT timeout"
    std::uint32_t smBusyReads = 2;          // control reads that show busy before model time jumps ahead
    std::uint32_t msSectorNs = 20000;       // one 512-byte sector from the image store to the page RAM
    std::uint32_t msBusyReads = 2;          // loader control reads that show busy before model time jumps ahead
};

struct FpgaFaults {
    struct Stuck {
        std::uint32_t addr;       // register address (any width) or block-RAM word address
        std::uint32_t ones = 0;   // bits that always read 1
        std::uint32_t zeros = 0;  // bits that always read 0
    };
    std::vector<Stuck> registerBits;  // applied to what the register stores
    std::vector<Stuck> bramWords;     // applied when the word is read (also by the sequencer)
    bool sequencerHang = false;       // the sequencer never leaves busy
    std::int64_t compareResult = -1;  // >= 0: the compare result register reads this
    // The loader's load number loaderFaultAt (0 = the first load the
    // loader starts, counters().msLoads) ends with loaderErrorBits set, or
    // with loaderHang never leaves busy (for good: nothing resets it).
    std::int64_t loaderFaultAt = -1;
    std::uint32_t loaderErrorBits = 0;
    bool loaderHang = false;
};

struct FpgaCounters {
    std::uint64_t reads = 0;
    std::uint64_t writes = 0;
    std::uint64_t gangWrites = 0;
    std::uint64_t gangReads = 0;
    std::uint64_t seqPrograms = 0;
    std::uint64_t seqCompares = 0;
    std::uint64_t cyclesLost = 0;      // processor cycles while the sequencer owned the bus
    std::uint64_t seqStartsBusy = 0;   // sequencer starts while the previous operation ran
    std::uint64_t seqStartsNoBus = 0;  // sequencer starts without the lane switch masks
    std::uint64_t msLoads = 0;         // loads the loader started
    std::uint64_t msSectors = 0;       // sectors it brought into the page RAM
    std::uint64_t msStartsBusy = 0;    // load starts while a load ran (ignored)
};

class Fpga : public hw::Bus, private DataRunHolder {
public:
    static constexpr unsigned LANES = 4;
    static constexpr std::uint32_t BRAM_BYTES = 0x10000;
    static constexpr std::uint32_t VC_RAM_BYTES = 0x4800;

    explicit Fpga(FpgaConfig cfg = {}, FpgaTiming timing = {});
    ~Fpga() override;
    Fpga(const Fpga&) = delete;
    Fpga& operator=(const Fpga&) = delete;

    // Becomes the process's bus (hw::busSet) and drives the CPM timer from
    // model time; uninstall (or the destructor) puts the previous bus back.
    void install();
    void uninstall();

    FpgaKind kind() const { return m_cfg.kind; }
    std::uint16_t version() const { return m_version; }
    std::uint8_t revision() const { return m_revision; }
    bool hasSequencer() const { return m_cfg.kind == FpgaKind::Accelerated || m_cfg.kind == FpgaKind::Streaming; }

    // --- Lanes ---------------------------------------------------------------
    // The device on lane i (socket 4 - i); null detaches. Not owned. An
    // attached device counts its busy times on the FPGA's clock: detach it
    // before using it without the FPGA.
    void attach(unsigned lane, NandDevice* dev);
    NandDevice* lane(unsigned i) const { return i < LANES ? m_lanes[i] : nullptr; }

    // The socket register's active lanes (bits 12-15 = lanes 0-3): a lane
    // switched off sees no cycle. The host keeps them in step with socket
    // states; it may also write them through the bus.
    std::uint8_t activeLanes() const { return static_cast<std::uint8_t>(m_socket >> 12); }
    void activeLanesSet(std::uint8_t mask);

    // Pins the host drives (PinLevelSet): the chip enable pin (default 8, low
    // = selected) reaches every lane; the supplies power the devices.
    void pinLevelSet(std::uint32_t pin, std::uint32_t level);
    void chipEnablePinSet(std::uint32_t pin) { m_cePin = pin; }
    void powerSet(bool on);
    void writeProtectSet(bool on);

    // --- Faults, time, counters --------------------------------------------
    FpgaFaults& faults() { return m_faults; }
    void faultsSet(const FpgaFaults& f);
    FpgaTiming& timing() { return m_timing; }
    std::uint64_t nowNs() const { return m_clock; }
    // The processor waits ns without touching the bus: model time goes on,
    // and a device operation whose time is up is over.
    void wait(std::uint64_t ns);
    const FpgaCounters& counters() const { return m_count; }

    // --- Direct access for tests ------------------------------------------------
    // Block RAM bytes at offset from B + 0x10000.
    std::uint8_t bramByte(std::uint32_t offset) const { return offset < BRAM_BYTES ? m_bram[offset] : 0xFF; }
    std::uint16_t registerValue(std::uint32_t addr) const;  // a 16-bit register's stored value
    std::uint32_t register32Value(std::uint32_t addr) const;

    // The streaming loader's data source: fills dst with the next bytes of
    // the image stream; false when the stream could not be read (the load
    // then ends with error 0x1000). Unset: the loader fills 0xFF.
    using StreamSource = std::function<bool(std::uint8_t* dst, std::uint32_t bytes)>;
    void streamSourceCheckedSet(StreamSource src) { m_stream = std::move(src); }
    // The same for a source that cannot fail.
    void streamSourceSet(std::function<void(std::uint8_t* dst, std::uint32_t bytes)> src) {
        m_stream = [src = std::move(src)](std::uint8_t* d, std::uint32_t n) {
            src(d, n);
            return true;
        };
    }
    // Page RAM ring byte (offset modulo the ring), for tests.
    std::uint8_t ringByte(std::uint32_t offset) const { return m_bram[0x8000 + offset % VC_RAM_BYTES]; }

    // --- hw::Bus --------------------------------------------------------------
    std::uint16_t read16(std::uint32_t addr) override;
    void write16(std::uint32_t addr, std::uint16_t value) override;
    std::uint32_t read32(std::uint32_t addr) override;
    void write32(std::uint32_t addr, std::uint32_t value) override;

private:
    static std::uint32_t timerNow();
    bool legacy() const { return (m_nandMode & 0x100) != 0; }
    bool cle() const;
    bool ale() const;
    void chipEnableUpdate();
    void gangWrite(std::uint16_t value);
    void gangWriteOther(std::uint16_t value);
    std::uint16_t readCycle();
    std::uint16_t readCycleOther(unsigned first, unsigned flags);
    enum class Run : std::uint8_t { None, Out, In };
    bool runOpen(Run kind);
    void dataRunsEnd() override;
    // Any access but the page loops' data-port cycles: the runs end.
    void busAccess() {
        if (m_run != Run::None) dataRunsEnd();
        m_runRefused = false;
    }
    std::uint16_t stuck16(std::uint32_t addr, std::uint16_t v) const;
    std::uint32_t stuck32(std::uint32_t addr, std::uint32_t v) const;
    bool bramPresent(std::uint32_t off) const;
    std::uint8_t bramRead8(std::uint32_t off) const;
    std::uint32_t bramRead32(std::uint32_t off) const;
    void bramWrite32(std::uint32_t off, std::uint32_t v);
    std::uint16_t seqUnit(std::uint32_t unit, bool word) const;
    void seqUnits(std::uint32_t first, std::uint32_t len, bool word, std::uint8_t* out) const;
    void seqWrite(NandDevice& d, std::uint32_t len, bool word);
    unsigned seqCompare(NandDevice& d, std::uint32_t len, bool word, std::uint16_t cmpBits);
    std::uint32_t* reg32(std::uint32_t addr);
    std::uint16_t* reg16(std::uint32_t addr);
    void smControlWrite(std::uint32_t v);
    std::uint32_t smControlRead();
    void smRun(bool program, bool compare);
    void msControlWrite(std::uint32_t v);
    std::uint32_t msControlRead();
    void msLoad();

    FpgaConfig m_cfg;
    FpgaTiming m_timing;
    FpgaFaults m_faults;
    std::uint16_t m_version = 0;
    std::uint8_t m_revision = 0;
    // Not beside m_clock: every access adds to both, and side by side the
    // two additions become one wide store that the next access's load of
    // the clock alone cannot take its value from.
    FpgaCounters m_count;
    std::array<NandDevice*, LANES> m_lanes{};
    std::uint8_t m_attached = 0;  // lanes with a device
    // The page loops' data-port cycles as runs on the lanes' page registers
    // (NandDevice::dataOutRun): the lanes in the run, where each lane's
    // register stood, the cycles made and those left.
    Run m_run = Run::None;
    bool m_runRefused = false;  // a lane had no run to give since the last other access
    std::uint8_t m_runLanes = 0;
    std::array<const std::uint8_t*, LANES> m_runOut{};
    std::array<std::uint8_t*, LANES> m_runIn{};
    std::uint32_t m_runMade = 0, m_runLeft = 0;
    bool m_installed = false;
    hw::Bus* m_prevBus = nullptr;
    std::uint64_t m_clock = 0;

    // Host-handed registers.
    std::array<std::uint16_t, LANES> m_dutAddr{};
    std::array<std::uint16_t, LANES> m_dutRead{};
    std::uint16_t m_scope = 0, m_boardCtrl = 0, m_socket = 0xF000, m_dutEnable = 0, m_aux = 0;
    std::uint16_t m_nandMode = 0, m_compare = 0, m_compareMask = 0;
    std::uint32_t m_busCtrl = 0, m_oscCtrl = 0, m_pinSelect = 0;
    // Sequencer and friends.
    std::uint32_t m_smCtrl = 0, m_smCount = 0, m_smStart = 0, m_smCompQ = 0, m_bitErr = 0;
    std::array<std::uint32_t, 3> m_smSwitch{};
    std::uint32_t m_pinRoute = 0, m_extPin = 0, m_smBusyWait = 0, m_vcStart = 0;
    std::uint8_t m_smTimeouts = 0;  // lanes that did not finish
    bool m_smBusy = false;
    std::uint64_t m_smEndNs = 0;
    std::uint32_t m_smBusyReads = 0;
    // Loader.
    std::uint32_t m_msCtrl = 0, m_msBramAddr = 0;
    std::uint32_t m_msStatus = 0;  // error bits of the last load
    bool m_msBusy = false;
    bool m_msHung = false;
    std::uint64_t m_msEndNs = 0;
    std::uint32_t m_msBusyReads = 0;
    std::array<std::uint32_t, 64> m_msRegs{};  // 0xFA800200 .. 0xFA8002FF
    StreamSource m_stream;

    std::uint32_t m_cePin = 8;
    bool m_ceLow = true;
    std::array<bool, LANES> m_laneSelected{};
    std::vector<std::uint8_t> m_bram;
    std::vector<std::uint8_t> m_present;    // per block-RAM byte: 1 where this kind has memory
    std::vector<std::uint8_t> m_units;      // the sequencer's page: its units, high byte first
    std::vector<std::uint8_t> m_laneUnits;  // what one lane read, the same way
    std::vector<std::uint8_t> m_load;       // the loader's sectors
    std::shared_ptr<PageShare> m_share = std::make_shared<PageShare>();
};

}  // namespace sim
