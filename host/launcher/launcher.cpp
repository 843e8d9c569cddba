#include "host/launcher/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "emu/card.h"
#include "emu/pc.h"
#include "emu/host_run.h"
#include "emu/vga/vga_card.h"

#include "emu/cards/registry.h"
#include "host/display/audio_out.h"
#include "host/display/media_keys.h"
#include "host/display/session.h"
#include "host/transport.h"
#include "host/record/recording.h"
#include "host/record/thumbnail.h"
#include "host/launcher/player_args.h"
#include "host/launcher/commands.h"
#include "host/launcher/error_dialog.h"
#include "host/launcher/host_names.h"
#include "host/licence.h"
#include "host/launcher/options.h"
#include "host/launcher/info.h"
#include "host/launcher/standard_input.h"
#include "host/stop_signals.h"
#include "driver/driver.h"
#include "anim/format.h"
#include "anim/records.h"
#include "play/speed.h"
#include "host/progress_line.h"
#include "host/batch/batch.h"

#ifndef ZANTOR_VERSION
#define ZANTOR_VERSION "0.0"
#endif

namespace launcher {

namespace fs = std::filesystem;

namespace {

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
            std::fprintf(stderr, "zantor: --display=window: %s\n", display::windowMissing().c_str());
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
    ro.framing = o.framing;
    ro.aspect = o.aspect;
    ro.scale = o.scale;
    ro.chroma444 = o.chroma444;
    ro.fpsNum = o.fpsNum;
    ro.fpsDen = o.fpsDen;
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
    // Nothing could end the looping play (no key can come): the player is
    // given /N=1 and plays one pass, which it ends as its own /N=1 does.
    bool onePass = false;
    bool passEnded = false;
    bool closed = false;  // the user closed the screen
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
// The Sound Blaster's output goes to sound (a recording's), else with
// --audio=on to the host's audio when the play runs on the real clock.
// A play of one pass (play.onePass) whose arguments give passes of their
// own is not one (onePass cleared).
int buildPc(const LaunchOptions& o, Play& play, emu::AudioSink* sound) {
    emu::PcOptions pcOptions;
    pcOptions.card = o.card;
    pcOptions.hicolorDac = o.hicolorDac;
    pcOptions.vramKB = o.vramKB;
    pcOptions.xmsKB = o.xmsKB;
    pcOptions.clock = o.clock == Clock::Virtual ? emu::Timer::Clock::Virtual : emu::Timer::Clock::Real;
    pcOptions.driveC = ".";
    if (sound) {
        pcOptions.audioSink = sound;
    } else if (o.audio && o.clock != Clock::Virtual) {
        static display::AudioOut hostAudio;  // opened with the first sound
        pcOptions.audioSink = &hostAudio;
    }
    std::vector<std::string> args = o.playerArgs;
    std::string error;
    if (!takePipedFile(args, pcOptions.memoryFiles, error)) {
        std::fprintf(stderr, "zantor: %s\n", error.c_str());
        return 1;
    }
    if (pcOptions.memoryFiles.empty()) takeHostFile(args, pcOptions.hostFiles);
    play.args = mapHostPaths(args, pcOptions.drives);
    if (play.onePass) {
        play.onePass = loopsUntilKey(play.args);
        if (play.onePass && !addOnePassOption(play.args)) {
            std::fprintf(stderr, "zantor: nine player arguments leave no room for the /N=1 of a play that no key "
                                 "can stop; give /N=n\n");
            return kUsageError;
        }
    }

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

// A play without a wait between its frames (a speed of 0) would record
// them all at one moment: without --fps they are given the default frame
// time of the file's kind, as other players show such files (FLI 5/70 s,
// FLC and FLH 70 ms), with a line that says so.
void timeNoWaitFrames(recording::Recorder& recorder) {
    if (recorder.hasFrameTime()) return;
    int16_t given = playOptions.speedOverride != -1 ? playOptions.speedOverride : animHeader.speed;
    if (speed::unitsOfSteps(speed::stepsOfSpeed(animHeader.magic, given)) > 0) return;
    bool fli = animHeader.magic == MAGIC_FLI;
    if (fli) recorder.setFrameTime(14, 1);
    else recorder.setFrameTime(1000, 70);
    std::fprintf(stderr, "zantor: the file's speed is 0 (no wait between frames): each frame is recorded for %s, "
                         "the %s default (--fps=N sets another)\n",
                 fli ? "5/70 s" : "70 ms", fli ? "FLI" : animHeader.magic == MAGIC_FLH ? "FLH" : "FLC");
}

// The count, the recording, the scripted keys and the screen follow the
// frames the player shows: an observer each, in this order.
std::vector<hostrun::FrameWatch> followFrames(const LaunchOptions& o, Play& play, recording::Recorder& recorder,
                                              progress::Line& progressLine, display::Session* session) {
    auto typeDueKeys = [&o, &play] {
        while (play.nextKey < o.keys.size() && o.keys[play.nextKey].frame <= play.shown)
            play.pc->keyboard.push(o.keys[play.nextKey++].code);
    };
    typeDueKeys();
    std::vector<hostrun::FrameWatch> watches;
    watches.push_back(hostrun::watchFrames(hostrun::Stage::Show, [&play] {
        ++play.shown;
        return true;
    }));
    if (recorder.active())
        watches.push_back(hostrun::watchFrames([&play, &recorder, &progressLine] {
            if (!play.pc->card()) return;
            if (play.shown == 1) timeNoWaitFrames(recorder);
            // The frames of a pass as the player counts them (the frame
            // records of a file whose header says 0); the one pass in place
            // of the looping play is recorded as that play (a GIF of it
            // loops for ever).
            recorder.frame(hostrun::shownPicture(), play.pc->timer.cycles(), framesPerPass(),
                           play.onePass ? 0 : playOptions.repeatCount, animHeader.width, animHeader.height);
            progressLine.update(recorder.framesWritten(), "frames written");
        }));
    watches.push_back(hostrun::watchFrames(typeDueKeys));
    if (session)
        watches.push_back(hostrun::watchFrames([&play, session] {
            if (play.pc->card() && !session->frameShown(hostrun::shownPicture())) play.closed = true;
        }));
    // The user closed the screen and the play went on (a play of n passes
    // does not stop for keys), or a signal came: the program ends here.
    watches.push_back(hostrun::watchFrames(hostrun::Stage::After, [&play] {
        if (play.closed || stops::pending()) {
            std::fflush(stdout);
            hostrun::endRun(0);
        }
        return true;
    }));
    return watches;
}

// --controls=media: the play under the transport, its keys taken by the
// session, the window's title telling the frame.  The launcher's observers
// of the frames see those the transport lets through.
int runWithTransport(Play& play, const std::vector<std::string>& argv, display::Backend& screen,
                     display::Session& session, const std::function<void(emu::Pc&)>& keepText, bool osd) {
    transport::Transport t(*play.pc, argv, play.fileSpeed);
    t.waitInput = [&screen](int ms) { return screen.waitInput(ms); };
    const std::string title = screen.title;
    t.changed = [&screen, title, osd](const transport::Status& s) {
        if (osd) screen.notice(display::statusLine(s), false);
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
    // Each media key shows the play's state on the screen for a moment.
    session.keyFilter = [&t, &session, &screen, osd](uint16_t code) {
        bool taken = display::mediaKey(t, code, [&session] { session.close(); });
        if (taken && osd && t.playing()) screen.notice(display::statusLine(t.status()), true);
        return taken;
    };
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
    std::vector<hostrun::FrameWatch> watches = followFrames(o, play, recorder, progressLine, session.get());
    // A signal while recording ends the play at its next wait: the player
    // reads the clock (INT 1Ah) and the keyboard (INT 16h) there.
    std::function<void(Regs&)> clockBefore, keysBefore;
    if (recorder.active()) {
        stops::catchStops();
        auto stopHere = [](std::function<void(Regs&)>& before, Regs& r) {
            if (stops::pending()) {
                std::fflush(stdout);
                hostrun::endRun(0);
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
        code = runWithTransport(play, argvOut, *screen, *session, keepText, o.osd);
    else
        code = hostrun::runPlayer(*play.pc, argvOut);
    std::fflush(stdout);
    watches.clear();
    play.passEnded = play.onePass && code == 0;
    int signal = stops::pending();
    bool recorded = recorder.finish(play.pc->timer.cycles(), signal ? recording::End::At : recording::End::Paced);
    // A signal while the files were finished: they are whole, and the exit
    // code says the run was stopped all the same.
    if (!signal) signal = stops::pending();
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
    if (int code = buildPc(o, play, nullptr)) return code;
    play.pc->consoleOut = [&play](const char* s, size_t n) {
        if (play.text.size() < 65536) play.text.append(s, n);
    };
    thumbnail::Output thumb(files[1], uint32_t(o.thumbnailSize));
    std::string error;
    if (!thumb.begin(error)) {
        std::fprintf(stderr, "zantor: %s\n", error.c_str());
        return kUsageError;
    }
    unsigned long shown = 0;
    bool clipped = false;
    hostrun::FrameWatch watch = hostrun::watchFrames([&] {
        if (!play.pc->card()) return;
        thumb.frame({o.framing == recording::Framing::Animation
                         ? recording::framed(hostrun::shownPicture(), animHeader.width, animHeader.height, clipped)
                         : hostrun::shownPicture(),
                     play.pc->timer.cycles(), ++shown, framesPerPass(), 1});
        if (thumb.chosen()) hostrun::endRun(0);
    });
    std::vector<std::string> argvOut{"ZANTOR"};
    argvOut.insert(argvOut.end(), play.args.begin(), play.args.end());
    int code = hostrun::runPlayer(*play.pc, argvOut);
    watch.reset();
    if (clipped)
        std::fprintf(stderr, "zantor: the animation is %ux%u; the screen shows part of it, which the thumbnail holds\n",
                     unsigned(animHeader.width), unsigned(animHeader.height));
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

// --export-dir=DIR FILE...: each file converted by a child of the batch
// (host/batch), which runs this program's export with the launcher's other
// options and the player's.
int runBatch(const LaunchOptions& o, const std::vector<std::string>& args) {
    auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "zantor: %s\nTry \"zantor --help\".\n", why.c_str());
        return kUsageError;
    };
    if (!o.exportPath.empty() || !o.captureDir.empty() || o.thumbnailSize || o.info || o.json ||
        o.controls == Controls::Media)
        return refuse("--export-dir converts files on its own: not with --export, --capture, --thumbnail, --info, "
                      "--json or --controls=media");
    if (o.overwrite && o.skipExisting) return refuse("--overwrite and --skip-existing ask for opposite things");
    batch::Settings s;
    s.exportDir = o.exportDir;
    s.format = o.exportFormat;
    s.recursive = o.recursive;
    s.overwrite = o.overwrite;
    s.jobs = o.jobs;
    s.reportPath = o.reportPath;
    std::string error;
    if (!o.shard.empty() && !batch::parseShard(o.shard, s.shard, error)) return refuse(error);
    // The launcher's options the batch does not take itself, and the
    // player's, go to every child.
    static const char* const kBatchOwn[] = {"--export-dir", "--export-format", "--recursive", "--jobs",
                                            "--skip-existing", "--report", "--shard", "--overwrite",
                                            "--display", "--clock"};
    std::vector<std::string> forChild;
    for (const std::string& a : args) {
        if (a == "--") break;
        std::string name = a.substr(0, a.find('='));
        if (a.rfind("--", 0) == 0 &&
            std::none_of(std::begin(kBatchOwn), std::end(kBatchOwn), [&](const char* own) { return name == own; }))
            forChild.push_back(a);
    }
    for (const std::string& a : o.playerArgs) (isPlayerOption(a) ? forChild : s.inputs).push_back(a);
    if (s.inputs.empty()) return refuse("--export-dir takes the files and folders to convert");
    return batch::run(s, forChild, [](const std::vector<std::string>& childArgs) {
        std::vector<std::string> all{"zantor"};
        all.insert(all.end(), childArgs.begin(), childArgs.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        return run(int(all.size()), argv.data());
    });
}

// The screen, the recording and the PC of the options, then the play.
int startAndPlay(LaunchOptions& o, Play& play) {
    std::unique_ptr<display::Backend> screen;
    if (!chooseDisplay(o, screen)) return kUsageError;
    recording::Recorder recorder;
    if (!startRecording(o, recorder)) return kUsageError;
    // Without a screen nothing but --keys can press a key: a recording, or a
    // play whose standard input is no terminal, ends after one pass when
    // it has no /N= (or /N=0).
    play.onePass = o.display == Display::None && o.keys.empty() &&
                   (recorder.active() || !::isatty(STDIN_FILENO));
    if (int code = buildPc(o, play, recorder.active() ? &recorder : nullptr)) return code;
    return runPlay(o, play, std::move(screen), recorder);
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
        std::printf("zantor %s\n" ZANTOR_LICENCE_LINES, ZANTOR_VERSION);
        return 0;
    }

    if (!o.exportDir.empty()) return runBatch(o, args);
    if (o.recursive || o.jobs || o.skipExisting || !o.reportPath.empty() || !o.shard.empty()) {
        std::fprintf(stderr, "zantor: --recursive, --jobs, --skip-existing, --report and --shard go with "
                             "--export-dir\nTry \"zantor --help\".\n");
        return kUsageError;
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

    // A play meant to be seen that fails ends with a dialog when no
    // terminal shows its messages.
    ErrorDialog dialog(!o.noDialog && (o.display == Display::Auto || o.display == Display::Window));
    Play play;
    int code = startAndPlay(o, play);
    dialog.finish(code, play.text);
    return code;
}

}  // namespace launcher
