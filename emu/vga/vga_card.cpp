// The VGA core every adapter shares: its registers and ports, the DAC,
// video memory through the memory map and the bank offsets, and scanout.
// Its standard BIOS is in vga_bios.cpp.
#include "emu/vga/vga_card.h"

#include <algorithm>
#include <cstring>

#include "emu/machine.h"

namespace emu {

namespace {

// Bits each standard register implements.
const uint8_t kSeqMask[5] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
const uint8_t kGcMask[9] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};

inline uint8_t expand6(uint8_t c) { return uint8_t((c << 2) | (c >> 4)); }
inline uint8_t expand5(uint8_t c) { return uint8_t((c << 3) | (c >> 2)); }
inline uint8_t rotr(uint8_t v, int n) { return uint8_t((v >> n) | (v << ((8 - n) & 7))); }

constexpr uint16_t kMaxScan = 2048;  // no picture larger than this, whatever the registers say

}  // namespace

VgaCard::VgaCard(uint32_t vramKB) : vram(size_t(vramKB) * 1024), rom(0x8000, 0) {
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x40;  // 32 KB
    for (int i = 0; i < 5; ++i) seq.define(uint8_t(i), kSeqMask[i]);
    for (int i = 0; i < 9; ++i) gc.define(uint8_t(i), kGcMask[i]);
    for (int i = 0; i <= 0x18; ++i) crtc.define(uint8_t(i));
    for (int i = 0; i < 0x10; ++i) attr.define(uint8_t(i), 0x3F);
    attr.define(0x10, 0xEF);
    attr.define(0x11);
    attr.define(0x12, 0x3F);
    attr.define(0x13, 0x0F);
    attr.define(0x14, 0x0F);
    attr.absent = 0x00;

    BiosMode m;
    m.kind = BiosMode::Text;
    for (uint16_t n : {0, 1, 2, 3}) {
        m.number = n;
        m.width = n < 2 ? 40 : 80;
        m.height = 25;
        m.pitch = uint32_t(m.width) * 2;
        addMode(m);
    }
    m.number = 7;
    addMode(m);
    addMode({0x13, BiosMode::Packed8, 320, 200, 320, 25, 8, 0, false});
}

void VgaCard::putRom(uint32_t off, const char* text) {
    for (size_t i = 0; text[i] && off + i < rom.size(); ++i) rom[off + i] = uint8_t(text[i]);
}

void VgaCard::putRomWord(uint32_t off, uint16_t w) {
    if (off + 1 < rom.size()) {
        rom[off] = uint8_t(w);
        rom[off + 1] = uint8_t(w >> 8);
    }
}

// --- ports -----------------------------------------------------------------------

void VgaCard::attach(Machine& m) {
    machine_ = &m;
    // Plain functions rather than std::function: the palette alone takes
    // three writes to 3C9h a colour.
    Machine::DirectRead rd = [](void* c, uint16_t p) { return static_cast<VgaCard*>(c)->portRead(p); };
    Machine::DirectWrite wr = [](void* c, uint16_t p, uint8_t v) { static_cast<VgaCard*>(c)->portWrite(p, v); };
    m.mapPortsDirect(0x3B4, 0x3B5, this, rd, wr);
    m.mapPortsDirect(0x3BA, 0x3BA, this, rd, wr);
    m.mapPortsDirect(0x3C0, 0x3CC, this, rd, wr);
    m.mapPortsDirect(0x3CE, 0x3CF, this, rd, wr);
    m.mapPortsDirect(0x3D4, 0x3D5, this, rd, wr);
    m.mapPortsDirect(0x3DA, 0x3DA, this, rd, wr);
    m.mapPortsDirect(0x3C9, 0x3C9, this, rd, [](void* c, uint16_t, uint8_t v) {
        VgaCard& card = *static_cast<VgaCard*>(c);
        card.dac.maskReads = 0;
        card.dacWrite(v);
    });
    m.setInterruptDirect(0x10, this, [](void* c, Regs& r) { static_cast<VgaCard*>(c)->videoBios(r); });
    attachPorts(m);
    // The state the BIOS leaves after power-on: 80x25 colour text.
    const BiosMode* text = findMode(3);
    loadRegisters(*text);
    writeBiosData(*text);
    modeSet(*text);
    if (modeChanged) modeChanged();
}

