// The window back end of the real zantor binary under Xvfb, looked at from
// outside through the X server: the window shows the captured frame scaled
// 4:3, a resized window keeps the aspect with black bars, a key or closing
// the window stops the play, and no window is left afterwards; /STAY keeps
// the window on the last frame until a key, and the /DEBUG report's wait
// takes one key typed in the terminal (a tmux pane) without Enter.
//
// The X library is loaded at run time, so this test needs no X at build
// time; without Xvfb or the library the tests are skipped with the reason.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "encoder/encoder.h"  // before the X headers and their macros
#include "support/process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<png.h>)
#include <png.h>
#define HAVE_PNG 1
#endif

namespace {

namespace fs = std::filesystem;

// The few X functions used, from libX11.so.6.
struct X {
    void* lib = nullptr;
    decltype(&::XOpenDisplay) openDisplay;
    decltype(&::XCloseDisplay) closeDisplay;
    decltype(&::XQueryTree) queryTree;
    decltype(&::XFetchName) fetchName;
    decltype(&::XFree) free;
    decltype(&::XGetWindowAttributes) attributes;
    decltype(&::XGetImage) getImage;
    decltype(&::XResizeWindow) resize;
    decltype(&::XSync) sync;
    decltype(&::XSendEvent) sendEvent;
    decltype(&::XInternAtom) atom;
    decltype(&::XKeysymToKeycode) keycode;
    decltype(&::XSetErrorHandler) setErrorHandler;

    bool load() {
        lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return false;
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        return get(openDisplay, "XOpenDisplay") && get(closeDisplay, "XCloseDisplay") &&
               get(queryTree, "XQueryTree") && get(fetchName, "XFetchName") && get(free, "XFree") &&
               get(attributes, "XGetWindowAttributes") && get(getImage, "XGetImage") &&
               get(resize, "XResizeWindow") && get(sync, "XSync") && get(sendEvent, "XSendEvent") &&
               get(atom, "XInternAtom") && get(keycode, "XKeysymToKeycode") &&
               get(setErrorHandler, "XSetErrorHandler");
    }
};

struct Rgb {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

#ifdef HAVE_PNG
bool readPng(const fs::path& p, Rgb& out) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return false;
    out.w = int(img.width);
    out.h = int(img.height);
    out.px.resize(size_t(out.w) * out.h);
    for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = (buf[3 * i] << 16) | (buf[3 * i + 1] << 8) | buf[3 * i + 2];
    return true;
}
#endif

template <class F>
bool eventually(F cond, int ms = 15000) {
    for (int t = 0; t < ms; t += 50) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

// The frame number in a window's title (below).
int titleFrame(const std::string& title);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
        if (!x.load()) GTEST_SKIP() << "libX11.so.6 cannot be loaded";
        // A window that goes between listing it and asking about it is an
        // error the X library would end the test for: it is only gone.
        x.setErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::string tmpl = (fs::temp_directory_path() / "zantor-win-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        // A display number of this process's own; when another server has
        // it, the next one.
        for (int attempt = 0; attempt < 8 && !dpy; ++attempt) startServer(200 + (::getpid() * 8 + attempt) % 30000);
        ASSERT_NE(dpy, nullptr) << "Xvfb did not start";

        // Every frame the same picture: diagonal bands of 16 colours, so a
        // wrong scale or offset shows.
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        std::vector<enc::Frame> frames(3);
        for (auto& f : frames) {
            f.pixels.resize(320 * 200);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) f.pixels[y * 320 + x] = uint8_t(1 + (x / 8 + y / 5) % 16);
            for (int c = 1; c <= 16; ++c) {
                f.palette[3 * c] = uint8_t(c * 15);
                f.palette[3 * c + 1] = uint8_t(255 - c * 12);
                f.palette[3 * c + 2] = uint8_t((c * 77) & 0xFF);
            }
        }
        enc::Encoded e = enc::encodeFlic(o, frames);
        ASSERT_TRUE(e.ok) << e.error;
        ASSERT_TRUE(enc::saveFile((dir / "BANDS.FLC").string(), e.file));
    }

