/*
 * Maps a key code to a playback command on the transport, and formats the transport's status as
 * one line of text.
 */
#include "host/display/media_keys.h"

#include <cstdio>

#include "host/display/session.h"
#include "host/transport.h"

namespace display {

bool mediaKey(transport::Transport& t, uint16_t code, const std::function<void()>& quit) {
    if (!t.playing()) return false;
    // Letters and digits are matched by the low byte alone, the other keys by the whole code.
    const uint8_t ch = uint8_t(code);
    const transport::Status s = t.status();
    // A tenth of the frames, but at least one so that short files still move: 250 frames give 25,
    // 5 give 1.
    const int tenth = s.frameCount >= 10 ? int(s.frameCount / 10) : 1;
    if (code == key::kEsc || ch == 'q' || ch == 'Q') {
        t.stop();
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
    // While playing, keys without a command also count as handled.
    return true;
}

std::string statusLine(const transport::Status& s) {
    // Fractions are cut, not rounded: 83456 ms gives 834 tenths, shown as 1:23.4. Minutes run on
    // past 59.
    uint32_t tenths = s.timeMs / 100;
    char time[32];
    std::snprintf(time, sizeof time, "%u:%02u.%u", unsigned(tenths / 600), unsigned(tenths / 10 % 60),
                  unsigned(tenths % 10));
    const char* dot = " \xC2\xB7 ";
    return std::string(s.paused ? "Paused" : "Playing") + dot + "frame " + std::to_string(s.frame) + "/" +
           std::to_string(s.frameCount) + dot + time + dot +
           (s.speed == 0 ? std::string("file speed") : "speed " + std::to_string(s.speed)) + dot +
           (s.looping ? "Loop" : "Once");
}

}  // namespace display
