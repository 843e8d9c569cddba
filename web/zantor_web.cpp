// The page's player: builds the emulated PC the launcher would, shows its
// screen in the page's canvas, writes the program's text into the page's
// text panel and takes the keys the page has queued.
//
// The page calls zantor_web_play (asynchronously: the player sleeps in the
// browser's event loop whenever it waits, see emu/timer.cpp) with the
// player's arguments and the PC's options; the chosen file is already in
// the in-memory file system under /c, which is drive C:.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "emu/cards/registry.h"
#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "host/display/session.h"
#include "host/launcher/player_args.h"
#include "host/launcher/info.h"
#include "host/transport.h"
#include "emu/host_run.h"

// The page's handlers (web/core.js), each called here and nowhere else.
EM_JS(void, pageScreen, (int on), { Module.zantorScreen(on); });
EM_JS(void, pagePresent, (int w, int h, const uint8_t* rgba), { Module.zantorPresent(w, h, rgba); });
EM_JS(int, pageNextKey, (), { return Module.zantorNextKey(); });
EM_JS(int, pageClosed, (), { return Module.zantorClosed(); });
EM_JS(void, pageStatus,
      (int frame, int frameCount, int timeMs, int paused, int looping, double cycles, double first, int speed),
      { Module.zantorStatus(frame, frameCount, timeMs, !!paused, !!looping, cycles, first, speed); });
EM_JS(void, pageText, (const char* s, size_t n), { Module.zantorText(s, n); });
EM_JS(void, pageClearText, (), { Module.zantorClearText(); });
EM_JS(void, pageAdvice, (const char* s), { Module.zantorAdvice(UTF8ToString(s)); });
EM_JS(void, pageSound, (const uint8_t* s, size_t n, int rate, double ms), { Module.zantorSound(s, n, rate, ms); });

// Sleeps in the browser's event loop to within a millisecond (defined with
// the timer, emu/timer.cpp).
extern "C" void browserSleep(double ms);

namespace {

// The page's pace.  The PC runs on the virtual clock, which jumps to the
// next moment its reading changes whenever the player waits, so the reading
// that ends a wait is the moment the player meant; the page holds the
// player at its clock reads while that moment is still ahead of the page's
// own clock, counted from the start of the play.  Frames are so due at
// absolute times: when the page was late (the browser busy) the player
// waits less for the next frame, and lateness never adds up.  After a pause,
// a new run or a lateness of more than kRestartMs the count starts again
// from the moment at hand.
class Pacer {
public:
    void atClockRead(uint64_t cycles) {
        double now = emscripten_get_now();
        double at = double(cycles) * 1000.0 / emu::Timer::kHz;
        double ahead = startMs_ + (at - startAt_) - now;
        if (!running_ || at < lastAt_ || ahead < -kRestartMs) {
            running_ = true;
            startMs_ = now;
            startAt_ = at;
        } else if (ahead > kSlackMs) {
            browserSleep(ahead);
        }
        lastAt_ = at;
    }
    // A pause: the count starts again where it ends.
    void interrupt() { running_ = false; }

private:
    static constexpr double kRestartMs = 250;
    // Ahead by less than this the player runs on (a sleep of less than a
    // millisecond is not to be had from the browser).
    static constexpr double kSlackMs = 1;
    bool running_ = false;
    double startMs_ = 0, startAt_ = 0, lastAt_ = 0;
};

Pacer* g_pacer = nullptr;

// The longest the player may run without giving the page a turn when it
// never waits (a play at /SPEED=0, a long load).
constexpr double kMaxBusyMs = 40;
double g_lastYield = 0;

void yieldSometimes() {
    double now = emscripten_get_now();
    if (now - g_lastYield < kMaxBusyMs) return;
    emscripten_sleep(0);
    g_lastYield = emscripten_get_now();
}

// The page's side of the screen: the canvas and the key queue.
class PageBackend : public display::Backend {
public:
    void enterGraphics() override { pageScreen(1); }
    void leaveGraphics() override { pageScreen(0); }
    void present(const emu::Picture& p) override {
        // 0xRRGGBB words become the canvas's RGBA bytes.
        rgba_.resize(size_t(p.width) * p.height * 4);
        uint8_t* o = rgba_.data();
        for (uint32_t c : p.rgb) {
            *o++ = uint8_t(c >> 16);
            *o++ = uint8_t(c >> 8);
            *o++ = uint8_t(c);
            *o++ = 0xFF;
        }
        pagePresent(int(p.width), int(p.height), rgba_.data());
    }
    void pump() override {
        while (int code = pageNextKey())
            if (push) push(uint16_t(code));
        if (pageClosed() && closed) closed();
    }
    bool waitInput(int ms) override {
        emscripten_sleep(unsigned(ms));
        g_lastYield = emscripten_get_now();
        pump();
        // A play the page has ended waits for nothing more.
        return !stopAsked;
    }

