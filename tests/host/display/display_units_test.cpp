// The display code without a display: PC key codes, terminal input, the
// fitting of a picture into a window or a terminal, the half-block cells,
// and the session that opens and closes the screen with the card's modes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "encoder/encoder.h"
#include "host/display/session.h"
#include "host/display/terminal.h"
#include "driver/driver.h"
#include "emu/host_run.h"
#include "support/process.h"
#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using namespace display;

// The high byte of a code is the key's scan code and the low byte the character it gives: 'a' and
// 'A' share 0x1E and differ in 0x61 and 0x41. The low byte need not equal the input, as a newline
// gives Enter's 0x1C0D and 0x7F gives Backspace's 0x0E08. A result of 0 means that the byte has no
// key.
TEST(PcKeys, CharactersGiveTheCodesOfAUsKeyboard) {
    const struct {
        unsigned char c;
        uint16_t code;
    } kCases[] = {
        {'1', 0x0231}, {'!', 0x0221}, {'0', 0x0B30}, {'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A},
        {'Q', 0x1051}, {'/', 0x352F}, {'?', 0x353F}, {' ', 0x3920}, {'\r', 0x1C0D}, {'\n', 0x1C0D},
        {0x1B, 0x011B}, {0x7F, 0x0E08}, {'\t', 0x0F09}, {0x03, 0x2E03},  // Ctrl+C
        {'\\', 0x2B5C}, {0x80, 0}, {0x00, 0},
    };
    for (const auto& k : kCases) EXPECT_EQ(pcKeyOfChar(k.c), k.code) << "character " << int(k.c);
}

TEST(TerminalKeys, SequencesBecomePcCodes) {
    const struct {
        // A literal is split where a hex escape meets a letter that is itself a hex digit: "\xa9b"
        // would be read as one escape. The length comes from strlen, so a case cannot hold a zero
        // byte.
        const char* bytes;
        std::vector<uint16_t> keys;
    } kCases[] = {
        {"aZ5 \r", {0x1E61, 0x2C5A, 0x0635, 0x3920, 0x1C0D}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {key::kUp, key::kDown, key::kRight, key::kLeft}},
        {"\x1bOA\x1bOP\x1bOS", {key::kUp, key::kF1, uint16_t(key::kF1 + 0x300)}},
        {"\x1b[15~\x1b[21~\x1b[24~", {uint16_t(key::kF1 + 0x400), uint16_t(key::kF1 + 0x900), key::kF12}},
        {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[H\x1b[4~",
         {key::kPageUp, key::kPageDown, key::kInsert, key::kDelete, key::kHome, key::kEnd}},
        {"\x1b[1;5C", {key::kRight}},        // with a modifier: the key itself
        {"\x1b" "x", {key::kEsc, 0x2D78}},  // Escape, then a letter
        {"\x1b[99~q", {0x1071}},             // a sequence with no PC key is dropped
        {"\xc3\xa9" "b", {0x3062}},          // UTF-8 characters have no PC key
        {"\x1b", {key::kEsc}},               // nothing follows: the Escape key
    };
    for (const auto& c : kCases) {
        std::vector<uint16_t> out;
        size_t n = std::strlen(c.bytes);
        // The false says that no more bytes are coming, so the parser must use up the whole input,
        // even a lone Escape or a sequence it drops.
        EXPECT_EQ(parseTerminalKeys(c.bytes, n, false, out), n);
        EXPECT_EQ(out, c.keys) << "bytes " << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(TerminalKeys, ASequenceCutShortWaitsForTheRest) {
    for (const char* head : {"\x1b", "\x1b[", "\x1b[1", "\x1b[15", "\x1bO"}) {
        std::string bytes = std::string("k") + head;
        std::vector<uint16_t> out;
        // With true, more bytes may follow. The parser takes the "k" and reports 1 byte used; the
        // unfinished sequence stays with the caller, to be passed again with its rest. The lone
        // Escape is the telling case: the test above turns the same byte into the Escape key.
        EXPECT_EQ(parseTerminalKeys(bytes.data(), bytes.size(), true, out), 1u) << head;
        EXPECT_EQ(out, std::vector<uint16_t>{0x256B});
    }
}

// 320x200 has pixels taller than wide and counts as 320x240. In 1000x600 the largest whole scale
// that fits is 2, giving 640x480 at x = (1000 - 640) / 2 = 180 and y = 60. Where not even scale 1
// fits, the shape is kept and the result rounded down: 640x480 in 320x100 becomes 100 * 640 / 480
// = 133 wide, at x = 93.
TEST(Fitting, WholeNumberScalesWithThePixelAspect) {
    const struct {
        int w, h, areaW, areaH;
        Rect r;
    } kCases[] = {
        {320, 200, 1280, 960, {0, 0, 1280, 960}},   // 4:3 exactly, scale 4
        {320, 200, 1000, 600, {180, 60, 640, 480}},  // scale 2, letterboxed both ways
        {320, 200, 2000, 800, {520, 40, 960, 720}},  // the height limits
        {640, 400, 1920, 1080, {320, 60, 1280, 960}},
        {640, 480, 1920, 1080, {320, 60, 1280, 960}},  // square pixels
        {800, 600, 800, 600, {0, 0, 800, 600}},
        {640, 480, 320, 100, {93, 0, 133, 100}},       // smaller than 1:1: same shape, shrunk
        {320, 200, 80, 48, {8, 0, 64, 48}},
    };
    for (const auto& c : kCases) {
        Rect r = fitPicture(c.w, c.h, pixelAspect(c.w, c.h), c.areaW, c.areaH);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " + std::to_string(c.areaW) + "x" +
                     std::to_string(c.areaH));
        EXPECT_EQ(r.x, c.r.x);
        EXPECT_EQ(r.y, c.r.y);
        EXPECT_EQ(r.w, c.r.w);
        EXPECT_EQ(r.h, c.r.h);
    }
}

// Makes a graphics picture of one colour, with one 0xRRGGBB entry per pixel in rows from the top.
// The cast keeps the product from overflowing int at large sizes.
emu::Picture picture(uint16_t w, uint16_t h, uint32_t fill) {
    emu::Picture p;
    p.width = w;
    p.height = h;
    p.graphics = true;
    p.rgb.assign(size_t(w) * h, fill);
    return p;
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
}

#ifdef ZANTOR_HAVE_CHAFA
TEST(Cells, HalfBlocksUpperPixelIsTheForegroundAndOnlyChangedCellsAreWritten) {
    // 8x2 square pixels into 8 columns x 1 row: one cell per column.
    emu::Picture p = picture(8, 2, 0x000000);
    for (int x = 0; x < 8; ++x) {
        // Index x is in the first row and 8 + x in the second, because the picture is 8 pixels
        // wide.
        p.rgb[x] = 0x102030;      // upper line
        p.rgb[8 + x] = 0xA0B0C0;  // lower line
    }
    // The painter remembers what it drew last, so the draws below build on each other and their
    // order matters.
    TerminalPainter screen(TermGraphics::HalfBlocks);
    // The arguments after the picture are columns, rows and the pixel size of a cell. A cell of
    // 10x20 splits into two square halves, so one row of cells holds both lines of the picture.
    std::string first = screen.draw(p, 8, 1, 10, 20);
    EXPECT_EQ(count(first, "\xE2\x96\x80"), 8u);
    EXPECT_EQ(count(first, "\x1b[38;2;16;32;48m"), 1u) << "colours are set once for a run of equal cells";
    EXPECT_EQ(count(first, "\x1b[48;2;160;176;192m"), 1u);

    EXPECT_EQ(screen.draw(p, 8, 1, 10, 20), "") << "nothing changed, nothing written";

    // Column index 5 is the sixth cell, and terminal positions count from 1, hence row 1, column 6
    // in the cursor sequence below. The upper pixel keeps its colour.
    p.rgb[8 + 5] = 0xFF0000;  // one lower pixel
    std::string delta = screen.draw(p, 8, 1, 10, 20);
    EXPECT_EQ(count(delta, "\xE2\x96\x80"), 1u);
    EXPECT_NE(delta.find("\x1b[1;6H"), std::string::npos) << "the cursor goes to that cell";
    EXPECT_NE(delta.find("\x1b[48;2;255;0;0m"), std::string::npos);

    // The ninth column leaves the picture at 8 cells, since it does not reach the next whole
    // scale. The new size alone forces the redraw.
    std::string resized = screen.draw(p, 9, 1, 10, 20);
    EXPECT_EQ(count(resized, "\xE2\x96\x80"), 8u) << "a new size redraws every cell of the picture";
    EXPECT_NE(resized.find("\x1b[2J"), std::string::npos) << "after clearing the screen";
    // After a reset the painter can no longer rely on what is on the screen, so the same picture
    // at the same size is written in full again.
    screen.reset();
    EXPECT_EQ(count(screen.draw(p, 9, 1, 10, 20), "\xE2\x96\x80"), 8u);
}

// A multiplexer outranks the other signs: with TMUX set, even a kitty TERM gives symbols. In the
// answers, the first number is the terminal's class and not an attribute, so the 64 in one case
// must not pass for the 4 that stands for sixel.
TEST(TerminalChoice, AutoFollowsTheEnvironmentAndTheTerminalsAnswer) {
    const struct {
        std::vector<std::string> env;
        const char* da1;  // nullptr: the terminal must not be asked
        TermGraphics kind;
    } kCases[] = {
        {{"TERM=xterm-kitty"}, nullptr, TermGraphics::Kitty},
        {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, nullptr, TermGraphics::Iterm},
        {{"TERM=foot"}, nullptr, TermGraphics::Sixel},
        {{"TERM=xterm"}, "\x1b[?63;1;2;4;6;9;15;22c", TermGraphics::Sixel},
        {{"TERM=xterm"}, "\x1b[?64;1;2;6;22c", TermGraphics::Symbols},  // attribute 4 missing
        {{"TERM=xterm"}, "\x1b[?1;2c", TermGraphics::Symbols},
        {{"TERM=xterm"}, "", TermGraphics::Symbols},  // no answer
        {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, nullptr, TermGraphics::Symbols},
        {{"TERM=tmux-256color"}, nullptr, TermGraphics::Symbols},
        {{"TERM=screen.xterm-256color"}, nullptr, TermGraphics::Symbols},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.env[0] + (c.env.size() > 1 ? " " + c.env[1] : ""));
        int asked = 0;
        // The query is passed as a function so that it runs just when the environment leaves the
        // choice open. The counter proves both that it is skipped and that it is not repeated.
        TermGraphics k = autoTermGraphics(c.env, [&] {
            ++asked;
            return std::string(c.da1 ? c.da1 : "");
        });
        EXPECT_EQ(int(k), int(c.kind));
        EXPECT_EQ(asked, c.da1 ? 1 : 0);
    }
    int w = 0, h = 0;
    cellPixels(100, 30, 1000, 600, w, h);
    // Width and height are packed into one number to be checked together, which is unambiguous
    // while the height is below 100. The division rounds down: 842 / 140 gives 6 and 654 / 50
    // gives 13.
    EXPECT_EQ(w * 100 + h, 10 * 100 + 20);
    cellPixels(140, 50, 842, 654, w, h);
    EXPECT_EQ(w * 100 + h, 6 * 100 + 13);
    cellPixels(80, 24, 0, 0, w, h);  // no pixel size reported
    EXPECT_EQ(w * 100 + h, 10 * 100 + 20);

    const struct {
        const char* reply;
        // The reply names the height before the width, so "6;20;9" means 9 wide and 20 high. A
        // different report number, a missing field or a zero height is refused, and both outputs
        // are then 0.
        int w, h;  // 0: not a cell size
    } kReplies[] = {{"\x1b[6;20;9t", 9, 20}, {"x\x1b[6;13;6t", 6, 13}, {"\x1b[6;20t", 0, 0},
                    {"\x1b[4;600;800t", 0, 0}, {"", 0, 0}, {"\x1b[6;0;9t", 0, 0}};
    for (const auto& r : kReplies) {
        int cw = 0, ch = 0;
        EXPECT_EQ(cellSizeReply(r.reply, cw, ch), r.w > 0) << r.reply + 1;
        EXPECT_EQ(cw * 100 + ch, r.w * 100 + r.h) << r.reply + 1;
    }
}

TEST(Cells, LinesForTheNormalScreenHoldThePictureOnly) {
    emu::Picture p = picture(640, 480, 0x00FF00);
    std::string s = TerminalPainter(TermGraphics::HalfBlocks).still(p, 80, 23, 10, 20);
    // 640x480 into 80 x 46 pixels: 61 x 46, so 23 lines of 61 cells.
    EXPECT_EQ(count(s, "\n"), 23u);
    EXPECT_EQ(count(s, "\xE2\x96\x80"), 23u * 61u);
    // Colours are reset before every line break, so the last cell's background cannot spill into
    // the rest of the line.
    EXPECT_EQ(count(s, "\x1b[0m\n"), 23u);
}
#endif

// --- the session on a whole play ----------------------------------------------

// A back end that writes down what it is asked to do.
struct FakeBackend : Backend {
    std::vector<std::string> log;
    int presents = 0;
    // Presents are counted from 1, so the default 0 matches none and the screen stays open. The
    // same holds for escAtPump.
    int closeAtPresent = 0;  // the user closes the screen at this present
    int escAtPump = 0;       // a key comes in at this pump
    int pumps = 0;
    bool finishGraphics = false;
    emu::Picture finishPicture;

    void enterGraphics() override { log.push_back("enter"); }
    void leaveGraphics() override { log.push_back("leave"); }
    // A run of presents leaves one log entry, which keeps the log short enough to compare by
    // position; the counter still sees every call. A change of size within such a run is not
    // logged.
    void present(const emu::Picture& p) override {
        ++presents;
        if (log.empty() || log.back().rfind("present", 0) != 0)
            log.push_back("present " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                          (p.graphics ? " graphics" : " text"));
        if (presents == closeAtPresent) closed();
    }
    void pump() override {
        if (++pumps == escAtPump) push(key::kEsc);
    }
    bool waitInput(int) override { return false; }
    // Returning true claims the text for the back end, which is why it shows up as "held" rather
    // than "text" in the log.
    bool holdText(const char* s, size_t n) override {
        log.push_back("held " + std::string(s, n));
        return true;
    }
    void finish(const emu::Picture& last, bool graphics) override {
        finishGraphics = graphics;
        finishPicture = last;
        log.push_back("finish");
    }
};

class SessionTest : public ::testing::Test {
protected:
    // Each frame is filled with its own colour index, 1 to 4, so consecutive frames differ. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        enc::FlicOptions o;
        std::vector<enc::Frame> frames(4);
        for (int f = 0; f < 4; ++f) {
            frames[f].pixels.assign(320 * 200, uint8_t(f + 1));
            for (int i = 0; i < 768; ++i) frames[f].palette[i] = uint8_t(i % 200);
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_TRUE(enc::saveFile((dir / "ANIM.FLI").string(), e.file));
    }

    // Plays with the fake back end; text is what the player printed past
    // the session (not held back).
    int play(FakeBackend& b, const std::vector<std::string>& args, int* framesAfterClose = nullptr) {
        emu::PcOptions o;
        o.driveC = dir.path.string();
        o.xmsKB = 0;
        o.clock = emu::Timer::Clock::Virtual;
        std::unique_ptr<emu::Pc> pc = ztest::startPc(o);
        // Both this function and the back end write to the same log, so the order of printed text
        // and screen changes can be checked.
        pc->consoleOut = [&](const char* s, size_t n) { b.log.push_back("text " + std::string(s, n)); };
        int code;
        {
            Session session(*pc, b, [] { return key::kEsc; });
            hostrun::FrameWatch watch = hostrun::watchFrames([&] {
                // A false from frameShown means that the session no longer takes frames. The run
                // is ended here just for tests that pass a counter; for the others the result is
                // ignored.
                if (!session.frameShown(hostrun::shownPicture()) && framesAfterClose) {
                    ++*framesAfterClose;
                    if (*framesAfterClose == 1) b.log.push_back("ended");
                    hostrun::endRun(0);
                }
            });
            std::vector<std::string> argv{"ZANTOR"};
            argv.insert(argv.end(), args.begin(), args.end());
            code = hostrun::runPlayer(*pc, argv);
            // The watch calls into the session by reference, so it is dropped before the session
            // is finished and destroyed.
            watch.reset();
            session.finish();
        }
        return code;
    }

    // The log with every "text ..." entry that does not contain word dropped.
    static std::vector<std::string> without(const std::vector<std::string>& log, const char* keepText) {
        std::vector<std::string> out;
        // Searching backwards from position 0 is a test for a prefix. Entries of other kinds are
        // kept whatever they contain.
        for (const std::string& l : log)
            if (l.rfind("text ", 0) != 0 || l.find(keepText) != std::string::npos) out.push_back(l);
        return out;
    }

    ztest::ScratchDir dir{"zantor-display"};
};

TEST_F(SessionTest, TheScreenOpensWithTheGraphicsModeAndClosesBeforeTheTimeIsPrinted) {
    FakeBackend b;
    ASSERT_EQ(play(b, {"ANIM.FLI", "/N=2", "/TIME"}), 0);
    std::vector<std::string> log = without(b.log, "Time");
    // This must stop the test on failure, because the checks below index the log.
    ASSERT_EQ(log.size(), 5u) << testing::PrintToString(b.log);
    EXPECT_EQ(log[0], "enter");
    EXPECT_EQ(log[1], "present 320x200 graphics");
    EXPECT_EQ(log[2], "leave");
    EXPECT_EQ(log[3].rfind("text Time", 0), 0u) << log[3];
    EXPECT_EQ(log[4], "finish");
    // The eight presents are one entry in the log, so the passes can be told from the counter
    // alone.
    EXPECT_EQ(b.presents, 2 * 4) << "two passes of four frames";
    EXPECT_FALSE(b.finishGraphics);
}

TEST_F(SessionTest, WithStayTheLastFrameIsHandedOverAtTheEnd) {
    FakeBackend b;
    ASSERT_EQ(play(b, {"ANIM.FLI", "/N=1", "/STAY", "/TIME"}), 0);
    // Without a "leave" the graphics mode is still on when the play ends, and finish receives the
    // picture together with that fact.
    EXPECT_EQ(std::count(b.log.begin(), b.log.end(), "leave"), 0);
    EXPECT_TRUE(b.finishGraphics);
    EXPECT_TRUE(b.finishPicture.graphics);
    EXPECT_EQ(b.finishPicture.width, 320);
    // The time went onto the graphics screen: the back end held it.
    bool held = false;
    for (const std::string& l : b.log) held = held || l.rfind("held Time", 0) == 0;
    EXPECT_TRUE(held) << testing::PrintToString(b.log);
}

TEST_F(SessionTest, AKeyFromTheBackEndWhileThePlayerWaitsStopsThePlay) {
    FakeBackend b;
    // The play has no pass count, so if this key got lost the test would hang instead of failing.
    b.escAtPump = 3;
    ASSERT_EQ(play(b, {"ANIM.FLI"}), 0);  // until a key: only that key ends it
    EXPECT_GE(b.pumps, 3) << testing::PrintToString(b.log);
    EXPECT_EQ(b.log.back(), "finish");
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), "leave"), b.log.end());
}

TEST_F(SessionTest, ClosingTheScreenStopsAKeyedPlayAndEndsAPlayOfPasses) {
    FakeBackend keyed;
    keyed.closeAtPresent = 3;
    int after = 0;
    ASSERT_EQ(play(keyed, {"ANIM.FLI"}, &after), 0);
    EXPECT_EQ(keyed.presents, 3);
    // The counter stays 0 because no frame was offered to the session after the close.
    EXPECT_EQ(after, 0) << "the key stopped the play before another frame";

    FakeBackend passes;
    passes.closeAtPresent = 3;
    after = 0;
    // Fifty passes would be 200 frames, and this play does not stop for the close itself. The
    // following frame is refused without reaching the back end, so presents stays at 3, and the
    // watch then ends the run.
    ASSERT_EQ(play(passes, {"ANIM.FLI", "/N=50"}, &after), 0);
    EXPECT_EQ(passes.presents, 3);
    EXPECT_EQ(after, 1) << "the next frame ends the program";
}

}  // namespace
