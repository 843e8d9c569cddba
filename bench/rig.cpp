/*
 * Sets up an emulated PC around a chosen display card, switches it into a display mode by running
 * the player's own mode code under hostrun::runGuarded, and fills DOS memory with payloads. A
 * failed step leaves its reason in error, and the mode setters refuse to run unless ok() holds.
 * Blocks handed out by put stay allocated until the destructor.
 */
#include "rig.h"

#include <cstring>

#include "anim/dosmem.h"
#include "anim/source.h"
#include "driver/driver.h"
#include "emu/cards/vesa.h"
#include "encoder/demo.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/frame_target.h"
#include "svga/detect.h"
#include "svga/mode256.h"
#include "svga/video_state.h"
#include "tests/support/test_pc.h"

namespace bench {

namespace {
emu::PcOptions options(const std::string& card, int vramKB, bool hicolorDac) {
    emu::PcOptions o;
    o.card = card;
    o.vramKB = vramKB;
    o.hicolorDac = hicolorDac;
    return o;
}
}  // namespace

Rig::Rig(const std::string& card, int vramKB, uint16_t vesaGranularityKB, bool hicolorDac)
    : Rig(options(card, vramKB, hicolorDac), vesaGranularityKB) {}

Rig::Rig(const emu::PcOptions& o, uint16_t vesaGranularityKB) {
    const std::string& card = o.card;
    pc_ = ztest::startPc(o);
    if (!pc_) {
        error = "no card " + card + " with " + std::to_string(o.vramKB) + " KB";
        return;
    }
    pc_->consoleOut = [](const char*, size_t) {};
    card_ = dynamic_cast<emu::VgaCard*>(pc_->card());
    if (!card_) {
        error = card + " is not built on the VGA core";
        return;
    }
    if (vesaGranularityKB) {
        auto* vesa = dynamic_cast<emu::VesaCard*>(card_);
        if (!vesa) {
            error = card + " has no VESA BIOS";
            // The PC itself did start, so clearing card_ is what makes ok() report the failure.
            card_ = nullptr;
            return;
        }
        vesa->granularityKB = vesaGranularityKB;
    }
}

Rig::~Rig() {
    if (pc_) {
        // farFree takes no PC argument, so this rig's PC is made current first. The blocks go back
        // while pc_ still exists, as members are destroyed after this body.
        emu::setCurrent(pc_.get());
        for (FarPtr p : blocks_) farFree(p);
    }
}

bool Rig::mode256(int16_t mode) {
    if (!ok()) return false;
    // A call that stores no result leaves -1, which matches none of the modes 0 to 4.
    int16_t got = -1;
    hostrun::runGuarded(*pc_, [&] { got = setMode256(mode); });
    if (got != mode) {
        error = card_->name() + " gives mode " + std::to_string(got) + " for " + std::to_string(mode);
        return false;
    }
    return true;
}

bool Rig::hicolor640() {
    if (!ok()) return false;
    uint16_t got = 0;
    hostrun::runGuarded(*pc_, [&] { got = setHiColorMode(2, true); });
    if (got != 1) {
        error = card_->name() + " sets no 640x480 HiColor mode";
        return false;
    }
    return true;
}

FarPtr Rig::put(const enc::Bytes& bytes) {
    emu::setCurrent(pc_.get());
    // An empty payload still takes one byte, so it too gets an address of its own.
    FarPtr p = farAlloc(uint16_t(bytes.size() ? bytes.size() : 1));
    if (farIsNull(p)) return p;
    blocks_.push_back(p);
    std::memcpy(pc_->ram() + farLinear(p), bytes.data(), bytes.size());
    return p;
}

std::vector<enc::Frame> sunsetFrames(int w, int h, int count) { return enc::demo::sunset(w, h, count); }
std::vector<enc::FlhFrame> ballsFrames(int w, int h, int count) { return enc::demo::balls(w, h, count); }

}  // namespace bench
