// The diagnostic report of /DEBUG.
#include "driver/report.h"

#include "anim/deep_colour.h"
#include "anim/format.h"
#include "anim/records.h"
#include "anim/source.h"
#include "anim/xms.h"
#include "driver/driver.h"
#include "hicolor/hicolor.h"
#include "platform/format.h"
#include "play/playback.h"
#include "svga/detect.h"

void printDiagnosticReport() {
    if (!playOptions.debugReport) return;
    printBanner();
    if (inExtendedMemory) {
        uint16_t largest = 0, total = 0;
        xmsQueryFree(largest, total);
        printText("\n%dk XMS found. %dk available.\n\n", int(total), int(largest));
    } else {
        printText("\nNo XMS available.\n\n");
    }
    printText("VGA type is: %s\n", chipsetName());
    printText("HiColor type is: %s\n", hiColorCardName(detectHiColorCard()));
    printText("DAC type is: %s\n\n", dacTypeName());
    const char* word = "UNKNOWN";
    if (deepColourFile != PF_INDEXED)
        word = "deep colour";
    else if (animHeader.magic == MAGIC_FLI)
        word = "original";
    else if (animHeader.magic == MAGIC_FLH)
        word = "HiColor";
    else if (animHeader.magic == MAGIC_FLC)
        word = "SuperVGA";
    printText("Animation is %s type.\n", word);
    printText("width %d, height %d\n", int(animHeader.width), int(animHeader.height));
    printText("%d frames, %d bits, speed %d.\n", int(framesPerPass()), int(animHeader.depth),
              int(animHeader.speed));
    // One key press ends the wait; a key without a character comes as 0
    // and then its scan code, which must not be left for the play.
    if (readKey() == 0) readKey();
}
