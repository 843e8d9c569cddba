// --capture=DIR: every frame shown as frameNNNNN.png (numbered as shown),
// with an ffmpeg concat list (frames.ffconcat) that gives each its time.
// Each PNG is written beside its name and renamed once whole; the list is
// put in place the same way when the capture begins (its first line), then
// written through, so that it always names exactly the PNGs on disk.  The
// folder is held against other runs while the capture goes on.  The sound
// the Sound Blaster played, if any, goes to audio.wav at the end (unsigned
// 8-bit mono PCM from the first frame on, as long as the frames last).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/record/capture.h"
#include "host/record/recording.h"
#include "host/replaced_file.h"

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr char kConcatName[] = "frames.ffconcat";
constexpr char kSoundName[] = "audio.wav";

// A WAV file of unsigned 8-bit mono samples.
std::vector<uint8_t> wavFile(const std::vector<uint8_t>& samples, uint32_t rate) {
    std::vector<uint8_t> b;
    auto put32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&b](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto text = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    const uint32_t n = uint32_t(samples.size());
    text("RIFF");
    put32(36 + n + (n & 1));
    text("WAVE");
    text("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(1);  // mono
    put32(rate);
    put32(rate);  // bytes a second
    put16(1);     // bytes a sample
    put16(8);
    text("data");
    put32(n);
    b.insert(b.end(), samples.begin(), samples.end());
    if (n & 1) b.push_back(0);
    return b;
}

std::string frameName(unsigned long n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05lu.png", n);
    return name;
}

// A file an earlier capture wrote: frameNNNNN.png or the concat list.
bool isCaptureFile(const std::string& name) {
    if (name == kConcatName || name == kSoundName) return true;
    if (name.size() < 14 || name.compare(0, 5, "frame") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 5; i + 4 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The list's line of a frame shown from `from` to `to` (cycles from the
// first frame), in microseconds.
std::string durationLine(uint64_t from, uint64_t to) {
    uint64_t a = unitsAt(from, 1000000), b = unitsAt(to, 1000000);
    uint64_t us = b > a ? b - a : 0;
    char line[64];
    std::snprintf(line, sizeof line, "duration %llu.%06llu\n", (unsigned long long)(us / 1000000),
                  (unsigned long long)(us % 1000000));
    return line;
}

class Capture : public Output {
public:
    Capture(const Options& o, int lock) : o_(o), lock_(lock) {}
    ~Capture() override {
        if (list_ >= 0) ::close(list_);
        files::unlockName(lock_);
    }

    // The list begun; false with a message.
    bool begin(std::string& error) {
        listName_ = (fs::path(o_.captureDir) / kConcatName).string();
        files::ReplacedFile file;
        if (!file.begin(listName_, true, "", error, false)) return false;
        list_ = ::open(file.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (list_ < 0 || !append("ffconcat version 1.0\n")) {
            error = "cannot write " + files::failure(listName_, errno);
            return false;
        }
        return file.commit(error);
    }

    // Each PNG is listed (the list written through at once) as soon as it
    // is on disk.
    void frame(const Shown& s) override {
        emu::Picture p = shaped(s.picture, o_.aspect);
        all_.shown(s.cycles);
        std::string name = frameName(s.number);
        std::string path = (fs::path(o_.captureDir) / name).string();
        size_t i = all_.size() - 1;
        std::string error;
        // The folder is held: no lock of its own.
        if (!savePng(path, p, true, false, "", error)) {
            fail(error + "; capture stopped");
            // The frame before was shown until now.
            if (i > 0 && written_ > 0) listDuration(i - 1, all_.start(i));
            return;
        }
        // The frame before ends now, and this one is listed.
        std::string lines = i > 0 ? durationLine(all_.start(i - 1), all_.start(i)) : "";
        lines += "file " + name + "\n";
        if (!append(lines)) {
            // No room for the line: the PNG goes too, and the list ends
            // with the frame before, shown until now.
            int e = errno;
            std::remove(path.c_str());
            fail("cannot write the list " + files::failure(listName_, e) + "; capture stopped");
            if (i > 0) listDuration(i - 1, all_.start(i));
            return;
        }
        ++written_;
    }

    void sound(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycles) override {
        if (all_.size() > 0) track_.add(samples, count, rate, all_.since(cycles));
    }

    void finish(uint64_t cycles, End end) override {
        if (list_ < 0) return;
        if (!failed_ && written_ > 0 && all_.size() > 0) {
            size_t i = all_.size() - 1;
            const uint64_t last = end == End::At ? all_.since(cycles) : all_.end(i, cycles);
            listDuration(i, last);
            if (!track_.empty()) {
                track_.endAt(last);
                writeSound();
            }
        }
        if (::close(list_) != 0) fail("cannot write the list " + files::failure(listName_, errno));
        list_ = -1;
    }

    // The list is written through with write(2), whole lines at a time; a
    // line that cannot be written whole (a full disk) is taken back, so
    // that the list always ends with a complete line.
    bool append(const std::string& text) {
        if (list_ < 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(list_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (::ftruncate(list_, off_t(length_)) == 0) ::lseek(list_, off_t(length_), SEEK_SET);
                return false;
            }
            done += size_t(n);
        }
        length_ += text.size();
        return true;
    }

private:
    void writeSound() {
        const std::string name = (fs::path(o_.captureDir) / kSoundName).string();
        files::ReplacedFile file;
        std::string error;
        if (!file.begin(name, true, "", error, false)) return fail(error);
        const std::vector<uint8_t> wav = wavFile(track_.samples(), track_.rate());
        std::FILE* f = std::fopen(file.path().c_str(), "wb");
        bool ok = f && std::fwrite(wav.data(), 1, wav.size(), f) == wav.size();
        const int e = errno;
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) return fail("cannot write " + files::failure(name, e));
        if (!file.commit(error)) fail(error);
    }

    // The duration line of frame i, which ends at endCycles.
    void listDuration(size_t i, uint64_t endCycles) {
        if (!append(durationLine(all_.start(i), endCycles)))
            fail("cannot write the list " + files::failure(listName_, errno));
    }

    Options o_;
    int lock_;                     // holds the folder against other runs
    std::string listName_;  // the concat list
    int list_ = -1;         // written through
    uint64_t length_ = 0;  // of the list
    Timeline all_;        // every frame shown
    SoundTrack track_;    // the sound from the first frame on
};

}  // namespace

std::unique_ptr<Output> openCapture(const Options& o, std::string& error) {
    std::error_code ec;
    fs::create_directories(o.captureDir, ec);
    if (!fs::is_directory(o.captureDir, ec)) {
        error = "cannot make the folder " + o.captureDir + " for --capture";
        return nullptr;
    }
    int lock = files::lockName((fs::path(o.captureDir) / kConcatName).string());
    if (lock == -1) {
        error = "--capture: the folder " + o.captureDir + " is being written by another run";
        return nullptr;
    }
    auto capture = std::make_unique<Capture>(o, lock);
    std::vector<fs::path> old;
    for (const auto& e : fs::directory_iterator(o.captureDir, ec))
        if (isCaptureFile(e.path().filename().string())) old.push_back(e.path());
    if (!old.empty() && !o.overwrite) {
        error = "the folder " + o.captureDir + " already holds frame files (" + old.front().filename().string() +
                ", ...); --overwrite replaces them";
        return nullptr;
    }
    for (const fs::path& p : old) {
        if (!fs::remove(p, ec)) {
            error = "cannot remove " + p.string() + " for --overwrite";
            return nullptr;
        }
    }
    if (!capture->begin(error)) return nullptr;
    return capture;
}

}  // namespace recording
