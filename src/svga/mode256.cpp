// Setting the 256-colour modes.
#include "svga/mode256.h"

#include "platform/platform.h"
#include "svga/bank.h"
#include "svga/chipset.h"
#include "svga/detect.h"
#include "svga/vesa.h"
#include "svga/video_state.h"

namespace {

const uint16_t kNominalWidth[4] = {640, 640, 800, 1024};

void biosSetMode(uint8_t mode) {
    Regs r{};
    r.ax = mode;  // AH = 00h
    softInt(0x10, r);
}

// Asks the VESA BIOS for the mode information of mode, takes the bytes per
// line and the window granularity from it, and sets the mode.
void setVesaMode(uint16_t mode) {
    vesaModeInfo(mode);
    videoState.bytesPerLine = vesaBlockWord(0x10);
    videoState.vesaGranularityKB = vesaBlockWord(0x04);
    vesaSetMode(mode);
}

// Modes 1 to 4 (index 0 to 3).
void setSvgaMode(uint16_t index) {
    videoState.screenWidth = videoState.bytesPerLine = kNominalWidth[index];
    const Chipset* row = modeChipset();
    if (!row) return;  // a chipset without BIOS modes
    const ModeCell& cell = row->modes[index];
    Regs r{};
    switch (row->call) {
        case CALL_VESA: setVesaMode(cell.biosMode); break;
        case CALL_SET_MODE: biosSetMode(uint8_t(cell.biosMode)); break;
        case CALL_EVEREX:
            r.ax = 0x0070;
            r.bx = cell.biosMode;
            softInt(0x10, r);
            break;
        case CALL_VIDEO7:
            r.ax = 0x6F05;
            r.bx = cell.biosMode;
            softInt(0x10, r);
            break;
        case CALL_NONE: break;
    }
    videoState.currentBank = 0xFFFF;
    if (cell.width) videoState.screenWidth = cell.width;
    if (cell.bytesPerLine) videoState.bytesPerLine = cell.bytesPerLine;
    uint16_t h = biosScreenHeight();
    if (index == 2 && h > 550) h = 600;
    videoState.screenHeight = h;
}

// Whether the chipset found has a BIOS mode for SuperVGA mode 1 to 5.
bool haveSvgaMode(int16_t mode) {
    if (mode == 5) return videoState.isVesa != 0;
    return modeChipset() != nullptr;
}

// The height the BIOS left is snapped to the mode's own: near h, or else.
uint16_t snapHeight(uint16_t h, int near, int within, uint16_t otherwise) {
    int d = int(h) - near;
    return (d >= -within && d <= within) ? uint16_t(near) : otherwise;
}

}  // namespace

uint16_t biosScreenHeight() {
    uint8_t rows = uint8_t(peekB(makeFar(0x0040, 0x0084)) + 1);
    uint8_t charHeight = peekB(makeFar(0x0040, 0x0085));
    return uint16_t(rows * charHeight);
}

void setVga320x200() {
    videoState.screenWidth = 320;
    videoState.bytesPerLine = 320;
    videoState.screenHeight = 200;
    videoState.granularityKB = 64;
    videoState.currentBank = 0;
    biosSetMode(0x13);
}

void setVga360x480() {
    videoState.screenWidth = 360;
    videoState.bytesPerLine = 90;  // in each of the four planes
    videoState.screenHeight = 480;
    videoState.granularityKB = 64;
    biosSetMode(0x13);
    portOutW(0x3C4, 0x0604);  // SR04: chain-4 off
    portOutW(0x3C4, 0x0F02);  // SR02: write all four planes
    blockFillWord(makeFar(0xA000, 0), 0, 21600);
    portOutW(0x3C4, 0x0100);  // SR00: synchronous reset
    portOut(0x3C2, 0xE7);     // Misc Output
    portOutW(0x3C4, 0x0300);  // SR00: running again
    portOut(0x3D4, 0x11);
    uint8_t cr11 = portIn(0x3D5);
    portOutW(0x3D4, makeWord(uint8_t(cr11 & 0x7F), 0x11));  // unlock CR00-CR07
    static const uint16_t crtc[17] = {
        0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
        0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317,
    };
    for (uint16_t w : crtc) portOutW(0x3D4, w);
}

void setSvga640x400() { setSvgaMode(0); }
void setSvga640x480() { setSvgaMode(1); }
void setSvga800x600() { setSvgaMode(2); }
void setSvga1024x768() { setSvgaMode(3); }

void setSvga1280x1024() {
    if (!videoState.isVesa) return;
    videoState.screenWidth = 1280;
    videoState.screenHeight = 1024;
    videoState.bytesPerLine = 1280;
    setVesaMode(0x107);
}

void clearAllBanks(uint16_t colour) {
    uint16_t g = videoState.granularityKB;
    if (g == 0) return;  // nothing detected yet: no bank unit known
    int banks = int(videoState.memoryKB) / int(g);
    for (int n = 0; n < banks; ++n) {
        BankSwitch(uint16_t(n));
        blockFill(makeFar(0xA000, 0), uint8_t(colour), uint32_t(g) * 1024);
    }
}

int16_t setMode256(int16_t mode) {
    uint16_t superVga = detectChipset();
    if (!superVga) {
        if (vgaMissing()) {
            videoState.modeNumber = -1;
            return -1;
        }
        if (mode != 6) mode = 0;
    } else {
        int16_t memory = videoState.memoryKB;
        if (mode == 5 && memory < 1280) mode = 4;
        if ((mode == 4 || mode == 5) && memory < 1024) mode = 3;
        if (mode >= 2 && mode <= 5 && memory < 512) mode = 1;
    }
    // Refused: a number outside 0 to 6, or a SuperVGA mode the chipset has
    // no BIOS mode for (Cirrus and Acumos have none; 1280x1024 needs VESA).
    if (uint16_t(mode) > 6 || (mode >= 1 && mode <= 5 && !haveSvgaMode(mode))) {
        videoState.modeNumber = -1;
        return -1;
    }
    uint16_t& h = videoState.screenHeight;
    switch (mode) {
        case 0:
            setVga320x200();
            h = 200;
            videoState.bytesPerLine = 320;
            break;
        case 1:
            setSvga640x400();
            h = snapHeight(h, 350, 30, 400);
            break;
        case 2:
            setSvga640x480();
            h = 480;
            break;
        case 3:
            setSvga800x600();
            h = snapHeight(h, 600, 100, 480);
            break;
        case 4:
            setSvga1024x768();
            h = snapHeight(h, 768, 100, 480);
            break;
        case 5:
            setSvga1280x1024();
            h = snapHeight(h, 1024, 100, 480);
            break;
        default:  // 6
            setVga360x480();
            break;
    }
    videoState.modeNumber = mode;
    clearAllBanks(0);
    return mode;
}
