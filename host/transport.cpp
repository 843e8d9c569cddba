#include "host/transport.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "anim/format.h"
#include "anim/records.h"
#include "driver/driver.h"
#include "emu/card.h"
#include "emu/host_run.h"
#include "emu/pc.h"
#include "platform/platform.h"
#include "play/speed.h"

namespace transport {

namespace {

constexpr size_t kMaxPlayerArgs = 9;  // the player takes no more

bool isSpeedArg(const std::string& a) {
    static const char kSpeed[] = "/SPEED=";
    if (a.size() < sizeof kSpeed - 1) return false;
    for (size_t i = 0; i < sizeof kSpeed - 1; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != kSpeed[i]) return false;
    return true;
}

// The key of digit n (1..9) on a PC keyboard.
uint16_t digitKey(int n) { return uint16_t(((0x01 + n) << 8) | ('0' + n)); }

// The /SPEED= value that gives the pacing the player sets for digit n of
// the animation's kind.
int speedOfDigit(int n) { return int(speed::speedOfSteps(animHeader.magic, speed::stepsOfDigit(animHeader.magic, int16_t(n - 1)))); }

}  // namespace

Transport::Transport(emu::Pc& pc, std::vector<std::string> argv, std::string fileSpeed)
    : pc_(&pc), argv_(std::move(argv)), fileSpeed_(std::move(fileSpeed)) {
    if (argv_.empty()) argv_.push_back("ZANTOR");
}

// The hooks of one run: the clock read and the key test are where the
// player waits; the text and the key waits of a run skipped over are held.
void Transport::attach(emu::Pc& pc) {
    auto clockBefore = std::make_shared<emu::Machine::Service>();
    *clockBefore = pc.hookInterrupt(0x1A, [this, clockBefore](Regs& r) {
        atClockRead();
        if (*clockBefore) (*clockBefore)(r);
    });
    auto keysBefore = std::make_shared<emu::Machine::Service>();
    *keysBefore = pc.hookInterrupt(0x16, [this, keysBefore](Regs& r) {
        if (playing_ || stopping_) actOnRequests();
        if (*keysBefore) (*keysBefore)(r);
    });
    auto console = pc.consoleOut;
    pc.consoleOut = [this, console](const char* s, size_t n) {
        if (skipping_) {
            if (heldText_.size() < 65536) heldText_.append(s, n);
        } else if (console) {
            console(s, n);
        }
    };
    auto wait = pc.keyboard.waitForKey;
    pc.keyboard.waitForKey = [this, wait] {
        if (skipping_ || stopping_) return false;  // the read answers Enter
        return wait ? wait() : false;
    };
}

int Transport::run() {
    clock_ = pc_->timer.clock();
    hostrun::FrameWatch gate = hostrun::watchFrames(hostrun::Stage::Gate, [this] { return onFrame(); });
    hostrun::FrameWatch after = hostrun::watchFrames(hostrun::Stage::After, [this] {
        afterFrame();
        return true;
    });
    int code = 0;
    uint32_t skipTo = 0;
    for (;;) {
        attach(*pc_);
        shown_ = 0;
        playing_ = false;
        stepping_ = false;
        endKeyTyped_ = false;
        heldText_.clear();
        skipping_ = skipTo > 0;
        target_ = skipTo;

        std::vector<std::string> args = argsForSpeed();
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        bool returned = false;
        int exitCode = hostrun::runGuarded(*pc_, [&] {
            code = zantor::main(int(args.size()), argv.data());
            returned = true;
        });
        if (exitCode >= 0) code = exitCode;
        std::fflush(stdout);
        playing_ = false;
        stepping_ = false;
        pc_->timer.hold(false);
        if (skipping_ && !rerunTo_ && !stopping_) {
            // The run ended before the frame it was to reach (a file gone
            // since): what it wrote is told after all.
            skipping_ = false;
            pc_->timer.setClock(clock_);
            std::string text;
            text.swap(heldText_);
            if (!text.empty() && pc_->consoleOut) pc_->consoleOut(text.data(), text.size());
            break;
        }
        skipping_ = false;
        if (stopping_) break;
        skipTo = rerunTo_;
        rerunTo_ = 0;
        // A play of /N= passes that loops begins again when they are over.
        if (!skipTo && returned && code == 0 && looping() && playOptions.repeatCount > 0) skipTo = 1;
        if (!skipTo || !remakePc) break;
        emu::Pc* next = remakePc(emu::Timer::Clock::Virtual);
        if (!next) break;
        pc_ = next;
        resetPlayer();
        pc_->timer.setClock(emu::Timer::Clock::Virtual);
    }
    return code;
}

uint32_t Transport::frameAt(uint32_t shown) const {
    if (shown == 0) return 0;
    return frameCount_ ? (shown - 1) % frameCount_ + 1 : 1;
}

bool Transport::looping() const {
    if (loopWish_ >= 0) return loopWish_ != 0;
    return playOptions.repeatCount == 0;
}

bool Transport::onFrame() {
    ++shown_;
    if (eachFrame) eachFrame();
    if (shown_ == 1) {
        frameCount_ = framesPerPass();  // the frame records when the header says 0
        firstCycles_ = pc_->timer.cycles();
        playing_ = true;
        runSpeed_ = playOptions.speedOverride;
    } else if (playOptions.speedOverride != runSpeed_) {
        // A digit typed to the player itself (the pc keys): a new run keeps
        // the speed it chose.
        runSpeed_ = playOptions.speedOverride;
        int step = animHeader.magic == MAGIC_FLH ? runSpeed_ : animHeader.magic == MAGIC_FLC ? runSpeed_ / 2 : runSpeed_ / 8;
        if (step >= 0 && step <= 8 && speed::stepsOfDigit(animHeader.magic, int16_t(step)) == runSpeed_) {
            speed_ = step + 1;
            speedArg_ = "/SPEED=" + std::to_string(speedOfDigit(speed_));
        }
    }
    if (endKeyTyped_) {
        // The stop key did not stop the play (a /KEY= of 1 to 9).
        std::fflush(stdout);
        hostrun::endRun(0);
    }
    if (skipping_) {
        if (shown_ < target_) return false;
        endSkipping();
    }
    frame_ = frameAt(shown_);
    frameCycles_ = pc_->timer.cycles();
    timeMs_ = uint32_t((frameCycles_ - firstCycles_) * 1000 / emu::Timer::kHz);
    if (stepping_) {
        stepping_ = false;
        pc_->timer.setClock(clock_);
        pc_->timer.hold(paused_);
    }
    return true;
}

// The frame is shown: the front's title follows, a pause holds the player
// here, and once ends the pass.
void Transport::afterFrame() {
    report();
    holdHere();
    // Once: a play until a key ends with the pass, by its stop key.
    if (!looping() && !skipping_ && playOptions.repeatCount == 0 && frameCount_ > 0 && frame_ == frameCount_) {
        pc_->keyboard.push(playOptions.stopKey > 0 ? uint16_t(uint8_t(playOptions.stopKey)) : uint16_t(0x011B));
        endKeyTyped_ = true;
    }
}

void Transport::atClockRead() {
    if (stopping_ || rerunTo_) actOnRequests();
    if (!playing_) return;
    // Paused: the player waits here, at its clock read, until the user
    // moves on; not once the play is over and the text mode back.
    if (paused_ && !skipping_ && !stepping_ && pc_->card() && pc_->card()->scanout().graphics)
        holdHere();
    else
        actOnRequests();
}

void Transport::holdHere() {
    for (;;) {
        actOnRequests();
        if (!paused_ || skipping_ || stepping_ || !playing_) return;
        pc_->timer.hold(true);
        if (!waitInput || !waitInput(50)) {
            // No input can come: the pause cannot end otherwise.
            actOnRequests();
            paused_ = false;
            pc_->timer.hold(false);
            report();
            return;
        }
    }
}

void Transport::actOnRequests() {
    if (stopping_) {
        pc_->timer.hold(false);
        std::fflush(stdout);
        hostrun::endRun(0);
    }
    if (rerunTo_) hostrun::endRun(0);  // run() starts the player again
    if (seekWanted_) {
        uint32_t to = seekWanted_;
        seekWanted_ = 0;
        uint32_t at = frameAt(shown_);  // where the player is (ahead of the screen while skipping)
        if (to > at) {
            startSkipping(shown_ + (to - at));
        } else if (to < at || skipping_) {
            rerunTo_ = to;
            hostrun::endRun(0);
        }
    }
    if (stepWanted_) {
        stepWanted_ = false;
        if (paused_ && !skipping_) {
            // To the next frame on the virtual clock: no waiting for it.
            stepping_ = true;
            pc_->timer.setClock(emu::Timer::Clock::Virtual);
            pc_->timer.hold(false);
        }
    }
}

void Transport::startSkipping(uint32_t target) {
    skipping_ = true;
    target_ = target;
    stepping_ = false;
    pc_->timer.setClock(emu::Timer::Clock::Virtual);
    pc_->timer.hold(false);
}

void Transport::endSkipping() {
    skipping_ = false;
    heldText_.clear();
    pc_->timer.setClock(clock_);
    pc_->timer.hold(paused_);
}

std::vector<std::string> Transport::argsForSpeed() const {
    if (speed_ < 0) return argv_;
    std::vector<std::string> out;
    for (size_t i = 0; i < argv_.size(); ++i)
        if (i == 0 || !isSpeedArg(argv_[i])) out.push_back(argv_[i]);
    if (!speedArg_.empty()) out.push_back(speedArg_);
    return out;
}

bool Transport::pause(bool on) {
    if (!playing_) return false;
    if (on == paused_) return true;
    paused_ = on;
    if (!skipping_ && !stepping_) pc_->timer.hold(on);
    report();
    return true;
}

bool Transport::step(int delta) {
    if (!playing_ || !paused_) return false;
    if (delta == 1) {
        seekWanted_ = 0;
        stepWanted_ = true;
        return true;
    }
    if (delta != -1) return false;
    uint32_t to = frame_ > 1 ? frame_ - 1 : looping() ? frameCount_ : 1;
    return to == frame_ || seek(to);
}

bool Transport::seek(uint32_t frame) {
    if (!playing_ || frameCount_ == 0 || frame < 1) return false;
    if (frame > frameCount_) frame = frameCount_;
    stepWanted_ = false;
    seekWanted_ = frame == frame_ && !skipping_ ? 0 : frame;
    return true;
}

bool Transport::seekBy(int frames) {
    if (!playing_ || frameCount_ == 0) return false;
    int64_t from = seekWanted_ ? seekWanted_ : skipping_ ? frameAt(target_) : frame_;
    int64_t to = from + frames;
    if (to < 1) to = 1;
    if (to > int64_t(frameCount_)) to = frameCount_;
    return seek(uint32_t(to));
}

bool Transport::restart() {
    if (!playing_) return false;
    seekWanted_ = 0;
    stepWanted_ = false;
    rerunTo_ = 1;
    return true;
}

bool Transport::setSpeed(int n) {
    if (!playing_ || n < 0 || n > 9) return false;
    std::string arg = n == 0 ? fileSpeed_ : "/SPEED=" + std::to_string(speedOfDigit(n));
    size_t count = arg.empty() ? 0 : 1;
    for (size_t i = 1; i < argv_.size(); ++i) count += !isSpeedArg(argv_[i]);
    if (count > kMaxPlayerArgs) return false;
    std::vector<std::string> before = argsForSpeed();
    int was = speed_;
    speed_ = n;
    speedArg_ = arg;
    // The pacing the player has already (the file's own asked for at the
    // start of a play of it): nothing to do.
    if (was < 0 && argsForSpeed() == before) {
        speed_ = was;
        return true;
    }
    if (n >= 1 && playOptions.repeatCount == 0) {
        // The player's own digit key, where it reads keys.
        pc_->keyboard.push(digitKey(n));
    } else {
        rerunTo_ = frame_ ? frame_ : 1;
        seekWanted_ = 0;
        stepWanted_ = false;
    }
    report();
    return true;
}

bool Transport::setLoop(bool on) {
    loopWish_ = on ? 1 : 0;
    report();
    return true;
}

Status Transport::status() const {
    Status s;
    s.frame = frame_;
    s.frameCount = frameCount_;
    s.timeMs = timeMs_;
    s.cycles = frameCycles_;
    s.firstCycles = firstCycles_;
    s.paused = paused_;
    s.looping = looping();
    s.speed = speed_ < 0 ? 0 : speed_;
    return s;
}

void Transport::report() {
    if (changed) changed(status());
}

}  // namespace transport
