// Setting HiColor modes and selecting 64 KB banks on the card that was found.
#include "hicolor/hicolor.h"
#include "platform/platform.h"
#include "svga/vesa.h"

uint16_t hiColorBytesPerLine = 0;
uint16_t hiColorWindowGranularityKB = 0;
uint16_t atiExtendedPort = 0;
uint16_t mappedHiColorBank = 200;

namespace {

// HiColor mode numbers 0 to 5 on each card.
const uint16_t vesaModes[6] = {0x110, 0x110, 0x110, 0x113, 0x116, 0x119};
const uint8_t tsengModes[5] = {0x2D, 0x2F, 0x2E, 0x30, 0x30};

const char* const vesaModeNames[6] = {"640x480x32k", "640x480x32k",  "640x480x32k",
                                      "800x600x32k", "1024x768x32k", "1280x1024x32k"};
const char* const tsengModeNames[6] = {"640x350x32k", "640x400x32k",  "640x480x32k",
                                       "800x600x32k", "1024x768x32k", "1280x1024x32k"};

// Banks 0 to 15 of the 1 MB of an ATI card, as register B2h takes them.
uint8_t atiBankValue(uint16_t bank) {
    return uint8_t(((bank & 0x07) * 0x22) | ((bank & 0x08) << 1) | ((bank & 0x08) >> 3));
}

}  // namespace

uint16_t setVesaHiColorMode(uint16_t mode, bool checkCard) {
    if (checkCard && !probeVesaBios()) return 0;
    if (mode > 5) return 0;
    uint16_t vesaMode = vesaModes[mode];

    if (vesaModeInfo(vesaMode) != 0x004F) {
        hiColorBytesPerLine = 0;
        return 0;
    }
    hiColorBytesPerLine = vesaBlockWord(0x10);
    hiColorWindowGranularityKB = vesaBlockWord(0x04);
    if (hiColorBytesPerLine == 0) return 0;
    return vesaSetMode(vesaMode) == 0x004F ? 1 : 0;
}

uint16_t setTsengHiColorMode(uint16_t mode, bool checkCard) {
    if (checkCard && !(probeHiColorDac() && probeTseng4000())) return 0;

    Regs q = {};
    q.ax = 0x10F1;  // DAC type: 0 is an ordinary DAC
    if (videoBios(q) != 0x0010 || q.bx == 0) return 0;

    hiColorBytesPerLine = 1280;
    if (mode > 4) return 0;
    if (mode >= 3) hiColorBytesPerLine = 1600;

    Regs r = {};
    r.ax = 0x10F0;
    r.bx = makeWord(hi(q.bx), tsengModes[mode]);
    return videoBios(r) == 0x0010 ? 1 : 0;
}

uint16_t setAtiHiColorMode(uint16_t mode, bool checkCard) {
    if (checkCard && !probeAtiXl()) return 0;

    Regs r = {};
    r.ax = 0x0072;
    if (videoBios(r) != 0x0010) return 0;

    hiColorBytesPerLine = 1280;
    if (mode > 4) return 0;  // mode 72h stays set
    atiExtendedPort = peekW(makeFar(0xC000, 0x0010));
    return 1;
}

uint16_t setHiColorMode(uint16_t mode, bool checkCard) {
    switch (detectHiColorCard()) {
        case HICOLOR_VESA: return setVesaHiColorMode(mode, checkCard);
        case HICOLOR_TSENG4000: return setTsengHiColorMode(mode, checkCard);
        case HICOLOR_ATIXL: return setAtiHiColorMode(mode, checkCard);
        default: return 0;
    }
}

void modifyIndexedRegister(uint16_t port, uint8_t index, uint8_t mask, uint8_t value) {
    portOut(port, index);
    uint8_t old = portIn(uint16_t(port + 1));
    uint8_t now = uint8_t((old & ~mask) | (value & mask));
    portOut(port, index);
    portOut(uint16_t(port + 1), now);
}

void selectHiColorBank(uint16_t bank) {
    if (bank == mappedHiColorBank) return;
    switch (HiColorCard) {
        case HICOLOR_VESA: {
            // A BIOS that reports a granularity of 0 would have us divide by
            // zero; such a window is taken to move in whole 64 KB steps.
            uint16_t granularity = hiColorWindowGranularityKB ? hiColorWindowGranularityKB : 64;
            vesaSetWindow(uint16_t(uint16_t(bank * 64u) / granularity));
            break;
        }
        case HICOLOR_TSENG4000:
            // Segment select: write segment in the low four bits, read
            // segment in the high four.
            portOut(0x3CD, uint8_t(bank * 16 + bank));
            break;
        case HICOLOR_ATIXL:
            // Extended register B2h holds the bank twice: its low three bits
            // in bits 1-3 (write bank) and 5-7 (read bank), bit 3 in bit 4
            // and in bit 0.  All four bits are needed: a 640x480 screen of
            // 15-bit pixels spans ten banks.
            modifyIndexedRegister(atiExtendedPort, 0xB2, 0xFF, atiBankValue(bank));
            break;
        default: break;
    }
    mappedHiColorBank = bank;
}

const char* hiColorCardName(uint16_t card) {
    switch (card) {
        case HICOLOR_VESA: return "VESA";
        case HICOLOR_TSENG4000: return "Tseng 4000";
        case HICOLOR_ATIXL: return "ATI XL";
        default: return "Unknown";
    }
}

const char* hiColorModeName(uint16_t card, uint16_t mode) {
    if (mode > 5) return "Unknown";
    switch (card) {
        case HICOLOR_VESA: return vesaModeNames[mode];
        case HICOLOR_TSENG4000: return tsengModeNames[mode];
        case HICOLOR_ATIXL: return "640x480x32k";
        default: return "Unknown";
    }
}

void resetHiColor() {
    HiColorCard = HICOLOR_NONE;
    hiColorBytesPerLine = 0;
    hiColorWindowGranularityKB = 0;
    atiExtendedPort = 0;
    mappedHiColorBank = 200;
}
