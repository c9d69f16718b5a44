// Test rig for the NAND driver: the board (FPGA on chip select 3), the host,
// the FPGA model and a device on each of the four lanes; the driver is
// created in the static pool and initialised against them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "nandhw/NANDAPI.h"
#include "platform/ose/ose.h"
#include "sim/fpga/Fpga.h"
#include "sim/host/Host.h"
#include "sim/nand/NandDevice.h"
#include "support/capture.h"
#include "support/rambus.h"

namespace nandhwtest {

// This module's pins: CE 8, WE 6, OE 187, ALE 188, CLE 189.
constexpr PIN_NAME_E PIN_CE = 8, PIN_WE = 6, PIN_OE = 187, PIN_ALE = 188, PIN_CLE = 189;
constexpr u32 PAGE_WORDS = 2112;
constexpr u32 PAGE_BYTES = 2 * PAGE_WORDS;

// Records the processor's bus accesses on their way to the FPGA model.
class SpyBus : public hw::Bus {
public:
    struct Access {
        bool write;
        int width;
        std::uint32_t addr;
        std::uint32_t value;
    };
    explicit SpyBus(hw::Bus* inner) : m_inner(inner) { hw::busSet(this); }
    ~SpyBus() override { hw::busSet(m_inner); }
    std::uint16_t read16(std::uint32_t a) override { return note(false, 16, a, m_inner->read16(a)); }
    void write16(std::uint32_t a, std::uint16_t v) override {
        note(true, 16, a, v);
        m_inner->write16(a, v);
    }
    std::uint32_t read32(std::uint32_t a) override { return note(false, 32, a, m_inner->read32(a)); }
    void write32(std::uint32_t a, std::uint32_t v) override {
        note(true, 32, a, v);
        m_inner->write32(a, v);
    }

    std::vector<Access> log;
    // Accesses outside [lo, hi) are passed on without being logged.
    std::uint32_t lo = 0, hi = 0xFFFFFFFFu;

    std::vector<std::uint32_t> writesTo(std::uint32_t a) const {
        std::vector<std::uint32_t> v;
        for (const Access& x : log)
            if (x.write && x.addr == a) v.push_back(x.value);
        return v;
    }

private:
    template <class T>
    T note(bool w, int width, std::uint32_t a, T v) {
        if (a >= lo && a < hi) log.push_back({w, width, a, v});
        return v;
    }
    hw::Bus* m_inner;
};

class Rig {
public:
    explicit Rig(sim::FpgaConfig cfg = sim::FpgaConfig::of(sim::FpgaKind::Accelerated),
                 const sim::NandGeometry& geo = sim::NandGeometry::x16Default())
        : fpga(cfg), dev{sim::NandDevice(geo), sim::NandDevice(geo), sim::NandDevice(geo), sim::NandDevice(geo)} {
        ose::moduleStateReset();
        testsupport::boardCs3(5);
        fpga.install();
        for (unsigned i = 0; i < 4; ++i) fpga.attach(i, &dev[i]);
        host.pinHookSet([this](PIN_NAME_E p, u32 level) { fpga.pinLevelSet(p, level); });
        theLM_Phapi.LMRegisterAPI(&host);
    }
    ~Rig() {
        if (drv) drv->DeleteObj();
        ose::moduleStateReset();
    }

    // Creates and initialises the driver (the result must be 0).
    NANDHardwareAPI& init(bool legacy = false) {
        drv = NANDHardwareAPI::CreateObj();
        EXPECT_EQ(drv->Initialize(&host, legacy), 0);
        return *drv;
    }
    // Initialise, route this module's pins and, with a sequencer, set it up
    // for pages of pageUnits bus units of the given width.
    NANDHardwareAPI& ready(u32 pageUnits = PAGE_WORDS, u32 width = 16) {
        init();
        drv->InitPins(PIN_CE, PIN_WE, PIN_OE, PIN_ALE, PIN_CLE);
        if (drv->SpeedUpInstalled()) {
            NAND_API_PARMS p{pageUnits, 5, width, 0, 1, 0};
            drv->SetFPGADefaults();
            drv->SM_InitNandParameters(&p);
        }
        drv->PinSet(PIN_CE, PIN_LOW);
        return *drv;
    }

    hw::Reg16 compareMask() const { return hw::Reg16(sim::fpgamap::COMPARE_MASK); }

    // --- NAND cycles through the driver ---------------------------------------
    void cmd(u16 c) {
        drv->SetCLE(true);
        drv->m_DATA_REG = c;
        drv->SetCLE(false);
    }
    // One address cycle with the same value on every lane.
    void addr(u16 a) {
        const u16 v[4] = {a, a, a, a};
        drv->AddrWriteSet(v);
    }
    // Column 0 and the row of each lane (2 column, 3 row cycles).
    void pageAddr(const std::array<u32, 4>& rows) {
        addr(0);
        addr(0);
        for (int b = 0; b < 3; ++b) {
            u16 v[4];
            for (int i = 0; i < 4; ++i) v[i] = static_cast<u16>((rows[i] >> (8 * b)) & 0xFF);
            drv->AddrWriteSet(v);
        }
    }
    void pageAddr(u32 row) { pageAddr({row, row, row, row}); }
    // Status polls until every lane shows ready; the lanes still busy.
    u16 waitReady(int polls = 1000) {
        drv->m_COMPARE_REG = 0x40;
        compareMask() = static_cast<u16>(~0x40);
        cmd(0x70);
        u16 flags = 0;
        for (int n = 0; n < polls; ++n)
            if ((flags = drv->m_DATA_REG) == 0) break;
        compareMask() = 0;
        return flags;
    }
    // Page read set up for data output at column 0.
    void readPage(u32 row) {
        cmd(0x00);
        pageAddr(row);
        cmd(0x30);
        waitReady();
        cmd(0x00);
    }

    sim::Host host;
    sim::Fpga fpga;
    std::array<sim::NandDevice, 4> dev;
    NANDHardwareAPI* drv = nullptr;
    testsupport::DebugCapture dbg;
};

// The error a call raises through the host (code 0 when it raises none).
inline sim::HostError raised(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const sim::HostError& e) {
        return e;
    }
    return sim::HostError(0, 0, "", std::nullopt);
}

// A page of bytes whose word k is a pattern of k and the seed.
inline std::vector<u8> pagePattern(u32 bytes, u32 seed) {
    std::vector<u8> p(bytes);
    for (u32 i = 0; i < bytes; ++i) p[i] = static_cast<u8>((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return p;
}

}  // namespace nandhwtest
