// Ctrl-C, SIGTERM and SIGHUP while a play records: the first one is noted
// and the run ends at its next chance as if the play had ended there (the
// recording is finished and kept, the screen and the terminal given back),
// and the program then exits with 128 + the signal's number.  A second one
// ends the program at once: the named temporary files of the files being
// written go (files::removeTemporaries), and the handler that was there before (the terminal's, which gives the
// terminal back) or the default action follows.
#pragma once

#include <signal.h>

namespace stops {

// Takes over the three signals; the handlers there before are kept for a
// forced end and put back by release().
void catchStops();
void release();
// The signal noted since catchStops(), 0 when none.
int pending();
// For tests: as if sig had come once.
void note(int sig);

}  // namespace stops
