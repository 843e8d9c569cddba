// A SuperVGA with a VESA BIOS (VBE 2.0).  Its bank register is reached only
// through the BIOS (INT 10h AX=4F05h, or the window function whose far
// address the mode information gives).  Besides the 256-colour modes it has
// the direct colour modes of the standard's numbers at 320x200, 640x480,
// 800x600, 1024x768 and 1280x1024, each offered where its screen fits in
// video memory.
#pragma once

#include "emu/vga/vga_card.h"

namespace emu {

class VesaCard : public VgaCard {
public:
    // trueColour: how the 16.8M-colour modes (10Fh, 112h, 115h, 118h, 11Bh)
    // hold a pixel, three bytes (Direct24) or four (Direct32), as BIOSes
    // differ in it.
    explicit VesaCard(uint32_t vramKB = 2048, uint16_t granularityKB = 64,
                      BiosMode::Kind trueColour = BiosMode::Direct24);
    // Not copied: the window look-up points at this card's own members.
    VesaCard(const VesaCard&) = delete;
    VesaCard& operator=(const VesaCard&) = delete;
    std::string name() const override { return "vesa"; }

    // Window A granularity in KB that the mode information reports and in
    // which 4F05h positions count (1 to 64).
    uint16_t granularityKB;
    // Bytes per scan line of a VESA mode in place of width x bytes per pixel.
    void setPitch(uint16_t vesaMode, uint32_t bytesPerLine);

    uint16_t windowPosition() const { return window_; }
    // The BIOS of another make or age: without VESA mode `number` (it
    // leaves the mode list and is no longer set), or with its 16.8M-colour
    // modes held in three or four bytes a pixel.
    void withdrawMode(uint16_t number);
    void setTrueColour(BiosMode::Kind kind);
    static constexpr uint16_t kWindowFunctionOffset = 0x0300;  // C000:0300

protected:
    void attachPorts(Machine& m) override;
    bool biosExtension(Regs& r) override;
    Banks banks() const override;
    void modeSet(const BiosMode& mode) override;

private:
    uint16_t window_ = 0;
    uint16_t vesaMode_ = 3;
    std::vector<uint16_t> withdrawn_;
    bool withdrawn(uint16_t number) const;
    void writeModeList();
    void windowControl(Regs& r);
    // The functions besides the window's, out of line so that a window call
    // does not pay for their frame.
    [[gnu::noinline]] bool otherFunction(Regs& r);
    void infoBlock(Regs& r);
    void modeInfo(Regs& r);
    void setVesaMode(Regs& r);
};

}  // namespace emu
