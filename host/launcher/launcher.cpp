#include "host/launcher/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "emu/card.h"
#include "emu/pc.h"
#include "emu/host_run.h"
#include "emu/vga/vga_card.h"

#include "emu/cards/registry.h"
#include "host/display/media_keys.h"
#include "host/display/session.h"
#include "host/transport.h"
#include "host/record/recording.h"
#include "host/record/thumbnail.h"
#include "host/launcher/player_args.h"
#include "host/launcher/probe.h"
#include "host/launcher/standard_input.h"
#include "host/stop_signals.h"
#include "driver/driver.h"
#include "anim/format.h"
#include "anim/records.h"
#include "tools/encoder/progress_line.h"

#define ZANTOR_VRAM_MIN emu::kMinVramKB
#define ZANTOR_VRAM_MAX emu::kMaxVramKB

#ifndef ZANTOR_VERSION
#define ZANTOR_VERSION "0.0"
#endif

namespace launcher {

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

#ifdef ZANTOR_HAVE_SDL2
constexpr bool kHaveWindow = true;
#else
constexpr bool kHaveWindow = false;
#endif

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// A decimal number of KB: digits only, within [min, max].
bool kilobytes(const std::string& option, const std::string& value, int min, int max, int& out,
               std::string& error) {
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    long n = digits ? std::strtol(value.c_str(), nullptr, 10) : -1;
    if (!digits || n < min || n > max) {
        error = option + " takes a number of KB from " + std::to_string(min) + " to " + std::to_string(max) +
                ", not \"" + value + "\"";
        return false;
    }
    out = int(n);
    return true;
}

// The key of a printable character other than the space (those are given
// by name): its US keyboard scan code with the character.
uint16_t keyOfChar(unsigned char c) { return c > ' ' && c < 0x7F ? display::pcKeyOfChar(c) : 0; }

uint16_t keyOfName(const std::string& name) {
    static const struct {
        const char* name;
        uint16_t code;
    } kNames[] = {
        {"esc", 0x011B},  {"space", 0x3920}, {"enter", 0x1C0D}, {"left", 0x4B00}, {"right", 0x4D00},
        {"up", 0x4800},   {"down", 0x5000},  {"f1", 0x3B00},    {"f2", 0x3C00},   {"f3", 0x3D00},
        {"f4", 0x3E00},   {"f5", 0x3F00},    {"f6", 0x4000},    {"f7", 0x4100},   {"f8", 0x4200},
        {"f9", 0x4300},   {"f10", 0x4400},
    };
    for (const auto& k : kNames)
        if (lower(name) == k.name) return k.code;
    return 0;
}

void printHelp() {
    std::printf(
        "Usage: zantor [launcher options] [player arguments]\n"
        "\n"
        "Plays FLI, FLC and FLH animations on an emulated PC.  The launcher's own\n"
        "options begin with \"--\"; every other argument goes to the player unchanged.\n"
        "\n"
        "  --card=NAME      the display adapter (default vesa): one of\n");
    std::string line = "                  ";
    for (size_t i = 0; i < cardNames().size(); ++i) {
        std::string item = cardNames()[i] + (i + 1 < cardNames().size() ? "," : "");
        if (line.size() + item.size() + 1 > 78) {
            std::printf("%s\n", line.c_str());
            line = "                  ";
        }
        line += (line.back() == ' ' ? "" : " ") + item;
    }
    std::printf("%s\n", line.c_str());
    std::printf(
        "  --hicolor-dac    the card has a HiColor DAC (with tseng4000)\n"
        "  --vram=KB        video memory of the card, %d to %d (default: the card's\n"
        "                   usual amount; vesa 2048)\n"
        "  --xms=KB         extended memory for the XMS driver, 0 for none (default 15360)\n"
        "  --display=WHERE  where the screen is shown (default auto):\n"
        "                   window    a window, scaled 4:3 for 320x200 and 640x400;\n"
        "                             F11 full screen; closing it stops the play\n"
        "                   terminal  this terminal: pixels where it shows them, else\n"
        "                             symbol art in 24-bit colour (--terminal-graphics)\n"
        "                   none      no picture (with --capture, for tests)\n"
        "                   auto      a window when a display is there, else the\n"
        "                             terminal when standard output is one, else none\n"
        "  --controls=KEYS  the keys of the window and the terminal (default pc):\n"
        "                   pc     the DOS program's own: 1..9 the speed, any other\n"
        "                          key (or /KEY=c) stops\n"
        "                   media  Space pause and go on, Right/Left a frame forward\n"
        "                          or back while paused, Home from the start, PgUp/PgDn\n"
        "                          a tenth back or on, 0 the file's own speed, 1..9 the\n"
        "                          player's steps, l loop or once, Esc or q quit; the\n"
        "                          window's title shows the frame (frame 12/64)\n"
        "  --terminal-graphics=KIND  how the terminal shows pictures (default auto):\n"
        "                   sixel, kitty, iterm (pixels), symbols (character art),\n"
        "                   halfblocks; auto asks the terminal and its name\n"
        "  --capture=DIR    write every frame shown as DIR/frame00001.png, frame00002.png, ...\n"
        "                   and DIR/frames.ffconcat, the frames with their durations\n"
        "  --export=FILE    write the play as an animated GIF (FILE.gif: one pass) or a\n"
        "                   video (FILE.mp4, FILE.mkv: H.264; FILE.webm: VP9), every\n"
        "                   frame at its own time\n"
        "                   With --display=none and without /N= a recording holds one\n"
        "                   pass and the play ends there; /N=n records n passes\n"
        "  --aspect=SHAPE   square (default) or 4:3: --capture and --export store\n"
        "                   320x200 and 640x400 frames stretched to 4:3\n"
        "  --lossless       a video of exact pixels: FFV1 in .mkv, H.264 RGB at qp 0 in\n"
        "                   .mp4, lossless VP9 in .webm (files for editing, not browsers)\n"
        "  --overwrite      --capture may replace the frame files of an earlier run,\n"
        "                   --export an existing file\n"
        "  --dither         HiColor frames reduced to 256 colours for --export are dithered\n"
        "  --clock=CLOCK    real (default) or virtual: the same frames and times, no waiting\n"
        "  --flc-speed=RULE how an FLC header's speed is read: ms (default) as milliseconds,\n"
        "                   as the published format and other tools have it; steps as\n"
        "                   ZANTOR.EXE reads it (the field - 50, steps of about 13.95 ms)\n"
        "  --keys=LIST      scripted keys, FRAME:KEY items separated by commas: the key is\n"
        "                   typed once that many frames have been shown; KEY is one\n"
        "                   character or esc, space, enter, left, right, up, down, f1..f10\n"
        "  --info           describe each file named, without playing it: its kind, size,\n"
        "                   frames, speed and time, records, chunks, what is odd, the\n"
        "                   screen mode it needs and the cards that show it (\"-\" reads\n"
        "                   standard input); exit 1 when one is not an animation\n"
        "  --json           --info as one JSON document (man zantor gives its fields)\n"
        "  --thumbnail=SIZE FILE OUT.png: the first frame that is not one colour,\n"
        "                   in the screen's shape, fitted in SIZE x SIZE pixels\n"
        "  --help           this text, followed by the player's own help\n"
        "  --version        the version\n"
        "  --               the end of the launcher's options\n"
        "\n"
        "Drive C: is the current directory.  A player argument that begins with \"/\"\n"
        "and names an existing file (/home/me/anim.fli) is handed over as that file\n"
        "on a drive of its own; every other \"/\" argument is an option of the player.\n"
        "The file \"-\" is standard input (cat anim.flc | zantor -), read whole into\n"
        "memory, as is a file argument that names a pipe; at most 256 MB.\n"
        "\n"
        "Examples:\n"
        "  zantor /home/me/anims/intro.fli /N=2\n"
        "  zantor --display=terminal --card=tseng4000 demo.flc /SPEED=3\n"
        "  zantor --display=none --clock=virtual --capture=out intro.fli /N=1\n"
        "  zantor --display=none --clock=virtual --export=intro.gif intro.fli\n"
        "  zantor --display=none --clock=virtual --export=intro.mp4 intro.fli /N=3\n"
        "\n"
        "Exit codes: 0 done; 1 the player ended with one of its messages; 2 a bad\n"
        "option, or a file that cannot be written; 128+n ended by signal n (Ctrl-C 130,\n"
        "SIGTERM 143, SIGHUP 129; a recording is finished and kept).  \"man zantor\"\n"
        "tells more (in the source tree: man ./host/zantor.1).\n"
        "\n",
        ZANTOR_VRAM_MIN, ZANTOR_VRAM_MAX);
}

// Runs the player of a plain PC with the arguments given.
int runPlayerWith(const emu::PcOptions& o, const std::vector<std::string>& args) {
    std::unique_ptr<emu::Pc> pc = emu::makePc(o);
    if (!pc) return -1;
    std::vector<std::string> argv{"ZANTOR"};
    argv.insert(argv.end(), args.begin(), args.end());
    int code = hostrun::runPlayer(*pc, argv);
    std::fflush(stdout);
    return code;
}

}  // namespace

