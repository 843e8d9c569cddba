// Running the player inside the emulated PC of this process.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace emu {
class Machine;
}

namespace hostrun {

// Runs the player's main on machine m with args (args[0] is the program
// name) and returns its exit code, whether main returned or the player
// ended the program through exitProgram.
int runPlayer(emu::Machine& m, const std::vector<std::string>& args);

// Runs fn with m as the current machine; returns the exit code given to
// exitProgram, or -1 when fn returned normally.  For tests of single
// operations that may end the program.
int runGuarded(emu::Machine& m, const std::function<void()>& fn);

// Called by frameShown() after every frame the playback loop draws.
extern std::function<void()> frameShownHook;

}  // namespace hostrun
