// Test rig: an FPGA model with four NAND models, driven through the
// processor-bus registers as the driver would, without the driver.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/hw/hw.h"
#include "sim/fpga/Fpga.h"
#include "sim/fpga/FpgaMap.h"
#include "sim/nand/NandDevice.h"

namespace rig {

namespace fm = sim::fpgamap;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using Lanes = std::array<u16, 4>;

constexpr u32 CLE = 1u << (189 - 160);
constexpr u32 ALE = 1u << (188 - 160);

struct BusRig {
    explicit BusRig(sim::FpgaConfig cfg = sim::FpgaConfig::of(sim::FpgaKind::Accelerated),
                    const sim::NandGeometry& g = sim::NandGeometry::x16Default())
        : fpga(cfg), dev{sim::NandDevice(g), sim::NandDevice(g), sim::NandDevice(g), sim::NandDevice(g)} {
        for (unsigned i = 0; i < 4; ++i) fpga.attach(i, &dev[i]);
        fpga.install();
    }
    ~BusRig() { fpga.uninstall(); }

    sim::Fpga fpga;
    std::array<sim::NandDevice, 4> dev;

    hw::Reg16 port{fm::GANG_DATA}, cmpValue{fm::COMPARE_VALUE}, cmpMask{fm::COMPARE_MASK};
    hw::Reg16 dutEnable{fm::DUT_ENABLE}, nandMode{fm::NAND_MODE}, socket{fm::SOCKET};
    hw::Reg32 busCtrl{fm::BUS_CTRL};
    static hw::Reg16 dutAddr(unsigned i) { return hw::Reg16(fm::DUT_ADDR_0 + 2 * i); }
    static hw::Reg16 dutRead(unsigned i) { return hw::Reg16(fm::DUT_READ_0 + 2 * i); }

    const sim::NandGeometry& geo() const { return dev[0].geometry(); }

    void cmd(u16 c) {
        busCtrl |= CLE;
        port = c;
        busCtrl &= ~CLE;
    }
    void addr(u16 a) {
        busCtrl |= ALE;
        port = a;
        busCtrl &= ~ALE;
    }
    // One cycle in which lane i gets v[i] (an address cycle with ALE).
    void perLane(const Lanes& v, bool address) {
        for (unsigned i = 0; i < 4; ++i) dutAddr(i) = v[i];
        const u16 saved = dutEnable;
        dutEnable = 0xFFFF;
        if (address) busCtrl |= ALE;
        port = 0;
        if (address) busCtrl &= ~ALE;
        dutEnable = saved;
        for (unsigned i = 0; i < 4; ++i) dutAddr(i) = 0;
    }
    // Column and row cycles of the device's address format, per lane.
    void address(u32 column, const std::array<u32, 4>& rows, bool rowOnly = false) {
        if (!rowOnly)
            for (unsigned k = 0; k < geo().columnCycles; ++k) addr(static_cast<u16>((column >> (8 * k)) & 0xFF));
        for (unsigned k = 0; k < geo().rowCycles; ++k) {
            Lanes v{};
            for (unsigned i = 0; i < 4; ++i) v[i] = static_cast<u16>((rows[i] >> (8 * k)) & 0xFF);
            perLane(v, true);
        }
    }
    void address(u32 column, u32 row) { address(column, {row, row, row, row}); }

    // Reads one cycle, compared with value under mask; returns the lane flags.
    u16 expect(u16 value, u16 mask = 0) {
        cmpMask = mask;
        cmpValue = value;
        return port;
    }
    // Status polls until every lane is ready; returns the lanes still busy.
    u16 waitReady(int polls = 50) {
        cmd(0x70);
        u16 f = 0;
        for (int n = 0; n < polls; ++n)
            if ((f = expect(0x40, static_cast<u16>(~0x40))) == 0) break;
        return f;
    }
    // Lanes whose last program or erase failed (status bit 0 or not ready).
    u16 statusFail() {
        cmd(0x70);
        return expect(0xC0, static_cast<u16>(~0xC1));
    }

    void resetAll() {
        cmd(0xFF);
        EXPECT_EQ(waitReady(), 0);
    }
    void program(const std::array<u32, 4>& rows, const std::vector<u16>& units, u32 column = 0) {
        cmd(0x80);
        address(column, rows);
        for (u16 w : units) port = w;
        cmd(0x10);
    }
    void program(u32 row, const std::vector<u16>& units) { program({row, row, row, row}, units); }
    void readSetup(const std::array<u32, 4>& rows, u32 column = 0) {
        cmd(0x00);
        address(column, rows);
        if (geo().readConfirm) cmd(0x30);
        EXPECT_EQ(waitReady(), 0);
        cmd(0x00);
    }
    void readSetup(u32 row, u32 column = 0) { readSetup({row, row, row, row}, column); }
    // Reads units.size() cycles compared with units; returns the OR of the flags.
    u16 compare(const std::vector<u16>& units, u16 mask = 0) {
        u16 f = 0;
        for (u16 w : units) f = static_cast<u16>(f | expect(w, mask));
        return f;
    }
    void erase(u32 block) {
        const u32 row = block * geo().pagesPerBlock;
        cmd(0x60);
        address(0, {row, row, row, row}, true);
        cmd(0xD0);
    }
};

// A page of distinct units (the low byte only on an 8-bit device).
inline std::vector<u16> pattern(const sim::NandGeometry& g, u32 seed, u32 n = 0) {
    std::vector<u16> v(n ? n : g.pageUnits());
    for (u32 k = 0; k < v.size(); ++k) {
        const u32 x = (k * 0x9E37u + seed * 0x1234567u) >> 3;
        v[k] = static_cast<u16>(g.busWidth == 8 ? x & 0xFF : x & 0xFFFF);
    }
    return v;
}

// The page bytes a device should hold for these units.
inline std::vector<std::uint8_t> bytesOf(const sim::NandGeometry& g, const std::vector<u16>& units) {
    std::vector<std::uint8_t> b(g.pageBytes(), 0xFF);
    for (u32 k = 0; k < units.size(); ++k) {
        if (g.busWidth == 8) {
            b[k] = static_cast<std::uint8_t>(units[k]);
        } else {
            b[2 * k] = static_cast<std::uint8_t>(units[k] >> 8);
            b[2 * k + 1] = static_cast<std::uint8_t>(units[k]);
        }
    }
    return b;
}

}  // namespace rig
