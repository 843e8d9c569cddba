#include "emu/vga/vga_card.h"

#include "emu/bios_text.h"
#include "emu/machine.h"

namespace emu {

VgaCard::VgaCard(uint32_t vramKB) : vram(vramKB * 1024, 0), rom(0x8000, 0) {
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = 0x40;  // 32 KB
}

void VgaCard::attach(Machine& m) {
    machine_ = &m;
    Machine::Service prev = m.hookInterrupt(0x10, [this, prev = Machine::Service()](Regs& r) {
        textBios(*machine_, r);
    });
    (void)prev;
}

uint8_t VgaCard::memRead(uint32_t a) {
    uint32_t o = a - 0xA0000;
    return o < vram.size() ? vram[o] : 0xFF;
}

void VgaCard::memWrite(uint32_t a, uint8_t v) {
    uint32_t o = a - 0xA0000;
    if (o < vram.size()) vram[o] = v;
}

uint8_t VgaCard::romRead(uint32_t off) { return off < rom.size() ? rom[off] : 0xFF; }

Picture VgaCard::scanout() { return Picture{}; }

}  // namespace emu
