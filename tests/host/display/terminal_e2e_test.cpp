// The terminal back end of the real zantor binary in a tmux pane: the frame
// is drawn in coloured cells (symbol art: tmux passes no pictures on) on the
// alternate screen, a key stops the play,
// and afterwards the pane's text, cursor, modes and the terminal settings
// are what they were before the run -- after a key, Ctrl-C, SIGTERM, SIGHUP
// and a crash alike.  With /STAY the last frame stays on the normal screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "encoder/encoder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using ztest::shellQuoted;
using ztest::slurp;

std::string output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Waits up to 15 s for cond.
template <class F>
bool eventually(F cond) {
    for (int i = 0; i < 300; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef ZANTOR_HAVE_CHAFA
        GTEST_SKIP() << "built without terminal pictures (libchafa)";
#endif
        if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        std::string tmpl = (fs::temp_directory_path() / "zantor-term-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // Every frame the same: red above, green below.
        enc::FlicOptions o;
        std::vector<enc::Frame> frames(3);
        for (auto& f : frames) {
            f.pixels.assign(320 * 200, 1);
            std::fill(f.pixels.begin() + 320 * 100, f.pixels.end(), 2);
            f.palette[3] = 255;      // colour 1: red
            f.palette[6 + 1] = 255;  // colour 2: green
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_TRUE(enc::saveFile((dir / "RG.FLI").string(), e.file));
    }
    void TearDown() override {
        if (!socket.empty()) std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    std::string tmux(const std::string& args) { return output("tmux -L " + socket + " " + args + " 2>/dev/null"); }

    // What must be the same before and after a run.
    std::string paneState() {
        return tmux("display-message -p -t t "
                    "'#{cursor_x},#{cursor_y} cursor=#{cursor_flag} alt=#{alternate_on} keypad=#{keypad_flag}"
                    " keypadcursor=#{keypad_cursor_flag} insert=#{insert_flag} wrap=#{wrap_flag}"
                    " origin=#{origin_flag} mouse=#{mouse_any_flag}'") +
               tmux("capture-pane -p -t t");
    }

    // Starts zantor with args in a fresh pane behind two lines of text and
    // returns once it runs; the pane's state before it is in `before`.
    void start(const std::string& args, const std::string& display = "--display=terminal") {
        // A server of its own for each run.
        if (!socket.empty()) std::system(("tmux -L " + socket + " kill-server >/dev/null 2>&1").c_str());
        socket = "zantor-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
        ::mkfifo((dir / "go").c_str(), 0600);
        ::mkfifo((dir / "done").c_str(), 0600);
        std::ofstream script(dir / "run.sh");
        script << "cd " << shellQuoted(dir.string()) << "\n"
               << "printf 'first line\\nsecond line\\n'\n"
               << "read go < go\n"
               << "stty -g > stty.before\n"
               // The shell's own note of a crash is kept off the pane; zantor's
               // errors are not.
               << "ulimit -c 0; exec 3>&2 2>/dev/null\n"
               << "unset DISPLAY WAYLAND_DISPLAY\n"
               << "bash -c 'echo $$ > pid; exec " << shellQuoted(ZANTOR_BIN) << " " << display << " " << args
               << "' 2>&3\n"
               << "echo $? > rc.tmp; stty -g > stty.after; mv rc.tmp rc\n"
               << "read done < done\n";
        script.close();
        tmux("new-session -d -x 100 -y 30 -s t " + shellQuoted("bash --norc --noprofile " + (dir / "run.sh").string()));
        ASSERT_TRUE(eventually([&] { return tmux("capture-pane -p -t t").find("second line") != std::string::npos; }));
        before = paneState();
        int fd = ::open((dir / "go").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
        ASSERT_TRUE(eventually([&] { return fs::exists(dir / "pid") && fs::file_size(dir / "pid") > 0; }));
        pid = std::atoi(slurp(dir / "pid").c_str());
    }

    // The exit code once the run has ended, -1 when it did not end.
    int finished() {
        if (!eventually([&] { return fs::exists(dir / "rc"); })) return -1;
        return std::atoi(slurp(dir / "rc").c_str());
    }

    fs::path dir;
    std::string socket;
    std::string before;
    int pid = 0;
    int runs = 0;
};

TEST_F(TerminalTest, TheFrameIsDrawnAndTheTerminalIsGivenBackOnEveryWayOut) {
    const struct {
        const char* name;
        const char* stop;  // "key", "C-c", or a signal name
        int code;
        const char* display = "--display=terminal";
        const char* glyph = nullptr;  // a character the picture must be drawn with
    } kCases[] = {
        {"a key", "key", 0},
        {"a key, the terminal chosen by auto", "key", 0, "--display=auto"},
        {"a key, half blocks", "key", 0, "--display=terminal --terminal-graphics=halfblocks", "\xE2\x96\x80"},
        {"Ctrl-C", "C-c", 130},
        {"SIGTERM", "TERM", 143},
        {"SIGHUP", "HUP", 129},
        {"a crash", "SEGV", 128 + SIGSEGV},  // given back, then the signal ends it
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        start("RG.FLI", c.display);
        std::string shown;
        bool drawn = eventually([&] {
            shown = tmux("capture-pane -e -p -t t");
            return shown.find(";2;0;255;0m") != std::string::npos && shown.find(";2;255;0;0m") != std::string::npos;
        });
        EXPECT_TRUE(drawn) << "red and green cells on the screen:\n" << shown;
        if (c.glyph) EXPECT_NE(shown.find(c.glyph), std::string::npos);
        EXPECT_NE(tmux("display-message -p -t t '#{alternate_on}'"), "0\n") << "drawn on the alternate screen";

        std::string stop = c.stop;
        if (stop == "key")
            tmux("send-keys -t t x");
        else if (stop == "C-c")
            tmux("send-keys -t t C-c");
        else
            ::kill(pid, stop == "TERM" ? SIGTERM : stop == "HUP" ? SIGHUP : SIGSEGV);
        EXPECT_EQ(finished(), c.code);
        EXPECT_EQ(paneState(), before) << "the pane as it was";
        EXPECT_EQ(slurp(dir / "stty.after"), slurp(dir / "stty.before")) << "the terminal settings as they were";

        for (const char* f : {"rc", "pid", "go", "done", "stty.before", "stty.after"}) fs::remove(dir / f);
    }
}

TEST_F(TerminalTest, WithStayTheLastFrameStaysOnTheNormalScreen) {
    start("RG.FLI /N=1 /STAY");
    EXPECT_EQ(finished(), 0);
    std::string after = tmux("capture-pane -e -p -S - -t t");  // with what scrolled away
    EXPECT_NE(after.find("first line"), std::string::npos) << "the text before the run is still there";
    EXPECT_NE(after.find(";2;255;0;0m"), std::string::npos) << after;
    EXPECT_NE(after.find(";2;0;255;0m"), std::string::npos) << after;
    EXPECT_EQ(tmux("display-message -p -t t '#{alternate_on} #{cursor_flag}'"), "0 1\n");
    EXPECT_EQ(slurp(dir / "stty.after"), slurp(dir / "stty.before"));
}

// Ctrl-C while the terminal shows a recording play: the play ends at its
// next step, the capture is finished (its list names exactly the PNGs on
// disk), the terminal is given back and the exit code tells the signal.
TEST_F(TerminalTest, CtrlCWhileRecordingKeepsTheCaptureAndGivesTheTerminalBack) {
    start("--capture=cap RG.FLI");
    EXPECT_TRUE(eventually([&] { return fs::exists(dir / "cap" / "frame00005.png"); }));
    tmux("send-keys -t t C-c");
    EXPECT_EQ(finished(), 130);
    EXPECT_EQ(paneState(), before) << "the pane as it was";
    EXPECT_EQ(slurp(dir / "stty.after"), slurp(dir / "stty.before"));
    std::istringstream list(slurp(dir / "cap" / "frames.ffconcat"));
    size_t listed = 0, durations = 0;
    for (std::string word; list >> word;) listed += word == "file", durations += word == "duration";
    size_t pngs = 0;
    for (const auto& e : fs::directory_iterator(dir / "cap")) pngs += e.path().extension() == ".png";
    EXPECT_GE(pngs, 5u);
    EXPECT_EQ(listed, pngs);
    EXPECT_EQ(durations, pngs) << "the last frame too, with the time it was shown";
}

// /DEBUG's key wait with a standard input that is no terminal: at its end
// (a file at its end) or with nothing to read (a pipe no one writes to),
// the wait takes it as the key and the play goes on.
TEST_F(TerminalTest, TheReportsKeyWaitTakesAnInputWithoutKeysAsTheKey) {
    for (const char* input : {"</dev/null", "0<>go"}) {
        SCOPED_TRACE(input);
        start(std::string("RG.FLI /DEBUG /N=1 ") + input);
        EXPECT_EQ(finished(), 0);
        EXPECT_EQ(slurp(dir / "stty.after"), slurp(dir / "stty.before"));
        for (const char* f : {"rc", "pid", "go", "done", "stty.before", "stty.after"}) fs::remove(dir / f);
    }
}

}  // namespace

namespace {

// --controls=media in the terminal: Space holds the picture (the pane the
// same a second later), Right shows the next frame, q ends the play and the
// terminal is given back.
TEST_F(TerminalTest, MediaControlsPauseStepAndQuit) {
    // Six frames of one colour each, 150 ms apart.
    const uint8_t kColours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.speed = 150;
    std::vector<enc::Frame> frames(6);
    for (int k = 0; k < 6; ++k) {
        frames[size_t(k)].pixels.assign(320 * 200, uint8_t(k + 1));
        for (int c = 0; c < 3; ++c) frames[size_t(k)].palette[3 * (k + 1) + c] = kColours[k][c];
    }
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile((dir / "COLOURS.FLC").string(), e.file));
    // The frame (1..6) whose colour the pane shows, 0 for none.
    auto frameShown = [&] {
        std::string pane = tmux("capture-pane -e -p -t t");
        int found = 0;
        for (int k = 0; k < 6; ++k) {
            std::string sgr = ";2;" + std::to_string(kColours[k][0]) + ";" + std::to_string(kColours[k][1]) + ";" +
                              std::to_string(kColours[k][2]) + "m";
            if (pane.find(sgr) != std::string::npos) found = found ? -1 : k + 1;
        }
        return found;
    };

    start("--controls=media COLOURS.FLC");
    ASSERT_TRUE(eventually([&] { return frameShown() > 0; })) << tmux("capture-pane -e -p -t t");
    tmux("send-keys -t t Space");
    // Paused once the picture stays the same for a while.
    int k = 0;
    ASSERT_TRUE(eventually([&] {
        int a = frameShown();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        k = frameShown();
        return a > 0 && a == k;
    })) << "the play pauses";
    std::string held = tmux("capture-pane -e -p -t t");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(tmux("capture-pane -e -p -t t"), held) << "the pane holds still for a second";

    tmux("send-keys -t t Right");
    int next = k % 6 + 1;
    EXPECT_TRUE(eventually([&] { return frameShown() == next; })) << "Right shows frame " << next;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(frameShown(), next) << "and stays paused there";

    tmux("send-keys -t t q");
    EXPECT_EQ(finished(), 0);
    EXPECT_EQ(paneState(), before) << "the pane as it was";
    EXPECT_EQ(slurp(dir / "stty.after"), slurp(dir / "stty.before"));
}

}  // namespace
