/*
 * Handles stop signals in two stages: the first is only noted, for the run to poll through
 * pending(); the next, whichever of the three it is, removes the temporaries and hands over to the
 * earlier handler or exits. catchStops() saves the earlier handlers, which release() puts back.
 */
#include "host/stop_signals.h"

#include <unistd.h>

#include <cstring>

#include "host/replaced_file.h"

namespace stops {

namespace {

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];
volatile sig_atomic_t g_caught = 0;   // the handlers below are installed
volatile sig_atomic_t g_pending = 0;  // the signal noted

// Async-signal-safe: unlink(2) (removeTemporaries), sigaction(2), raise(3)
// and the handler that was there before.
void onStop(int sig) {
    if (!g_pending) {
        g_pending = sig;
        return;
    }
    files::removeTemporaries();
    for (int i = 0; i < 3; ++i) {
        if (kSignals[i] != sig) continue;
        ::sigaction(sig, &g_before[i], nullptr);
        void (*h)(int) = g_before[i].sa_handler;
        if (!(g_before[i].sa_flags & SA_SIGINFO) && h != SIG_DFL && h != SIG_IGN) {
            h(sig);
            return;
        }
    }
    // _exit runs no destructors and flushes no stdio buffers; SIGINT, 2, gives 130.
    _exit(128 + sig);
}

}  // namespace

void catchStops() {
    // A second call would save onStop as the earlier handler, and a forced end would then call
    // itself.
    if (g_caught) return;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onStop;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &g_before[i]);
    g_caught = 1;
}

void release() {
    if (!g_caught) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_before[i], nullptr);
    g_caught = 0;
}

int pending() { return g_pending; }

void note(int sig) { g_pending = sig; }

}  // namespace stops
