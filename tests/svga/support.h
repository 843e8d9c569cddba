// Shared pieces of the SuperVGA tests: cards by name, a ROM-read counter,
// a bank-call counter and a tracker of the registers a run leaves changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emu/card.h"
#include "emu/cards/registry.h"
#include "emu/machine.h"
#include "svga/video_state.h"

namespace svgatest {

// Fails the calling test, naming the card, when the registry does not know
// it (every card a test names is built; a missing one is a fault).
#define REQUIRE_CARD(name)                                                  \
    do {                                                                    \
        if (!svgatest::cardKnown(name)) FAIL() << "no such card: " << name; \
    } while (0)

inline bool cardKnown(const std::string& name) {
    emu::CardOptions o{};
    o.vramKB = -1;
    return emu::makeCard(name, o) != nullptr;
}

// Rows of a table test whose card the registry does not know: the other
// rows run, then REQUIRE_CARDS fails the test with the missing names.
struct MissingCards {
    std::string names;
    bool missing(const std::string& card) {
        if (cardKnown(card)) return false;
        if (names.find(" " + card + " ") == std::string::npos) names += " " + card + " ";
        return true;
    }
};
#define REQUIRE_CARDS(mc) \
    do {                          \
        if (!(mc).names.empty()) FAIL() << "no such cards:" << (mc).names; \
    } while (0)

// Wraps a card and counts the reads of its video BIOS ROM.
class RomCounter : public emu::Card {
public:
    explicit RomCounter(std::unique_ptr<emu::Card> c) : inner(std::move(c)) {}
    void attach(emu::Machine& m) override { inner->attach(m); }
    uint8_t memRead(uint32_t a) override { return inner->memRead(a); }
    void memWrite(uint32_t a, uint8_t v) override { inner->memWrite(a, v); }
    uint8_t romRead(uint32_t off) override {
        ++romReads;
        return inner->romRead(off);
    }
    emu::Picture scanout() override { return inner->scanout(); }
    std::string name() const override { return inner->name(); }

    std::unique_ptr<emu::Card> inner;
    int romReads = 0;
};

// Every call of the installed bank routine, passed on to it.
struct BankCalls {
    static std::vector<uint16_t>& calls() {
        static std::vector<uint16_t> c;
        return c;
    }
    static BankRoutine& real() {
        static BankRoutine r = nullptr;
        return r;
    }
    static void routine(uint16_t n) {
        calls().push_back(n);
        real()(n);
    }
    // Puts the counter in front of the routine detection installed.
    static void install() {
        calls().clear();
        real() = bankRoutine;
        bankRoutine = routine;
    }
};

// Registers written during a recorded run whose last value differs from
// the one they held when first read (or that were written before ever
// being read): name -> last value.  Index registers themselves are left
// out; pairs are named SRxx, GRxx, CRxx, OAKxx, ATIxx, CTxx; Misc Output
// is MISC; other ports by their number (3CD, 3BF...).
inline std::map<std::string, int> registersLeftChanged(const std::vector<emu::Event>& events,
                                                       uint16_t atiPort = 0x1CE) {
    struct Pair {
        uint16_t port;
        const char* prefix;
    };
    const Pair pairs[] = {{0x3C4, "SR"}, {0x3CE, "GR"}, {0x3D4, "CR"}, {0x3DE, "OAK"}, {0x3D6, "CT"}, {atiPort, "ATI"}};
    std::map<uint16_t, uint8_t> index;
    struct Track {
        bool firstWasWrite = false;
        int firstRead = -1;
        int lastWrite = -1;
    };
    std::map<std::string, Track> regs;
    auto pairOf = [&](uint16_t port) -> const Pair* {
        for (const Pair& p : pairs)
            if (p.port == port) return &p;
        return nullptr;
    };
    auto hex = [](const char* prefix, unsigned v, int digits) {
        char b[16];
        std::snprintf(b, sizeof b, "%s%0*X", prefix, digits, v);
        return std::string(b);
    };
    auto write = [&](const std::string& name, uint8_t v) {
        auto it = regs.find(name);
        if (it == regs.end()) it = regs.emplace(name, Track{true, -1, -1}).first;
        it->second.lastWrite = v;
    };
    auto read = [&](const std::string& name, uint8_t v) {
        if (!regs.count(name)) regs.emplace(name, Track{false, v, -1});
    };
    auto out8 = [&](uint16_t port, uint8_t v) {
        if (pairOf(port)) {
            index[port] = v;
        } else if (const Pair* p = pairOf(uint16_t(port - 1))) {
            write(hex(p->prefix, index[p->port], 2), v);
        } else if (port == 0x3C2) {
            write("MISC", v);
        } else {
            write(hex("", port, 3), v);
        }
    };
    for (const emu::Event& e : events) {
        switch (e.kind) {
            case emu::Event::PortOut: out8(e.port, uint8_t(e.value)); break;
            case emu::Event::PortOutW:
                out8(e.port, uint8_t(e.value));
                out8(uint16_t(e.port + 1), uint8_t(e.value >> 8));
                break;
            case emu::Event::PortIn:
                if (const Pair* p = pairOf(uint16_t(e.port - 1)))
                    read(hex(p->prefix, index[p->port], 2), uint8_t(e.value));
                else if (e.port == 0x3CC)
                    read("MISC", uint8_t(e.value));
                else if (!pairOf(e.port))
                    read(hex("", e.port, 3), uint8_t(e.value));
                break;
            default: break;
        }
    }
    std::map<std::string, int> changed;
    for (const auto& [name, t] : regs)
        if (t.lastWrite >= 0 && (t.firstWasWrite || t.lastWrite != t.firstRead)) changed[name] = t.lastWrite;
    return changed;
}

inline std::string describe(const std::map<std::string, int>& regs) {
    std::ostringstream s;
    for (const auto& [name, v] : regs) {
        char b[8];
        std::snprintf(b, sizeof b, "%02X", v);
        s << (s.tellp() ? " " : "") << name << "=" << b;
    }
    return s.str();
}

}  // namespace svgatest
