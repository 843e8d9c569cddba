// SETTLE: waits until the BIOS tick count has changed three times (two
// whole ticks, at least 110 ms) and prints nothing.
//
// Why, in DOSBox (0.74): a mode set has its screen drawing set up 50 ms
// later (a mode set while one is pending adds none), and until then the
// frames are drawn with the line routine and line length of the mode
// before.  Every frame of a text mode sets the drawing's address mask to
// 7FFFh; a linear 256-colour mode's frames leave it as it is.  The linear
// line routine, for a line that reaches past the mask, first copies the
// line's length of bytes from video memory 0 to just past the mask.  So
// when a 640x480 (256-colour) mode, a text mode of at least one frame and
// less than 50 ms, and the 640x480 mode again follow each other (a play
// that restores the text screen, then the next play), each frame drawn
// before the set-up copies bytes 0-27Fh of the new picture over
// 8000h-827Fh.  WRAPCOPY shows it.  SETTLE, run in the text mode, outlasts
// the pending set-up.
#include "platform/dos/dos_start.h"
#include "platform/platform.h"

extern "C" int __dos_main() {
    const FarPtr ticks = makeFar(0x40, 0x6C);
    for (int changes = 0; changes < 3; ++changes) {
        uint16_t start = peekW(ticks);
        while (peekW(ticks) == start) {
        }
    }
    return 0;
}
