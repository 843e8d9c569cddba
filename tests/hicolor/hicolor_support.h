// A machine with one emulated card from the registry, for the HiColor
// detection, mode and whole-file tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "emu/vga/vga_card.h"
#include "hicolor/hicolor.h"
#include "support/test_pc.h"

namespace hicolortest {

inline bool cardBuilt(const std::string& name) { return emu::makeCard(name, emu::CardOptions{}) != nullptr; }

#define HICOLOR_NEED_CARD(name) \
    if (!hicolortest::cardBuilt(name)) FAIL() << "no such card: " << (name)

struct CardRig {
    emu::Machine m;
    emu::VgaCard* card = nullptr;

    explicit CardRig(const std::string& name, bool hicolorDac = false, int vramKB = -1) {
        emu::CardOptions o;
        o.hicolorDac = hicolorDac;
        o.vramKB = vramKB;
        auto c = emu::makeCard(name, o);
        EXPECT_TRUE(c) << name;
        card = dynamic_cast<emu::VgaCard*>(c.get());
        ztest::plugTestCard(m, std::move(c));
    }

    // Puts handler in front of the video BIOS; it gets the call and the
    // BIOS behind it.
    void hookVideo(std::function<void(Regs&, const emu::Machine::Service&)> handler) {
        auto prev = std::make_shared<emu::Machine::Service>();
        *prev = m.hookInterrupt(0x10, [handler, prev](Regs& r) { handler(r, *prev); });
    }

    // The BIOS answers the DAC query (INT 10h AX=10F1h) with ax and bx; every
    // other call goes on to the card's BIOS.
    void answerDacQuery(uint16_t ax, uint16_t bx) {
        hookVideo([ax, bx](Regs& r, const emu::Machine::Service& bios) {
            if (r.ax == 0x10F1) {
                r.ax = ax;
                r.bx = bx;
                return;
            }
            bios(r);
        });
    }

    // Video BIOS calls recorded with AX as given.
    int videoCalls(uint16_t ax) const {
        int n = 0;
        for (const auto& e : m.events)
            if (e.kind == emu::Event::Int && e.port == 0x10 && e.regs.ax == ax) ++n;
        return n;
    }
    int videoCallsAh(uint8_t ah) const {
        int n = 0;
        for (const auto& e : m.events)
            if (e.kind == emu::Event::Int && e.port == 0x10 && hi(e.regs.ax) == ah) ++n;
        return n;
    }
    int portAccesses(uint16_t port) const {
        int n = 0;
        for (const auto& e : m.events)
            if ((e.kind == emu::Event::PortIn || e.kind == emu::Event::PortOut) && e.port == port) ++n;
        return n;
    }
};

}  // namespace hicolortest
