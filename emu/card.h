// A display adapter plugged into the emulated PC: its video memory behind
// A000h-BFFFh, its ROM at C000h, its ports and its video BIOS (INT 10h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace emu {

class Machine;

// What the adapter shows: the visible screen of the current mode.
struct Picture {
    uint16_t width = 0, height = 0;
    bool graphics = false;           // false: a text mode
    std::vector<uint32_t> rgb;       // 0xRRGGBB, width * height, row by row
    // Asked of scanInto (withValues) in a mode of 256 colours: each pixel's
    // value in video memory (width * height) and the colour of each value
    // (256 entries, as rgb shows them); both empty otherwise.
    bool withValues = false;
    std::vector<uint8_t> values;
    std::vector<uint32_t> palette;
};

class Card {
public:
    virtual ~Card() = default;
    // Registers the adapter's ports and BIOS on the machine.
    virtual void attach(Machine& m) = 0;
    // CPU access to linear addresses A0000h-BFFFFh.
    virtual uint8_t memRead(uint32_t linear) = 0;
    virtual void memWrite(uint32_t linear, uint8_t v) = 0;
    // Video BIOS ROM, linear C0000h + off (off below 8000h).
    virtual uint8_t romRead(uint32_t off) = 0;
    virtual Picture scanout() = 0;
    // The same picture into `into`, whose pixel buffer is reused: what a
    // caller that scans every frame uses.  The pixels' values too where
    // into.withValues asks for them and the card gives them.
    virtual void scanInto(Picture& into) {
        const bool withValues = into.withValues;
        into = scanout();
        into.withValues = withValues;
    }
    // The width, height and kind of what scanout shows, without its pixels
    // (rgb empty): what a question about the mode needs, at no scan's cost.
    virtual Picture shape() {
        Picture p = scanout();
        p.rgb.clear();
        return p;
    }
    virtual std::string name() const = 0;

    // Called after each mode set of the card's BIOS and after the register
    // load of power-on, once the card shows the new mode (a display follows
    // the card's modes with it).
    std::function<void()> modeChanged;
};

}  // namespace emu
