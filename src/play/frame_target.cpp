#include "play/frame_target.h"

FrameTarget frameTarget = {320, 200, {0x0000, 0xA000}};

void resetFrameTarget() {
    frameTarget.width = 320;
    frameTarget.height = 200;
    frameTarget.pixels = makeFar(0xA000, 0);
}
