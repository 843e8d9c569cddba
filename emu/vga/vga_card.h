// The VGA core shared by every emulated adapter: the sequencer, graphics
// controller, CRTC and attribute controller as register files, Misc Output,
// the input status register, the DAC (with an optional HiColor command
// register), video memory behind A0000h-BFFFFh, the standard video BIOS
// graphics modes and the scanout of the visible picture.
//
// A SuperVGA card derives from VgaCard and adds what its chip has beyond a
// VGA through a few hooks (see emu/cards/README.md):
//   - extra registers in the four register files (define them, or answer
//     them in readExtension / writeExtension when they are gated or special),
//   - ports of its own (attachPorts),
//   - its BIOS extension calls (biosExtension) and BIOS modes (addMode),
//   - its ROM bytes (rom, putRom),
//   - how its bank registers place the read and write windows (banks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/card.h"
#include "emu/vga/video_memory.h"

namespace emu {

// One indexed register pair (index port, data port) as a file of 256
// registers.  Only the registers the chip has hold what is written, and
// only in the bits the chip implements; a read of a register the chip lacks
// gives `absent` and a write to it is lost.
class RegisterFile {
public:
    uint8_t index = 0;
    uint8_t indexMask = 0xFF;  // bits of the index register that hold
    uint8_t absent = 0xFF;     // what reading a missing register gives

    // The chip has register i; bits outside mask read as 0.
    void define(uint8_t i, uint8_t mask = 0xFF, uint8_t value = 0) {
        has_[i] = true;
        mask_[i] = mask;
        val_[i] = uint8_t(value & mask);
    }
    void remove(uint8_t i) {
        has_[i] = false;
        val_[i] = 0;  // a missing register stores 0, so operator[] needs no test
    }
    bool has(uint8_t i) const { return has_[i]; }
    // What a read of register i gives.
    uint8_t read(uint8_t i) const { return has_[i] ? val_[i] : absent; }
    // A write of v to register i as the chip takes it.
    void write(uint8_t i, uint8_t v) {
        if (has_[i]) val_[i] = uint8_t(v & mask_[i]);
    }
    // The stored value (0 for a missing register); for the card's own logic.
    uint8_t operator[](uint8_t i) const { return val_[i]; }

private:
    bool has_[256] = {};
    uint8_t mask_[256] = {};
    uint8_t val_[256] = {};
};

// A mode the card's BIOS sets with INT 10h AH=00h (or an extension call).
struct BiosMode {
    // Direct15: 1:5:5:5 words (red in bits 10-14); Direct16: 5:6:5 words
    // (red in bits 11-15); Direct24: three bytes blue, green, red; Direct32:
    // the same and a fourth byte the scanout does not show.
    enum Kind : uint8_t { Text, Packed8, Direct15, Direct16, Direct24, Direct32 };
    static uint32_t bytesPerPixel(Kind k) {
        return k == Direct15 || k == Direct16 ? 2 : k == Direct24 ? 3 : k == Direct32 ? 4 : 1;
    }
    uint16_t number = 0;
    Kind kind = Packed8;
    uint16_t width = 0, height = 0;  // pixels (text: columns, rows)
    uint32_t pitch = 0;              // bytes per line
    uint8_t rows = 25;               // text rows the BIOS records (BDA 0084h holds rows - 1)
    uint8_t charHeight = 16;         // BDA 0085h
    uint8_t bdaMode = 0;             // BDA 0049h; 0: the low byte of number
    // Not a mode of the VGA register set: the chip's extended addressing
    // shows width x height from video memory offset 0 at pitch bytes.
    bool extended = false;

    // A mode of the chip's extended addressing: lines of width pixels one
    // after the other, and the BIOS's 16-line character cell.
    static BiosMode linear(uint16_t number, Kind kind, uint16_t width, uint16_t height) {
        BiosMode m;
        m.number = number;
        m.kind = kind;
        m.width = width;
        m.height = height;
        m.pitch = uint32_t(width) * bytesPerPixel(kind);
        m.rows = uint8_t(height / 16);
        m.charHeight = 16;
        m.extended = true;
        return m;
    }
};

class VgaCard : public Card {
public:
    enum Unit : uint8_t { Seq, Gc, Crtc, Attr };