    void TearDown() override {
        if (player > 0) {
            ::kill(player, SIGKILL);
            ::waitpid(player, nullptr, 0);
        }
        if (dpy) x.closeDisplay(dpy);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    void startServer(int number) {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
            server = 0;
        }
        int fds[2];
        if (::pipe(fds) != 0) return;
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            std::string fd = std::to_string(fds[1]), name = ":" + std::to_string(number);
            ::execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                     (char*)nullptr);
            _exit(127);
        }
        ::close(fds[1]);
        char buf[16] = {};
        ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        if (n <= 0) return;
        display = ":" + std::to_string(number);
        dpy = x.openDisplay(display.c_str());
    }

    void startPlayer(const std::vector<std::string>& args) {
        player = ::fork();
        if (player == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            // In a sanitizer build the window's system libraries (the X and
            // GL drivers, the session bus) leave allocations behind at exit
            // that are none of ours: leak checking stays with the tests
            // that load no window library.
            std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            ::setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            if (::chdir(dir.c_str()) != 0) _exit(126);
            std::vector<std::string> all{ZANTOR_BIN};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::freopen("out.txt", "w", stdout);
            ::freopen("err.txt", "w", stderr);
            ::execv(ZANTOR_BIN, argv.data());
            _exit(127);
        }
    }

    // The player's exit code once it has ended, -1 when it did not end.
    int exitCode(int ms = 15000) {
        int status = 0;
        bool done = eventually([&] { return ::waitpid(player, &status, WNOHANG) == player; }, ms);
        if (!done) return -1;
        player = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The mapped top-level window whose title begins with "zantor", or 0;
    // title receives its title.
    Window findWindow(std::string* title = nullptr) {
        Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        x.sync(dpy, False);
        if (!x.queryTree(dpy, root, &root, &parent, &kids, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (x.fetchName(dpy, kids[i], &name) && name) {
                if (std::string(name).rfind("zantor", 0) == 0 && x.attributes(dpy, kids[i], &a) &&
                    a.map_state == IsViewable) {
                    found = kids[i];
                    if (title) *title = name;
                }
                x.free(name);
            }
        }
        if (kids) x.free(kids);
        return found;
    }

    Rgb shot(Window w) {
        Rgb out;
        XWindowAttributes a;
        if (!x.attributes(dpy, w, &a)) return out;
        XImage* img = x.getImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!img) return out;
        out.w = a.width;
        out.h = a.height;
        out.px.resize(size_t(out.w) * out.h);
        for (int y = 0; y < out.h; ++y)
            for (int xx = 0; xx < out.w; ++xx) out.px[size_t(y) * out.w + xx] = uint32_t(XGetPixel(img, xx, y)) & 0xFFFFFF;
        XDestroyImage(img);
        return out;
    }

    // How many pixels of the window differ from the frame scaled into rect
    // (x0, y0, w, h) with black around it.  Nearest-neighbour rounding may
    // take the source row or column next to the exact one.
    static long mismatches(const Rgb& win, const Rgb& frame, int x0, int y0, int w, int h) {
        long bad = 0;
        for (int y = 0; y < win.h; ++y) {
            for (int xx = 0; xx < win.w; ++xx) {
                uint32_t got = win.at(xx, y);
                if (xx < x0 || xx >= x0 + w || y < y0 || y >= y0 + h) {
                    bad += got != 0;
                    continue;
                }
                int sx = int(int64_t(xx - x0) * frame.w / w), sy = int(int64_t(y - y0) * frame.h / h);
                bool ok = false;
                for (int dy = -1; dy <= 1 && !ok; ++dy)
                    for (int dx = -1; dx <= 1 && !ok; ++dx) {
                        int px = sx + dx, py = sy + dy;
                        ok = px >= 0 && py >= 0 && px < frame.w && py < frame.h && frame.at(px, py) == got;
                    }
                bad += !ok;
            }
        }
        return bad;
    }

    // A key press and release, as the keyboard sends them.
    void typeKey(Window w, KeySym sym) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xkey.type = KeyPress;
        e.xkey.display = dpy;
        e.xkey.window = w;
        e.xkey.root = DefaultRootWindow(dpy);
        e.xkey.same_screen = True;
        e.xkey.keycode = x.keycode(dpy, sym);
        x.sendEvent(dpy, w, True, KeyPressMask, &e);
        e.xkey.type = KeyRelease;
        x.sendEvent(dpy, w, True, KeyReleaseMask, &e);
        x.sync(dpy, False);
    }

    // STEPS.FLC played with --controls=media and the options given: its
    // window once the title tells a frame (0, skipped, without windows).
    Window playMedia(const std::vector<std::string>& options, std::string& title) {
        std::vector<std::string> args{"--display=window", "--controls=media"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("STEPS.FLC");
        startPlayer(args);
        Window w = 0;
        bool opened = eventually([&] {
            return ((w = findWindow(&title)) != 0 && titleFrame(title) > 0) || ::waitpid(player, nullptr, WNOHANG) != 0;
        });
        if (!w) skipWithoutWindows();
        if (!w && !IsSkipped()) ADD_FAILURE() << "no window appeared";
        return opened ? w : 0;
    }

    void skipWithoutWindows() {
        std::string err;
        if (FILE* f = std::fopen((dir / "err.txt").c_str(), "r")) {
            char buf[512];
            size_t n = std::fread(buf, 1, sizeof buf, f);
            err.assign(buf, n);
            std::fclose(f);
        }
        if (err.find("without window support") != std::string::npos) GTEST_SKIP() << err;
    }

    X x;
    Display* dpy = nullptr;
    std::string display;
    pid_t server = 0, player = 0;
    fs::path dir;
};

