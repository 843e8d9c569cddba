#include "emu/cards/vesa.h"

#include "emu/cards/registry.h"
#include "emu/machine.h"

namespace emu {

namespace {

// ROM layout of the BIOS data the information block points at.
constexpr uint16_t kOemString = 0x0100;
constexpr uint16_t kVendor = 0x0140;
constexpr uint16_t kProduct = 0x0160;
constexpr uint16_t kRevision = 0x0180;
constexpr uint16_t kModeList = 0x0200;

constexpr uint16_t kOk = 0x004F;
constexpr uint16_t kFailed = 0x014F;

struct VesaModeDef {
    uint16_t number;
    BiosMode::Kind kind;
    uint16_t width, height;
    uint8_t bdaMode;  // the number the BIOS data area records
};

// The mode numbers of the VBE standard: the packed 256-colour modes, then
// for each size its 32K (1:5:5:5), 64K (5:6:5) and 16.8M (8:8:8, three bytes
// a pixel) colour modes.
const VesaModeDef kVesaModes[] = {
    {0x100, BiosMode::Packed8, 640, 400, 0x5C},     {0x101, BiosMode::Packed8, 640, 480, 0x5D},
    {0x103, BiosMode::Packed8, 800, 600, 0x5E},     {0x105, BiosMode::Packed8, 1024, 768, 0x62},
    {0x107, BiosMode::Packed8, 1280, 1024, 0x6A},   {0x10D, BiosMode::Direct15, 320, 200, 0x74},
    {0x10E, BiosMode::Direct16, 320, 200, 0x75},    {0x10F, BiosMode::Direct24, 320, 200, 0x76},
    {0x110, BiosMode::Direct15, 640, 480, 0x70},    {0x111, BiosMode::Direct16, 640, 480, 0x77},
    {0x112, BiosMode::Direct24, 640, 480, 0x78},    {0x113, BiosMode::Direct15, 800, 600, 0x71},
    {0x114, BiosMode::Direct16, 800, 600, 0x79},    {0x115, BiosMode::Direct24, 800, 600, 0x7A},
    {0x116, BiosMode::Direct15, 1024, 768, 0x72},   {0x117, BiosMode::Direct16, 1024, 768, 0x7B},
    {0x118, BiosMode::Direct24, 1024, 768, 0x7C},   {0x119, BiosMode::Direct15, 1280, 1024, 0x73},
    {0x11A, BiosMode::Direct16, 1280, 1024, 0x7D},  {0x11B, BiosMode::Direct24, 1280, 1024, 0x7E},
};

// The direct colour fields of the mode information (offsets 1Fh-26h): the
// size and position of red, green, blue and the reserved bits.
struct ColourFields {
    uint8_t bits;  // bits per pixel (offset 19h)
    uint8_t fields[8];
};
ColourFields colourFields(BiosMode::Kind kind) {
    switch (kind) {
        case BiosMode::Direct15: return {15, {5, 10, 5, 5, 5, 0, 1, 15}};
        case BiosMode::Direct16: return {16, {5, 11, 6, 5, 5, 0, 0, 0}};
        case BiosMode::Direct24: return {24, {8, 16, 8, 8, 8, 0, 0, 0}};
        case BiosMode::Direct32: return {32, {8, 16, 8, 8, 8, 0, 8, 24}};
        default: return {8, {}};
    }
}

}  // namespace

VesaCard::VesaCard(uint32_t vramKB, uint16_t granularity, BiosMode::Kind trueColour)
    : VgaCard(vramKB), granularityKB(granularity) {
    windowPosition_ = &window_;
    windowGranularityKB_ = &granularityKB;
    setTrueColour(trueColour);
    writeModeList();
    putRom(kOemString, "Emulated SuperVGA VBE 2.0");
    putRom(kVendor, "ZANTOR emulation");
    putRom(kProduct, "SuperVGA");
    putRom(kRevision, "1.0");
}

void VesaCard::setTrueColour(BiosMode::Kind trueColour) {
    for (const VesaModeDef& d : kVesaModes) {
        if (withdrawn(d.number)) continue;
        // Once they are there, only the true-colour modes change.
        if (findMode(d.number) && d.kind != BiosMode::Direct24) continue;
        const BiosMode::Kind kind = d.kind == BiosMode::Direct24 ? trueColour : d.kind;
        BiosMode m = BiosMode::linear(d.number, kind, d.width, d.height);
        m.bdaMode = d.bdaMode;
        addMode(m);
    }
}

bool VesaCard::withdrawn(uint16_t number) const {
    for (uint16_t n : withdrawn_)
        if (n == number) return true;
    return false;
}

void VesaCard::withdrawMode(uint16_t number) {
    withdrawn_.push_back(number);
    removeMode(number);
    writeModeList();
}

// The mode list the information block points at, ended by FFFFh.
void VesaCard::writeModeList() {
    uint16_t list = kModeList;
    for (const VesaModeDef& d : kVesaModes) {
        if (withdrawn(d.number)) continue;
        putRomWord(list, d.number);
        list = uint16_t(list + 2);
    }
    putRomWord(list, 0xFFFF);
}

void VesaCard::setPitch(uint16_t vesaMode, uint32_t bytesPerLine) {
    const BiosMode* m = findMode(vesaMode);
    if (!m || !m->extended) return;
    BiosMode copy = *m;
    copy.pitch = bytesPerLine;
    addMode(copy);
}

void VesaCard::attachPorts(Machine& m) {
    // The window function: the same as INT 10h AX=4F05h, by far call.
    m.mapFarEntry(makeFar(0xC000, kWindowFunctionOffset), [this](Regs& r) { windowControl(r); });
    // The BIOS entry: the window call, which comes once for every bank a
    // program crosses, answered first; everything else as the VGA BIOS
    // (with this card's extension) answers it.
    m.setInterruptDirect(0x10, this, [](void* c, Regs& r) {
        VesaCard& card = *static_cast<VesaCard*>(c);
        if (r.ax == 0x4F05)
            card.windowControl(r);
        else
            card.videoBios(r);
    });
}

VgaCard::Banks VesaCard::banks() const { return positionBanks(); }

void VesaCard::modeSet(const BiosMode& mode) {
    window_ = 0;
    vesaMode_ = mode.number;
}

bool VesaCard::biosExtension(Regs& r) {
    if (hi(r.ax) != 0x4F) return false;
    if (lo(r.ax) == 0x05) {  // the window, once for every bank a program crosses: kept short
        windowControl(r);
        return true;
    }
    return otherFunction(r);
}

bool VesaCard::otherFunction(Regs& r) {
    switch (lo(r.ax)) {
        case 0x00: infoBlock(r); return true;
        case 0x01: modeInfo(r); return true;
        case 0x02: setVesaMode(r); return true;
        case 0x03:
            r.bx = vesaMode_;
            r.ax = kOk;
            return true;
        case 0x05: windowControl(r); return true;
        default: return true;  // other VBE functions: not supported, nothing changes
    }
}

// AX=4F00h: the information block at ES:DI, 256 bytes (512 when the caller
// put "VBE2" there).
void VesaCard::infoBlock(Regs& r) {
    Machine& m = *machine_;
    const uint32_t at = (uint32_t(r.es) << 4) + r.di;
    const bool vbe2 = m.read8(at) == 'V' && m.read8(at + 1) == 'B' && m.read8(at + 2) == 'E' && m.read8(at + 3) == '2';
    const uint32_t size = vbe2 ? 512 : 256;
    for (uint32_t i = 0; i < size; ++i) m.write8(at + i, 0);
    const char sig[4] = {'V', 'E', 'S', 'A'};
    for (uint32_t i = 0; i < 4; ++i) m.write8(at + i, uint8_t(sig[i]));
    m.write16(at + 0x04, 0x0200);
    m.write16(at + 0x06, kOemString);
    m.write16(at + 0x08, 0xC000);
    m.write16(at + 0x0E, kModeList);
    m.write16(at + 0x10, 0xC000);
    m.write16(at + 0x12, uint16_t(vram.size() / 65536));
    if (vbe2) {
        m.write16(at + 0x14, 0x0100);
        m.write16(at + 0x16, kVendor);
        m.write16(at + 0x18, 0xC000);
        m.write16(at + 0x1A, kProduct);
        m.write16(at + 0x1C, 0xC000);
        m.write16(at + 0x1E, kRevision);
        m.write16(at + 0x20, 0xC000);
    }
    r.ax = kOk;
}

// AX=4F01h: the mode information of mode CX at ES:DI, 256 bytes.
void VesaCard::modeInfo(Regs& r) {
    const BiosMode* mode = findMode(uint16_t(r.cx & 0x3FFF));
    if (!mode || !mode->extended) {
        r.ax = kFailed;
        return;
    }
    Machine& m = *machine_;
    const uint32_t at = (uint32_t(r.es) << 4) + r.di;
    for (uint32_t i = 0; i < 256; ++i) m.write8(at + i, 0);
    const bool direct = mode->kind != BiosMode::Packed8;
    const ColourFields colour = colourFields(mode->kind);
    // Attributes: supported (when it fits in memory), extended information,
    // BIOS output, colour, graphics.
    m.write16(at + 0x00, uint16_t(0x1E | (fitsMemory(*mode) ? 0x01 : 0x00)));
    m.write8(at + 0x02, 0x07);  // window A: exists, readable, writable
    m.write8(at + 0x03, 0x00);  // no window B
    m.write16(at + 0x04, granularityKB);
    m.write16(at + 0x06, 64);
    m.write16(at + 0x08, 0xA000);
    m.write16(at + 0x0A, 0x0000);
    m.write16(at + 0x0C, kWindowFunctionOffset);
    m.write16(at + 0x0E, 0xC000);
    m.write16(at + 0x10, uint16_t(mode->pitch));
    m.write16(at + 0x12, mode->width);
    m.write16(at + 0x14, mode->height);
    m.write8(at + 0x16, 8);
    m.write8(at + 0x17, 16);
    m.write8(at + 0x18, 1);
    m.write8(at + 0x19, colour.bits);
    m.write8(at + 0x1A, 1);
    m.write8(at + 0x1B, direct ? 6 : 4);  // direct colour, packed pixel
    uint64_t page = uint64_t(mode->pitch) * mode->height;
    uint64_t pages = page ? vram.size() / page : 0;
    m.write8(at + 0x1D, uint8_t(pages > 0 ? (pages - 1 > 255 ? 255 : pages - 1) : 0));
    m.write8(at + 0x1E, 1);
    if (direct)
        for (uint32_t i = 0; i < 8; ++i) m.write8(at + 0x1F + i, colour.fields[i]);
    r.ax = kOk;
}

// AX=4F02h: set mode BX (bit 15: keep video memory).  Standard VGA modes
// are set as by AH=00h.
void VesaCard::setVesaMode(Regs& r) {
    const uint16_t number = uint16_t(r.bx & 0x3FFF);
    const bool keep = r.bx & 0x8000;
    if (r.bx & 0x4000) {  // no linear frame buffer on this card
        r.ax = kFailed;
        return;
    }
    if (number < 0x100) {  // a standard mode, as AH=00h sets it
        const BiosMode* mode = findMode(number);
        Regs t = r;
        t.ax = uint16_t(number | (keep ? 0x80 : 0));
        videoBios(t);
        r.ax = mode && !mode->extended ? kOk : kFailed;
        return;
    }
    r.ax = setMode(number, keep) ? kOk : kFailed;
}

// AX=4F05h (or the window function): BH=0 sets window BL to DX, BH=1 reads
// it back.  Only window A exists.
void VesaCard::windowControl(Regs& r) {
    if (lo(r.bx) != 0 || hi(r.bx) > 1) {
        r.ax = kFailed;
        return;
    }
    if (hi(r.bx) == 0)
        window_ = r.dx;
    else
        r.dx = window_;
    r.ax = kOk;
}

std::unique_ptr<Card> make_vesa(const CardOptions& o) {
    return std::make_unique<VesaCard>(o.vramOr(2048));
}

}  // namespace emu
