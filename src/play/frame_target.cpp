#include "play/frame_target.h"

#include "anim/deep_colour.h"
#include "anim/format.h"
#include "hicolor/direct_colour.h"
#include "hicolor/hicolor.h"
#include "svga/video_state.h"

FrameTarget frameTarget = {320, 200, {0x0000, 0xA000}};
uint16_t frameBufferLimit = kFrameBufferMax;

void resetFrameTarget() {
    frameTarget.width = 320;
    frameTarget.height = 200;
    frameTarget.pixels = makeFar(0xA000, 0);
    frameBufferLimit = kFrameBufferMax;
}

Surface frameSurface() {
    Surface s;
    s.window = frameTarget.pixels;
    s.width = frameTarget.width;
    s.height = frameTarget.height;
    const bool deep = deepColourFile != PF_INDEXED;
    s.pitch = animHeader.magic == MAGIC_FLH && !deep ? hiColorBytesPerLine : videoState.bytesPerLine;
    // Before a mode is set nothing is known of the screen's edge.
    s.screenWidth = videoState.screenWidth ? videoState.screenWidth : 0xFFFF;
    s.memoryEnd = uint32_t(uint16_t(videoState.memoryKB)) * 1024u;
    setBankUnit(s, videoState.granularityKB);
    s.banked = animHeader.magic == MAGIC_FLC || deep;
    s.fileFormat = deepColourFile;
    s.screenFormat = deep ? directColourScreen : PF_INDEXED;
    forgetBank(s);  // a new frame: whatever moved the window since, its bank is selected again
    // FLI animations draw in the window as it is mapped, for the whole frame.
    if (!s.banked) s.direct = directBytes(s.window, 0x10000u);
    return s;
}