uint8_t VgaCard::portRead(uint16_t port) {
    const bool colour = misc & 0x01;
    switch (port) {
        case 0x3B4:
        case 0x3D4:
            return (port == 0x3D4) == colour ? crtc.index : 0xFF;
        case 0x3B5:
        case 0x3D5:
            return (port == 0x3D5) == colour ? readReg(Crtc, crtc.index) : 0xFF;
        case 0x3BA:
        case 0x3DA: {
            if ((port == 0x3DA) != colour) return 0xFF;
            attrFlipFlop = false;
            uint32_t n = statusReads_++;
            // Display enable toggles on every read; vertical retrace shows
            // once in every eight reads, so retrace waits end promptly.
            return uint8_t((n & 1) | ((n & 7) == 7 ? 0x08 : 0x00));
        }
        case 0x3C0:
            return attr.index;
        case 0x3C1:
            return readReg(Attr, uint8_t(attr.index & 0x1F));
        case 0x3C2:
            return 0x10;  // input status 0: switch sense
        case 0x3C3:
            return 0x01;
        case 0x3C4:
            return seq.index;
        case 0x3C5:
            return readReg(Seq, seq.index);
        case 0x3C6:
            return pelMaskRead();
        case 0x3C7:
            dac.maskReads = 0;
            return dac.state;
        case 0x3C8:
            dac.maskReads = 0;
            return dac.writeIndex;
        case 0x3C9:
            dac.maskReads = 0;
            return dacRead();
        case 0x3CA:
            return 0x00;  // feature control
        case 0x3CC:
            return misc;
        case 0x3CE:
            return gc.index;
        case 0x3CF:
            return readReg(Gc, gc.index);
        default:
            return 0xFF;
    }
}

void VgaCard::portWrite(uint16_t port, uint8_t v) {
    const bool colour = misc & 0x01;
    switch (port) {
        case 0x3B4:
        case 0x3D4:
            if ((port == 0x3D4) == colour) crtc.index = uint8_t(v & crtc.indexMask);
            break;
        case 0x3B5:
        case 0x3D5:
            if ((port == 0x3D5) == colour) writeReg(Crtc, crtc.index, v);
            break;
        case 0x3C0:
            if (!attrFlipFlop) {
                attr.index = uint8_t(v & 0x3F);
            } else {
                writeReg(Attr, uint8_t(attr.index & 0x1F), v);
            }
            attrFlipFlop = !attrFlipFlop;
            break;
        case 0x3C2:
            misc = v;
            break;
        case 0x3C4:
            seq.index = uint8_t(v & seq.indexMask);
            break;
        case 0x3C5:
            writeReg(Seq, seq.index, v);
            break;
        case 0x3C6:
            pelMaskWrite(v);
            break;
        case 0x3C7:
            dac.maskReads = 0;
            dac.readIndex = v;
            dac.readStep = 0;
            dac.state = 0x03;
            break;
        case 0x3C8:
            dac.maskReads = 0;
            dac.writeIndex = v;
            dac.writeStep = 0;
            dac.state = 0x00;
            break;
        case 0x3C9:
            dac.maskReads = 0;
            dacWrite(v);
            break;
        case 0x3CE:
            gc.index = uint8_t(v & gc.indexMask);
            break;
        case 0x3CF:
            writeReg(Gc, gc.index, v);
            break;
        default:
            break;
    }
}

uint8_t VgaCard::readReg(Unit u, uint8_t index) {
    uint8_t v;
    if (readExtension(u, index, v)) return v;
    switch (u) {
        case Seq: return seq.read(index);
        case Gc: return gc.read(index);
        case Crtc: return crtc.read(index);
        case Attr: return attr.read(index);
    }
    return 0xFF;
}

