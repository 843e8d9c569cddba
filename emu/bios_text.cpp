/*
 * Answers the text-mode calls of the video BIOS on an emulated machine. textBios picks the service
 * from AH and works on the caller's registers in place, while the helpers keep their state in the
 * BIOS data area in the machine's RAM and pass cursor and font changes on to the CRTC. Mode,
 * columns, rows, page start and CRTC port are read back from that area by later calls, so
 * initBiosDataArea or a mode set has to fill it before cursor, scroll or font calls can work.
 */
#include "emu/bios_text.h"

#include "emu/machine.h"

namespace emu {

namespace {

// BIOS data area fields (offsets in segment 0040h).
constexpr uint32_t kBda = 0x400;
constexpr uint16_t kEquipment = 0x10;
constexpr uint16_t kMemoryKB = 0x13;
constexpr uint16_t kMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageStart = 0x4E;
constexpr uint16_t kCursorPos = 0x50;  // 8 words: column, row
constexpr uint16_t kCursorShape = 0x60;
constexpr uint16_t kPage = 0x62;
constexpr uint16_t kCrtcPort = 0x63;
constexpr uint16_t kModeControl = 0x65;
constexpr uint16_t kPalette = 0x66;
constexpr uint16_t kRowsLess1 = 0x84;
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kControl = 0x87;
constexpr uint16_t kSwitches = 0x88;
constexpr uint16_t kVgaFlags = 0x89;
constexpr uint16_t kDccIndex = 0x8A;

constexpr uint8_t kNoClear = 0x80;       // control byte bit 7: last mode set kept memory
constexpr uint8_t kNoEmulation = 0x01;   // control byte bit 0: cursor shapes taken as given

// The BIOS's own bookkeeping goes straight to RAM, and its own register
// programming is not recorded: a recording shows what the program did.
uint8_t bda8(Machine& m, uint16_t off) { return m.ram()[kBda + off]; }
uint16_t bda16(Machine& m, uint16_t off) { return uint16_t(bda8(m, off) | (bda8(m, uint16_t(off + 1)) << 8)); }
void setBda8(Machine& m, uint16_t off, uint8_t v) { m.ram()[kBda + off] = v; }
void setBda16(Machine& m, uint16_t off, uint16_t v) {
    setBda8(m, off, uint8_t(v));
    setBda8(m, uint16_t(off + 1), uint8_t(v >> 8));
}

// Switches recording off for a scope and puts back the earlier value rather than true, so a
// machine that was not recording stays that way.
struct Unrecorded {
    Machine& m;
    bool was;
    explicit Unrecorded(Machine& mm) : m(mm), was(mm.recording) { m.recording = false; }
    ~Unrecorded() { m.recording = was; }
};

// Besides choosing what is handled here, this bounds the mode number to 7, which setMode needs to
// index its table of eight control values.
bool isTextMode(uint8_t mode) { return mode <= 3 || mode == 7; }

uint32_t screenBase(uint8_t mode) { return mode == 7 ? 0xB0000 : 0xB8000; }

// Scan lines of the text screen: the VGA shows modes 0-3 on 400 lines,
// the monochrome mode 7 on 350 (a 14-line font).
uint16_t scanLines(uint8_t mode) { return mode == 7 ? 350 : 400; }

// The regen buffer length the BIOS keeps for a page: the screen's bytes
// rounded up to 2 KB.
uint16_t pageSize(uint16_t columns, uint16_t rows) {
    // 80x25 gives 4000 bytes, kept as 4096; 40x25 gives 2000, kept as 2048; 80x50 gives 8000, kept
    // as 8192.
    uint32_t bytes = uint32_t(columns) * rows * 2;
    return uint16_t((bytes + 0x7FF) & ~uint32_t(0x7FF));
}

// The port comes from the data area: 3D4h for colour, 3B4h for monochrome. With any other value
// there nothing is written, so a program that overwrites the field cannot send these bytes to an
// unrelated port.
void crtc(Machine& m, uint8_t index, uint8_t value) {
    uint16_t port = bda16(m, kCrtcPort);
    if (port != 0x3D4 && port != 0x3B4) return;
    Unrecorded quiet(m);
    m.out8(port, index);
    m.out8(uint16_t(port + 1), value);
}

uint8_t crtcRead(Machine& m, uint8_t index) {
    uint16_t port = bda16(m, kCrtcPort);
    if (port != 0x3D4 && port != 0x3B4) return 0;
    Unrecorded quiet(m);
    m.out8(port, index);
    return m.in8(uint16_t(port + 1));
}

// Bit 7 of al asks for the screen memory to be kept; the low seven bits must be a text mode.
void setMode(Machine& m, uint8_t al, bool blanked) {
    uint8_t mode = al & 0x7F;
    bool keep = (al & kNoClear) != 0;
    uint16_t columns = mode <= 1 ? 40 : 80;
    uint8_t height = mode == 7 ? 14 : 16;
    static const uint8_t kControlValue[8] = {0x2C, 0x28, 0x2D, 0x29, 0, 0, 0, 0x29};

    setBda8(m, kMode, mode);
    setBda16(m, kColumns, columns);
    setBda16(m, kPageSize, pageSize(columns, 25));
    setBda16(m, kPageStart, 0);
    for (uint16_t i = 0; i < 16; ++i) setBda8(m, uint16_t(kCursorPos + i), 0);
    setBda16(m, kCursorShape, 0x0607);
    setBda8(m, kPage, 0);
    // Must be stored before the crtc calls below, which take their port from here; a switch from
    // mode 3 to mode 7 would otherwise program 3D4h.
    setBda16(m, kCrtcPort, mode == 7 ? 0x3B4 : 0x3D4);
    setBda8(m, kModeControl, kControlValue[mode]);
    setBda8(m, kPalette, 0x30);
    setBda8(m, kRowsLess1, 24);
    setBda16(m, kCharHeight, height);
    // Only bit 7 changes. AH=0Fh later merges it into the mode number it returns.
    setBda8(m, kControl, uint8_t((bda8(m, kControl) & ~kNoClear) | (keep ? kNoClear : 0)));

    // Fills the whole 32 KB text window, not just the visible page, with spaces of attribute 07h.
    if (!keep && !blanked) {
        uint32_t base = screenBase(mode);
        for (uint32_t a = base; a < base + 0x8000; a += 2) m.write16(a, 0x0720);
    }
    crtc(m, 0x0E, 0);
    crtc(m, 0x0F, 0);
}

// Loads one of the ROM fonts.  With recalc (AL=1xh) the screen is laid out
// anew for the font: as many rows as the scan lines hold.
void loadFont(Machine& m, uint8_t height, bool recalc) {
    uint8_t mode = bda8(m, kMode) & 0x7F;
    if (!recalc || !isTextMode(mode)) return;
    // An 8-line font gives 50 rows on 400 lines, a 14-line font 28 and a 16-line font 25; mode 7
    // with its 350 lines holds 43, 25 and 21.
    uint16_t rows = uint16_t(scanLines(mode) / height);
    setBda8(m, kRowsLess1, uint8_t(rows - 1));
    setBda16(m, kCharHeight, height);
    setBda16(m, kPageSize, pageSize(bda16(m, kColumns), rows));
    // Register 09h holds the character height less one in its low five bits. The upper three
    // belong to other CRTC settings and are read back so that they survive.
    crtc(m, 0x09, uint8_t((crtcRead(m, 0x09) & 0xE0) | (height - 1)));
    crtc(m, 0x0A, uint8_t(height - 2));
    crtc(m, 0x0B, uint8_t(height - 1));
}

void setCursorShape(Machine& m, uint16_t cx) {
    // The shape is stored as given, before any scaling, so AH=03h returns exactly what the program
    // set.
    setBda16(m, kCursorShape, cx);
    uint8_t start = hi(cx) & 0x1F, end = lo(cx) & 0x1F;
    uint8_t height = bda8(m, kCharHeight);
    // Cursor emulation: a shape given for 8-line characters is scaled to
    // the font in use.
    if (!(bda8(m, kControl) & kNoEmulation) && height > 8 && start < 8 && end < 8) {
        // The usual shape 6 to 7 becomes 12 to 15 with a 16-line font and 10 to 13 with a 14-line
        // one. The end is scaled from the line after it, so a cursor reaching the bottom line
        // still does.
        start = uint8_t(start * height / 8);
        end = uint8_t((end + 1) * height / 8 - 1);
    }
    // Bit 5 of the start register turns the cursor off, so it is carried over unscaled.
    crtc(m, 0x0A, uint8_t((hi(cx) & 0x20) | start));
    crtc(m, 0x0B, end);
}

void setCursorPos(Machine& m, uint8_t page, uint8_t row, uint8_t col) {
    page &= 7;
    setBda8(m, uint16_t(kCursorPos + 2 * page), col);
    setBda8(m, uint16_t(kCursorPos + 2 * page + 1), row);
    // Each of the eight pages remembers its own position, but the hardware cursor moves only for
    // the page on display.
    if (page != bda8(m, kPage)) return;
    // The page start is in bytes and the CRTC counts character cells, hence the halving. Row 2,
    // column 5 on 80 columns with page start 0 gives 165.
    uint16_t at = uint16_t(bda16(m, kPageStart) / 2 + row * bda16(m, kColumns) + col);
    crtc(m, 0x0E, hi(at));
    crtc(m, 0x0F, lo(at));
}

// AH=06h (up) and 07h (down): moves the window's lines by al (0: clears
// it), filling the freed lines with blanks of attribute attr.
void scroll(Machine& m, bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
            uint8_t right) {
    uint8_t mode = bda8(m, kMode) & 0x7F;
    if (!isTextMode(mode)) return;
    uint16_t columns = bda16(m, kColumns);
    uint16_t rows = uint16_t(bda8(m, kRowsLess1) + 1);
    if (columns == 0 || columns > 132) return;
    // Corners beyond the screen are clipped, so a caller may pass 255 for the last row or column.
    // A window that is still inverted afterwards is left alone.
    if (bottom >= rows) bottom = uint8_t(rows - 1);
    if (right >= columns) right = uint8_t(columns - 1);
    if (top > bottom || left > right) return;
    uint32_t height = uint32_t(bottom - top + 1);
    if (lines == 0 || lines > height) lines = uint8_t(height);
    uint32_t base = screenBase(mode) + bda16(m, kPageStart);
    auto cell = [&](uint32_t row, uint32_t col) { return base + (row * columns + col) * 2; };
    uint16_t blank = makeWord(attr, ' ');
    // Rows are visited in the direction that reads each source line before it is overwritten: from
    // the top when moving up, from the bottom when moving down. Moving 25 rows up by 1 copies rows
    // 1 to 24 and blanks row 24. On filled rows `from` may lie outside the window or wrap below
    // zero, but it is not read then.
    for (uint32_t i = 0; i < height; ++i) {
        uint32_t row = up ? top + i : bottom - i;
        uint32_t from = up ? row + lines : row - lines;
        bool fill = i + lines >= height;
        for (uint32_t col = left; col <= right; ++col)
            m.write16(cell(row, col), fill ? blank : m.read16(cell(from, col)));
    }
}

void fontInfo(Machine& m, Regs& r) {
    uint8_t which = hi(r.bx);
    FarPtr p{r.bp, r.es};
    bool known = true;
    switch (which) {
        // Selectors 0 and 1 follow interrupt vectors 1Fh and 43h, offset word first, so they
        // report a font the program has installed there itself.
        case 0: p = makeFar(m.read16(0x1F * 4 + 2), m.read16(0x1F * 4)); break;
        case 1: p = makeFar(m.read16(0x43 * 4 + 2), m.read16(0x43 * 4)); break;
        case 2: case 5: p = makeFar(kFontSeg, kFont8x14); break;
        case 3: p = makeFar(kFontSeg, kFont8x8); break;
        case 4: p = makeFar(kFontSeg, kFont8x8High); break;
        case 6: case 7: p = makeFar(kFontSeg, kFont8x16); break;
        default: known = false; break;
    }
    if (known) {
        r.es = p.seg;
        r.bp = p.off;
    }
    // Height and rows are returned even for an unknown selector, which leaves ES:BP as it was.
    r.cx = bda16(m, kCharHeight);
    r.dx = makeWord(hi(r.dx), bda8(m, kRowsLess1));
}

}  // namespace

// Returns true when the call was handled here. False, as for a graphics mode set, leaves the
// registers untouched for the caller to deal with.
bool textBios(Machine& m, Regs& r, bool blanked) {
    uint8_t ah = hi(r.ax), al = lo(r.ax);
    switch (ah) {
        case 0x00:
            if (!isTextMode(al & 0x7F)) return false;
            setMode(m, al, blanked);
            return true;
        case 0x01:
            setCursorShape(m, r.cx);
            return true;
        case 0x02:
            setCursorPos(m, hi(r.bx), hi(r.dx), lo(r.dx));
            return true;
        case 0x03: {
            uint8_t page = hi(r.bx) & 7;
            r.dx = makeWord(bda8(m, uint16_t(kCursorPos + 2 * page + 1)), bda8(m, uint16_t(kCursorPos + 2 * page)));
            r.cx = bda16(m, kCursorShape);
            return true;
        }
        case 0x06:
        case 0x07:
            scroll(m, ah == 0x06, al, hi(r.bx), hi(r.cx), lo(r.cx), hi(r.dx), lo(r.dx));
            return true;
        case 0x0F:
            r.ax = makeWord(uint8_t(bda16(m, kColumns)), uint8_t(bda8(m, kMode) | (bda8(m, kControl) & kNoClear)));
            r.bx = makeWord(bda8(m, kPage), lo(r.bx));
            return true;
        case 0x11:
            switch (al) {
                // Bit 4 of AL separates the 1xh calls, which lay out the screen anew, from the 0xh
                // ones.
                case 0x01: case 0x11: loadFont(m, 14, al & 0x10); return true;
                case 0x02: case 0x12: loadFont(m, 8, al & 0x10); return true;
                case 0x04: case 0x14: loadFont(m, 16, al & 0x10); return true;
                case 0x30: fontInfo(m, r); return true;
                default: return false;
            }
        case 0x12:
            if (lo(r.bx) == 0x10) {
                bool mono = bda16(m, kCrtcPort) == 0x3B4;
                r.bx = makeWord(mono ? 1 : 0, 3);  // 256 KB
                r.cx = 0x0009;                     // feature bits 0, switches 9
                return true;
            }
            // Alternate print-screen: the routine that handles any number
            // of rows.  Nothing comes back.
            return lo(r.bx) == 0x20;
        case 0x1A:
            if (al != 0x00) return false;
            r.ax = makeWord(ah, 0x1A);
            r.bx = 0x0008;  // colour VGA, no second display
            return true;
        default:
            return false;
    }
}

// Writes the state of mode 3, 80x25 colour, into RAM only; no card register is programmed here.
void initBiosDataArea(Machine& m) {
    uint8_t* ram = m.ram();
    auto put8 = [&](uint16_t off, uint8_t v) { setBda8(m, off, v); };
    auto put16 = [&](uint16_t off, uint16_t v) { setBda16(m, off, v); };
    auto vector = [&](uint8_t n, uint16_t seg, uint16_t off) {
        ram[n * 4] = uint8_t(off);
        ram[n * 4 + 1] = uint8_t(off >> 8);
        ram[n * 4 + 2] = uint8_t(seg);
        ram[n * 4 + 3] = uint8_t(seg >> 8);
    };
    put16(kEquipment, 0x0020);  // 80x25 colour
    put16(kMemoryKB, 640);
    put8(kMode, 3);
    put16(kColumns, 80);
    put16(kPageSize, pageSize(80, 25));
    put16(kPageStart, 0);
    for (uint16_t i = 0; i < 16; ++i) put8(uint16_t(kCursorPos + i), 0);
    put16(kCursorShape, 0x0607);
    put8(kPage, 0);
    put16(kCrtcPort, 0x3D4);
    put8(kModeControl, 0x29);
    put8(kPalette, 0x30);
    for (int i = 0; i < 4; ++i) put8(uint16_t(0x6C + i), 0);  // tick count
    put8(0x70, 0);                                             // midnight flag
    put8(kRowsLess1, 24);
    put16(kCharHeight, 16);
    // Bit 0 is clear, so cursor shapes are scaled to the font from the start, and bit 7 is clear
    // as after a mode set that wiped the screen.
    put8(kControl, 0x60);
    put8(kSwitches, 0x09);
    put8(kVgaFlags, 0x11);  // 400-line text, palette loading on
    put8(kDccIndex, 0x0B);
    // These two vectors are what fontInfo reads for selectors 0 and 1, so both lead to the ROM's
    // 8x8 fonts until a program changes them.
    vector(0x1F, kFontSeg, kFont8x8High);
    vector(0x43, kFontSeg, kFont8x8);
}

}  // namespace emu