TEST_F(WindowTest, TheWindowShowsTheFrameKeepsItsAspectAndGoesWithAKey) {
#ifndef HAVE_PNG
    GTEST_SKIP() << "no PNG library to read the captured frame";
#else
    startPlayer({"--display=window", "--capture=cap", "BANDS.FLC"});
    Window w = 0;
    bool opened = eventually([&] { return (w = findWindow()) != 0 || ::waitpid(player, nullptr, WNOHANG) != 0; });
    if (!w) skipWithoutWindows();
    ASSERT_TRUE(opened && w) << "no window appeared";

    Rgb frame;
    ASSERT_TRUE(eventually([&] { return readPng(dir / "cap" / "frame00001.png", frame); }));
    ASSERT_EQ(frame.w, 320);
    ASSERT_EQ(frame.h, 200);

    // 320x200 on a 1600x1200 screen: scale 4, shown 4:3 as 1280x960.
    Rgb win;
    bool shown = eventually([&] {
        win = shot(w);
        return win.w == 1280 && win.h == 960 && mismatches(win, frame, 0, 0, 1280, 960) == 0;
    });
    EXPECT_TRUE(shown) << win.w << "x" << win.h << ", " << (win.w ? mismatches(win, frame, 0, 0, win.w, win.h) : -1)
                       << " pixels differ";

    // 1000x600: the largest whole scale is 2 (640x480), centred on black.
    x.resize(dpy, w, 1000, 600);
    x.sync(dpy, False);
    bool letterboxed = eventually([&] {
        win = shot(w);
        return win.w == 1000 && win.h == 600 && mismatches(win, frame, 180, 60, 640, 480) == 0;
    });
    EXPECT_TRUE(letterboxed) << win.w << "x" << win.h << ", "
                             << (win.w == 1000 ? mismatches(win, frame, 180, 60, 640, 480) : -1) << " pixels differ";

    // (Full screen on F11 goes through the window manager, which Xvfb
    // alone does not have.)
    typeKey(w, XK_Escape);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(findWindow(), Window(0)) << "the window is gone";
#endif
}

