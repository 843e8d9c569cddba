// The emulated PC the benchmarks draw on: a card in a display mode set by
// the player's own mode code, and DOS memory holding the chunk payloads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "encoder/encoder.h"
#include "platform/platform.h"

namespace bench {

class Rig {
public:
    // A PC with the named card (vramKB < 0: the card's usual amount; a VESA
    // granularity of 0 keeps the card's own).  Null-safe: ok() tells.
    Rig(const std::string& card, int vramKB = -1, uint16_t vesaGranularityKB = 0, bool hicolorDac = false);
    explicit Rig(const emu::PcOptions& options, uint16_t vesaGranularityKB = 0);
    ~Rig();
    bool ok() const { return pc_ != nullptr && card_ != nullptr; }
    std::string error;

    // The 256-colour mode by the player's numbering (0: 320x200 ... 4:
    // 1024x768); false (and error set) when the rig is not usable or the
    // card cannot give exactly that mode.
    bool mode256(int16_t mode);
    // HiColor mode 2 (640x480, 15-bit); false (and error set) when it
    // cannot be set.
    bool hicolor640();

    // Copies bytes into DOS memory (allocated once per call, freed with the
    // rig) and returns their far address.  At most 65,535 bytes.
    FarPtr put(const enc::Bytes& bytes);

    emu::Pc& pc() { return *pc_; }
    emu::VgaCard& card() { return *card_; }

private:
    std::unique_ptr<emu::Pc> pc_;
    emu::VgaCard* card_ = nullptr;
    std::vector<FarPtr> blocks_;
};

// Pictures for the benchmarks: frames of the demo generators, size w x h.
std::vector<enc::Frame> sunsetFrames(int w, int h, int count);
std::vector<enc::FlhFrame> ballsFrames(int w, int h, int count);

}  // namespace bench
