#include "host/record/recording.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "emu/timer.h"
#include "host/record/capture.h"

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr char kConcatName[] = "frames.ffconcat";

std::string frameName(unsigned long n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05lu.png", n);
    return name;
}

// A file an earlier capture wrote: frameNNNNN.png or the concat list.
bool isCaptureFile(const std::string& name) {
    if (name == kConcatName) return true;
    if (name.size() < 14 || name.compare(0, 5, "frame") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 5; i + 4 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// A GIF being written when the program is ended by a signal: the unfinished
// file goes, and the signal then does what it did before (the terminal's
// handler gives the terminal back; by default the program ends).
char g_part[4096];
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_before[3];

void onEndSignal(int sig) {
    if (g_part[0]) ::unlink(g_part);
    for (int i = 0; i < 3; ++i) {
        if (kEndSignals[i] != sig) continue;
        ::sigaction(sig, &g_before[i], nullptr);
        void (*h)(int) = g_before[i].sa_handler;
        if (!(g_before[i].sa_flags & SA_SIGINFO) && h != SIG_DFL && h != SIG_IGN) {
            h(sig);
            return;
        }
    }
    ::raise(sig);
}

void removePartOnSignals(const std::string& part) {
    if (part.size() >= sizeof g_part) return;
    std::memcpy(g_part, part.c_str(), part.size() + 1);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onEndSignal;
    for (int i = 0; i < 3; ++i) ::sigaction(kEndSignals[i], &sa, &g_before[i]);
}

void keepSignalsAsBefore() {
    if (!g_part[0]) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kEndSignals[i], &g_before[i], nullptr);
    g_part[0] = 0;
}

}  // namespace

emu::Picture shaped(const emu::Picture& p, Aspect a) {
    bool stretch = a == Aspect::FourThree &&
                   ((p.width == 320 && p.height == 200) || (p.width == 640 && p.height == 400));
    if (!stretch || p.rgb.size() != size_t(p.width) * p.height) return p;
    emu::Picture out;
    out.width = p.width;
    out.height = uint16_t(p.height * 6 / 5);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(out.width) * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[size_t(y) * out.width], &p.rgb[size_t(y * 5 / 6) * p.width],
                    p.width * sizeof(uint32_t));
    return out;
}

uint64_t unitsAt(uint64_t cycles, uint64_t unitsPerSecond) {
    const uint64_t hz = emu::Timer::kHz;
    // Split so that days of cycles times a million still fit in 64 bits.
    return cycles / hz * unitsPerSecond + ((cycles % hz) * unitsPerSecond + hz / 2) / hz;
}

uint64_t Timeline::end(size_t i, uint64_t playEnd) const {
    if (i + 1 < times_.size()) return start(i + 1);
    if (i > 0) return start(i) + (times_[i] - times_[i - 1]);
    return playEnd > times_[0] ? playEnd - times_[0] : 0;
}

bool Recorder::start(const Options& o, std::string& error) {
    o_ = o;
    std::error_code ec;
    if (!o_.captureDir.empty()) {
        fs::create_directories(o_.captureDir, ec);
        if (!fs::is_directory(o_.captureDir, ec)) {
            error = "cannot make the folder " + o_.captureDir + " for --capture";
            return false;
        }
        std::vector<fs::path> old;
        for (const auto& e : fs::directory_iterator(o_.captureDir, ec))
            if (isCaptureFile(e.path().filename().string())) old.push_back(e.path());
        if (!old.empty() && !o_.overwrite) {
            error = "the folder " + o_.captureDir + " already holds frame files (" +
                    old.front().filename().string() + ", ...); --overwrite replaces them";
            return false;
        }
        for (const fs::path& p : old) {
            if (!fs::remove(p, ec)) {
                error = "cannot remove " + p.string() + " for --overwrite";
                return false;
            }
        }
        std::string list = (fs::path(o_.captureDir) / kConcatName).string();
        concat_ = std::fopen(list.c_str(), "w");
        if (!concat_) {
            error = "cannot write " + list;
            return false;
        }
        std::fputs("ffconcat version 1.0\n", concat_);
    }
    if (!o_.exportPath.empty()) {
        fs::path p(o_.exportPath);
        std::string ext = p.extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".gif") {
            error = "--export writes GIF files: the name must end in .gif, not \"" + o_.exportPath + "\"";
            return false;
        }
        std::string missing = gifMissing();
        if (!missing.empty()) {
            error = "--export: " + missing;
            return false;
        }
        if (fs::is_directory(p, ec)) {
            error = "--export: " + o_.exportPath + " is a folder";
            return false;
        }
        if (fs::exists(p, ec) && !o_.overwrite) {
            error = "--export: " + o_.exportPath + " already exists; --overwrite replaces it";
            return false;
        }
        // Written beside the file and renamed once complete: an old file
        // stays whole until the new one is.
        gifPart_ = o_.exportPath + ".part";
        std::FILE* f = std::fopen(gifPart_.c_str(), "wb");
        if (!f) {
            error = "--export: cannot write " + o_.exportPath;
            return false;
        }
        std::fclose(f);
        removePartOnSignals(gifPart_);
    }
    return true;
}