    bool stopAsked = false;

private:
    std::vector<uint8_t> rgba_;
};

std::vector<std::string> splitArgs(const char* line) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* s = line; *s; ++s) {
        if (*s == ' ' || *s == '\t' || *s == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *s;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The play under way (null between plays) and its page.
transport::Transport* g_transport = nullptr;
PageBackend* g_page = nullptr;

void reportStatus(const transport::Status& s) {
    pageStatus(int(s.frame), int(s.frameCount), int(s.timeMs), s.paused ? 1 : 0, s.looping ? 1 : 0, double(s.cycles),
               double(s.firstCycles), s.speed);
}

// The text and the clear of the text screen go to the page's panel.
// What the player wrote in this play, for the advice at a failure.
std::string g_written;

// The Sound Blaster's output to the page's Web Audio (web/sound.js), but
// while a seek or a step runs ahead.
struct PageSound : emu::AudioSink {
    void play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycle) override {
        if (g_transport && g_transport->runningAhead()) return;
        pageSound(samples, count, int(rate), double(cycle) * 1000.0 / emu::Timer::kHz);
    }
};
PageSound g_sound;

void setUpPc(emu::Pc& pc) {
    if (pc.soundBlaster) pc.soundBlaster->setSink(&g_sound);
    pc.consoleOut = [](const char* s, size_t n) {
        if (g_written.size() < 65536) g_written.append(s, n);
        pageText(s, n);
    };
    // The player's clock reads keep to the page's clock, but while a seek
    // or a step runs ahead.
    auto clock = std::make_shared<emu::Machine::Service>();
    emu::Pc* at = &pc;
    *clock = pc.hookInterrupt(0x1A, [clock, at](Regs& r) {
        if (g_pacer && !(g_transport && g_transport->runningAhead())) g_pacer->atClockRead(at->timer.cycles());
        if (*clock) (*clock)(r);
    });
    // A clear of the whole text screen (the help screen's) clears the panel.
    auto video = std::make_shared<emu::Machine::Service>();
    *video = pc.hookInterrupt(0x10, [video](Regs& r) {
        if (r.ax == 0x0600 && r.cx == 0) pageClearText();
        if (*video) (*video)(r);
    });
}

}  // namespace

