// What the DOS start-up code leaves for the rest of the program.
#pragma once

#include <stdint.h>

extern "C" {
// Segment of the program segment prefix, stored by the start-up code.
extern uint16_t __psp_seg;
// Called by the start-up code once the data segment and the stack are set;
// its result is the exit code.  ZANTOR.EXE's is in entry.cpp, each DOS test
// program brings its own.
int __dos_main();
}

// The largest number of words a 127-character command tail can hold.
enum : uint16_t { DOS_MAX_ARGS = 64 };

// Splits the command tail in the PSP at blanks into argv[1..] (argv[0] is
// "ZANTOR"), null-terminates the vector and returns argc.  argv must have
// room for DOS_MAX_ARGS + 2 entries.  The words live in a buffer of the
// start-up code and stay valid for the whole run.
int dosCommandLine(char** argv);
