// The banner, the usage line, the help screen and the fatal exit.
#include "anim/xms.h"
#include "driver/driver.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "play/sound.h"

// Prints the program's fixed texts and ends the run in one of two ways. The failure path shuts the
// play down, brings back the text screen, prints its message and exits with code 1; the usage line
// takes this path too. The help path only clears the console, prints and exits with code 0.
const char usageLine[] =
    "Usage:  ZANTOR [?] filespec.{FLI,FLH} /mode=0,1,.. /speed=n /n=n /stay\n"
    "        /key=c /force /time /debug";

namespace {

const char kTitle[] = "ZANTOR  FLI/FLC/FLH animation player  version 0.1";

const char kRule[] = "--------------------------------------------------------------------";

// Fourteen lines before the usage line, two after it; the fourteenth and
// the fifteenth are the same rule, framing the usage line.
const char* const kHelpLines[16] = {
    "Plays one animation full-screen, then gives back the text screen.",
    "filespec  the FLI, FLC or FLH file; .FLI is added to a name without a dot.",
    "?         shows this help.",
    "/MODE=n   FLC: 256-colour mode 0 to 3 instead of the one fitting the height;",
    "          FLH: HiColor mode 0 to 3 instead of mode 2.",
    "/SPEED=n  frame delay 0 to 1000 instead of the speed stored in the file.",
    "/N=n      play the animation n times through; 0 repeats until a key.",
    "/STAY     leave the last frame on the screen when the play ends.",
    "/KEY=c    only this key stops the play: a letter, or a character code.",
    "/FORCE    set the HiColor mode without testing the card once more.",
    "/TIME     print the playing time in seconds at the end.",
    "/DEBUG    report the display hardware and the file, then wait for a key.",
    "While playing, the keys 1 to 9 set the speed; any other key stops.",
    kRule,
    kRule,
    "Options may be typed in any case; at most nine arguments in all.",
};

}  // namespace

void printBanner() { printText("\n%s\n\n", kTitle); }

void fatalExit(const char* message) {
    soundEnd(false);
    // The text screen must be back before the banner and message are printed, or they would go out
    // while a graphics mode is still set.
    restoreTextMode();
    printBanner();
    // The message is an argument, not the format, so a percent sign in it prints as it stands.
    printText("%s\n", message);
    xmsKeepCopies(false);
    closeAllFiles();
    exitProgram(1);
}

// Asking for usage therefore counts as a failure to the caller: exit code 1.
void showUsage() { fatalExit(usageLine); }

void showHelp() {
    consoleClear();
    printBanner();
    // A help line added above the rules moves this bound, both bounds of the loop below and the
    // array's size.
    for (int i = 0; i < 14; ++i) printText("   %s\n", kHelpLines[i]);
    printText("%s\n", usageLine);
    for (int i = 14; i < 16; ++i) printText("   %s\n", kHelpLines[i]);
    exitProgram(0);
}
