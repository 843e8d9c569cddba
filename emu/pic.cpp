#include "emu/pic.h"

#include "emu/machine.h"

namespace emu {

void Pic::install() {
    m_.mapPorts(0x20, 0x21, [this](uint16_t p) { return read(p); }, [this](uint16_t p, uint8_t v) { write(p, v); });
}

void Pic::line(int irq, bool raised) {
    if (irq < 0 || irq > 7) return;
    const uint8_t bit = uint8_t(1u << irq);
    irr_ = raised ? uint8_t(irr_ | bit) : uint8_t(irr_ & ~bit);
}

uint8_t Pic::read(uint16_t port) {
    for (auto& f : sync_) f();
    if (port == 0x21) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic::write(uint16_t port, uint8_t v) {
    if (port == 0x21) {
        if (initWord_ > 0) {
            // ICW2 (the vector base), ICW3 (the cascade), ICW4: taken and
            // let go; the mask is cleared by the initialisation.
            if (--initWord_ == 1 && !icw4_) initWord_ = 0;
            return;
        }
        imr_ = v;
        return;
    }
    if (v & 0x10) {  // ICW1
        initWord_ = 3;
        icw4_ = v & 0x01;
        imr_ = 0;
        isr_ = 0;
        readIsr_ = false;
        return;
    }
    if (v & 0x08) {  // OCW3
        if (v & 0x02) readIsr_ = v & 0x01;
        return;
    }
    // OCW2: an end of interrupt, non-specific (20h) or specific (60h + n).
    if ((v & 0xE0) == 0x20) {
        for (int i = 0; i < 8; ++i)
            if (isr_ & (1u << i)) {
                isr_ = uint8_t(isr_ & ~(1u << i));
                break;
            }
    } else if ((v & 0xE0) == 0x60) {
        isr_ = uint8_t(isr_ & ~(1u << (v & 7)));
    }
}

}  // namespace emu
