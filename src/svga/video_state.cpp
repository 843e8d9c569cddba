// The display record shared by detection, mode setting, bank switching and
// the decoders, and the one installed bank routine.
#include "svga/video_state.h"

#include "svga/bank.h"

VideoState videoState;
BankRoutine bankRoutine = bankNothing;

void BankSwitch(uint16_t n) {
    bankRoutine(n);
}

void resetVideoState() {
    VideoState zero = {};
    videoState = zero;
    bankRoutine = bankNothing;
}
