// ZANTOR.EXE's entry: the command line from the PSP handed to the player.
#include "platform/dos/dos_start.h"

namespace zantor {
int main(int argc, char** argv);
}

namespace {
char* arguments[DOS_MAX_ARGS + 2];
}

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    return zantor::main(argc, arguments);
}
