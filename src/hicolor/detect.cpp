// Finding the HiColor card and naming its DAC.
#include "hicolor/hicolor.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "svga/vesa.h"

uint16_t HiColorCard = HICOLOR_NONE;

namespace {

// The DAC type text, kept until the next dacTypeName.
char dacText[34];

const char atiSignature[] = "761295520";

void copyText(const char* text) {
    uint16_t i = 0;
    for (; text[i] != 0 && i + 1 < uint16_t(sizeof dacText); ++i) dacText[i] = text[i];
    dacText[i] = 0;
}

}  // namespace

uint16_t probeVesaBios() { return vesaInfo() == 0x004F ? 1 : 0; }

uint16_t probeTseng4000() {
    // The key that opens the Tseng extended registers.
    portOut(0x3BF, 0x03);
    portOut(0x3D8, 0xA0);

    // Attribute register 16h (index with the palette-address-source bit):
    // on an ET4000 its bit 4 can be set and cleared.
    portIn(0x3DA);
    portOut(0x3C0, 0x36);
    uint8_t old = portIn(0x3C1);
    portOut(0x3C0, uint8_t(old | 0x10));
    uint8_t b = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, uint8_t(portIn(0x3C1) & ~0x10));
    uint8_t c = portIn(0x3C1);
    portOut(0x3C0, 0x36);
    portOut(0x3C0, old);
    if ((c & 0x10) != 0 || (b & 0x10) == 0) return 0;

    // CRTC register 33h holds any value written to it on an ET4000.
    portOut(0x3D4, 0x33);
    uint8_t crtcOld = portIn(0x3D5);
    portOut(0x3D5, 0x0A);
    uint8_t e = portIn(0x3D5);
    portOut(0x3D5, 0x05);
    uint8_t f = portIn(0x3D5);
    portOut(0x3D5, crtcOld);
    return (f == 0x05 && e == 0x0A) ? 1 : 0;
}

uint16_t probeHiColorDac() {
    // Four reads of the pixel mask open the command register of a HiColor
    // DAC; on an ordinary DAC every read gives the mask.
    portIn(0x3C8);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    portOut(0x3C6, 0x00);
    portOut(0x3C6, 0xFF);
    for (int i = 0; i < 4; ++i) portIn(0x3C6);
    uint8_t v = portIn(0x3C6);
    portIn(0x3C8);
    return v != 0xFF ? 1 : 0;
}

uint16_t probeAtiXl() {
    FarPtr rom = makeFar(0xC000, 0x0031);
    for (uint16_t i = 0; i < 9; ++i)
        if (peekB(farAdd(rom, i)) != uint8_t(atiSignature[i])) return 0;
    // The BIOS that knows mode 72h answers through BP.
    Regs r = {};
    r.ax = 0x1272;
    r.bx = 0x5506;
    r.bp = 0xFFFF;
    videoBios(r);
    return r.bp != 0xFFFF ? 1 : 0;
}

uint16_t detectHiColorCard() {
    HiColorCard = HICOLOR_NONE;
    if (probeVesaBios())
        HiColorCard = HICOLOR_VESA;
    else if (probeTseng4000() && probeHiColorDac())
        HiColorCard = HICOLOR_TSENG4000;
    else if (probeAtiXl())
        HiColorCard = HICOLOR_ATIXL;
    return HiColorCard;
}

const char* dacTypeName() {
    if (!probeTseng4000()) {
        copyText("UNKNOWN.");
        return dacText;
    }
    Regs r = {};
    r.ax = 0x10F1;
    if (videoBios(r) != 0x0010) return nullptr;
    switch (r.bx) {
        case 0x0000: copyText("Ordinary (non-HiColor)"); break;
        case 0x0001: copyText("15bit (HiColor)"); break;
        case 0x0002: copyText("15/16bit (HiColor)"); break;
        case 0x0602: copyText("15/18bit (HiColor) (Genoa 7900sx)"); break;
        case 0x0802: copyText("15/24bit (HiColor) (Genoa 7900)"); break;
        case 0x2401: copyText("15bit (HiColor) (Speedstar)"); break;
        default: formatText(dacText, sizeof dacText, "UNKNOWN. BIOS returned: 0x%x", unsigned(r.bx)); break;
    }
    return dacText;
}
