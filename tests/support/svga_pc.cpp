/*
 * Builds a PC without extended memory and makes it current before resetting the video state and
 * the chipset detection.
 */
#include "support/svga_pc.h"

#include "svga/detect.h"
#include "svga/video_state.h"

namespace ztest {

std::unique_ptr<emu::Machine> startSvgaPc(const std::string& card, int vramKB) {
    emu::PcOptions o;
    o.card = card;
    o.vramKB = vramKB;
    o.xmsKB = 0;
    std::unique_ptr<emu::Machine> pc = emu::buildPc(o);
    emu::setCurrent(pc.get());
    resetVideoState();
    resetChipsetDetection();
    return pc;
}

}  // namespace ztest