    explicit VgaCard(uint32_t vramKB = 256);
    void attach(Machine& m) override;
    // Final: a chip that changes how memory answers says so through
    // setMemoryOff, which the direct window look-up also heeds.
    uint8_t memRead(uint32_t linear) final;
    void memWrite(uint32_t linear, uint8_t v) final;
    uint8_t romRead(uint32_t off) override;
    Picture scanout() override {
        Picture p;
        scan(p, true);
        return p;
    }
    void scanInto(Picture& into) override { scan(into, true); }
    Picture shape() override {
        Picture p;
        scan(p, false);
        return p;
    }
    std::string name() const override { return "vga"; }

    // --- state, public for tests and the display back ends --------------------
    VideoMemory vram;           // byte a of the packed (chain-4) view; plane p byte k is vram[4k + p]
    std::vector<uint8_t> rom;   // C0000h up
    RegisterFile seq, gc, crtc, attr;
    uint8_t misc = 0x67;        // Misc Output
    struct Dac {
        uint8_t rgb[256][3] = {};
        uint8_t writeIndex = 0, readIndex = 0;
        uint8_t writeStep = 0, readStep = 0;
        uint8_t pending[3] = {};
        uint8_t mask = 0xFF;
        uint8_t state = 0;       // 3C7h read: 00h after a write index, 03h after a read index
        bool hicolor = false;    // a HiColor DAC: command register behind four reads of 3C6h
        uint8_t command = 0;
        uint8_t maskReads = 0;
    } dac;
    bool attrFlipFlop = false;  // false: the next write to 3C0h is an index
    uint16_t currentMode = 3;   // last mode number the BIOS set

    // Port access as the CPU sees it (the machine routes its ports here).
    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t v);

    // count entries from first on (wrapping after 255) from red-green-blue
    // triples, each component shifted right by shift, leaving the DAC as
    // writing the index to 3C8h and the shifted components to 3C9h colour
    // by colour leaves it.
    void loadDac(uint8_t first, const uint8_t* rgb, uint16_t count, uint8_t shift = 0);

    // Register access through the hooks, as a port access would do it.
    uint8_t readReg(Unit u, uint8_t index);
    void writeReg(Unit u, uint8_t index, uint8_t v);

    // Sets BIOS mode `number`, clearing video memory unless keep.  False
    // (and nothing changed) when the card's BIOS has no such mode.
    bool setMode(uint16_t number, bool keep = false);
    const BiosMode* findMode(uint16_t number) const;
    // The bytes of video memory behind count CPU bytes from linear on, when
    // a byte-by-byte access would reach exactly them: chain-4 addressing (the
    // 256-colour and SuperVGA packed modes), the whole range inside the
    // mapped window and inside video memory, and for writes every plane
    // enabled.  Null otherwise (planar and text modes, a range crossing the
    // window's end, video memory switched off by the chip): the caller then
    // goes byte by byte.
    //
    // The window last found is kept with the card's bank offset and the
    // count of changes to what else the mapping depends on (SR02, SR04 and
    // GR06, a mode set, memory switched off; video memory itself never
    // moves), so a look-up costs one banks() call while
    // none of them has changed (none at all for a card that names its
    // window position, see windowPosition_).
    uint8_t* directSpan(uint32_t linear, uint32_t count, bool forWrite) {
        uint8_t* p = windowBytes(linear, count, forWrite);
        if (forWrite && p) vram.wrote(size_t(p - vram.address()) + count);
        return p;
    }
    // True when count zero bytes written at linear would change nothing:
    // they reach video memory directly (as directSpan) where it is still zero.
    bool zeroWriteChangesNothing(uint32_t linear, uint32_t count) {
        uint8_t* p = windowBytes(linear, count, true);
        return p && size_t(p - vram.address()) >= vram.zeroFrom();
    }

    // An extended mode whose screen does not fit in video memory is refused.

    bool fitsMemory(const BiosMode& m) const {
        return !m.extended || uint64_t(m.pitch) * m.height <= vram.size();
    }

protected:
    struct Banks {
        uint32_t read = 0, write = 0;  // byte offsets added to the window offset
    };