TEST_F(WindowTest, ClosingTheWindowEndsThePlayNormally) {
    for (const char* passes : {"", "/N=1000"}) {
        SCOPED_TRACE(std::string("player arguments: BANDS.FLC ") + passes);
        std::vector<std::string> args{"--display=window", "--clock=virtual", "BANDS.FLC"};
        if (*passes) args.push_back(passes);
        startPlayer(args);
        Window w = 0;
        bool opened = eventually([&] { return (w = findWindow()) != 0 || ::waitpid(player, nullptr, WNOHANG) != 0; });
        if (!w) skipWithoutWindows();
        ASSERT_TRUE(opened && w) << "no window appeared";

        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = x.atom(dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(x.atom(dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        x.sendEvent(dpy, w, False, NoEventMask, &e);
        x.sync(dpy, False);
        EXPECT_EQ(exitCode(), 0);
        EXPECT_EQ(findWindow(), Window(0));
    }
}

}  // namespace

namespace {

// n frames of coloured bands, frame k moved on by shift * k; speed: the
// header's speed field.
void writeBands(const fs::path& path, int n, int shift, uint32_t speed = 0) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.speed = speed;
    std::vector<enc::Frame> frames(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        enc::Frame& f = frames[size_t(k)];
        f.pixels.resize(320 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) f.pixels[y * 320 + x] = uint8_t(1 + (x / 8 + y / 5 + shift * k) % 16);
        for (int c = 1; c <= 16; ++c) {
            f.palette[3 * c] = uint8_t(c * 15);
            f.palette[3 * c + 1] = uint8_t(255 - c * 12);
            f.palette[3 * c + 2] = uint8_t((c * 77) & 0xFF);
        }
    }
    enc::Encoded e = enc::encodeFlic(o, frames);
    ASSERT_TRUE(e.ok) << e.error;
    ASSERT_TRUE(enc::saveFile(path.string(), e.file));
}

// Three frames of bands that move, so that the last one is not the first.
void writeMovingBands(const fs::path& path) { writeBands(path, 3, 5); }

}  // namespace

TEST_F(WindowTest, StayKeepsTheLastFrameUntilAKeyAndTheTitleNamesFileAndCard) {
#ifndef HAVE_PNG
    GTEST_SKIP() << "no PNG library to read the captured frame";
#else
    writeMovingBands(dir / "Moving.flc");
    startPlayer({"--display=window", "--clock=virtual", "--card=tseng4000", "--capture=cap", "moving.flc", "/N=1",
                 "/STAY"});
    Window w = 0;
    std::string title;
    Rgb last;
    // The play of three frames is over once the third is captured; the
    // window must still be there, showing it.
    bool ended = eventually([&] {
        if (::waitpid(player, nullptr, WNOHANG) != 0) return true;
        return readPng(dir / "cap" / "frame00003.png", last) && (w = findWindow(&title)) != 0;
    });
    if (!w) skipWithoutWindows();
    ASSERT_TRUE(ended && w) << "no window after the play";
    EXPECT_EQ(title, "zantor - Moving.flc (tseng4000)");
    ASSERT_EQ(last.w, 320);

    Rgb win;
    bool shown = eventually([&] {
        win = shot(w);
        return win.w == 1280 && win.h == 960 && mismatches(win, last, 0, 0, 1280, 960) == 0;
    });
    EXPECT_TRUE(shown) << win.w << "x" << win.h << ", " << (win.w ? mismatches(win, last, 0, 0, win.w, win.h) : -1)
                       << " pixels differ from the last frame";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(::waitpid(player, nullptr, WNOHANG), 0) << "the program waits for a key";
    EXPECT_NE(findWindow(), Window(0));

    typeKey(w, XK_space);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(findWindow(), Window(0)) << "the window is gone";
    EXPECT_FALSE(fs::exists(dir / "cap" / "frame00004.png"));
#endif
}

TEST_F(WindowTest, DebugReportWaitsForOneKeyFromTheTerminal) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    // A tmux server of this test's own, gone with it.
    std::string tmux = "tmux -L zantor-test-" + std::to_string(::getpid()) + " ";
    struct Server {
        std::string tmux;
        ~Server() { std::system((tmux + "kill-server >/dev/null 2>&1").c_str()); }
    } server{tmux};
    std::string inner = "cd '" + dir.string() + "' && env DISPLAY=" + display +
                        " ASAN_OPTIONS=detect_leaks=0 '" + ZANTOR_BIN +
                        "' --display=window --clock=virtual BANDS.FLC /N=1 /DEBUG 2>err.txt; echo \"rc=$?\" >rc.txt; "
                        "sleep 60";
    // The pane's command goes through the environment, out of the way of
    // the shell's quoting.
    ::setenv("ZANTOR_PANE", inner.c_str(), 1);
    ASSERT_EQ(std::system((tmux + "new-session -d -s play -x 100 -y 40 \"$ZANTOR_PANE\"").c_str()), 0);
    auto pane = [&] {
        std::string text;
        if (FILE* p = ::popen((tmux + "capture-pane -p -t play").c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
            ::pclose(p);
        }
        return text;
    };
    ASSERT_TRUE(eventually([&] { return pane().find("speed") != std::string::npos; })) << pane();
    EXPECT_FALSE(fs::exists(dir / "rc.txt")) << "the report waits for a key";

    // One key, no Enter: the play goes on, and the key is not echoed.
    ASSERT_EQ(std::system((tmux + "send-keys -t play j").c_str()), 0);
    std::string rc;
    ASSERT_TRUE(eventually([&] {
        if (FILE* f = std::fopen((dir / "rc.txt").c_str(), "r")) {
            char buf[32] = {};
            rc = std::fgets(buf, sizeof buf, f) ? buf : "";
            std::fclose(f);
        }
        return !rc.empty();
    })) << pane();
    skipWithoutWindows();
    EXPECT_EQ(rc, "rc=0\n");
    std::string text = pane();
    EXPECT_NE(text.find("Animation is SuperVGA type."), std::string::npos) << text;
    EXPECT_EQ(text.find('j'), std::string::npos) << "the key was echoed:\n" << text;
}

namespace {

// n frames of bands that move a step further in each, every frame `ms`
// milliseconds, and the frames as the native capture has them.
void writeSteps(const fs::path& dir, int n, uint32_t ms) {
    writeBands(dir / "STEPS.FLC", n, 3, ms);
    if (::testing::Test::HasFatalFailure()) return;
    std::string cmd = "cd '" + dir.string() + "' && '" + ZANTOR_BIN +
                      "' --display=none --clock=virtual --capture=ref STEPS.FLC /N=1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

#ifdef HAVE_PNG
// Six steps of 150 ms (writeSteps) and the six frames as captured.
void stepsWithFrames(const fs::path& dir, std::vector<Rgb>& ref) {
    writeSteps(dir, 6, 150);
    if (::testing::Test::HasFatalFailure()) return;
    ref.assign(6, Rgb());
    for (int k = 0; k < 6; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", k + 1);
        ASSERT_TRUE(readPng(dir / "ref" / name, ref[size_t(k)])) << name;
    }
}
#endif

// The frame number in a title "... - frame K/N ...", 0 when there is none.
int titleFrame(const std::string& title) {
    size_t at = title.rfind(" - frame ");
    return at == std::string::npos ? 0 : std::atoi(title.c_str() + at + 9);
}

}  // namespace

// --controls=media: Space pauses (the window stays as it is), Right shows
// the next captured frame, Home frame 1, the title tells the frame; q ends
// the play.  With --controls=pc (the default) Space stops the play, as the
// DOS program's keys have it.
TEST_F(WindowTest, MediaControlsPauseStepAndRestart) {
#ifndef HAVE_PNG
    GTEST_SKIP() << "no PNG library to read the captured frames";
#else
    std::vector<Rgb> ref;
    ASSERT_NO_FATAL_FAILURE(stepsWithFrames(dir, ref));
    // (The line each key shows over the picture has a test of its own.)
    std::string title;
    Window w = 0;
    ASSERT_NO_FATAL_FAILURE(w = playMedia({"--osd=off"}, title));
    if (!w) return;
    EXPECT_EQ(title.rfind("zantor - STEPS.FLC (vesa) - frame ", 0), 0u) << title;

    // The window shows frame k of the capture (scaled 4 and 4:3, as 1280x960).
    auto showsFrame = [&](int k) {
        Rgb win;
        bool same = eventually([&] {
            win = shot(w);
            return win.w == 1280 && mismatches(win, ref[size_t(k - 1)], 0, 0, 1280, 960) == 0;
        }, 5000);
        return same;
    };
    auto pausedAt = [&](int k) {
        return eventually([&] {
            findWindow(&title);
            return title.find("(paused)") != std::string::npos && (k == 0 || titleFrame(title) == k);
        }, 5000);
    };

    typeKey(w, XK_space);
    ASSERT_TRUE(pausedAt(0)) << title;
    int k = titleFrame(title);
    ASSERT_GE(k, 1);
    EXPECT_TRUE(showsFrame(k)) << "paused on frame " << k;
    Rgb a = shot(w);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Rgb b = shot(w);
    EXPECT_TRUE(a.px == b.px) << "the window did not change in a second of pause";
    findWindow(&title);
    EXPECT_EQ(titleFrame(title), k) << title;

    int next = k % 6 + 1;
    typeKey(w, XK_Right);
    EXPECT_TRUE(pausedAt(next)) << title;
    EXPECT_TRUE(showsFrame(next)) << "Right: frame " << next;

    typeKey(w, XK_Home);
    EXPECT_TRUE(pausedAt(1)) << title;
    EXPECT_TRUE(showsFrame(1)) << "Home: frame 1";

    // Going on: the frames move again.
    typeKey(w, XK_space);
    EXPECT_TRUE(eventually([&] {
        findWindow(&title);
        return title.find("(paused)") == std::string::npos && titleFrame(title) > 1;
    }, 5000)) << title;

    typeKey(w, XK_q);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_EQ(findWindow(), Window(0)) << "the window is gone";

    // The DOS program's keys: Space ends the play.
    startPlayer({"--display=window", "--controls=pc", "STEPS.FLC"});
    ASSERT_TRUE(eventually([&] { return (w = findWindow(&title)) != 0; }));
    EXPECT_EQ(title, "zantor - STEPS.FLC (vesa)");
    typeKey(w, XK_space);
    EXPECT_EQ(exitCode(), 0);
#endif
}

namespace {

// A notify-send of the test's own in dir/bin: it writes its arguments, one
// a line, to dir/notified.txt.
void fakeNotifySend(const fs::path& dir) {
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin" / "notify-send")
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>'" << (dir / "notified.txt").string() << "'\n";
    fs::permissions(dir / "bin" / "notify-send", fs::perms::owner_all);
}

}  // namespace

// A play started from the desktop (standard error not a terminal) that
// fails ends with SDL's message box, titled for it, holding the player's
// message and the launcher's line; where no box can open, a desktop
// notification; --no-dialog and a terminal on standard error have neither.
TEST_F(WindowTest, AFailedPlayEndsWithADialog) {
    std::ofstream(dir / "SHORT.FLI", std::ios::binary) << std::string(100, 'x');
    fakeNotifySend(dir);
    const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    ::setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
    if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "xwininfo (x11-utils) is not installed";
    startPlayer({"SHORT.FLI"});
    ztest::ScratchDir logs("zantor-xwininfo");
    // The box's title is a UTF-8 one, which xwininfo reads.
    bool boxed = eventually([&] {
        return ztest::runCaptured("xwininfo -display " + display + " -root -children", logs).out.find("\"zantor - the play failed\"") !=
                   std::string::npos ||
               ::waitpid(player, nullptr, WNOHANG) != 0;
    }, 10000);
    boxed = boxed && player > 0 && ::kill(player, 0) == 0;
    ::setenv("PATH", path.c_str(), 1);
    skipWithoutWindows();
    const std::string advice = "SHORT.FLI holds 100 bytes, fewer than the 128-byte header";
    if (boxed) {
        EXPECT_EQ(exitCode(500), -1) << "the box waits for its button";
    } else {
        // No box (SDL's X11 box needs the server's fonts: xfonts-base): the
        // notification instead.
        EXPECT_NE(exitCode(), -1);
        std::string said = ztest::slurp(dir / "notified.txt");
        EXPECT_NE(said.find("zantor - the play failed\nCan't open animation, or unrecognized type.\n\n"),
                  std::string::npos) << said;
        EXPECT_NE(said.find(advice), std::string::npos) << said;
    }
    EXPECT_NE(ztest::slurp(dir / "err.txt").find(advice), std::string::npos) << "standard error has it too";

    // No display to show a box on: the notification, with the message and
    // the advice.  --no-dialog, and standard error a terminal: none.
    struct Case {
        std::string command;
        bool notified;
    } cases[] = {
        {"", true},
        {"--no-dialog", false},
        {"script -qec \"$ZANTOR SHORT.FLI\" /dev/null", false},
    };
    for (const Case& c : cases) {
        if (c.command.rfind("script", 0) == 0 && std::system("command -v script >/dev/null 2>&1") != 0) continue;
        fs::remove(dir / "notified.txt");
        std::string run = c.command.rfind("script", 0) == 0 ? c.command : "$ZANTOR " + c.command + " SHORT.FLI";
        std::string line = "cd '" + dir.string() + "' && export ZANTOR='" + ZANTOR_BIN + "' PATH='" + (dir / "bin").string() +
                           "':\"$PATH\" DISPLAY=:" + std::to_string(30000 + ::getpid() % 2000) + " && " + run +
                           " >out2.txt 2>err2.txt </dev/null";
        int status = std::system(line.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.command;
        std::string said = ztest::slurp(dir / "notified.txt");
        EXPECT_EQ(said.find(advice) != std::string::npos, c.notified) << c.command << ": " << said;
        if (c.notified) EXPECT_EQ(said.rfind("--app-name=zantor\n--icon=zantor\n", 0), 0u) << said;
    }
}

// The window carries the program's icon, the 64x64 PNG of its drawing.
TEST_F(WindowTest, TheWindowHasTheIcon) {
#ifndef HAVE_PNG
    GTEST_SKIP() << "no PNG library to read the icon";
#else
    startPlayer({"--display=window", "BANDS.FLC"});
    Window w = 0;
    bool opened = eventually([&] { return (w = findWindow()) != 0 || ::waitpid(player, nullptr, WNOHANG) != 0; });
    if (!w) skipWithoutWindows();
    ASSERT_TRUE(opened && w) << "no window appeared";
    // _NET_WM_ICON: width, height, then ARGB pixels, as 32-bit items (longs
    // in the library's hands).
    auto getProperty = reinterpret_cast<decltype(&::XGetWindowProperty)>(::dlsym(x.lib, "XGetWindowProperty"));
    ASSERT_NE(getProperty, nullptr);
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(eventually([&] {
        Atom type;
        int format;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        if (getProperty(dpy, w, x.atom(dpy, "_NET_WM_ICON", False), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                        &count, &left, &data) == Success && data && format == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            numbers.assign(items, items + count);
        }
        if (data) x.free(data);
        return numbers.size() >= 2;
    }, 5000));
    EXPECT_EQ(numbers[0], 64u);
    EXPECT_EQ(numbers[1], 64u);
    Rgb icon;
    ASSERT_TRUE(readPng(fs::path(ZANTOR_SOURCE_DIR) / "host/share/icons/64x64.png", icon));
    ASSERT_EQ(numbers.size(), 2u + 64 * 64);
    long differ = 0;
    for (int i = 0; i < 64 * 64; ++i)
        if ((numbers[size_t(2 + i)] >> 24) == 255) differ += (numbers[size_t(2 + i)] & 0xFFFFFF) != icon.px[size_t(i)];
    EXPECT_EQ(differ, 0) << "opaque pixels unlike the icon's";
    typeKey(w, XK_Escape);
    EXPECT_EQ(exitCode(), 0);
#endif
}

// Each media key shows a line over the picture for about a second, drawn
// by the window: the window differs from the frame there only (at its
// bottom left), and once the line is gone it is the captured frame again,
// pixel for pixel; the frames the emulated card shows never had it.  With
// --osd=off a key shows none.
TEST_F(WindowTest, MediaKeysShowALineOverThePicture) {
#ifndef HAVE_PNG
    GTEST_SKIP() << "no PNG library to read the captured frames";
#else
    std::vector<Rgb> ref;
    ASSERT_NO_FATAL_FAILURE(stepsWithFrames(dir, ref));
    for (bool osd : {true, false}) {
        std::string title;
        Window w = 0;
        ASSERT_NO_FATAL_FAILURE(w = playMedia({osd ? "--osd=on" : "--osd=off"}, title));
        if (!w) return;
        typeKey(w, XK_space);
        ASSERT_TRUE(eventually([&] {
            findWindow(&title);
            return title.find("(paused)") != std::string::npos;
        }, 5000)) << title;
        int k = titleFrame(title);
        ASSERT_GE(k, 1);
        // The pixels of the window unlike frame k (scaled 4, 4:3, as
        // mismatches() has it), in the band at the bottom left and elsewhere.
        auto unlike = [&](const Rgb& win, long& inside, long& outside) {
            const Rgb& frame = ref[size_t(k - 1)];
            inside = outside = 0;
            if (win.w != 1280 || win.h != 960) return false;
            for (int y = 0; y < win.h; ++y)
                for (int xx = 0; xx < win.w; ++xx) {
                    int sx = xx * frame.w / win.w, sy = y * frame.h / win.h;
                    bool ok = false;
                    for (int dy = -1; dy <= 1 && !ok; ++dy)
                        for (int dx = -1; dx <= 1 && !ok; ++dx) {
                            int px = sx + dx, py = sy + dy;
                            ok = px >= 0 && py >= 0 && px < frame.w && py < frame.h && frame.at(px, py) == win.at(xx, y);
                        }
                    if (!ok) (y >= win.h * 7 / 8 && xx < win.w * 3 / 4 ? inside : outside)++;
                }
            return true;
        };
        long inside = 0, outside = 0;
        if (osd) {
            // Within the second after a key (another key shows it afresh,
            // for a machine too busy to look in time).
            bool lined = false;
            for (int attempt = 0; attempt < 3 && !lined; ++attempt) {
                if (attempt) typeKey(w, XK_Right), k = k % 6 + 1;
                lined = eventually([&] { return unlike(shot(w), inside, outside) && inside > 1000 && outside == 0; }, 1000);
            }
            EXPECT_TRUE(lined) << "no line at the bottom left after the key: " << inside << " pixels there, " << outside
                               << " elsewhere";
        } else {
            // The second after the key: the frame, and never a line.
            for (int shots = 0; shots < 8; ++shots) {
                if (unlike(shot(w), inside, outside)) EXPECT_EQ(inside, 0) << "a line with --osd=off";
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
        }
        // The line lasts about a second; then the frame alone, pixel for pixel.
        EXPECT_TRUE(eventually([&] { return mismatches(shot(w), ref[size_t(k - 1)], 0, 0, 1280, 960) == 0; }, 3000))
            << "the window is not the captured frame " << k << (osd ? " once the line is gone" : " (--osd=off)");
        typeKey(w, XK_q);
        EXPECT_EQ(exitCode(), 0);
    }
#endif
}
