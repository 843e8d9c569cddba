// A bare emulated PC with one card plugged in, made the current machine so
// that the platform's port, interrupt and memory functions reach it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "support/test_pc.h"

namespace cardtest {

struct Rig {
    emu::Machine m;
    emu::VgaCard* vga = nullptr;  // null for the card without a VGA

    explicit Rig(const std::string& name, emu::CardOptions o = {}) {
        std::unique_ptr<emu::Card> c = emu::makeCard(name, o);
        EXPECT_TRUE(c) << name;
        vga = dynamic_cast<emu::VgaCard*>(c.get());
        ztest::plugTestCard(m, std::move(c));
    }
    explicit Rig(std::unique_ptr<emu::VgaCard> c) {
        vga = c.get();
        ztest::plugTestCard(m, std::move(c));
    }
    ~Rig() { emu::setCurrent(nullptr); }

    static uint8_t readIndexed(uint16_t port, uint8_t index) {
        portOut(port, index);
        return portIn(uint16_t(port + 1));
    }
    static void writeIndexed(uint16_t port, uint8_t index, uint8_t v) { portOutW(port, makeWord(v, index)); }
    static Regs bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Regs r{};
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        softInt(0x10, r);
        return r;
    }
    // INT 10h with ES:DI at a buffer in conventional memory (1000:0000).
    static constexpr uint32_t kBuffer = 0x10000;
    static Regs biosBuffer(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
        Regs r{};
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.es = uint16_t(kBuffer >> 4);
        r.di = 0;
        softInt(0x10, r);
        return r;
    }
    uint8_t buf8(uint32_t off) { return m.read8(kBuffer + off); }
    uint16_t buf16(uint32_t off) { return m.read16(kBuffer + off); }
    uint8_t peek(uint32_t linear) { return m.read8(linear); }
    void poke(uint32_t linear, uint8_t v) { m.write8(linear, v); }
};

}  // namespace cardtest
