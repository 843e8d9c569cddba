// What the malformed-file tests share: a scratch folder, building files
// from the encoder's low-level records, running the real zantor binary, and
// running the player in this process on a fresh emulated PC with the checks
// made after every run (exit code, message, text mode back, everything
// released, the DOS memory chain intact).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "anim/source.h"
#include "driver/driver.h"
#include "emu/pc.h"
#include "encoder/encoder.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/frame_target.h"
#include "play/playback.h"
#include "svga/detect.h"
#include "svga/video_state.h"
#include "support/test_pc.h"

namespace malformed {

namespace fs = std::filesystem;
using enc::Bytes;

class Scratch {
public:
    Scratch() {
        std::string tmpl = (fs::temp_directory_path() / "zantor-malformed-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~Scratch() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path path;
};

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Result {
    int code = -1;  // -1: killed (a hang ended by the timeout) or no exit
    std::string out, err;
};

// Runs zantor in folder cwd with the virtual clock and no display; a run
// that does not end within two minutes is killed and gives code -1.
inline Result runBinary(const fs::path& cwd, const std::vector<std::string>& args) {
    std::string cmd = "cd " + quoted(cwd.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 120 " +
                      quoted(ZANTOR_BIN) + " --display=none --clock=virtual";
    for (const std::string& a : args) cmd += " " + quoted(a);
    const fs::path out = cwd / ".out.txt", err = cwd / ".err.txt";
    cmd += " </dev/null >" + quoted(out.string()) + " 2>" + quoted(err.string());
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) && WEXITSTATUS(status) != 137 && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::error_code ec;
    fs::remove(out, ec);
    fs::remove(err, ec);
    return r;
}

struct InProcess {
    int code = -1;
    std::string out;
    uint8_t biosMode = 0;  // 0040:0049 after the run
    int openFiles = 0;
    int xmsBlocks = 0;
    uint16_t freeBefore = 0, freeAfter = 0;  // largest DOS block, paragraphs
    bool arenaDamaged = false;
    uint32_t framesShown = 0;
};

inline uint16_t largestFree(emu::Pc& pc, bool& damaged) {
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    pc.interrupt(0x21, r);
    damaged = (r.flags & FLAG_CARRY) && r.ax == 7;
    return r.bx;
}

struct PcSetup {
    std::string card = "vesa";
    bool hicolorDac = false;
    int vramKB = -1;
    int xmsKB = 15360;
    uint32_t keyAfterFrames = 0;  // 0: no key; n: a space typed once n frames have been shown
};

// Runs the player with args (the program name is added) on a fresh PC whose
// drive C: is folder.  extra, when given, is called on the PC before the run.
inline InProcess runInProcess(const fs::path& folder, const std::vector<std::string>& args, const PcSetup& s = {},
                              const std::function<void(emu::Pc&)>& extra = {}) {
    emu::PcOptions o;
    o.card = s.card;
    o.hicolorDac = s.hicolorDac;
    o.vramKB = s.vramKB;
    o.xmsKB = s.xmsKB;
    o.driveC = folder.string();
    o.clock = emu::Timer::Clock::Virtual;
    std::unique_ptr<emu::Pc> pc = ztest::startPc(o);
    InProcess r;
    if (!pc) {
        ADD_FAILURE() << "no card " << s.card;
        return r;
    }
    pc->consoleOut = [&r](const char* text, size_t n) { r.out.append(text, n); };
    if (extra) extra(*pc);
    bool damaged = false;
    r.freeBefore = largestFree(*pc, damaged);
    emu::Pc* p = pc.get();
    hostrun::FrameWatch watch = hostrun::watchFrames([&r, &s, p] {
        if (++r.framesShown == s.keyAfterFrames) p->keyboard.push(0x3920);
    });
    std::vector<std::string> argv{"ZANTOR"};
    argv.insert(argv.end(), args.begin(), args.end());
    r.code = hostrun::runPlayer(*pc, argv);
    watch.reset();
    r.biosMode = pc->read8(0x449);
    r.openFiles = pc->dos.openFiles();
    r.xmsBlocks = pc->xms ? pc->xms->blocks() : 0;
    r.freeAfter = largestFree(*pc, r.arenaDamaged);
    return r;
}

// --- files --------------------------------------------------------------

inline Bytes header(uint16_t magic, uint16_t frames, uint16_t width = 320, uint16_t height = 200) {
    enc::HeaderFields h;
    h.magic = magic;
    h.frames = frames;
    h.width = width;
    h.height = height;
    h.depth = magic == enc::kMagicFlh ? 15 : 8;
    return enc::headerBytes(h);
}

inline Bytes file(const Bytes& head, const std::vector<Bytes>& frames) {
    Bytes b = head;
    for (const Bytes& f : frames) enc::append(b, f);
    return b;
}

inline Bytes frame(const std::vector<Bytes>& chunks, int32_t sizeField = -1, int32_t chunkField = -1,
                   uint16_t magic = enc::kMagicFrame) {
    enc::FrameFields f;
    f.sizeField = sizeField;
    f.chunkField = chunkField;
    f.magic = magic;
    return enc::frameRecord(chunks, f);
}

// A picture of plain bands, and its BYTE_RUN chunk.
inline std::vector<uint8_t> bands(int w, int h, int shift = 0) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = uint8_t((y + shift) / 8 + x / 40 + 1);
    return px;
}
inline Bytes byteRun(int w, int h, int shift = 0) {
    std::vector<uint8_t> px = bands(w, h, shift);
    return enc::chunk(enc::kByteRun, enc::byteRunPayload(px.data(), w, h));
}

}  // namespace malformed
