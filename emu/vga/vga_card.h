// The VGA core shared by every emulated adapter.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/card.h"

namespace emu {

class VgaCard : public Card {
public:
    explicit VgaCard(uint32_t vramKB = 256);
    void attach(Machine& m) override;
    uint8_t memRead(uint32_t linear) override;
    void memWrite(uint32_t linear, uint8_t v) override;
    uint8_t romRead(uint32_t off) override;
    Picture scanout() override;
    std::string name() const override { return "vga"; }

    std::vector<uint8_t> vram;
    std::vector<uint8_t> rom;

protected:
    Machine* machine_ = nullptr;
};

}  // namespace emu
