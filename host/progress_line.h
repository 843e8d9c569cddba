// A one-line progress report on standard error for long runs: rewritten in
// place a few times a second at most, and only when standard error is a
// terminal (a log file or a pipe gets nothing).  Header only: the player's
// launcher and the encoder both use it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace progress {

class Line {
public:
    // what: the name the line begins with ("zantor", "zanenc").
    explicit Line(std::string what, bool enabled = ::isatty(STDERR_FILENO) != 0)
        : what_(std::move(what)), enabled_(enabled), start_(Clock::now()) {}
    ~Line() { end(); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // `count` things done so far (noun: "frames written"); drawn when the
    // last drawing is at least a quarter of a second old.
    void update(unsigned long count, const char* noun) {
        if (!enabled_) return;
        Clock::time_point now = Clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
        draw(now, count, noun);
    }

    // The final count, and the line ended (when one was drawn at all): the
    // shell's prompt starts on a fresh line.
    void finish(unsigned long count, const char* noun) {
        if (!drawn_) return;
        draw(Clock::now(), count, noun);
        end();
    }

    // A line of its own words ("reading 12 of 300 frames"), at most a few
    // times a second; the time taken is added.
    void show(const std::string& text) {
        if (!enabled_) return;
        Clock::time_point now = Clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
        drawText(now, text);
    }
    // A message of its own on standard error, over the line when one is
    // drawn (drawn again at its next step).
    void say(const std::string& text) {
        if (drawn_) std::fputs("\r\x1b[K", stderr);
        std::fprintf(stderr, "%s\n", text.c_str());
        drawn_ = false;
    }
    // The last words, and the line ended (when one was drawn at all).
    void done(const std::string& text) {
        if (!drawn_) return;
        drawText(Clock::now(), text);
        end();
    }

private:
    void drawText(std::chrono::steady_clock::time_point now, const std::string& text) {
        last_ = now;
        drawn_ = true;
        double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r%s: %s, %.1f s\x1b[K", what_.c_str(), text.c_str(), seconds);
        std::fflush(stderr);
    }
    void draw(std::chrono::steady_clock::time_point now, unsigned long count, const char* noun) {
        last_ = now;
        drawn_ = true;
        double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\r%s: %lu %s, %.1f s\x1b[K", what_.c_str(), count, noun, seconds);
        std::fflush(stderr);
    }
    void end() {
        if (!drawn_) return;
        drawn_ = false;
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    using Clock = std::chrono::steady_clock;
    std::string what_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_, last_{};
};

}  // namespace progress