void VgaCard::writeReg(Unit u, uint8_t index, uint8_t v) {
    // The registers the direct window depends on: the map mask and memory
    // mode (SR02, SR04) and the memory map (GR06).  Bank registers of the
    // chips are compared by value, so their writes leave the window found.
    if ((u == Seq && (index == 2 || index == 4)) || (u == Gc && index == 6)) ++mapGen_;
    if (writeExtension(u, index, v)) return;
    switch (u) {
        case Seq: seq.write(index, v); break;
        case Gc: gc.write(index, v); break;
        case Crtc:
            // CR11 bit 7 write-protects CR00-CR07; the line compare bit of
            // CR07 stays writable.
            if (index <= 7 && (crtc[0x11] & 0x80)) {
                if (index == 7) crtc.write(7, uint8_t((crtc[7] & ~0x10) | (v & 0x10)));
                return;
            }
            crtc.write(index, v);
            break;
        case Attr: attr.write(index, v); break;
    }
}

// --- DAC ----------------------------------------------------------------------------

uint8_t VgaCard::dacRead() {
    uint8_t v = dac.rgb[dac.readIndex][dac.readStep];
    if (++dac.readStep == 3) {
        dac.readStep = 0;
        ++dac.readIndex;
    }
    return v;
}

void VgaCard::loadDac(uint8_t first, const uint8_t* rgb, uint16_t count, uint8_t shift) {
    if (count == 0) return;
    // At most two pieces of consecutive entries: up to entry 255, then on
    // from entry 0.
    uint16_t done = 0;
    uint8_t index = first;
    while (done < count) {
        const uint16_t n = uint16_t(std::min<uint32_t>(count - done, 256u - index));
        uint8_t* to = dac.rgb[index];
        const uint8_t* from = rgb + 3 * done;
        const uint32_t bytes = 3u * n;
        uint32_t i = 0;
        // Eight components at a time: each byte shifted, what comes in from
        // the byte above it masked off.
        const uint64_t keep = 0x0101010101010101u * ((0xFFu >> shift) & 0x3Fu);
        for (; i + 8 <= bytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, from + i, 8);
            v = (v >> shift) & keep;
            std::memcpy(to + i, &v, 8);
        }
        for (; i < bytes; ++i) to[i] = uint8_t((from[i] >> shift) & 0x3F);
        done = uint16_t(done + n);
        index = uint8_t(index + n);
    }
    // As the last colour's writes leave it: the index past it, no component
    // pending, the write state.  (The last colour from its components, not
    // from the table just stored.)
    const uint8_t* last = rgb + 3u * (count - 1u);
    for (int k = 0; k < 3; ++k) dac.pending[k] = uint8_t((last[k] >> shift) & 0x3F);
    dac.writeIndex = index;
    dac.writeStep = 0;
    dac.state = 0x00;
    dac.maskReads = 0;
}

void VgaCard::dacWrite(uint8_t v) {
    dac.pending[dac.writeStep] = uint8_t(v & 0x3F);
    if (++dac.writeStep == 3) {
        std::memcpy(dac.rgb[dac.writeIndex], dac.pending, 3);
        dac.writeStep = 0;
        ++dac.writeIndex;
    }
}

// A HiColor DAC shows its command register instead of the pixel mask after
// four successive reads of 3C6h; any access to 3C7h-3C9h starts the count
// again.
uint8_t VgaCard::pelMaskRead() {
    if (dac.hicolor) {
        if (dac.maskReads == 4) {
            dac.maskReads = 0;
            return dac.command;
        }
        ++dac.maskReads;
    }
    return dac.mask;
}

void VgaCard::pelMaskWrite(uint8_t v) {
    if (dac.hicolor && dac.maskReads == 4) {
        dac.command = v;
        dac.maskReads = 0;
        return;
    }
    dac.maskReads = 0;
    dac.mask = v;
}

// --- video memory -----------------------------------------------------------------

namespace {

// The window of each memory map (GR06 bits 2-3): where it starts, how long.
constexpr uint32_t kMapBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
constexpr uint32_t kMapSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};

}  // namespace

// The offset into the window for a CPU address, by the memory map of GR06.
bool VgaCard::mapWindow(uint32_t linear, uint32_t& offset) const {
    uint8_t map = (gc[6] >> 2) & 3;
    if (linear < kMapBase[map] || linear >= kMapBase[map] + kMapSize[map]) return false;
    offset = linear - kMapBase[map];
    return true;
}

