// The transport: pause, step, seek, restart, speed and loop-or-once for a
// play on the emulated PC, with the frame number, the frame count and the
// play's time at every frame.  One for every front (the window, the
// terminal, the web page); each front maps its own keys or buttons to it.
//
// It works around the PC, never inside the player:
// - pause holds the PC's clock (the play's timing goes on where it stood)
//   and keeps the player waiting at its next clock read or frame;
// - a step lets the player run on the virtual clock to its next frame and
//   holds the clock again;
// - a seek forward runs on the virtual clock with nothing shown up to the
//   frame; a seek backward, a restart and a change to the file's own speed
//   run the player again from the start on a fresh PC the same way (its
//   text held back, its key waits answered), then on at the front's clock;
// - a speed step 1-9 is typed as the digit key where the player reads keys
//   (a play until a key), else given as the /SPEED= the digit stands for on
//   a new run;
// - once ends a play until a key at the end of the pass with the player's
//   stop key; loop plays a play of /N= passes again from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emu/timer.h"

namespace emu {
class Pc;
}

namespace transport {

struct Status {
    uint32_t frame = 0;       // the frame on the screen, 1..frameCount; 0 before the first
    uint32_t frameCount = 0;  // the frames of one pass of the file
    uint32_t timeMs = 0;      // the play's time at that frame: since frame 1, pauses left out
    uint64_t cycles = 0;      // the PC's clock at that frame (this run's PC)
    uint64_t firstCycles = 0; // and at frame 1 of this run
    bool paused = false;
    bool looping = false;
    int speed = 0;            // 0 the file's own, 1..9 the player's steps
};

class Transport {
public:
    // pc: the PC of the first run, set up by the front; argv: the player's
    // arguments (argv[0] the program name); fileSpeed: the /SPEED= argument
    // that gives the file's own speed ("" when the player reads the header
    // as it is), used when the speed goes back to the file's own.
    Transport(emu::Pc& pc, std::vector<std::string> argv, std::string fileSpeed = "");
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // --- the front's part
    // The front shows the frames through its own observer of the frames
    // shown (hostrun::watchFrames, at the Show stage): while run() is on,
    // the transport's gate keeps from it the frames a seek passes over, and
    // its pause holds the player after the frame is shown.
    // While paused: waits up to ms for input, handling it; false when no
    // input can ever come (the pause then ends).
    std::function<bool(int ms)> waitInput;
    // A fresh PC for a new run, set up as the first one (the front's hooks
    // on it), with the given clock: it becomes the transport's PC.  Null
    // when none can be had.
    std::function<emu::Pc*(emu::Timer::Clock)> remakePc;
    // At every frame shown and every change of state.
    std::function<void(const Status&)> changed;
    // At every frame the player draws, shown or passed over.
    std::function<void()> eachFrame;

    // Runs the player, and again for a restart or a seek backward, until
    // the play ends; the exit code of the last run.
    int run();

    // --- the controls: any time during the play; they act at the player's
    // next clock read, key test or frame.  False when they cannot act now.
    bool pause(bool on);
    bool togglePause() { return pause(!paused_); }
    // +1 the next frame, -1 the one before (a seek), while paused.
    bool step(int delta);
    // To frame 1..frameCount.
    bool seek(uint32_t frame);
    // By that many frames from the one shown, within the pass.
    bool seekBy(int frames);
    bool restart();
    // 0 the file's own, 1..9 the player's steps.
    bool setSpeed(int n);
    bool setLoop(bool on);
    // Ends the play (also while paused or seeking).
    void stop() { stopping_ = true; }

    Status status() const;
    // A frame of the current run has been shown and the run goes on.
    bool playing() const { return playing_; }
    bool stopping() const { return stopping_; }
    // A seek or a step on its way: the player runs on the virtual clock to
    // the frame, with nothing to wait for.
    bool runningAhead() const { return skipping_ || stepping_; }
    emu::Pc& pc() const { return *pc_; }

private:
    void attach(emu::Pc& pc);
    bool onFrame();
    void afterFrame();
    void atClockRead();
    void holdHere();
    void actOnRequests();
    void startSkipping(uint32_t target);
    void endSkipping();
    void endRun();
    bool looping() const;
    uint32_t frameAt(uint32_t shown) const;
    void report();
    std::vector<std::string> argsForSpeed() const;

    emu::Pc* pc_;
    std::vector<std::string> argv_;
    std::string fileSpeed_;
    emu::Timer::Clock clock_ = emu::Timer::Clock::Real;  // the front's own

    // This run.
    bool playing_ = false;
    uint32_t shown_ = 0;       // frames the player has drawn
    uint32_t frame_ = 0;       // the frame on the screen
    uint32_t frameCount_ = 0;
    uint64_t firstCycles_ = 0; // the clock at frame 1
    uint64_t frameCycles_ = 0; // the clock at the frame on the screen
    uint32_t timeMs_ = 0;
    bool skipping_ = false;    // drawing up to target_ with nothing shown
    uint32_t target_ = 0;      // in frames drawn
    bool stepping_ = false;
    bool endKeyTyped_ = false; // once: the stop key is in the buffer
    std::string heldText_;     // the text of a run skipped over

    // What the user wants.
    bool paused_ = false;
    int loopWish_ = -1;        // -1: as the player plays (until a key: loop)
    int speed_ = -1;           // -1: as the arguments have it
    std::string speedArg_;     // the /SPEED= of speed_ ("" none)
    int16_t runSpeed_ = -1;    // the player's speed at frame 1 of this run
    bool stopping_ = false;
    bool stepWanted_ = false;
    uint32_t seekWanted_ = 0;
    uint32_t rerunTo_ = 0;     // run again up to that frame
};

}  // namespace transport
