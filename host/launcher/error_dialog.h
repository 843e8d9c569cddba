// Errors a desktop shows.  A play started from a file manager has no
// terminal: what it writes on standard error is seen by no one.  When
// standard error is not a terminal and a display is there (DISPLAY or
// WAYLAND_DISPLAY), a play that fails ends with a dialog holding the
// player's message and the launcher's lines: SDL's message box, or a
// desktop notification through notify-send when SDL2 cannot show one.
// --no-dialog turns it off; a play that asked for no picture never has one.
#pragma once

#include <string>

namespace launcher {

class ErrorDialog {
public:
    // Whether this run may end with a dialog; when it may, from now on what
    // is written on standard error is kept as well as written.
    explicit ErrorDialog(bool wanted);
    ~ErrorDialog();
    ErrorDialog(const ErrorDialog&) = delete;
    ErrorDialog& operator=(const ErrorDialog&) = delete;

    bool active() const { return active_; }

    // The end of the run: with an exit code of 1 or 2, the dialog, holding
    // the player's last line of playerText (its message) and the lines
    // written on standard error.  The exit code of a signal shows none.
    void finish(int exitCode, const std::string& playerText);

    // The text a dialog of this run would hold (tests).
    static std::string message(const std::string& playerText, const std::string& errorText);

private:
    bool active_ = false;
};

}  // namespace launcher
