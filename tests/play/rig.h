// A whole player run inside this process on an emulated PC with the virtual
// clock: the program-wide records put back to their start state, a scratch
// folder as drive C:, the console captured, and every frame shown noted
// with its clock time, its picture and the keyboard calls before it.
// Also the expected screen of an encoder frame, shared with tests/e2e.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/source.h"
#include "driver/driver.h"
#include "emu/card.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/frame_target.h"
#include "play/playback.h"
#include "support/process.h"
#include "svga/detect.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace playrig {

namespace fs = std::filesystem;

// Key codes as the keyboard buffer holds them: scan code << 8 | character.
enum : uint16_t {
    kEsc = 0x011B,
    kSpace = 0x3920,
    kLeft = 0x4B00,
    kKey4 = 0x0534,
};

// One clock unit is 256 input cycles of the timer.
constexpr uint64_t kUnit = 256;
constexpr uint64_t kTick = 65536;

struct Shown {
    uint64_t units;        // timer cycles / 256 when the frame was shown
    uint32_t keyTests;     // INT 16h calls since the frame before
    emu::Picture picture;  // the screen (only when pictures are kept)
};

class Scratch : public ztest::ScratchDir {
public:
    Scratch() : ztest::ScratchDir("zantor-play") {}
    void save(const std::string& name, const enc::Bytes& bytes) const {
        ASSERT_TRUE(enc::saveFile((path / name).string(), bytes)) << name;
    }
};

class Player {
public:
    // A PC of the card given with drive C: at dir.  Hooks go on at once so
    // that tests may chain their own in front of them.
    Player(const fs::path& dir, const std::string& card = "vesa", int xmsKB = 0, bool hicolorDac = false,
           int vramKB = -1) {
        emu::PcOptions o;
        o.card = card;
        o.xmsKB = xmsKB;
        o.hicolorDac = hicolorDac;
        o.vramKB = vramKB;
        o.driveC = dir.string();
        o.clock = emu::Timer::Clock::Virtual;
        pc = ztest::startPc(o);
        if (!pc) return;
        pc->consoleOut = [this](const char* s, size_t n) { out.append(s, n); };
        emu::Machine::Service keyboard = pc->hookInterrupt(0x16, nullptr);
        pc->hookInterrupt(0x16, [this, keyboard](Regs& r) {
            ++keyTests;
            if (keyboard) keyboard(r);
        });
        emu::Machine::Service clock = pc->hookInterrupt(0x1A, nullptr);
        pc->hookInterrupt(0x1A, [this, clock](Regs& r) {
            // A play that never ends is a fault: end it instead of hanging.
            if (++clockReads > kClockReadLimit) {
                runaway = true;
                exitProgram(99);
            }
            if (clock) clock(r);
        });
        emu::Machine::Service dos = pc->hookInterrupt(0x21, nullptr);
        pc->hookInterrupt(0x21, [this, dos](Regs& r) {
            if (hi(r.ax) == 0x3D) ++opens;
            if (dos) dos(r);
        });
    }

    // Runs the player with args (without the program name); keys[i] is
    // typed once keyFrames[i] frames have been shown.
    int play(const std::vector<std::string>& args, const std::vector<std::pair<uint32_t, uint16_t>>& keys = {}) {
        resetPlayer();
        ::frameBufferLimit = frameBufferLimit;
        size_t nextKey = 0;
        auto typeDue = [&] {
            while (nextKey < keys.size() && keys[nextKey].first <= shown.size()) pc->keyboard.push(keys[nextKey++].second);
        };
        typeDue();
        hostrun::FrameWatch watch = hostrun::watchFrames([&] {
            Shown s{pc->timer.cycles() / kUnit, keyTests, {}};
            if (keepPictures) s.picture = pc->card()->scanout();
            keyTests = 0;
            shown.push_back(std::move(s));
            if (onFrame) onFrame(shown.size());
            typeDue();
        });
        std::vector<std::string> argv{"ZANTOR"};
        argv.insert(argv.end(), args.begin(), args.end());
        int code = hostrun::runPlayer(*pc, argv);
        watch.reset();
        EXPECT_FALSE(runaway) << "the play did not end by itself";
        return code;
    }

    // The gaps between the frames shown, in clock units.
    std::vector<int64_t> gaps() const {
        std::vector<int64_t> g;
        for (size_t i = 1; i < shown.size(); ++i) g.push_back(int64_t(shown[i].units) - int64_t(shown[i - 1].units));
        return g;
    }

    // The BIOS video mode byte at 0040:0049.
    uint8_t biosMode() { return pc->read8(0x449); }

    static constexpr uint64_t kClockReadLimit = 20000000;
    std::unique_ptr<emu::Pc> pc;
    std::string out;
    std::vector<Shown> shown;
    bool keepPictures = false;
    // Frame bodies longer than this are served through a window of this
    // size, refilled as they are read.
    uint16_t frameBufferLimit = kFrameBufferMax;
    std::function<void(size_t)> onFrame;  // after frame n is shown
    uint32_t keyTests = 0;
    uint64_t clockReads = 0;
    uint32_t opens = 0;
    bool runaway = false;
};

