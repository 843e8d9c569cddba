// One key from the terminal of standard input while no screen is open (the
// window back end's text mode: the /DEBUG report waits there).  For as long
// as a key is awaited the terminal is in raw mode: no echo, no Enter needed,
// Ctrl-C still a signal; it is given back as it was once the key has come,
// on release(), and when SIGINT, SIGTERM or SIGHUP end the program.
#pragma once

#include <cstdint>

namespace display {

class TerminalKey {
public:
    TerminalKey() = default;
    TerminalKey(const TerminalKey&) = delete;
    TerminalKey& operator=(const TerminalKey&) = delete;
    ~TerminalKey() { release(); }

    // Waits up to ms for a key: 1 with the PC code of the first key typed in
    // key, 0 when none came, -1 when standard input is no terminal or has
    // ended.
    int wait(int ms, uint16_t& key);
    // The terminal as it was before the first wait.
    void release();

private:
    bool gone_ = false;
};

}  // namespace display
