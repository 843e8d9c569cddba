// The program-start state of the whole player.
#include "anim/deep_colour.h"
#include "anim/source.h"
#include "driver/driver.h"
#include "hicolor/direct_colour.h"
#include "hicolor/hicolor.h"
#include "play/clock.h"
#include "play/frame_target.h"
#include "play/playback.h"
#include "play/sound.h"
#include "svga/detect.h"
#include "svga/video_state.h"

// Runs the modules' own reset functions in turn. Those for text, HiColor and direct colour only
// assign variables, for example text mode 3 and HiColor bank 200, and leave the screen's mode
// alone.
void resetPlayer() {
    resetPlayOptions();
    resetTextScreen();
    resetVideoState();
    resetChipsetDetection();
    resetPlayback();
    resetSound();
    resetFrameClock();
    resetFrameTarget();
    resetAnimationSource();
    resetHiColor();
    resetDeepColour();
    resetDirectColour();
}
