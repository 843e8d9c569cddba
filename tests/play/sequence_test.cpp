// The run for one file in whole player runs: every failure with its
// message, exit code 1 and the text screen back; the mode chosen for each
// kind and size; the playing time line; /STAY; the /DEBUG report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/rig.h"

namespace {

using playrig::Player;
using playrig::Scratch;

// Only failed runs and /DEBUG runs are expected to print this; the /TIME tests below compare
// against the time line alone. Output is compared whole, so both the leading and the closing blank
// lines count.
const std::string kBanner = "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\n";

// The two builders use different speeds: an FLI gets the caller's speed, 0 by default, while an
// FLC is fixed at 50, the number the /DEBUG report of an FLC is expected to repeat.
enc::Bytes fli(int n = 2, uint32_t speed = 0) { return playrig::flic(enc::kMagicFli, playrig::stripes(320, 200, n), 320, 200, speed); }
enc::Bytes flc(int w, int h, int n = 2) { return playrig::flic(enc::kMagicFlc, playrig::stripes(w, h, n), w, h, 50); }
// Large FLC frames that compress well.
enc::Bytes plainFlc(int w, int h) {
    std::vector<enc::Frame> frames(2);
    // Each frame is a single colour, 1 then 2, so even 640x480 pixels shrink to short runs. The
    // palette bytes wrap at 256 and shift by one between the frames, so the second frame changes
    // both pixels and colours.
    for (int f = 0; f < 2; ++f) {
        frames[f].pixels.assign(size_t(w) * h, uint8_t(f + 1));
        for (int i = 0; i < 768; ++i) frames[f].palette[i] = uint8_t(i + f);
    }
    return playrig::flic(enc::kMagicFlc, frames, w, h, 50);
}

// Each row pairs a file, a card and options with one message. Rows with played false must fail
// while opening the file or setting the mode; the others must show at least one picture first,
// which proves that a failure in mid-play also restores the text screen.
TEST(PlaySequence, EveryFailureEndsWithItsMessageAndTheTextScreen) {
    const enc::Bytes plain = fli();
    const enc::Bytes bigFlc = plainFlc(640, 480);
    enc::Bytes wrongMagic = fli();
    playrig::setMagic(wrongMagic, 0xAF13);
    enc::Bytes badSecond;
    {
        enc::FlicOptions o;
        enc::Encoded e = enc::encodeFlic(o, playrig::stripes(320, 200, 3));
        ASSERT_TRUE(e.ok) << e.error;
        badSecond = e.file;
        // A frame record starts with a 4-byte size and then its 2-byte magic, low byte first, so
        // offset + 5 is the magic's high byte. Frame 1 stays intact and is shown before the damage
        // is met.
        badSecond[e.frames[1].offset + 5] = 0;  // the frame magic's high byte
    }
    enc::Bytes lastCut = playrig::flic(enc::kMagicFli, playrig::stripes(320, 200, 2), 320, 200, 0, false);
    // Dropping one byte leaves the last record shorter than the size it states, while everything
    // before it still plays. The /STAY row checks that the option does not keep the graphics
    // screen when the run ends in a failure.
    lastCut.resize(lastCut.size() - 1);
    const enc::Bytes hicolor = playrig::flh(playrig::flhFrames(64, 32, 2), 64, 32, 0);
    struct Case {
        const char* name;
        const enc::Bytes* file;  // saved as A.FLI; null: no file
        std::string card;
        // Rows that do not depend on the amount of video memory pass -1; 256 and 512 are the sizes
        // on which the 800x600 modes must be refused.
        int vramKB;
        std::vector<std::string> options;
        std::string message;
        bool played;  // a frame was shown before the end
    } cases[] = {
        {"no such file", nullptr, "vesa", -1, {}, "Can't open animation, or unrecognized type.", false},
        {"not an animation", &wrongMagic, "vesa", -1, {}, "Can't open animation, or unrecognized type.", false},
        {"FLI without a VGA", &plain, "none", -1, {}, "Can't set VGA mode!", false},
        {"FLC 640x480 without SuperVGA", &bigFlc, "vga", -1, {}, "Can't set VGA/SuperVGA mode!", false},
        {"FLC /MODE=2 without SuperVGA", &bigFlc, "vga", -1, {"/MODE=2"}, "Can't set VGA/SuperVGA mode!", false},
        {"FLC 800x600 on 256 KB", &bigFlc, "vesa", 256, {"/MODE=3"}, "Can't set VGA/SuperVGA mode!", false},
        {"FLH without a HiColor card", &hicolor, "vga", -1, {},
         "Can't set HiColor mode!  Card detected: Unknown, mode Unknown.", false},
        {"FLH 800x600 on a VESA card of 512 KB", &hicolor, "vesa", 512, {"/MODE=3"},
         "Can't set HiColor mode!  Card detected: VESA, mode 800x600x32k.", false},
        {"bad second frame", &badSecond, "vesa", -1, {}, "File internally damaged", true},
        {"last frame cut short", &lastCut, "vesa", -1, {}, "File too short", true},
        {"last frame cut short, /STAY", &lastCut, "vesa", -1, {"/STAY"}, "File too short", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        if (c.file) dir.save("A.FLI", *c.file);
        Player run(dir.path, c.card, 0, false, c.vramKB);
        ASSERT_NE(run.pc, nullptr);
        std::vector<std::string> args{"A.FLI"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The first number of a key entry is how many frames have been shown when the key arrives.
        // Esc at 50 is a backstop: a run that misses its failure ends there with code 0 and fails
        // this check, where it would otherwise loop on.
        EXPECT_EQ(run.play(args, {{50, playrig::kEsc}}), 1);
        EXPECT_EQ(run.out, kBanner + c.message + "\n");
        EXPECT_EQ(run.biosMode(), 3);
        // The BIOS mode number and the picture the card really sends out are checked separately,
        // since one could be back to text without the other.
        EXPECT_FALSE(run.pc->card()->scanout().graphics);
        EXPECT_EQ(!run.shown.empty(), c.played);
    }
}

TEST(PlaySequence, OtherMagicsStopAtTheOpeningSoTheModeChoiceNeverSeesThem) {
    // A magic the opening refuses ends the run before the report; only the
    // three kinds reach the mode choice, which refuses anything else itself.
    Scratch dir;
    enc::Bytes file = fli();
    playrig::setMagic(file, 0xAF30);
    dir.save("A.FLI", file);
    Player run(dir.path);
    EXPECT_EQ(run.play({"A.FLI", "/DEBUG"}), 1);
    EXPECT_EQ(run.out, kBanner + "Can't open animation, or unrecognized type.\n");

    // The second player never calls play: setDisplayMode is called directly with a refused magic,
    // which is the only way to reach its own check here. resetPlayer comes first because the run
    // above used the same player state, and the guard turns the exit into the code compared with
    // 1.
    Player direct(dir.path);
    resetPlayer();
    EXPECT_EQ(hostrun::runGuarded(*direct.pc, [] { setDisplayMode(0xAF13); }), 1);
    EXPECT_EQ(direct.out, kBanner + "Unknown animation type.\n");
    EXPECT_EQ(direct.biosMode(), 3);
}

// The FLC rows sit on both sides of a limit: height 350 still gives 320x200 and 351 gives 640x400;
// 480 gives 640x480 and 481 gives 800x600. The 800x200 row shows that width plays no part, and
// /MODE=1 overrides the choice even for a height of 30.
TEST(PlaySequence, ModeFollowsTheKindAndTheHeight) {
    struct Case {
        const char* name;
        enc::Bytes file;
        std::string card;
        std::vector<std::string> options;
        int width, height;  // of the screen
    } cases[] = {
        {"FLI", fli(), "vesa", {}, 320, 200},
        {"FLI ignores /MODE=", fli(), "vesa", {"/MODE=3"}, 320, 200},
        {"FLC height 350", flc(16, 350), "vesa", {}, 320, 200},
        {"FLC height 351", flc(16, 351), "vesa", {}, 640, 400},
        {"FLC height 480", flc(16, 480), "vesa", {}, 640, 480},
        {"FLC height 481", flc(16, 481), "vesa", {}, 800, 600},
        {"FLC 800 wide, 200 high", flc(800, 200), "vesa", {}, 320, 200},
        {"FLC /MODE=1", flc(16, 30), "vesa", {"/MODE=1"}, 640, 400},
        {"FLC 320x200 without SuperVGA", flc(320, 200), "vga", {}, 320, 200},
        {"FLH", playrig::flh(playrig::flhFrames(64, 32, 2), 64, 32, 0), "vesa", {}, 640, 480},
        {"FLH /MODE=3", playrig::flh(playrig::flhFrames(64, 32, 2), 64, 32, 0), "vesa", {"/MODE=3"}, 800, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.save("A.FLI", c.file);
        Player run(dir.path, c.card);
        // The picture's size is read after the run, when the screen is back in text mode, so the
        // rig has to keep the pictures as they were shown.
        run.keepPictures = true;
        std::vector<std::string> args{"A.FLI", "/N=1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run.play(args), 0) << run.out;
        // This must stop the test, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(run.shown.empty());
        const emu::Picture& p = run.shown.back().picture;
        EXPECT_TRUE(p.graphics);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(run.biosMode(), 3);
    }
}

TEST(PlaySequence, ForceLeavesOutTheSecondCardTestOfTheHiColorMode) {
    // With the card test the VESA BIOS is asked once more before the mode
    // is set.
    uint32_t asked[2] = {0, 0};
    // The round number serves as both the /FORCE switch and the index of its counter: asked[0]
    // counts the calls with the card test, asked[1] those without it.
    for (int force = 0; force < 2; ++force) {
        Scratch dir;
        dir.save("A.FLH", playrig::flh(playrig::flhFrames(64, 32, 2), 64, 32, 0));
        Player run(dir.path);
        // Hooking with nullptr is done only to get hold of the current handler; the next call puts
        // the counting wrapper in its place. The wrapper keeps its own copy of bios because the
        // local is destroyed before run is.
        emu::Machine::Service bios = run.pc->hookInterrupt(0x10, nullptr);
        run.pc->hookInterrupt(0x10, [&, bios](Regs& r) {
            // AX=4F00h is the VESA call that asks for the controller's information. It is counted
            // before the BIOS gets the registers, since the BIOS returns its status in AX.
            if (r.ax == 0x4F00) ++asked[force];
            bios(r);
        });
        std::vector<std::string> args{"A.FLH", "/N=1"};
        if (force) args.push_back("/FORCE");
        ASSERT_EQ(run.play(args), 0) << run.out;
        EXPECT_EQ(run.shown.size(), 2u);
    }
    // Only the difference is fixed. Other detection steps may make the same call, but they do so
    // equally in both rounds.
    EXPECT_EQ(asked[0], asked[1] + 1);
}

// The expected number is ticks * 5 / 91 in whole numbers, which is ticks / 18.2. So 18 ticks give
// 90 / 91 = 0, 19 give 95 / 91 = 1, and 200 give 1000 / 91 = 10, not a rounded 11.
TEST(PlaySequence, TimeLineIsTheElapsedTicksDividedBy18Point2CutTowardZero) {
    struct Case {
        uint64_t startTick;  // BIOS ticks since midnight at the start
        uint64_t ticks;      // played
        const char* line;
    } cases[] = {
        {0, 0, "Time: 0\n"},    {0, 18, "Time: 0\n"},   {0, 19, "Time: 1\n"},
        {0, 181, "Time: 9\n"},  {0, 182, "Time: 10\n"}, {0, 200, "Time: 10\n"},  // 10.99 s
        {0, 201, "Time: 11\n"}, {0, 65535, "Time: 3600\n"},
        {0, 700000, "Time: 38461\n"},  // more than a signed word holds
        {emu::Timer::kTicksPerDay - 100, 200, "Time: 10\n"},  // across midnight
        {emu::Timer::kTicksPerDay - 1, 1, "Time: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.startTick) + " + " + std::to_string(c.ticks));
        Scratch dir;
        dir.save("A.FLI", fli(1));
        Player run(dir.path);
        // The clock is moved before the play starts, so the run begins at startTick. In the two
        // rows near midnight the day count starts over during the play, and a plain end minus
        // start would be negative.
        run.pc->timer.advance(c.startTick * playrig::kTick);
        // The file has one frame and /N=1 plays it once, so the hook runs once and adds the ticks
        // a single time. A second frame would double every expected time.
        run.onFrame = [&](size_t) { run.pc->timer.advance(c.ticks * playrig::kTick); };
        ASSERT_EQ(run.play({"A.FLI", "/N=1", "/TIME"}), 0);
        EXPECT_EQ(run.out, c.line);
    }
}

// Passes that each take less than a tick: the timer's count, loaded anew at
// every pass, would start every tick over and the BIOS count would stand.
TEST(PlaySequence, TimeLineCountsPassesShorterThanATick) {
    Scratch dir;
    dir.save("A.FLI", fli(2));
    Player run(dir.path);
    // A quarter tick per frame makes a pass of two frames half a tick. 400 passes show 800 frames,
    // which is 200 ticks, and 200 * 5 / 91 gives a time of 10.
    run.onFrame = [&](size_t) { run.pc->timer.advance(playrig::kTick / 4); };
    ASSERT_EQ(run.play({"A.FLI", "/N=400", "/TIME"}), 0);
    uint64_t ticks = run.shown.size() / 4;
    // The guard keeps the expected time well above 0; with a shorter run, a clock that stands
    // still could print the right number by chance.
    ASSERT_GE(ticks, 182u);  // at least 10 s
    EXPECT_EQ(run.out, "Time: " + std::to_string(ticks * 5 / 91) + "\n");
}

TEST(PlaySequence, StayKeepsTheLastFrameAndPrintsTheTimeOverIt) {
    Scratch dir;
    std::vector<enc::Frame> frames = playrig::stripes(320, 200, 3);
    dir.save("A.FLI", playrig::flic(enc::kMagicFli, frames, 320, 200, 2));
    Player run(dir.path);
    uint8_t modeAtTimeLine = 0;
    // This handler replaces the rig's, so it has to collect the text itself. It also notes the
    // video mode at each write; as the time line is the only output, the value left is the mode in
    // which that line was printed.
    run.pc->consoleOut = [&](const char* s, size_t n) {
        run.out.append(s, n);
        modeAtTimeLine = run.biosMode();
    };
    ASSERT_EQ(run.play({"A.FLI", "/N=1", "/STAY", "/TIME"}), 0);
    EXPECT_EQ(run.out, "Time: 0\n");
    // Mode 13h is the 320x200 graphics mode. It must be set both while the line is printed and
    // after the run has ended, so /STAY may not restore text mode in between.
    EXPECT_EQ(modeAtTimeLine, 0x13);
    EXPECT_EQ(run.biosMode(), 0x13);
    // frames[2] is the last of the three frames. Finding it on the screen shows that the play did
    // not go on to the ring frame, which would bring back frame 1.
    EXPECT_EQ(playrig::compareScreen(run.pc->card()->scanout(), playrig::expectedRgb(frames[2], false), 320, 200), "");
}

TEST(PlaySequence, DebugReport) {
    enc::Bytes big = fli(2, 7);
    big.resize(200 * 1024, 0);  // more than the 64 KB of extended memory below
    playrig::setFrames(big, 2);
    struct Case {
        const char* name;
        std::string card;
        bool hicolorDac;
        int xmsKB;
        bool fileTooBig;
        bool biosWithoutDacType;  // the video BIOS does not know AX=10F1h
        // This text is matched exactly between the banner and the animation lines. A file larger
        // than the extended memory must report the same "No XMS available." as a machine with
        // none, and 65535 must print as an unsigned number.
        std::string hardware;     // from the XMS line to the DAC line
    } cases[] = {
        {"VESA with XMS", "vesa", false, 15360, false, false,
         "\n15360k XMS found. 15360k available.\n\nVGA type is: VESA, 2048k\nHiColor type is: VESA\n"
         "DAC type is: UNKNOWN.\n\n"},
        {"no XMS", "vga", false, 0, false, false,
         "\nNo XMS available.\n\nVGA type is: UNKNOWN, 256k\nHiColor type is: Unknown\nDAC type is: UNKNOWN.\n\n"},
        {"XMS too small for the file", "vga", false, 64, true, false,
         "\nNo XMS available.\n\nVGA type is: UNKNOWN, 256k\nHiColor type is: Unknown\nDAC type is: UNKNOWN.\n\n"},
        {"Tseng 4000 HiColor DAC", "tseng4000", true, 0, false, false,
         "\nNo XMS available.\n\nVGA type is: Tseng 4000, 1024k\nHiColor type is: Tseng 4000\n"
         "DAC type is: 15bit (HiColor)\n\n"},
        {"Tseng 4000 BIOS without the DAC call", "tseng4000", false, 0, false, true,
         "\nNo XMS available.\n\nVGA type is: Tseng 4000, 1024k\nHiColor type is: Unknown\nDAC type is: (null)\n\n"},
        {"XMS amounts above 32767k", "vga", false, 65535, false, false,
         "\n65535k XMS found. 65535k available.\n\nVGA type is: UNKNOWN, 256k\nHiColor type is: Unknown\n"
         "DAC type is: UNKNOWN.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        dir.save("A.FLI", c.fileTooBig ? big : fli(2, 7));
        Player run(dir.path, c.card, c.xmsKB, c.hicolorDac);
        if (c.biosWithoutDacType) {
            emu::Machine::Service bios = run.pc->hookInterrupt(0x10, nullptr);
            run.pc->hookInterrupt(0x10, [bios](Regs& r) {
                // Swallowing the call leaves every register as it was, so the caller gets AX back
                // as 10F1h, just as from a BIOS without this function. All other video calls must
                // still go through, or no mode could be set.
                if (r.ax != 0x10F1) bios(r);
            });
        }
        // The space ends the report's wait; had it reached the play, it
        // would have stopped it before the first frame.
        ASSERT_EQ(run.play({"A.FLI", "/DEBUG"}, {{0, playrig::kSpace}, {2, playrig::kEsc}}), 0) << run.out;
        EXPECT_EQ(run.out, kBanner + c.hardware +
                               "Animation is original type.\nwidth 320, height 200\n2 frames, 8 bits, speed 7.\n");
        EXPECT_EQ(run.shown.size(), 2u);
    }
}

TEST(PlaySequence, DebugReportNamesTheKindAndConsumesAWholeKey) {
    struct Case {
        enc::Bytes file;
        std::string lines;
    } cases[] = {
        {flc(48, 30), "Animation is SuperVGA type.\nwidth 48, height 30\n2 frames, 8 bits, speed 50.\n"},
        {playrig::flh(playrig::flhFrames(64, 32, 3), 64, 32, 4),
         "Animation is HiColor type.\nwidth 64, height 32\n3 frames, 15 bits, speed 4.\n"},
        // A header count of 0: the frame records counted (two frames and
        // the ring frame).
        {[] {
             // setFrames changes the bytes in place, so the lambda builds the file, clears the
             // count and returns the result as the row's initial value.
             enc::Bytes f = flc(48, 30);
             playrig::setFrames(f, 0);
             return f;
         }(),
         "Animation is SuperVGA type.\nwidth 48, height 30\n3 frames, 8 bits, speed 50.\n"},
    };
    for (const Case& c : cases) {
        Scratch dir;
        dir.save("A.FLI", c.file);
        Player run(dir.path, "vesa");
        // A cursor key ends the wait; with /KEY=75 ("K", the scan code of
        // the left arrow) the play must not take its second half for a key.
        ASSERT_EQ(run.play({"A.FLI", "/DEBUG", "/KEY=75"}, {{0, playrig::kLeft}, {2, playrig::kEsc}, {3, 0x254B}}), 0)
            << run.out;
        size_t at = run.out.find("Animation is");
        // Without this stop, substr would throw on npos. The hardware lines ahead of this point
        // are left to the previous test.
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.substr(at), c.lines);
        // Three frames tell the outcomes apart: 0 would mean that the arrow's second half stopped
        // the play, 2 that Esc still did.
        EXPECT_EQ(run.shown.size(), 3u);
    }
}

}  // namespace
