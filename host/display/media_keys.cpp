/*
 * Maps a key press during playback to a transport command, working from a status snapshot taken
 * before the command runs.
 */
#include "host/display/media_keys.h"

#include "host/display/session.h"
#include "host/transport.h"

namespace display {

bool mediaKey(transport::Transport& t, uint16_t code, const std::function<void()>& quit) {
    if (!t.playing()) return false;
    const uint8_t ch = uint8_t(code);
    const transport::Status s = t.status();
    // 45 frames give a jump of 4; below 10 the division would yield 0, so 1 is used instead.
    const int tenth = s.frameCount >= 10 ? int(s.frameCount / 10) : 1;
    if (code == key::kEsc || ch == 'q' || ch == 'Q') {
        t.stop();
        // The callback may be empty; it runs after the stop.
        if (quit) quit();
    } else if (code == key::kSpace) {
        t.togglePause();
    } else if (code == key::kRight) {
        t.step(1);
    } else if (code == key::kLeft) {
        t.step(-1);
    } else if (code == key::kHome) {
        t.restart();
    } else if (code == key::kPageUp) {
        t.seekBy(-tenth);
    } else if (code == key::kPageDown) {
        t.seekBy(tenth);
    } else if (ch >= '0' && ch <= '9') {
        t.setSpeed(ch - '0');
    } else if (ch == 'l' || ch == 'L') {
        t.setLoop(!s.looping);
    }
    // Keys with no command also return true during playback.
    return true;
}

}  // namespace display
