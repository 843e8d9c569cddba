// ARGS ...: prints the argument vector the start-up code built, one
// "[word]" per argument after the count: "argc=<n> [ZANTOR] [..] ...".
#include "platform/dos/dos_start.h"
#include "platform/format.h"

namespace {
char* arguments[DOS_MAX_ARGS + 2];
}

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    printText("argc=%d", argc);
    for (int i = 0; i < argc; ++i) printText(" [%s]", arguments[i]);
    printText(arguments[argc] ? " unterminated\n" : "\n");
    return 0;
}