    // --- hooks for the cards -----------------------------------------------------
    // A register this chip answers itself (gated by a key, with side effects
    // on read, ...).  Return true when handled.
    virtual bool readExtension(Unit u, uint8_t index, uint8_t& value) { return false; }
    virtual bool writeExtension(Unit u, uint8_t index, uint8_t value) { return false; }
    // Ports of the chip beyond the VGA set.
    virtual void attachPorts(Machine& m) {}
    // BIOS calls of the chip, asked before the standard functions.  Return
    // true when handled.
    virtual bool biosExtension(Regs& r) { return false; }
    // Where the window at the CPU address lands for reading and writing.
    virtual Banks banks() const { return {}; }
    // A card whose read and write windows both start at one position
    // register times a granularity in KB may point these at the two, and
    // its banks() must then answer positionBanks(): the window look-up
    // reads them in place of the virtual call.
    const uint16_t* windowPosition_ = nullptr;
    const uint16_t* windowGranularityKB_ = nullptr;
    Banks positionBanks() const {
        const uint32_t base = uint32_t(*windowPosition_) * *windowGranularityKB_ * 1024u;
        return {base, base};
    }
    // Called at the end of every BIOS mode set (extension registers back to
    // what the chip's BIOS leaves).
    virtual void modeSet(const BiosMode& mode) {}
    // Bytes per pixel of an extended mode as the card shows it now (the
    // HiColor DAC may change it); default: the mode's kind.
    virtual BiosMode::Kind extendedKind(const BiosMode& mode) const { return mode.kind; }

    // --- helpers -------------------------------------------------------------------
    void addMode(const BiosMode& mode);
    void removeMode(uint16_t number);
    void putRom(uint32_t off, const char* text);
    void putRomWord(uint32_t off, uint16_t w);
    // Programs the VGA register set of a mode kind (text, planar, 256 colours).
    void loadRegisters(const BiosMode& mode);
    // The BIOS data area entries a mode set leaves.
    void writeBiosData(const BiosMode& mode);
    // The standard VGA BIOS: mode set/get, DAC, display combination; then
    // the text functions.  Extensions first.
    [[gnu::noinline]] void videoBios(Regs& r);  // out of line: a card's own BIOS entry may answer its frequent calls first
    uint32_t vramBytes() const { return uint32_t(vram.size()); }

    Machine* machine_ = nullptr;
    const BiosMode* extMode_ = nullptr;
    // Set by a chip while its video memory does not answer: reads give FFh
    // and writes are lost.
    void setMemoryOff(bool off) {
        memoryOff_ = off;
        ++mapGen_;
    }
    bool memoryOff_ = false;  // extended mode being shown, or null

private:
    std::vector<BiosMode> modes_;
    uint8_t latch_[4] = {};
    uint32_t statusReads_ = 0;
    // The standard functions of videoBios, out of line so that an extension
    // call (a bank switch, say) does not pay for their frame.
    [[gnu::noinline]] void standardBios(Regs& r);
    // The part of the window that lies in video memory, as directSpan last
    // found it for reads [0] and writes [1], and the state it was found in.
    struct DirectWindow {
        uint8_t* base = nullptr;  // null: nothing found
        uint32_t linear = 0, size = 0;
        uint32_t offset = 0;      // the bank offset it was found with
        uint32_t gen = 0;         // mapGen_ then
    };
    // Counts the writes to SR02, SR04 and GR06, mode sets and memory
    // switched on or off.
    uint32_t mapGen_ = 0;
    DirectWindow direct_[2];
    uint8_t* findDirectSpan(uint32_t linear, uint32_t count, bool forWrite);
    // What directSpan finds, without counting it as written.
    uint8_t* windowBytes(uint32_t linear, uint32_t count, bool forWrite) {
        const DirectWindow& w = direct_[forWrite ? 1 : 0];
        const Banks b = windowPosition_ ? positionBanks() : banks();
        const uint32_t at = linear - w.linear;
        if (w.base && w.gen == mapGen_ && w.offset == (forWrite ? b.write : b.read) && at < w.size &&
            count <= w.size - at && count > 0)
            return w.base + at;
        return findDirectSpan(linear, count, forWrite);
    }

    bool mapWindow(uint32_t linear, uint32_t& offset) const;
    uint8_t readPlanar(uint32_t address);
    void writePlanar(uint32_t address, uint8_t v);
    uint8_t dacRead();
    void dacWrite(uint8_t v);
    uint8_t pelMaskRead();
    void pelMaskWrite(uint8_t v);
    // pixels: fill in rgb too (scanout), or the size and kind only (shape,
    // rgb left empty).
    void scan(Picture& p, bool pixels) const;
    void scanText(Picture& p, bool pixels) const;
    void scanStandard256(Picture& p, bool pixels) const;
    void scanExtended(Picture& p, bool pixels) const;
    uint32_t dacColour(uint8_t pixel) const;
    // dacColour of every pixel value.
    void dacColours(uint32_t (&colours)[256]) const;
};

}  // namespace emu
