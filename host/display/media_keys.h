// The keys of --controls=media in the window and the terminal: while a
// frame of the play is on the screen, Space pauses and goes on, Right and
// Left step while paused, Home starts again, Page Up and Page Down seek a
// tenth of the file back and forth, 0 gives the file's own speed and 1..9
// the player's steps, l loops or plays once, Esc or q ends the play.
// Other keys do nothing then.  Before the first frame and after the play
// (the /DEBUG report's wait, /STAY) every key goes to the player.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace transport {
class Transport;
struct Status;
}

namespace display {

// True when the key was taken (it does not reach the player); quit ends
// the play as closing the screen does.
bool mediaKey(transport::Transport& t, uint16_t code, const std::function<void()>& quit);

// The window's on-screen line of the play's state:
// "Paused · frame 12/64 · 0:00.7 · speed 5 · Loop".
std::string statusLine(const transport::Status& s);

}  // namespace display
