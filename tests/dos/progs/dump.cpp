// DUMP <chip>: writes the picture of the current 256-colour or HiColor
// mode to PIC.BIN, reading video memory with its own bank selection, so that it
// checks the player's rather than sharing it.  chip: VGA, ET3000, ET4000,
// PARADISE or VESA.  The geometry comes from the VESA BIOS for a VESA
// mode, else the width from the BIOS data area and the height from the
// CRTC (the data area's rows times character height falls short of 600).
//   PIC.BIN: "ZDMP", width, height, BIOS mode (16 bits each, little-endian),
//            bytes per pixel and bits per pixel (a byte each), the 256 DAC
//            entries (6-bit R, G, B), then width x bytes per pixel bytes per
//            line.  Pixels of a direct colour mode as the VESA mode
//            information places them: 15 bits, little-endian words of 5
//            bits each of R, G, B from bit 10 down; 16 bits, 5, 6 and 5 from
//            bit 11 down; 24 and 32 bits, the bytes B, G, R (and one unused).
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

char* arguments[DOS_MAX_ARGS + 2];
uint8_t line[4096];
uint8_t info[256];
uint8_t dac[768];

enum Chip : uint8_t { VGA, ET3000, ET4000, PARADISE, VESA };

bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

Chip chip;
uint16_t granularityKB = 64;

void selectBank(uint16_t b) {
    switch (chip) {
    case VGA: break;
    case ET3000: portOut(0x3CD, uint8_t(0x40 | (b << 3) | b)); break;
    case ET4000: portOut(0x3CD, uint8_t((b << 4) | b)); break;
    case PARADISE:
        portOutW(0x3CE, 0x050F);
        portOutW(0x3CE, uint16_t(0x09 | ((b * 16) << 8)));
        break;
    case VESA: {
        Regs r{};
        r.ax = 0x4F05;
        r.dx = uint16_t(b * 64 / granularityKB);
        softInt(0x10, r);
        break;
    }
    }
}

bool writeAll(uint16_t handle, const void* p, uint16_t n) {
    Regs r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = n;
    FarPtr f = nearToFar(p, n);
    r.dx = f.off;
    r.ds = f.seg;
    softInt(0x21, r);
    return !(r.flags & FLAG_CARRY) && r.ax == n;
}

uint8_t crtc(uint8_t index) {
    portOut(0x3D4, index);
    return portIn(0x3D5);
}

// Vertical display end (CR12 with bits 8 and 9 in CR07) over the scan lines
// per pixel row (CR09 bits 0-4, doubled by bit 7).
uint16_t displayedLines() {
    uint8_t overflow = crtc(0x07), maxScan = crtc(0x09);
    uint16_t end = uint16_t(crtc(0x12) | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3));
    uint16_t perRow = uint16_t(((maxScan & 0x1F) + 1) << ((maxScan & 0x80) ? 1 : 0));
    return uint16_t((end + 1) / perRow);
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    const char* names[] = {"VGA", "ET3000", "ET4000", "PARADISE", "VESA"};
    bool known = false;
    for (uint8_t i = 0; argc == 2 && i < 5; ++i)
        if (same(arguments[1], names[i])) chip = Chip(i), known = true;
    if (!known) {
        printText("usage: DUMP VGA|ET3000|ET4000|PARADISE|VESA\n");
        return 2;
    }

    uint16_t mode = peekB(makeFar(0x40, 0x49));
    uint16_t width = uint16_t(peekW(makeFar(0x40, 0x4A)) * 8);
    uint16_t height = displayedLines();
    uint16_t pitch = width;
    uint16_t pixelBytes = 1;
    uint8_t pixelBits = 8;
    if (chip == VESA) {
        Regs q{};
        q.ax = 0x4F03;
        softInt(0x10, q);
        if (q.ax == 0x004F && q.bx >= 0x100) {
            Regs m{};
            m.ax = 0x4F01;
            m.cx = q.bx;
            FarPtr f = nearToFar(info, sizeof info);
            m.di = f.off;
            m.es = f.seg;
            softInt(0x10, m);
            if (m.ax == 0x004F) {
                mode = q.bx;
                granularityKB = word(info + 4) ? word(info + 4) : 64;
                pitch = word(info + 0x10);
                width = word(info + 0x12);
                height = word(info + 0x14);
                pixelBits = info[0x19];
                pixelBytes = uint16_t((pixelBits + 7) / 8);
            }
        }
    }
    uint16_t lineBytes = uint16_t(width * pixelBytes);
    if (lineBytes > sizeof line || width == 0 || height == 0 || pixelBytes > 4) {
        printText("unknown geometry %ux%u\n", unsigned(width), unsigned(height));
        return 1;
    }

    portOut(0x3C7, 0);
    for (uint16_t i = 0; i < sizeof dac; ++i) dac[i] = portIn(0x3C9);

    static const char fileName[] = "PIC.BIN";
    Regs c{};
    c.ax = 0x3C00;
    FarPtr nf = nearToFar(fileName, sizeof fileName);
    c.dx = nf.off;
    c.ds = nf.seg;
    softInt(0x21, c);
    if (c.flags & FLAG_CARRY) {
        printText("cannot create PIC.BIN\n");
        return 1;
    }
    uint16_t handle = c.ax;
    uint8_t head[12] = {'Z', 'D', 'M', 'P', lo(width), hi(width), lo(height), hi(height), lo(mode), hi(mode), lo(pixelBytes), pixelBits};
    bool ok = writeAll(handle, head, sizeof head) && writeAll(handle, dac, sizeof dac);
    uint32_t lastBank = 0xFFFFFFFFu;
    bool banked = uint32_t(pitch) * height > 0x10000u;
    for (uint16_t y = 0; ok && y < height; ++y) {
        uint32_t address = uint32_t(y) * pitch;
        uint16_t done = 0;
        while (done < lineBytes) {
            uint32_t bank = address >> 16;
            uint16_t off = uint16_t(address);
            uint32_t room = 0x10000u - off;
            uint16_t n = uint16_t(lineBytes - done);
            if (n > room) n = uint16_t(room);
            if (banked && bank != lastBank) {
                selectBank(uint16_t(bank));
                lastBank = bank;
            }
            blockCopy(nearToFar(line + done, n), makeFar(0xA000, off), n);
            done = uint16_t(done + n);
            address += n;
        }
        ok = writeAll(handle, line, lineBytes);
    }
    Regs z{};
    z.ax = 0x3E00;
    z.bx = handle;
    softInt(0x21, z);
    printText(ok ? "dumped %ux%u mode %x\n" : "write failed\n", unsigned(width), unsigned(height), unsigned(mode));
    return ok ? 0 : 1;
}
