// The Linux program zantor: its own options (all beginning with "--"),
// then the player on the emulated PC with every other argument.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu/cards/registry.h"
#include "host/record/output.h"

namespace launcher {

enum class Display { Auto, Window, Terminal, None };
enum class Clock { Real, Virtual };
// The keys of the window and the terminal: the DOS program's own, or a
// media player's (pause, step, seek, speed; host/display/media_keys.h).
enum class Controls { Pc, Media };
// How an FLC header's speed field is read: as milliseconds (the published
// format, other tools' files) or as the player's own steps + 50.
enum class FlcSpeed { Ms, Steps };

// A key put into the keyboard buffer once `frame` frames have been shown.
struct ScriptedKey {
    uint32_t frame;
    uint16_t code;  // scan code << 8 | character
};

// The members an option has a default for (options.h) are set to it by
// parseOptions.
struct LaunchOptions {
    std::string card;
    bool hicolorDac = false;
    int vramKB = -1;  // -1: the card's usual amount
    int xmsKB = 0;
    Display display{};
    std::string captureDir;  // empty: no capture
    std::string exportPath;  // empty: no export (GIF or video)
    // --export-dir: every file named converted into the folder (host/batch).
    std::string exportDir, exportFormat, reportPath, shard;
    bool recursive = false, skipExisting = false;
    int jobs = 0;  // 0: the cores
    recording::Framing framing{};  // --frame: the animation's own picture or the screen
    recording::Aspect aspect{};    // --aspect
    int scale = 1;                 // --scale: 0 auto
    bool chroma444 = false;        // --chroma=444
    uint64_t fpsNum = 0, fpsDen = 1;  // --fps=N (0: the play's own times)
    bool overwrite = false;  // old frame files or an old GIF may be replaced
    bool dither = false;     // --dither: HiColor frames dithered in the GIF
    bool lossless = false;   // --lossless: a video of exact pixels
    bool audio = true;       // --audio=on: a play on the real clock sounds on the host's audio
    std::string terminalGraphics;
    Clock clock{};
    Controls controls{};
    FlcSpeed flcSpeed{};
    std::vector<ScriptedKey> keys;  // in frame order
    int thumbnailSize = 0;   // --thumbnail=SIZE: the player's arguments are FILE OUT.png
    bool info = false;       // --info: the player's arguments are files to describe
    bool json = false;       // --json: --info as JSON
    bool noDialog = false;   // --no-dialog: no error dialog on the desktop
    bool osd = true;         // --osd=on|off: the window's line after a media key
    bool help = false;
    bool version = false;
    std::vector<std::string> playerArgs;  // after the program name, in order
};

// The adapters --card accepts: those of the emulated PC.
using emu::cardNames;

// Reads the launcher's options out of args (without the program name):
// every argument beginning with "--" up to a lone "--"; everything else
// is kept for the player in order.  False with a message on a bad option.
bool parseOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);

// "FRAME:KEY,FRAME:KEY,...": KEY is one character or esc, space, enter,
// left, right, up, down, f1..f10.
bool parseKeys(const std::string& list, std::vector<ScriptedKey>& out, std::string& error);

// The whole program; returns the exit code.
int run(int argc, char** argv);

}  // namespace launcher