uint8_t VgaCard::memRead(uint32_t linear) {
    uint32_t w;
    if (memoryOff_ || !mapWindow(linear, w)) return 0xFF;
    uint32_t a = w + banks().read;
    const VideoMemory& mem = vram;
    if (seq[4] & 0x08) return a < mem.size() ? mem[a] : 0xFF;  // chain-4: packed bytes
    return readPlanar(a);
}

void VgaCard::memWrite(uint32_t linear, uint8_t v) {
    uint32_t w;
    if (memoryOff_ || !mapWindow(linear, w)) return;
    uint32_t a = w + banks().write;
    if (seq[4] & 0x08) {
        if (a < vram.size() && (seq[2] & (1u << (a & 3)))) {
            vram.address()[a] = v;
            vram.wrote(a + 1);
        }
        return;
    }
    writePlanar(a, v);
}

uint8_t* VgaCard::findDirectSpan(uint32_t linear, uint32_t count, bool forWrite) {
    if (count == 0 || memoryOff_ || !(seq[4] & 0x08)) return nullptr;
    if (forWrite && (seq[2] & 0x0F) != 0x0F) return nullptr;  // some planes masked off
    const uint8_t map = (gc[6] >> 2) & 3;
    const Banks b = banks();
    const uint32_t offset = forWrite ? b.write : b.read;
    if (offset >= vram.size()) return nullptr;
    // The window from its start, as far as video memory reaches.
    DirectWindow w;
    w.offset = offset;
    w.linear = kMapBase[map];
    w.size = uint32_t(std::min<uint64_t>(kMapSize[map], vram.size() - offset));
    w.base = vram.address() + offset;  // counted as written when directSpan hands it out
    w.gen = mapGen_;
    direct_[forWrite ? 1 : 0] = w;
    const uint32_t at = linear - w.linear;
    if (at >= w.size || count > w.size - at) return nullptr;  // not all of it in the window
    return w.base + at;
}

// Planar access: odd/even (text) when SR04 bit 2 is clear, else the four
// planes side by side at one address.
uint8_t VgaCard::readPlanar(uint32_t a) {
    const bool oddEven = !(seq[4] & 0x04);
    uint32_t off = oddEven ? (a & ~1u) : a;
    if (uint64_t(off) * 4 + 3 >= vram.size()) return 0xFF;
    const VideoMemory& mem = vram;
    for (int p = 0; p < 4; ++p) latch_[p] = mem[off * 4 + p];
    if (gc[5] & 0x08) {  // read mode 1: colour compare
        uint8_t result = 0xFF;
        for (int p = 0; p < 4; ++p) {
            if (!(gc[7] & (1 << p))) continue;
            uint8_t want = (gc[2] & (1 << p)) ? 0xFF : 0x00;
            result &= uint8_t(~(latch_[p] ^ want));
        }
        return result;
    }
    int plane = oddEven ? ((gc[4] & 2) | (a & 1)) : (gc[4] & 3);
    return latch_[plane];
}

void VgaCard::writePlanar(uint32_t a, uint8_t v) {
    const bool oddEven = !(seq[4] & 0x04);
    uint32_t off = oddEven ? (a & ~1u) : a;
    if (uint64_t(off) * 4 + 3 >= vram.size()) return;
    uint8_t planes = uint8_t(seq[2] & 0x0F);
    if (oddEven) planes &= (a & 1) ? 0x0A : 0x05;
    const uint8_t mode = gc[5] & 3;
    const uint8_t rotated = rotr(v, gc[3] & 7);
    uint8_t mask = gc[8];
    vram.wrote(off * 4 + 4);
    for (int p = 0; p < 4; ++p) {
        if (!(planes & (1 << p))) continue;
        uint8_t& cell = vram.address()[off * 4 + p];
        if (mode == 1) {
            cell = latch_[p];
            continue;
        }
        uint8_t setReset = (gc[0] & (1 << p)) ? 0xFF : 0x00;
        uint8_t value, bitMask = mask;
        if (mode == 0) {
            value = (gc[1] & (1 << p)) ? setReset : rotated;
        } else if (mode == 2) {
            value = (v & (1 << p)) ? 0xFF : 0x00;
        } else {
            value = setReset;
            bitMask = uint8_t(mask & rotated);
        }
        switch ((gc[3] >> 3) & 3) {
            case 1: value &= latch_[p]; break;
            case 2: value |= latch_[p]; break;
            case 3: value ^= latch_[p]; break;
            default: break;
        }
        cell = uint8_t((value & bitMask) | (latch_[p] & ~bitMask));
    }
}