// ---------------------------------------------------------------- pictures

// A DAC component as the screen shows it: 6 bits widened to 8.
inline uint32_t widen6(uint32_t c) { return (c << 2) | (c >> 4); }
inline uint32_t widen5(uint32_t c) { return (c << 3) | (c >> 2); }

// The 0xRRGGBB pixels the screen should show for an encoder frame.  The
// components of an 8-bit palette reach the DAC shifted down to 6 bits.
inline std::vector<uint32_t> expectedRgb(const enc::Frame& f, bool sixBitPalette) {
    std::vector<uint32_t> rgb(f.pixels.size());
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        const uint8_t* p = &f.palette[size_t(f.pixels[i]) * 3];
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = widen6(sixBitPalette ? p[k] & 63u : uint32_t(p[k]) >> 2);
        rgb[i] = (c[0] << 16) | (c[1] << 8) | c[2];
    }
    return rgb;
}

inline std::vector<uint32_t> expectedRgb(const enc::FlhFrame& f) {
    std::vector<uint32_t> rgb(f.pixels.size());
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        uint16_t v = f.pixels[i];
        rgb[i] = (widen5((v >> 10) & 31) << 16) | (widen5((v >> 5) & 31) << 8) | widen5(v & 31);
    }
    return rgb;
}

// Empty when the screen (sw x sh) shows the animation (w x h) in its top
// left corner and black elsewhere; otherwise where it first differs.
inline std::string compareScreen(const std::vector<uint32_t>& screen, int sw, int sh, const std::vector<uint32_t>& want,
                                 int w, int h) {
    if (int(screen.size()) != sw * sh) return "screen holds " + std::to_string(screen.size()) + " pixels";
    if (sw < w || sh < h) return "screen " + std::to_string(sw) + "x" + std::to_string(sh) + " is smaller";
    size_t wrong = 0;
    std::string first;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            uint32_t expect = x < w && y < h ? want[size_t(y) * w + x] : 0;
            uint32_t got = screen[size_t(y) * sw + x];
            if (got != expect && wrong++ == 0) {
                char b[96];
                std::snprintf(b, sizeof b, "x %d y %d: %06X, not %06X", x, y, unsigned(got), unsigned(expect));
                first = b;
            }
        }
    if (!wrong) return "";
    return std::to_string(wrong) + " pixels differ, the first at " + first;
}

inline std::string compareScreen(const emu::Picture& p, const std::vector<uint32_t>& want, int w, int h) {
    if (!p.graphics) return "the screen is in a text mode";
    return compareScreen(p.rgb, p.width, p.height, want, w, h);
}

// ---------------------------------------------------------------- fixtures

// n frames of w x h, each different from the one before (a moving stripe
// over a frame-coloured ground) with its own palette.
inline std::vector<enc::Frame> stripes(int w, int h, int n) {
    std::vector<enc::Frame> frames(n);
    for (int f = 0; f < n; ++f) {
        frames[f].pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool stripe = ((x + y + f * 7) / 5) % 4 == 0;
                frames[f].pixels[size_t(y) * w + x] = uint8_t(stripe ? 200 + f : 1 + ((x / 8 + f) % 16));
            }
        for (int i = 0; i < 768; ++i) frames[f].palette[i] = uint8_t(i * 5 + f * 29);
    }
    return frames;
}

// An FLI or FLC file of those frames with the header speed field given.
inline enc::Bytes flic(uint16_t magic, const std::vector<enc::Frame>& frames, int w, int h, uint32_t speed,
                       bool ring = true) {
    enc::FlicOptions o;
    o.magic = magic;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    o.speed = speed;
    o.ringFrame = ring;
    enc::Encoded e = enc::encodeFlic(o, frames);
    EXPECT_TRUE(e.ok) << e.error;
    return e.file;
}

inline std::vector<enc::FlhFrame> flhFrames(int w, int h, int n) {
    std::vector<enc::FlhFrame> frames(n);
    for (int f = 0; f < n; ++f) {
        frames[f].pixels.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frames[f].pixels[size_t(y) * w + x] = enc::rgb15((x + f * 3) & 31, (y * 2 + f) & 31, (x ^ y) & 31);
    }
    return frames;
}

inline enc::Bytes flh(const std::vector<enc::FlhFrame>& frames, int w, int h, uint32_t speed) {
    enc::FlhOptions o;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    o.speed = speed;
    enc::Encoded e = enc::encodeFlh(o, frames);
    EXPECT_TRUE(e.ok) << e.error;
    return e.file;
}

// The header fields of a file, changed in place.
inline void setFrames(enc::Bytes& file, uint16_t frames) {
    file[6] = uint8_t(frames);
    file[7] = uint8_t(frames >> 8);
}
inline void setMagic(enc::Bytes& file, uint16_t magic) {
    file[4] = uint8_t(magic);
    file[5] = uint8_t(magic >> 8);
}
inline void setHeight(enc::Bytes& file, uint16_t height) {
    file[10] = uint8_t(height);
    file[11] = uint8_t(height >> 8);
}

}  // namespace playrig
