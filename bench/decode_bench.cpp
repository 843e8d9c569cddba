// The decoders and the frame dispatch on the emulated PC, after the
// player's own mode setting, on cards of bank granularity 64, 16 and 4 KB.
// Each iteration draws one chunk (or one frame); the counters give frames
// per second and megapixels of screen per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anim/format.h"
#include "anim/source.h"
#include "anim/xms.h"
#include "anim/frame_reader.h"
#include "decode/flh.h"
#include "decode/pixels.h"
#include "hicolor/hicolor.h"
#include "play/dispatch.h"
#include "play/frame_target.h"
#include "rig.h"
#include "svga/video_state.h"

namespace {

using bench::Rig;

void counters(benchmark::State& s, double pixels) {
    s.counters["frames"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
    s.counters["Mpx"] = benchmark::Counter(double(s.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

// The rig in the 256-colour mode (or the 640x480 HiColor mode with mode
// -1); otherwise the benchmark is skipped with the reason.
bool ready(benchmark::State& s, Rig& rig, int16_t mode) {
    if (mode >= 0 ? rig.mode256(mode) : rig.hicolor640()) return true;
    s.SkipWithError(rig.error.c_str());
    return false;
}

// Frames 0 and 1 of the sunset at w x h, generated once per size.
const std::vector<enc::Frame>& sunset(int w, int h) {
    static std::vector<std::pair<int, std::vector<enc::Frame>>> made;
    for (auto& m : made)
        if (m.first == w * 65536 + h) return m.second;
    made.push_back({w * 65536 + h, bench::sunsetFrames(w, h, 48)});
    return made.back().second;
}

// A reader of the length bytes at p, as a frame read in one piece gives.
Reader readerAt(FrameWindow& w, FarPtr p, uint32_t length) {
    windowInMemory(w, p, length);
    return readerOf(w);
}

// The decoder over the payload at p, with the surface of the mode set.
template <class F>
void decodeAt(F decoder, FarPtr p, uint32_t length) {
    FrameWindow w;
    Reader in = readerAt(w, p, length);
    Surface surface = frameSurface();
    decoder(in, surface);
}

// --- 320x200 ------------------------------------------------------------------

void BM_ByteRun320(benchmark::State& s) {
    Rig rig("vga");
    if (!ready(s, rig, 0)) return;
    const auto& f = sunset(320, 200);
    enc::Bytes payload = enc::byteRunPayload(f[0].pixels.data(), 320, 200);
    FarPtr p = rig.put(payload);
    animHeader.magic = MAGIC_FLI;
    for (auto _ : s) decodeAt(decodeByteRun, p, uint32_t(payload.size()));
    counters(s, 64000);
    s.SetLabel(std::to_string(payload.size()) + " bytes");
}

void BM_DeltaFli320(benchmark::State& s) {
    Rig rig("vga");
    if (!ready(s, rig, 0)) return;
    const auto& f = sunset(320, 200);
    enc::Bytes payload = enc::deltaFliPayload(f[0].pixels.data(), f[1].pixels.data(), 320, 200);
    FarPtr p = rig.put(payload);
    animHeader.magic = MAGIC_FLI;
    for (auto _ : s) decodeAt(decodeDeltaFli, p, uint32_t(payload.size()));
    counters(s, 64000);
    s.SetLabel(std::to_string(payload.size()) + " bytes");
}

void BM_FliCopy320(benchmark::State& s) {
    Rig rig("vga");
    if (!ready(s, rig, 0)) return;
    const auto& f = sunset(320, 200);
    FarPtr p = rig.put(f[0].pixels);
    animHeader.magic = MAGIC_FLI;
    for (auto _ : s) decodeAt(copyFrame, p, 64000);
    counters(s, 64000);
}

void BM_Black320(benchmark::State& s) {
    Rig rig("vga");
    if (!ready(s, rig, 0)) return;
    animHeader.magic = MAGIC_FLI;
    for (auto _ : s) {
        Surface surface = frameSurface();
        clearFrame(surface);
    }
    counters(s, 64000);
}

// A whole FLI frame body (palette and pixel chunks) through the dispatch.
void BM_Dispatch320(benchmark::State& s) {
    Rig rig("vga");
    if (!ready(s, rig, 0)) return;
    enc::FlicOptions o;
    std::vector<enc::Frame> frames(sunset(320, 200).begin(), sunset(320, 200).begin() + 2);
    enc::Encoded e = enc::encodeFlic(o, frames);
    if (!e.ok) return s.SkipWithError(e.error.c_str());
    const enc::FrameInfo& fi = e.frames[1];
    FrameHeader header;
    std::memcpy(&header, &e.file[fi.offset], sizeof header);
    enc::Bytes body(e.file.begin() + fi.offset + 16, e.file.begin() + fi.offset + fi.size);
    FarPtr p = rig.put(body);
    animHeader.magic = MAGIC_FLI;
    frameTarget.width = 320;
    frameTarget.height = 200;
    for (auto _ : s) {
        FrameWindow w;
        windowInMemory(w, p, uint32_t(body.size()));
        Surface surface = frameSurface();
        dispatchChunks(surface, header, w, true);
    }
    counters(s, 64000);
    std::string types;
    for (uint16_t t : fi.chunkTypes) types += (types.empty() ? "" : "+") + std::to_string(t);
    s.SetLabel("chunks " + types);
}

BENCHMARK(BM_ByteRun320);
BENCHMARK(BM_DeltaFli320);
BENCHMARK(BM_FliCopy320);
BENCHMARK(BM_Black320);
BENCHMARK(BM_Dispatch320);

// --- banked 256-colour screens ------------------------------------------------------

// Paradise (4 KB banks) and NCR (16 KB) have no 1024x768 BIOS mode; the
// NCR's largest is 800x600.  On VESA the decoders' banks are 64 KB whatever
// window granularity the BIOS reports (the bank routine converts): 4 KB
// windows are measured beside 64 KB ones to show the cost of that.
struct Screen {
    const char* card;
    uint16_t vesaGranularityKB;  // 0: the card's own
    int16_t mode;
    int w, h;
};
const Screen kScreens[] = {
    {"paradise", 0, 2, 640, 480}, {"ncr", 0, 2, 640, 480},    {"vesa", 0, 2, 640, 480},
    {"ncr", 0, 3, 800, 600},      {"vesa", 4, 4, 1024, 768},  {"vesa", 0, 4, 1024, 768},
};

std::string screenLabel(const Screen& sc) {
    std::string label = std::string(sc.card) + " G=" + std::to_string(videoState.granularityKB);
    if (sc.vesaGranularityKB) label += " (window " + std::to_string(sc.vesaGranularityKB) + " KB)";
    return label + " " + std::to_string(sc.w) + "x" + std::to_string(sc.h);
}

void setAnimation(int w, int h) {
    animHeader.magic = MAGIC_FLC;
    frameTarget.width = uint16_t(w);
    frameTarget.height = uint16_t(h);
}

void BM_ByteRunBanked(benchmark::State& s) {
    const Screen& sc = kScreens[s.range(0)];
    Rig rig(sc.card, 1024, sc.vesaGranularityKB);
    if (!ready(s, rig, sc.mode)) return;
    const auto& f = sunset(sc.w, sc.h);
    enc::Bytes payload = enc::byteRunPayload(f[0].pixels.data(), sc.w, sc.h);
    s.SetLabel(screenLabel(sc) + ", " + std::to_string(payload.size()) + " bytes");
    if (payload.size() > 65535) return s.SkipWithError("BYTE_RUN payload does not fit a chunk");
    FarPtr p = rig.put(payload);
    setAnimation(sc.w, sc.h);
    for (auto _ : s) decodeAt(decodeByteRunBanked, p, uint32_t(payload.size()));
    counters(s, double(sc.w) * sc.h);
}

void BM_DeltaFlc(benchmark::State& s) {
    const Screen& sc = kScreens[s.range(0)];
    Rig rig(sc.card, 1024, sc.vesaGranularityKB);
    if (!ready(s, rig, sc.mode)) return;
    const auto& f = sunset(sc.w, sc.h);
    std::vector<enc::Bytes> payloads = enc::deltaFlcPayloads(f[0].pixels.data(), f[1].pixels.data(), sc.w, sc.h);
    std::vector<FarPtr> at;
    size_t bytes = 0;
    for (const enc::Bytes& b : payloads) {
        at.push_back(rig.put(b));
        bytes += b.size();
    }
    s.SetLabel(screenLabel(sc) + ", " + std::to_string(bytes) + " bytes");
    setAnimation(sc.w, sc.h);
    for (auto _ : s)
        for (size_t i = 0; i < at.size(); ++i) decodeAt(decodeDeltaFlc, at[i], uint32_t(payloads[i].size()));
    counters(s, double(sc.w) * sc.h);
}

BENCHMARK(BM_ByteRunBanked)->DenseRange(0, 5);
BENCHMARK(BM_DeltaFlc)->DenseRange(0, 5);

// --- FLH at 640x480 -------------------------------------------------------------------

struct HiColorCard {
    const char* card;
    bool dac;
};
const HiColorCard kHiColor[] = {{"vesa", false}, {"tseng4000", true}};

struct FlhChunk {
    FarPtr at;
    uint16_t count, length;
};

// The bank records of frame 1 (byteRun) or of the change from frame 1 to 2.
std::vector<FlhChunk> flhChunks(Rig& rig, bool byteRun, size_t& bytes) {
    static const std::vector<enc::FlhFrame> frames = bench::ballsFrames(640, 480, 24);
    const uint32_t pitch = hiColorBytesPerLine;
    std::vector<FlhChunk> out;
    bytes = 0;
    const int banks = enc::flhBankCount(640, 480, pitch);
    for (int b = 0; b < banks; ++b) {
        std::vector<enc::FlhRaw> raws;
        if (byteRun) {
            enc::FlhRaw raw;
            if (enc::flhByteRunBank(frames[0].pixels.data(), 640, 480, pitch, b, enc::kMaxFlhRecordData, raw))
                raws.push_back(raw);
        } else {
            raws = enc::flhDeltaBank(frames[0].pixels.data(), frames[1].pixels.data(), 640, 480, pitch, b,
                                     enc::kMaxFlhRecordData);
        }
        for (const enc::FlhRaw& r : raws) {
            out.push_back({rig.put(r.payload), r.count, uint16_t(r.payload.size())});
            bytes += r.payload.size();
        }
    }
    return out;
}

void BM_Flh(benchmark::State& s) {
    const HiColorCard& hc = kHiColor[s.range(0)];
    const bool byteRun = s.range(1) == 0;
    Rig rig(hc.card, 2048, 0, hc.dac);
    if (!ready(s, rig, -1)) return;
    size_t bytes = 0;
    std::vector<FlhChunk> chunks = flhChunks(rig, byteRun, bytes);
    s.SetLabel(std::string(hc.card) + (byteRun ? " FLH_BYTE_RUN " : " FLH_DELTA ") + std::to_string(chunks.size()) +
               " records, " + std::to_string(bytes) + " bytes");
    for (auto _ : s)
        for (const FlhChunk& c : chunks) {
            if (byteRun)
                decodeAt([&](Reader& in, const Surface& sf) { decodeFlhByteRun(in, sf, c.count); }, c.at, c.length);
            else
                decodeAt([&](Reader& in, const Surface& sf) { decodeFlhDelta(in, sf, c.count); }, c.at, c.length);
        }
    counters(s, 640.0 * 480);
}

BENCHMARK(BM_Flh)->ArgsProduct({{0, 1}, {0, 1}});

// --- frames read from the file and shown ------------------------------------------

struct Folder {
    std::string path;
    Folder() {
        char tmpl[] = "/tmp/zantor-bench-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// showNextFrame over a whole file, from the disk (xmsKB 0) or the copy in
// extended memory; the read position goes back to frame 2 at the end.
void BM_ShowNextFrame(benchmark::State& s) {
    const bool fromXms = s.range(0) == 1;
    const int w = s.range(1) == 0 ? 320 : 640, h = w == 320 ? 200 : 480;
    Folder dir;
    enc::FlicOptions o;
    o.magic = w == 320 ? enc::kMagicFli : enc::kMagicFlc;
    o.width = uint16_t(w);
    o.height = uint16_t(h);
    enc::Encoded e = enc::encodeFlic(o, sunset(w, h));
    if (!e.ok) return s.SkipWithError(e.error.c_str());
    enc::saveFile(dir.path + "/B.FLI", e.file);
    emu::PcOptions po;
    po.card = "vesa";
    po.vramKB = 1024;
    po.driveC = dir.path;
    po.xmsKB = fromXms ? 15360 : 0;
    Rig rig(po);
    if (!ready(s, rig, w == 320 ? 0 : 2)) return;
    static char name[] = "B.FLI";
    const int16_t handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&animHeader, sizeof animHeader));
    if (handle <= 0) return s.SkipWithError("cannot open the file");
    showNextFrame(uint16_t(handle));
    const uint32_t loop = tellAnimation(uint16_t(handle));
    uint16_t shown = 1;
    for (auto _ : s) {
        if (shown == animHeader.frames + 1) {
            seekAnimation(uint16_t(handle), loop);
            shown = 1;
        }
        if (showNextFrame(uint16_t(handle)) != 0) return s.SkipWithError("frame failed");
        ++shown;
    }
    closeAnimation(uint16_t(handle));
    counters(s, double(w) * h);
    s.SetLabel(std::string(fromXms ? "from XMS " : "from disk ") + std::to_string(w) + "x" + std::to_string(h));
}

BENCHMARK(BM_ShowNextFrame)->ArgsProduct({{0, 1}, {0, 1}});

// --- the extended-memory copy -------------------------------------------------------

// Copying a 1 MB file into extended memory, and reading it back in pieces
// of 49,152 bytes; counters in MB per second and milliseconds per MB.
void BM_XmsCopy(benchmark::State& s) {
    const bool load = s.range(0) == 0;
    constexpr uint32_t kSize = 1 << 20;
    Folder dir;
    enc::Bytes file(kSize);
    for (uint32_t i = 0; i < kSize; ++i) file[i] = uint8_t(i * 7 + (i >> 9));
    file[4] = uint8_t(MAGIC_FLI);
    file[5] = uint8_t(MAGIC_FLI >> 8);
    enc::saveFile(dir.path + "/X.FLI", file);
    emu::PcOptions po;
    po.driveC = dir.path;
    Rig rig(po);
    if (!rig.ok()) return s.SkipWithError(rig.error.c_str());
    if (!xmsDetect()) return s.SkipWithError("no XMS driver");
    static char name[] = "X.FLI";
    FarPtr buffer = rig.put(enc::Bytes(49152));
    int16_t handle = load ? 0 : xmsLoadFile(nearToFar(name, sizeof name), "rb");
    if (handle < 0) return s.SkipWithError("the copy failed");
    for (auto _ : s) {
        if (load) {
            int16_t h = xmsLoadFile(nearToFar(name, sizeof name), "rb");
            if (h <= 0) return s.SkipWithError("the copy failed");
            xmsRelease(uint16_t(h));
        } else {
            xmsSeek(uint16_t(handle), 0, 0);
            for (uint32_t done = 0; done < kSize; done += 49152) xmsRead(uint16_t(handle), buffer, 49152);
        }
    }
    if (!load) xmsRelease(uint16_t(handle));
    s.counters["MB"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
    s.SetLabel(load ? "file to extended memory" : "extended memory to a buffer");
}

BENCHMARK(BM_XmsCopy)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