uint8_t VgaCard::romRead(uint32_t off) { return off < rom.size() ? rom[off] : 0xFF; }

// --- scanout ------------------------------------------------------------------------

namespace {

// n pixel values as their colours, the arrays apart (no store can change
// the next value), four at a time.
void lookUp(const uint8_t* __restrict values, uint32_t n, const uint32_t* __restrict colours,
            uint32_t* __restrict out) {
    uint32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const uint32_t c0 = colours[values[x]], c1 = colours[values[x + 1]], c2 = colours[values[x + 2]];
        out[x] = c0, out[x + 1] = c1, out[x + 2] = c2, out[x + 3] = colours[values[x + 3]];
    }
    for (; x < n; ++x) out[x] = colours[values[x]];
}

}  // namespace

uint32_t VgaCard::dacColour(uint8_t pixel) const {
    const uint8_t* c = dac.rgb[pixel & dac.mask];
    return (uint32_t(expand6(c[0])) << 16) | (uint32_t(expand6(c[1])) << 8) | expand6(c[2]);
}

void VgaCard::dacColours(uint32_t (&colours)[256]) const {
    for (unsigned i = 0; i < 256; ++i) colours[i] = dacColour(uint8_t(i));
}

void VgaCard::scan(Picture& p, bool pixels) const {
    if (!pixels) p.rgb.clear();
    // Given below where the mode has them and they are asked.
    const bool values = p.withValues && pixels;
    p.values.clear();
    p.palette.clear();
    p.withValues = values;
    if (extMode_) {
        scanExtended(p, pixels);
    } else if (!(gc[6] & 0x01)) {
        scanText(p, pixels);
    } else {
        scanStandard256(p, pixels);
    }
}

// Text: the screen size only; the back ends draw no text.
void VgaCard::scanText(Picture& p, bool pixels) const {
    p.graphics = false;
    p.width = uint16_t(std::min<uint32_t>((crtc[1] + 1u) * 8, kMaxScan));
    uint32_t lines = crtc[0x12] | ((crtc[7] & 0x02) << 7) | ((crtc[7] & 0x40) << 3);
    p.height = uint16_t(std::min<uint32_t>(lines + 1, kMaxScan));
    if (pixels) p.rgb.assign(size_t(p.width) * p.height, 0);
}

// Graphics modes of the VGA register set, as the CRTC and sequencer say:
// chained (chain-4) or unchained 256 colours, or 16-colour planes.  A
// 256-colour line is the packed bytes from (start + y * pitch) * 4 in
// either case (an unchained pixel x lies in plane x & 3 of byte x >> 2).
void VgaCard::scanStandard256(Picture& p, bool pixels) const {
    p.graphics = true;
    const bool colour256 = (attr[0x10] & 0x40) || (gc[5] & 0x40);
    uint32_t lines = (crtc[0x12] | ((crtc[7] & 0x02) << 7) | ((crtc[7] & 0x40) << 3)) + 1u;
    uint32_t repeat = ((crtc[9] & 0x1F) + 1u) * ((crtc[9] & 0x80) ? 2u : 1u);
    uint32_t height = std::min<uint32_t>(lines / repeat, kMaxScan);
    uint32_t chars = crtc[1] + 1u;
    uint32_t width = std::min<uint32_t>(colour256 ? chars * 4 : chars * 8, kMaxScan);
    // Line step: CR13 counts pairs of plane bytes; a chained line holds
    // four times as many packed bytes.
    uint32_t pitch = crtc[0x13] * 2u;
    uint32_t start = (uint32_t(crtc[0x0C]) << 8) | crtc[0x0D];
    p.width = uint16_t(width);
    p.height = uint16_t(height);
    if (!pixels) return;
    p.rgb.resize(size_t(width) * height);
    uint32_t colours[256];
    dacColours(colours);
    const size_t n = vram.size();
    const uint8_t* mem = vram.data();
    const bool values = p.withValues && colour256;
    if (values) p.values.resize(size_t(width) * height), p.palette.assign(colours, colours + 256);
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* out = &p.rgb[size_t(y) * width];
        const uint64_t line = uint64_t(start) + uint64_t(y) * pitch;
        if (colour256) {
            const uint64_t a = line * 4;
            // Past the end of video memory: colour 0.
            const uint32_t inside = a >= n ? 0 : uint32_t(std::min<uint64_t>(width, n - a));
            lookUp(mem + a, inside, colours, out);
            std::fill(out + inside, out + width, colours[0]);
            if (values) {
                uint8_t* v = &p.values[size_t(y) * width];
                std::copy_n(mem + a, inside, v);
                std::fill(v + inside, v + width, uint8_t(0));
            }
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t pixel = 0;
            uint64_t off = line + (x >> 3);
            if (off * 4 + 3 < n) {
                uint8_t bit = uint8_t(0x80 >> (x & 7));
                uint8_t c = 0;
                for (int pl = 0; pl < 4; ++pl)
                    if (mem[off * 4 + pl] & bit) c |= uint8_t(1 << pl);
                c &= attr[0x12] & 0x0F;
                pixel = attr[c];
            }
            out[x] = colours[pixel];
        }
    }
}

