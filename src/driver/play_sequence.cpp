// The run for the one animation file: so far it opens the file to learn
// its kind and releases it again.  Playing comes with the playback loop.
#include "anim/source.h"
#include "driver/driver.h"
#include "platform/platform.h"

void playSequence() {
    int16_t handle = openAnimation(nearToFar(playOptions.fileName, sizeof playOptions.fileName),
                                   nearToFar(&animHeader, sizeof animHeader));
    if (handle < 0) fatalExit("Can't open animation, or unrecognized type.");
    closeAnimation(uint16_t(handle));
}
