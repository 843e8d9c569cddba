// What the launcher knows of the player's arguments and of the file they
// name: host paths turned into names on drives of their own, the header of
// the animation, the FLC speed field read as milliseconds, and a line of
// advice after the player has ended with one of its failure messages.
//
// None of this changes the player: it reads its arguments by its own rules
// and says what it says; the launcher only adds on standard error what it
// can see from outside.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace emu {
class Pc;
class VgaCard;
}

namespace launcher {

// True when arg is one of the player's options: "/" and one of its
// keywords (MODE=, SPEED=, N=, STAY, KEY=, FORCE, TIME, DEBUG) as its
// leading characters, in any case.
bool isPlayerOption(const std::string& arg);

// The index of the argument the player takes as its file name (the first
// that is neither an option nor "?"); -1 when there is none.
int fileArgument(const std::vector<std::string>& args);

// The DOS name the player opens for its file argument: upper-cased, with
// ".FLI" added when it has no dot.
std::string playerFileName(const std::string& arg);

// The host path rule.  A player argument that is a host path is handed
// over as "D:\NAME" on a drive that maps its folder (one drive per folder,
// D: to Z:), so that the player's own rules (any case, .FLI added to a
// name without a dot) apply to NAME as they do in the current folder:
//   - "/abs/name": beginning with "/", not a player option, and either
//     naming something on the host or holding a further "/";
//   - a relative name with a "/" and a "." or ".." part ("../x", "./x").
// The folder is found without regard to case.  Other arguments are left
// as they are; drives receives the mappings.
std::vector<std::string> mapHostPaths(const std::vector<std::string>& args, std::map<char, std::string>& drives);

// The milliseconds of an FLC header's speed field as the player's
// /SPEED= value: 50 plus the nearest whole number of its steps (65 units
// of 256 timer cycles, about 13.95 ms), at most 1000.
int speedOptionForMilliseconds(uint32_t ms);

// The first bytes of the file the player will open, as the launcher sees it.
struct AnimationFile {
    int argIndex = -1;        // the player's file argument, -1 none
    std::string dosName;      // what the player opens
    bool extensionAdded = false;  // ".FLI" was added to a name without a dot
    uint16_t dosError = 2;    // 0: found; 2, 3 or 5 as the emulated DOS says
    std::string hostPath;     // found, or as far as it was looked for
    bool inMemory = false;    // read from a pipe: hostPath is "standard input" or the pipe's name
    bool folder = false;      // hostPath is a folder
    uint64_t size = 0;
    std::vector<uint8_t> head;  // up to the 128 bytes of a header
    // The pixel format of a deep-colour file (PixelFormat, anim/format.h),
    // as the player's own detection finds it; 0 for every other file.
    uint8_t deepColour = 0;

    uint16_t word(size_t at) const { return at + 1 < head.size() ? uint16_t(head[at] | head[at + 1] << 8) : 0; }
    uint32_t dword(size_t at) const { return uint32_t(word(at)) | uint32_t(word(at + 2)) << 16; }
};

// Looks the player's file argument up on pc's drives.
AnimationFile findAnimation(emu::Pc& pc, const std::vector<std::string>& playerArgs);

// An FLC header's speed read as milliseconds: the player's /SPEED= of the
// nearest step; the same for a deep-colour file of magic AF44h, whose field
// holds milliseconds as an FLC's does (the player reads it as steps, as
// an FLH's); "" for other files and for one without a speed field (the
// 12-byte header).
std::string flcSpeedOption(const AnimationFile& file);
// Hands speed (when not "") to the player after args, unless they name a
// /SPEED= of their own; false when nine arguments leave no room for it.
bool addSpeedOption(std::vector<std::string>& playerArgs, const std::string& speed);
// True when the arguments ask for a play (they name a file, and no "?")
// that loops until a key: no /N=, or a last /N= of 0.
bool loopsUntilKey(const std::vector<std::string>& playerArgs);
// Makes that play one of one pass: the last /N= becomes /N=1, or /N=1 is
// added after the arguments; false when nine arguments leave no room.
bool addOnePassOption(std::vector<std::string>& playerArgs);

// Why the player cannot open the file as an animation (no file, a folder,
// empty, shorter than a header, another magic); empty when it can.
std::string fileAdvice(const AnimationFile& file);

// What the advice needs besides the file.
struct RunFacts {
    std::string card;
    bool hicolorDac = false;
    const emu::VgaCard* vga = nullptr;  // the card as built; null: no VGA
    std::vector<std::string> userArgs;  // the player arguments as typed
    std::vector<std::string> playerArgs;  // as handed to the player
};

// One line (without "zantor: " and the newline) that says what went wrong,
// when text, all the player wrote, ends with one of its failure messages
// and the launcher knows more; empty otherwise.
std::string adviceFor(const std::string& text, const AnimationFile& file, const RunFacts& facts);

}  // namespace launcher
