// The player's entry.
#include "driver/driver.h"

namespace zantor {

int main(int argc, char** argv) {
    saveTextMode();
    if (argc < 2) showUsage();
    parseCommandLine(argc, argv);
    playSequence();
    return 0;
}

}  // namespace zantor