extern "C" {

// The card names, one a line, for the page's choice.
EMSCRIPTEN_KEEPALIVE const char* zantor_web_cards() {
    static std::string names;
    if (names.empty())
        for (const std::string& n : emu::cardNames()) names += n + "\n";
    return names.c_str();
}

// The PC key code of a character typed on a US keyboard (0 for none).
EMSCRIPTEN_KEEPALIVE int zantor_web_key_of_char(int c) { return display::pcKeyOfChar(uint8_t(c)); }

// Plays once: args are the player's arguments separated by blanks.
// Returns the player's exit code, or -1 when the PC cannot be built (no
// such card, or video memory it cannot have).
EMSCRIPTEN_KEEPALIVE int zantor_web_play(const char* args, const char* card, int hicolorDac, int vramKB,
                                         int xmsKB) {
    if (g_transport) return -2;  // a play is under way: the page ends it first
    emu::PcOptions o;
    o.card = card;
    o.hicolorDac = hicolorDac != 0;
    o.vramKB = vramKB > 0 ? vramKB : -1;
    o.xmsKB = xmsKB >= 0 ? xmsKB : o.xmsKB;
    o.clock = emu::Timer::Clock::Virtual;  // paced by the page (Pacer)
    o.driveC = "/c";
    resetPlayer();
    std::unique_ptr<emu::Pc> pc = emu::makePc(o);
    if (!pc) return -1;
    setUpPc(*pc);

    PageBackend page;
    display::Session session(*pc, page, [] {
        uint16_t k = playOptions.stopKey > 0 ? display::pcKeyOfChar(uint8_t(playOptions.stopKey)) : 0;
        return k ? k : display::key::kEsc;
    });

    // An FLC header's speed is read as milliseconds, as zantor reads it by
    // default.
    std::vector<std::string> playerArgs = splitArgs(args);
    const std::vector<std::string> userArgs = playerArgs;
    launcher::AnimationFile file = launcher::findAnimation(*pc, playerArgs);
    std::string fileSpeed = launcher::flcSpeedOption(file);
    launcher::addSpeedOption(playerArgs, fileSpeed);
    std::vector<std::string> argv{"ZANTOR"};
    argv.insert(argv.end(), playerArgs.begin(), playerArgs.end());
    transport::Transport transport(*pc, argv, fileSpeed);
    hostrun::FrameWatch shown = hostrun::watchFrames([&] {
        if (pc->card() && !session.frameShown(hostrun::shownPicture())) transport.stop();
    });
    transport.eachFrame = yieldSometimes;
    transport.waitInput = [&page](int ms) {
        if (g_pacer) g_pacer->interrupt();
        return page.waitInput(ms);
    };
    transport.changed = reportStatus;
    transport.remakePc = [&](emu::Timer::Clock clock) -> emu::Pc* {
        emu::PcOptions again = o;
        again.clock = clock;
        std::unique_ptr<emu::Pc> next = emu::makePc(again);
        if (!next) return nullptr;
        setUpPc(*next);
        session.moveTo(*next);
        pc = std::move(next);
        return pc.get();
    };
    Pacer pacer;
    g_pacer = &pacer;
    g_transport = &transport;
    g_page = &page;
    g_lastYield = emscripten_get_now();
    g_written.clear();
    int code = transport.run();
    // At a failure the launcher's line on what went wrong, when it knows more
    // than the player's message.
    if (code == 1) {
        launcher::RunFacts facts{o.card, o.hicolorDac, dynamic_cast<emu::VgaCard*>(pc->card()), userArgs, playerArgs};
        std::string advice = launcher::adviceFor(g_written, file, facts);
        if (!advice.empty()) pageAdvice(advice.c_str());
    }
    g_transport = nullptr;
    g_page = nullptr;
    g_pacer = nullptr;
    session.finish();
    return code;
}

// The probe of a file in the page's file system: the JSON of
// "zantor --info --json" for it ({"files": [one entry]}).  The text lives
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* zantor_web_info(const char* path) {
    static std::string json;
    json = info::asJson({info::describe(path ? path : "")});
    return json.c_str();
}

// The transport of the play under way; each returns 1 when it was done, 0
// when no play runs or it cannot be done now (a step while not paused, a
// frame before the first is shown).

// 1 pauses, 0 goes on.
EMSCRIPTEN_KEEPALIVE int zantor_web_pause(int on) { return g_transport && g_transport->pause(on != 0); }
// +1 the next frame, -1 the one before, while paused.
EMSCRIPTEN_KEEPALIVE int zantor_web_step(int delta) { return g_transport && g_transport->step(delta); }
// To frame 1..frameCount.
EMSCRIPTEN_KEEPALIVE int zantor_web_seek(int frame) {
    return g_transport && frame >= 1 && g_transport->seek(uint32_t(frame));
}
EMSCRIPTEN_KEEPALIVE int zantor_web_restart() { return g_transport && g_transport->restart(); }
// 0 the file's own speed, 1..9 the player's steps.
EMSCRIPTEN_KEEPALIVE int zantor_web_speed(int n) { return g_transport && g_transport->setSpeed(n); }
// 1 the play loops, 0 it ends at the end of the pass.
EMSCRIPTEN_KEEPALIVE int zantor_web_loop(int on) { return g_transport && g_transport->setLoop(on != 0); }
// Ends the play under way at once (also while paused or waiting for a
// key); zantor_web_play returns soon after.
EMSCRIPTEN_KEEPALIVE int zantor_web_stop() {
    if (!g_transport) return 0;
    g_transport->stop();
    if (g_page) g_page->stopAsked = true;
    return 1;
}

}  // extern "C"