// A mode of the chip's extended addressing: packed pixels from offset 0.
void VgaCard::scanExtended(Picture& p, bool pixels) const {
    const BiosMode& m = *extMode_;
    p.graphics = true;
    p.width = std::min<uint16_t>(m.width, kMaxScan);
    p.height = std::min<uint16_t>(m.height, kMaxScan);
    if (!pixels) return;
    p.rgb.resize(size_t(p.width) * p.height);
    const BiosMode::Kind kind = extendedKind(m);
    const uint32_t bytes = BiosMode::bytesPerPixel(kind);
    const size_t n = vram.size();
    const uint8_t* mem = vram.data();
    uint32_t colours[256];
    if (bytes == 1) dacColours(colours);
    // The values where every pixel lies in video memory (past it the
    // picture is black, which no value need show).
    const bool values = p.withValues && bytes == 1 && uint64_t(p.height) * m.pitch <= n && m.pitch >= p.width;
    if (values) p.values.resize(size_t(p.width) * p.height), p.palette.assign(colours, colours + 256);
    for (uint32_t y = 0; y < p.height; ++y) {
        uint32_t* out = &p.rgb[size_t(y) * p.width];
        const uint64_t row = uint64_t(y) * m.pitch;
        // The pixels wholly inside video memory; the rest black.
        const uint32_t inside = row >= n ? 0 : uint32_t(std::min<uint64_t>(p.width, (n - row) / bytes));
        const uint8_t* v = mem + (row < n ? row : 0);
        if (kind == BiosMode::Direct15) {
            for (uint32_t x = 0; x < inside; ++x) {
                uint16_t w = uint16_t(v[2 * x] | (v[2 * x + 1] << 8));
                out[x] = (uint32_t(expand5((w >> 10) & 31)) << 16) | (uint32_t(expand5((w >> 5) & 31)) << 8) |
                         expand5(w & 31);
            }
        } else if (kind == BiosMode::Direct16) {
            for (uint32_t x = 0; x < inside; ++x) {
                uint16_t w = uint16_t(v[2 * x] | (v[2 * x + 1] << 8));
                out[x] = (uint32_t(expand5((w >> 11) & 31)) << 16) | (uint32_t(expand6((w >> 5) & 63)) << 8) |
                         expand5(w & 31);
            }
        } else if (bytes >= 3) {
            for (uint32_t x = 0; x < inside; ++x) {
                const uint8_t* c = v + size_t(x) * bytes;
                out[x] = (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | c[0];
            }
        } else {
            lookUp(v, inside, colours, out);
            if (values) std::copy_n(v, p.width, &p.values[size_t(y) * p.width]);
        }
        std::fill(out + inside, out + p.width, 0u);
    }
}

}  // namespace emu
