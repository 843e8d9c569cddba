// A plain VGA: the standard register set and BIOS, no SuperVGA extension.
// Its extension indexes hold nothing, so every SuperVGA test fails on it.
#include "emu/cards/registry.h"
#include "emu/vga/vga_card.h"

namespace emu {

std::unique_ptr<Card> make_vga(const CardOptions& o) {
    return std::make_unique<VgaCard>(o.vramOr(256));
}

}  // namespace emu