Recorder::~Recorder() {
    if (concat_) std::fclose(concat_);
    if (!gifPart_.empty()) {
        keepSignalsAsBefore();
        gif_.reset();
        std::error_code ec;
        if (!finished_) fs::remove(gifPart_, ec);
    }
}

void Recorder::fail(bool& flag, const std::string& message) {
    std::fprintf(stderr, "zantor: %s\n", message.c_str());
    flag = true;
}

void Recorder::frame(const emu::Picture& pic, uint64_t cycles, uint32_t framesPerPass, int passes) {
    ++shown_;
    bool capture = !o_.captureDir.empty() && !captureFailed_;
    bool exporting = !o_.exportPath.empty() && !exportFailed_;
    if (!capture && !exporting) return;
    emu::Picture p = shaped(pic, o_.aspect);
    if (capture) {
        all_.shown(cycles);
        std::string path = (fs::path(o_.captureDir) / frameName(shown_)).string();
        if (!writePng(path, p)) {
            fail(captureFailed_, "cannot write " + path + "; capture stopped");
        } else {
            ++written_;
            if (all_.size() > 1) writeConcatLine(all_.size() - 2, 0);
        }
    }
    if (exporting) {
        loops_ = passes;
        size_t perPass = framesPerPass ? framesPerPass : 1;
        if (shown_ <= perPass) {
            pass_.shown(cycles);
            if (shown_ > 1) exportPending(0);
            pending_ = std::move(p);
            gifFrames_ = shown_;
            if (o_.captureDir.empty()) ++written_;
        } else if (shown_ == perPass + 1 && passes == 0) {
            pass_.shown(cycles);  // back to the first frame: the end of the pass
        }
    }
}

void Recorder::writeConcatLine(size_t i, uint64_t playEnd) {
    if (!concat_) return;
    uint64_t from = unitsAt(all_.start(i), 1000000), to = unitsAt(all_.end(i, playEnd), 1000000);
    uint64_t us = to - from;
    std::fprintf(concat_, "file %s\nduration %llu.%06llu\n", frameName(i + 1).c_str(),
                 (unsigned long long)(us / 1000000), (unsigned long long)(us % 1000000));
}

void Recorder::exportPending(uint64_t playEnd) {
    if (exportFailed_) return;
    size_t i = gifFrames_ - 1;
    uint32_t delay = uint32_t(unitsAt(pass_.end(i, playEnd), 100) - unitsAt(pass_.start(i), 100));
    std::string error;
    if (!gif_) {
        gif_ = openGif(gifPart_, loops_, o_.dither, error);
        if (!gif_) return fail(exportFailed_, error);
    }
    if (!gif_->add(pending_, delay, error)) fail(exportFailed_, "--export: " + error);
}

bool Recorder::finish(uint64_t cycles) {
    if (concat_) {
        if (!captureFailed_ && all_.size() > 0) writeConcatLine(all_.size() - 1, cycles);
        if (std::fclose(concat_) != 0)
            fail(captureFailed_, "cannot write the list " + std::string(kConcatName));
        concat_ = nullptr;
    }
    if (!o_.exportPath.empty()) {
        std::error_code ec;
        if (!exportFailed_ && gifFrames_ == 0)
            fail(exportFailed_, "--export: no frame was shown; no GIF written");
        if (!exportFailed_) exportPending(cycles);
        std::string error;
        if (gif_ && !gif_->close(error) && !exportFailed_) fail(exportFailed_, "--export: " + error);
        gif_.reset();
        if (!exportFailed_) {
            fs::rename(gifPart_, o_.exportPath, ec);
            if (ec) fail(exportFailed_, "--export: cannot write " + o_.exportPath);
        }
        if (exportFailed_) fs::remove(gifPart_, ec);
        keepSignalsAsBefore();
        finished_ = true;
    }
    return !failed();
}

}  // namespace recording
