// The display code of the zantor program, built into this test program: the
// session and the terminal back end (no window library needed here).
#include "host/display.cpp"
#include "host/display_terminal.cpp"
