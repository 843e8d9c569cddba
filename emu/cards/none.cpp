// No VGA at all: a colour text adapter with 32 KB of text memory at
// B8000h, no VGA registers, no video BIOS (INT 10h changes nothing) and no
// ROM at C000h.
#include "emu/cards/registry.h"
#include "emu/machine.h"

namespace emu {

namespace {

class NoneCard : public Card {
public:
    void attach(Machine&) override {}
    uint8_t memRead(uint32_t a) override { return a >= kBase ? text_[a - kBase] : 0xFF; }
    void memWrite(uint32_t a, uint8_t v) override {
        if (a >= kBase) text_[a - kBase] = v;
    }
    uint8_t romRead(uint32_t) override { return 0xFF; }
    Picture scanout() override {
        Picture p;
        p.width = 640;
        p.height = 200;
        p.graphics = false;
        p.rgb.assign(size_t(p.width) * p.height, 0);
        return p;
    }
    std::string name() const override { return "none"; }

private:
    static constexpr uint32_t kBase = 0xB8000;
    uint8_t text_[0x8000] = {};
};

}  // namespace

std::unique_ptr<Card> make_none(const CardOptions&) { return std::make_unique<NoneCard>(); }

}  // namespace emu
