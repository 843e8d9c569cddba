// Real-time play on the emulated PC with the host's clock: how much CPU a
// paced play takes, and how close each frame comes to when it was due.
//
//   bench_realtime [--speed=STEPS] [--passes=N] [--card=NAME] [FILE]
//
// Without FILE a 320x200 FLI of 60 frames is made with the encoder.  The
// player runs in-process (hostrun::runPlayer) on a PC built here with the
// real clock; every frame shown is stamped with the host's monotonic clock.
// A frame is due one delay (speed x 65 clock units of 256 timer cycles)
// after the clock reading that let the previous one be drawn, so the
// lateness of frame k is (t[k] - t[k-1]) - delay.  The first frame of each
// pass is drawn at once, with no wait, and is not counted.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emu/pc.h"
#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "emu/host_run.h"
#include "tests/support/test_pc.h"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

}  // namespace

int main(int argc, char** argv) {
    int speed = 5, passes = 2;
    std::string card = "vga", file;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (startsWith(a, "--speed="))
            speed = std::atoi(a.c_str() + 8);
        else if (startsWith(a, "--passes="))
            passes = std::atoi(a.c_str() + 9);
        else if (startsWith(a, "--card="))
            card = a.substr(7);
        else if (!startsWith(a, "--"))
            file = a;
        else {
            std::fprintf(stderr, "usage: bench_realtime [--speed=STEPS] [--passes=N] [--card=NAME] [FILE]\n");
            return 2;
        }
    }

    char tmpl[] = "/tmp/zantor-realtime-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::string name = "RT.FLI";
    if (file.empty()) {
        enc::FlicOptions o;
        o.speed = uint32_t(speed);
        enc::Encoded e = enc::encodeFlic(o, enc::demo::sunset(320, 200, 60));
        if (!e.ok || !enc::saveFile(dir + "/" + name, e.file)) {
            std::fprintf(stderr, "bench_realtime: cannot make the file: %s\n", e.error.c_str());
            return 1;
        }
    } else {
        name = "PLAY" + file.substr(file.find_last_of('.') == std::string::npos ? file.size() : file.find_last_of('.'));
        if (std::system(("cp '" + file + "' '" + dir + "/" + name + "'").c_str()) != 0) return 1;
    }

    emu::PcOptions po;
    po.card = card;
    po.clock = emu::Timer::Clock::Real;
    po.driveC = dir;
    std::unique_ptr<emu::Pc> pc = ztest::startPc(po);
    if (!pc) {
        std::fprintf(stderr, "bench_realtime: no card %s\n", card.c_str());
        return 1;
    }
    pc->consoleOut = [](const char*, size_t) {};

    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> shown;
    shown.reserve(4096);
    hostrun::FrameWatch watch = hostrun::watchFrames([&] { shown.push_back(Clock::now()); });
    const double cpu0 = cpuSeconds();
    const Clock::time_point wall0 = Clock::now();
    const int code = hostrun::runPlayer(
        *pc, {"ZANTOR", name, "/N=" + std::to_string(passes), "/SPEED=" + std::to_string(speed)});
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    watch.reset();
    const std::string path = dir + "/" + name;
    if (code != 0 || shown.size() < 3) {
        std::system(("rm -rf '" + dir + "'").c_str());
        std::fprintf(stderr, "bench_realtime: the play ended with %d after %zu frames\n", code, shown.size());
        return 1;
    }

    // One clock unit is 256 timer cycles; the delay is speed x 65 units.
    const double unitUs = 256.0 * 1e6 / 1193182.0;
    const double delayUs = speed * 65 * unitUs;
    // Frames of a pass: the header's count (bytes 6-7 of the file).
    size_t perPass = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char h[8] = {};
        if (std::fread(h, 1, 8, f) == 8) perPass = size_t(h[6] | (h[7] << 8));
        std::fclose(f);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    std::vector<double> late;
    for (size_t k = 1; k < shown.size(); ++k)
        if (perPass == 0 || k % perPass != 0)
            late.push_back(std::chrono::duration<double, std::micro>(shown[k] - shown[k - 1]).count() - delayUs);
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0;
    for (double v : late) mean += v;
    mean /= double(late.size());
    const double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
    const double p50 = sorted[sorted.size() / 2];

    std::printf("frames shown          %zu in %.2f s (speed %d: %.2f ms apart), %zu intervals measured\n",
                shown.size(), wall, speed, delayUs / 1000.0, late.size());
    std::printf("CPU                   %.3f s = %.2f%% of one core\n", cpu, 100.0 * cpu / wall);
    std::printf("lateness (us)         mean %.0f, median %.0f, p99 %.0f, min %.0f, max %.0f; one clock unit = %.0f\n",
                mean, p50, p99, sorted.front(), sorted.back(), unitUs);
    return 0;
}
