// Running the player inside the emulated PC of this process: the run, who
// hears of the frames it shows, and how a run is ended from outside.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emu {
class Machine;
struct Picture;
}

namespace hostrun {

// Runs the player's main on machine m with args (args[0] is the program
// name) and returns its exit code, whether main returned or the run was
// ended (exitProgram, endRun).
int runPlayer(emu::Machine& m, const std::vector<std::string>& args);

// Runs fn with m as the current machine; returns the exit code given to
// exitProgram or endRun, or -1 when fn returned normally.  For tests of
// single operations that may end the program.
int runGuarded(emu::Machine& m, const std::function<void()>& fn);

// ---- Ending a run from outside the player
//
// endRun(code) ends the run at once, as the player's own exitProgram(code)
// does: a longjmp back to the runGuarded() (or runPlayer()) that started
// it, which returns code.  The transport's stop, seek and restart, the
// launcher's end of a pass, a closed window and a signal all end a run so.
// The rules:
// - Only from code the player calls into while a run is on: a frame
//   observer, an interrupt hook, the keyboard's wait, the console.  With no
//   run on, it exits the process with the code.
// - The frames it jumps over are not unwound: no destructor of theirs
//   runs.  The core's frames own nothing (freestanding, no destructors);
//   the emulator's frames between the player and a hook, and the hook's
//   own, must hold no object with a destructor at the call (call it as the
//   last thing, with the hook's strings and pictures gone or owned outside
//   the run).  State that must outlive the run lives in objects made
//   before runGuarded().
// - The run leaves the emulated PC as it stood (files open in its DOS, the
//   mode set) and the core's program-wide state as it stood: resetPlayer()
//   before the next run in this process.
// - The innermost run ends; an outer one goes on.
[[noreturn]] void endRun(uint8_t code);

// ---- Frames shown
//
// Everyone who follows the play (the transport, the launcher's recorders,
// the displays, tests) adds an observer here; each frame the playback loop
// shows is told to them by stage, and within a stage in the order they
// were added.  An observer returns false to keep the frame from those
// after it.
enum class Stage {
    Gate,   // decides whether the frame goes on (the transport passes over the frames of a seek)
    Show,   // the displays, the recorders, the scripted keys
    After,  // once the frame is shown (the transport's pause)
};

// An observer added; it is removed when this goes (also from within an
// observer: it is not called again).
class FrameWatch {
public:
    FrameWatch() = default;
    explicit FrameWatch(uint64_t id) : id_(id) {}
    FrameWatch(FrameWatch&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    FrameWatch& operator=(FrameWatch&& o) noexcept;
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;
    ~FrameWatch() { reset(); }
    void reset();

private:
    uint64_t id_ = 0;
};

[[nodiscard]] FrameWatch watchFrames(Stage stage, std::function<bool()> observer);
// An observer that always lets the frame go on, at the Show stage.
[[nodiscard]] FrameWatch watchFrames(std::function<void()> observer);

// The current machine's picture of the frame being told, scanned out once
// for all the observers; an empty picture when the machine has no card.
// Only while a frame is being told.
const emu::Picture& shownPicture();
// From now on shownPicture gives the pixels' values too where the mode has
// them (emu::Picture::values), for an output that numbers colours by them.
void scanPixelValues();

}  // namespace hostrun