bool parseKeys(const std::string& list, std::vector<ScriptedKey>& out, std::string& error) {
    out.clear();
    size_t start = 0;
    while (true) {
        size_t end = list.find(',', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t colon = item.find(':');
        std::string frame = colon == std::string::npos ? "" : item.substr(0, colon);
        std::string key = colon == std::string::npos ? "" : item.substr(colon + 1);
        bool digits = !frame.empty() && frame.size() <= 9;
        for (char c : frame) digits = digits && c >= '0' && c <= '9';
        uint16_t code = key.size() == 1 ? keyOfChar(static_cast<unsigned char>(key[0])) : keyOfName(key);
        if (!digits || code == 0) {
            error = "--keys: \"" + item +
                    "\" is not FRAME:KEY (KEY one character or esc, space, enter, left, right, up, down, f1..f10)";
            out.clear();
            return false;
        }
        out.push_back({uint32_t(std::strtoul(frame.c_str(), nullptr, 10)), code});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return true;
}

bool parseOptions(const std::vector<std::string>& args, LaunchOptions& o, std::string& error) {
    bool ownOptions = true;
    for (const std::string& a : args) {
        if (!ownOptions || !startsWith(a, "--")) {
            o.playerArgs.push_back(a);
            continue;
        }
        if (a == "--") {
            ownOptions = false;
            continue;
        }
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        bool hasValue = eq != std::string::npos;
        std::string value = hasValue ? a.substr(eq + 1) : "";
        auto needValue = [&]() {
            if (!hasValue || value.empty()) error = name + " needs a value (" + name + "=...)";
            return hasValue && !value.empty();
        };
        auto noValue = [&]() {
            if (hasValue) error = name + " takes no value";
            return !hasValue;
        };
        if (name == "--card") {
            if (!needValue()) return false;
            const auto& names = cardNames();
            if (std::find(names.begin(), names.end(), value) == names.end()) {
                error = "unknown card \"" + value + "\"; the cards are: " + joined(names);
                return false;
            }
            o.card = value;
        } else if (name == "--hicolor-dac") {
            if (!noValue()) return false;
            o.hicolorDac = true;
        } else if (name == "--vram") {
            if (!needValue() || !kilobytes(name, value, ZANTOR_VRAM_MIN, ZANTOR_VRAM_MAX, o.vramKB, error))
                return false;
        } else if (name == "--xms") {
            if (!needValue() || !kilobytes(name, value, 0, 65535, o.xmsKB, error)) return false;
        } else if (name == "--display") {
            if (!needValue()) return false;
            if (value == "auto") o.display = Display::Auto;
            else if (value == "window") o.display = Display::Window;
            else if (value == "terminal") o.display = Display::Terminal;
            else if (value == "none") o.display = Display::None;
            else {
                error = "--display is auto, window, terminal or none, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--capture") {
            if (!needValue()) return false;
            o.captureDir = value;
        } else if (name == "--export") {
            if (!needValue()) return false;
            o.exportPath = value;
        } else if (name == "--aspect") {
            if (!needValue()) return false;
            if (value == "square" || value == "4:3") {
                o.aspect43 = value == "4:3";
            } else {
                error = "--aspect is square or 4:3, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--overwrite" || name == "--dither" || name == "--lossless") {
            if (!noValue()) return false;
            (name == "--overwrite" ? o.overwrite : name == "--dither" ? o.dither : o.lossless) = true;
        } else if (name == "--terminal-graphics") {
            if (!needValue()) return false;
            if (!display::terminalGraphicsKnown(value)) {
                error = "--terminal-graphics is auto, sixel, kitty, iterm, symbols or halfblocks, not \"" + value +
                        "\"";
                return false;
            }
            o.terminalGraphics = value;
        } else if (name == "--clock") {
            if (!needValue()) return false;
            if (value == "real") o.clock = Clock::Real;
            else if (value == "virtual") o.clock = Clock::Virtual;
            else {
                error = "--clock is real or virtual, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--controls") {
            if (!needValue()) return false;
            if (value == "pc") o.controls = Controls::Pc;
            else if (value == "media") o.controls = Controls::Media;
            else {
                error = "--controls is pc or media, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--flc-speed") {
            if (!needValue()) return false;
            if (value == "ms") o.flcSpeed = FlcSpeed::Ms;
            else if (value == "steps") o.flcSpeed = FlcSpeed::Steps;
            else {
                error = "--flc-speed is ms or steps, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--keys") {
            if (!needValue() || !parseKeys(value, o.keys, error)) return false;
        } else if (name == "--thumbnail") {
            if (!needValue() || !kilobytes(name, value, 1, 4096, o.thumbnailSize, error)) {
                if (hasValue && !value.empty()) error = "--thumbnail takes a size in pixels from 1 to 4096, not \"" + value + "\"";
                return false;
            }
        } else if (name == "--info" || name == "--json") {
            if (!noValue()) return false;
            (name == "--info" ? o.info : o.json) = true;
        } else if (name == "--help") {
            if (!noValue()) return false;
            o.help = true;
        } else if (name == "--version") {
            if (!noValue()) return false;
            o.version = true;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

namespace {

// The screen the picture goes to (null: none).  False, with the reason
// written, when the one asked for cannot be had.
bool chooseDisplay(LaunchOptions& o, std::unique_ptr<display::Backend>& screen) {
    if (o.terminalGraphics != "auto" && !display::terminalBuiltIn()) {
        std::fprintf(stderr, "zantor: --terminal-graphics: %s\n", display::terminalMissing().c_str());
        return false;
    }
    if (o.display == Display::Auto) {
        // A window when there is a display, else the terminal when standard
        // output is one, else none.
        if (display::windowAvailable())
            o.display = Display::Window;
        else if (::isatty(STDOUT_FILENO) && display::terminalBuiltIn())
            o.display = Display::Terminal;
        else
            o.display = Display::None;
        if (o.display == Display::None && ::isatty(STDOUT_FILENO))
            std::fprintf(stderr, "zantor: no window can be opened, and no terminal pictures (%s): playing "
                                 "without a picture\n",
                         display::terminalMissing().c_str());
    }
    if (o.display == Display::Window) {
        screen = display::makeWindowBackend();
        if (!screen) {
            std::fprintf(stderr, "zantor: --display=window: %s\n",
                         kHaveWindow ? "no display can be opened (DISPLAY or WAYLAND_DISPLAY)"
                                     : "this program was built without window support");
            return false;
        }
    } else if (o.display == Display::Terminal) {
        if (!display::terminalBuiltIn()) {
            std::fprintf(stderr, "zantor: --display=terminal: %s\n", display::terminalMissing().c_str());
            return false;
        }
        screen = display::makeTerminalBackend(o.terminalGraphics);
        if (!screen) {
            std::fprintf(stderr, "zantor: --display=terminal: standard output is not a terminal\n");
            return false;
        }
    }
    return true;
}

// The capture folder and the GIF, when asked for.  False, with the reason
// written, when they cannot be written.
bool startRecording(const LaunchOptions& o, recording::Recorder& recorder) {
    recording::Options ro;
    ro.captureDir = o.captureDir;
    ro.exportPath = o.exportPath;
    ro.aspect = o.aspect43 ? recording::Aspect::FourThree : recording::Aspect::Square;
    ro.overwrite = o.overwrite;
    ro.dither = o.dither;
    ro.lossless = o.lossless;
    std::string error;
    if (recorder.start(ro, error)) return true;
    std::fprintf(stderr, "zantor: %s\n", error.c_str());
    return false;
}

// One play: the PC, the player's arguments as it gets them, the file they
// name, everything the player wrote, and how far the frames have come.
struct Play {
    std::unique_ptr<emu::Pc> pc;
    emu::PcOptions pcOptions;  // for a new PC of the same kind (the transport's runs)
    std::vector<std::string> args;
    std::string fileSpeed;     // the /SPEED= of an FLC's own speed in ms ("" none)
    AnimationFile file;
    std::string text;
    size_t nextKey = 0;
    uint32_t shown = 0;
    // Nothing can end the looping play (no key can come): it ends after
    // one pass, at the frame that leads back to the first.
    bool onePass = false;
    bool passEnded = false;
};

// The key that stops the looping play: the /KEY= key, else Escape.
uint16_t stopKeyCode() {
    if (playOptions.stopKey <= 0) return display::key::kEsc;
    uint16_t k = display::pcKeyOfChar(uint8_t(playOptions.stopKey));
    return k ? k : uint16_t(uint8_t(playOptions.stopKey));
}

// The PC of the options, with the player's arguments mapped to its drives
// (a pipe read into memory as a drive of its own).  0, or the exit code
// with the reason written when the card cannot be built or the pipe read.
int buildPc(const LaunchOptions& o, Play& play) {
    emu::PcOptions pcOptions;
    pcOptions.card = o.card;
    pcOptions.hicolorDac = o.hicolorDac;
    pcOptions.vramKB = o.vramKB;
    pcOptions.xmsKB = o.xmsKB;
    pcOptions.clock = o.clock == Clock::Virtual ? emu::Timer::Clock::Virtual : emu::Timer::Clock::Real;
    pcOptions.driveC = ".";
    std::vector<std::string> args = o.playerArgs;
    std::string error;
    if (!takePipedFile(args, pcOptions.memoryFiles, error)) {
        std::fprintf(stderr, "zantor: %s\n", error.c_str());
        return 1;
    }
    play.args = mapHostPaths(args, pcOptions.drives);

    play.pcOptions = pcOptions;
    play.pc = emu::makePc(pcOptions);
    if (!play.pc) {
        std::fprintf(stderr, "zantor: the card %s is not emulated yet\n", o.card.c_str());
        return kUsageError;
    }

    // An FLC header's speed read as milliseconds is handed to the player as
    // the /SPEED= of the nearest step; a /SPEED= of the user's stays theirs.
    play.file = findAnimation(*play.pc, play.args);
    if (play.file.inMemory && o.playerArgs[size_t(play.file.argIndex)] != "-")
        play.file.hostPath = o.playerArgs[size_t(play.file.argIndex)];
    if (o.flcSpeed == FlcSpeed::Ms) play.fileSpeed = flcSpeedOption(play.file);
    if (!addSpeedOption(play.args, play.fileSpeed))
        std::fprintf(stderr, "zantor: nine player arguments leave no room for the FLC speed; it is read as steps\n");
    return 0;
}

// The screen follows the card's modes; closing it stops the play as the
// stop key (/KEY=c) or Escape would.
std::unique_ptr<display::Session> openSession(const LaunchOptions& o, Play& play, display::Backend& screen) {
    std::string shownName = play.file.inMemory       ? play.file.hostPath
                            : play.file.dosError == 0 ? fs::path(play.file.hostPath).filename().string()
                            : play.file.argIndex >= 0 ? o.playerArgs[size_t(play.file.argIndex)]
                                                      : "";
    screen.title = "zantor - " + (shownName.empty() ? "" : shownName + " ") + "(" + o.card + ")";
    return std::make_unique<display::Session>(*play.pc, screen, [] { return stopKeyCode(); });
}

// Scripted keys, the recording and the screen follow the frames the player
// shows.
void attachFrameHook(const LaunchOptions& o, Play& play, recording::Recorder& recorder,
                     progress::Line& progressLine, display::Session* session) {
    auto typeDueKeys = [&o, &play] {
        while (play.nextKey < o.keys.size() && o.keys[play.nextKey].frame <= play.shown)
            play.pc->keyboard.push(o.keys[play.nextKey++].code);
    };
    typeDueKeys();
    hostrun::frameShownHook = [&play, &recorder, &progressLine, session, typeDueKeys] {
        ++play.shown;
        bool end = false;
        if (play.onePass && playOptions.repeatCount == 0) {
            uint32_t perPass = framesPerPass();  // the frame records when the header says 0
            if (play.passEnded) {
                // The stop key did not stop it (a /KEY= of 1 to 9).
                std::fflush(stdout);
                exitProgram(0);
            }
            if (play.shown == perPass + 1 || perPass == 0) {
                play.pc->keyboard.push(stopKeyCode());
                play.passEnded = true;
                if (perPass > 0) {
                    // The frame that leads back to the first ends the pass.
                    recorder.finish(play.pc->timer.cycles(), recording::End::At);
                    return;
                }
            }
        }
        if ((recorder.active() || session) && play.pc->card()) {
            emu::Picture picture = play.pc->card()->scanout();
            if (recorder.active()) {
                // The frames of a pass as the player counts them (the frame records
                // of a file whose header says 0).
                recorder.frame(picture, play.pc->timer.cycles(), framesPerPass(), playOptions.repeatCount);
                progressLine.update(recorder.framesWritten(), "frames written");
            }
            typeDueKeys();
            if (session && !session->frameShown(picture)) end = true;
        } else {
            typeDueKeys();
        }
        // The user closed the screen and the play went on (a play of n
        // passes does not stop for keys), or a signal came: the program
        // ends here.
        if (end || stops::pending()) {
            std::fflush(stdout);
            exitProgram(0);
        }
    };
}

// --controls=media: the play under the transport, its keys taken by the
// session, the window's title telling the frame.  The frame hook is the
// launcher's own, called for each frame shown.
int runWithTransport(Play& play, const std::vector<std::string>& argv, display::Backend& screen,
                     display::Session& session, const std::function<void(emu::Pc&)>& keepText) {
    transport::Transport t(*play.pc, argv, play.fileSpeed);
    t.show = hostrun::frameShownHook;
    t.waitInput = [&screen](int ms) { return screen.waitInput(ms); };
    const std::string title = screen.title;
    t.changed = [&screen, title](const transport::Status& s) {
        std::string now = title + " - frame " + std::to_string(s.frame) + "/" + std::to_string(s.frameCount) +
                          (s.paused ? " (paused)" : "");
        if (now == screen.title) return;
        screen.title = now;
        screen.titleChanged();
    };
    t.remakePc = [&play, &session, keepText](emu::Timer::Clock clock) -> emu::Pc* {
        emu::PcOptions again = play.pcOptions;
        again.clock = clock;
        std::unique_ptr<emu::Pc> next = emu::makePc(again);
        if (!next) return nullptr;
        session.moveTo(*next);
        keepText(*next);
        play.pc = std::move(next);
        return play.pc.get();
    };
    session.keyFilter = [&t, &session](uint16_t code) { return display::mediaKey(t, code, [&session] { session.close(); }); };
    int code = t.run();
    session.keyFilter = nullptr;
    return code;
}

// Runs the player to its end and gives the screen and the terminal back;
// after a failure, a line of advice.  The exit code of the program.
int runPlay(const LaunchOptions& o, Play& play, std::unique_ptr<display::Backend> screen,
            recording::Recorder& recorder) {
    // A run without a picture that writes frames says how far it is.
    progress::Line progressLine("zantor", !screen && recorder.active() && ::isatty(STDERR_FILENO));
    std::unique_ptr<display::Session> session;
    if (screen) session = openSession(o, play, *screen);
    // Everything the player writes (also what the screen holds back) is
    // kept to tell, after a failure, what the launcher knows about it.
    auto keepText = [&play](emu::Pc& pc) {
        std::function<void(const char*, size_t)> console = pc.consoleOut;
        pc.consoleOut = [&play, console](const char* s, size_t n) {
            if (play.text.size() < 65536) play.text.append(s, n);
            console(s, n);
        };
    };
    keepText(*play.pc);
    attachFrameHook(o, play, recorder, progressLine, session.get());
    // A signal while recording ends the play at its next wait: the player
    // reads the clock (INT 1Ah) and the keyboard (INT 16h) there.
    std::function<void(Regs&)> clockBefore, keysBefore;
    if (recorder.active()) {
        stops::catchStops();
        auto stopHere = [](std::function<void(Regs&)>& before, Regs& r) {
            if (stops::pending()) {
                std::fflush(stdout);
                exitProgram(0);
            }
            if (before) before(r);
        };
        clockBefore = play.pc->hookInterrupt(0x1A, [&clockBefore, stopHere](Regs& r) { stopHere(clockBefore, r); });
        keysBefore = play.pc->hookInterrupt(0x16, [&keysBefore, stopHere](Regs& r) { stopHere(keysBefore, r); });
    }

    std::vector<std::string> argvOut{"ZANTOR"};
    argvOut.insert(argvOut.end(), play.args.begin(), play.args.end());
    int code = 0;
    if (o.controls == Controls::Media && session)
        code = runWithTransport(play, argvOut, *screen, *session, keepText);
    else
        code = hostrun::runPlayer(*play.pc, argvOut);
    std::fflush(stdout);
    hostrun::frameShownHook = nullptr;
    int signal = stops::pending();
    bool recorded = recorder.finish(play.pc->timer.cycles(), signal ? recording::End::At : recording::End::Paced);
    stops::release();
    progressLine.finish(recorder.framesWritten(), "frames written");
    if (play.passEnded && !signal && recorded) {
        if (recorder.active())
            std::fprintf(stderr, "zantor: recorded one pass (no /N= given); /N=n plays and records n passes\n");
        else
            std::fprintf(stderr, "zantor: played one pass, as no key can come (--display=none, standard input "
                                 "not a terminal); /N=n plays n passes, --keys=FRAME:KEY stops at a key\n");
    }
    // After a signal the play ends as it is: no /STAY wait for a key.
    if (session && !signal) session->finish();
    session.reset();
    screen.reset();
    if (code == 1) {
        RunFacts facts{o.card, o.hicolorDac, dynamic_cast<emu::VgaCard*>(play.pc->card()), o.playerArgs, play.args};
        std::string advice = adviceFor(play.text, play.file, facts);
        if (!advice.empty()) std::fprintf(stderr, "zantor: %s\n", advice.c_str());
    }
    if (signal) return 128 + signal;
    if (!recorded && code == 0) return kUsageError;
    return code;
}

// --thumbnail=SIZE FILE OUT.png: the player shows the file once on a PC
// without a screen, on the virtual clock; the first frame that is not one
// colour (frame 1 as a rule; else the first frame) is written fitted in
// SIZE x SIZE.  0, 1 when the player failed (with its message and the
// advice), 2 on a bad argument or a PNG that cannot be written.
int runThumbnail(const LaunchOptions& given) {
    std::vector<std::string> files;
    for (const std::string& a : given.playerArgs)
        if (!isPlayerOption(a)) files.push_back(a);
    if (files.size() != 2 || files.size() != given.playerArgs.size()) {
        std::fprintf(stderr, "zantor: --thumbnail=SIZE takes an animation and the PNG to write: "
                             "zantor --thumbnail=SIZE FILE OUT.png\nTry \"zantor --help\".\n");
        return kUsageError;
    }
    LaunchOptions o = given;
    o.display = Display::None;
    o.clock = Clock::Virtual;
    o.playerArgs = {files[0], "/N=1"};
    Play play;
    if (int code = buildPc(o, play)) return code;
    play.pc->consoleOut = [&play](const char* s, size_t n) {
        if (play.text.size() < 65536) play.text.append(s, n);
    };
    thumbnail::Output thumb(files[1], uint32_t(o.thumbnailSize));
    unsigned long shown = 0;
    hostrun::frameShownHook = [&] {
        if (!play.pc->card()) return;
        thumb.frame({play.pc->card()->scanout(), play.pc->timer.cycles(), ++shown, framesPerPass(), 1});
        if (thumb.chosen()) exitProgram(0);
    };
    std::vector<std::string> argvOut{"ZANTOR"};
    argvOut.insert(argvOut.end(), play.args.begin(), play.args.end());
    int code = hostrun::runPlayer(*play.pc, argvOut);
    hostrun::frameShownHook = nullptr;
    if (thumb.empty()) {
        std::fputs(play.text.c_str(), stdout);
        std::fflush(stdout);
        RunFacts facts{o.card, o.hicolorDac, dynamic_cast<emu::VgaCard*>(play.pc->card()), o.playerArgs, play.args};
        std::string advice = code == 1 ? adviceFor(play.text, play.file, facts) : "";
        std::fprintf(stderr, "zantor: %s\n", advice.empty() ? "the player showed no frame" : advice.c_str());
        return 1;
    }
    thumb.finish(play.pc->timer.cycles(), recording::End::Paced);
    return thumb.failed() ? kUsageError : 0;
}

// --info [--json] FILE...: the probe of each file; 1 when one is not an
// animation (with the launcher's line of advice for it).
int runInfo(const LaunchOptions& o) {
    if (o.playerArgs.empty()) {
        std::fprintf(stderr, "zantor: --info takes the files to describe: zantor --info [--json] FILE...\n"
                             "Try \"zantor --help\".\n");
        return kUsageError;
    }
    std::vector<probe::Facts> all;
    int code = 0;
    for (const std::string& name : o.playerArgs) {
        probe::Facts f;
        if (isPipeArgument(name)) {
            auto bytes = std::make_shared<std::vector<uint8_t>>();
            std::string error;
            if (readPipe(name, *bytes, error)) {
                f = probe::describe(name, bytes);
            } else {
                f.path = name;
                f.error = error;
            }
        } else {
            f = probe::describe(name);
        }
        if (!f.isAnimation) {
            std::fprintf(stderr, "zantor: %s\n", f.error.c_str());
            code = 1;
        }
        if (!o.json) std::fputs((probe::asText(f) + (&name != &o.playerArgs.back() ? "\n" : "")).c_str(), stdout);
        all.push_back(std::move(f));
    }
    if (o.json) std::fputs(probe::asJson(all).c_str(), stdout);
    std::fflush(stdout);
    return code;
}

}  // namespace

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    LaunchOptions o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        std::fprintf(stderr, "zantor: %s\nTry \"zantor --help\".\n", error.c_str());
        return kUsageError;
    }
    if (o.help) {
        printHelp();
        std::fflush(stdout);
        emu::PcOptions helpPc;
        helpPc.card = "none";
        helpPc.xmsKB = 0;
        return runPlayerWith(helpPc, {"?"});
    }
    if (o.version) {
        std::printf("zantor %s\n", ZANTOR_VERSION);
        return 0;
    }

    if (o.thumbnailSize) return runThumbnail(o);
    if (o.info) return runInfo(o);
    if (o.json) {
        std::fprintf(stderr, "zantor: --json goes with --info\nTry \"zantor --help\".\n");
        return kUsageError;
    }
    // A recording holds the play's frames at their times; a play that
    // pauses, steps and seeks has no such one line of time.
    if (o.controls == Controls::Media && (!o.captureDir.empty() || !o.exportPath.empty())) {
        std::fprintf(stderr, "zantor: --controls=media does not go with --capture or --export\nTry \"zantor --help\".\n");
        return kUsageError;
    }

    std::unique_ptr<display::Backend> screen;
    if (!chooseDisplay(o, screen)) return kUsageError;
    recording::Recorder recorder;
    if (!startRecording(o, recorder)) return kUsageError;
    Play play;
    if (int code = buildPc(o, play)) return code;
    // Without a screen nothing but --keys can press a key: a recording, or a
    // play whose standard input is no terminal, ends after one pass when
    // it has no /N=.
    play.onePass = o.display == Display::None && o.keys.empty() &&
                   (recorder.active() || !::isatty(STDIN_FILENO));
    return runPlay(o, play, std::move(screen), recorder);
}

}  // namespace launcher
