/*
 * Turns a run of shown pictures, each stamped with a cycle count, into a folder of PNGs with an
 * ffconcat list, into one GIF or video file, or into both at once. start checks the options and
 * prepares the outputs, frame takes each picture, and finish settles the last one and puts the
 * export in place. How long a picture stayed up is known only when the next arrives, so durations
 * and exported frames run one picture behind. Each output has its own failure flag, so one can
 * stop while the other goes on.
 */
#include "host/record/recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "emu/timer.h"
#include "host/record/capture.h"
#include "host/stop_signals.h"

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr char kConcatName[] = "frames.ffconcat";

// The width pads but does not cut: 7 gives frame00007.png and 100000 takes six digits, which is
// why isCaptureFile sets no upper limit on length.
std::string frameName(unsigned long n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05lu.png", n);
    return name;
}

// A file an earlier capture wrote: frameNNNNN.png or the concat list.
bool isCaptureFile(const std::string& name) {
    if (name == kConcatName) return true;
    // Fourteen is "frame", five digits and ".png". Testing the length first keeps the compare
    // positions inside the name.
    if (name.size() < 14 || name.compare(0, 5, "frame") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 5; i + 4 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The ending of name, in small letters.
std::string extensionOf(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    // tolower is undefined for negative values, so a char with its high bit set has to pass
    // through unsigned char.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

// Makes 320x200 into 320x240 and 640x400 into 640x480 for 4:3. Other sizes, and a picture whose
// pixel count does not match its size, come back as they were.
emu::Picture shaped(const emu::Picture& p, Aspect a) {
    bool stretch = a == Aspect::FourThree &&
                   ((p.width == 320 && p.height == 200) || (p.width == 640 && p.height == 400));
    if (!stretch || p.rgb.size() != size_t(p.width) * p.height) return p;
    emu::Picture out;
    out.width = p.width;
    out.height = uint16_t(p.height * 6 / 5);
    out.graphics = p.graphics;
    out.rgb.resize(size_t(out.width) * out.height);
    // Six output rows come from five source rows, the first used twice: rows 0 to 5 copy 0, 0, 1,
    // 2, 3, 4, and row 239 copies row 199.
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(&out.rgb[size_t(y) * out.width], &p.rgb[size_t(y * 5 / 6) * p.width],
                    p.width * sizeof(uint32_t));
    return out;
}

// Rounds to the nearest unit. Whole seconds convert exactly and half of hz is added to the
// remainder only: one and a half seconds at 100 units per second gives 100 + 50.
uint64_t unitsAt(uint64_t cycles, uint64_t unitsPerSecond) {
    const uint64_t hz = emu::Timer::kHz;
    // Split so that days of cycles times a million still fit in 64 bits.
    return cycles / hz * unitsPerSecond + ((cycles % hz) * unitsPerSecond + hz / 2) / hz;
}

// A frame ends where the next starts. The last one has no next and is given the length of the one
// before: stamps 100, 150, 180 let it run 30 cycles. A lone frame lasts until playEnd, which is a
// raw stamp, not an offset. At least one stamp must exist.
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
        // The names are gathered before anything is deleted, so a refusal without overwrite leaves
        // the folder untouched and the directory does not change while it is being read.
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
        // O_CLOEXEC keeps the descriptor from leaking into programs this process may start.
        list_ = ::open(list.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (list_ < 0 || !appendToList("ffconcat version 1.0\n")) {
            error = "cannot write " + list;
            return false;
        }
    }
    if (!o_.exportPath.empty()) {
        fs::path p(o_.exportPath);
        std::string ext = extensionOf(o_.exportPath);
        const char* what = "--export";
        // A .gif sets no kind; a videoKind_ below zero is what selects the GIF path further down.
        if (ext == ".mp4") videoKind_ = int(VideoKind::Mp4);
        else if (ext == ".mkv") videoKind_ = int(VideoKind::Mkv);
        else if (ext == ".webm") videoKind_ = int(VideoKind::WebM);
        else if (ext != ".gif") {
            error = std::string(what) + " writes .gif, .mp4, .mkv or .webm files, not \"" + o_.exportPath + "\"";
            return false;
        }
        std::string missing = videoKind_ >= 0 ? videoMissing(VideoKind(videoKind_), o_.lossless) : gifMissing();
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
        part_ = o_.exportPath + ".part";
        // Creating the empty file now shows that the place can be written before any frame is
        // played.
        std::FILE* f = std::fopen(part_.c_str(), "wb");
        if (!f) {
            error = "--export: cannot write " + o_.exportPath;
            return false;
        }
        std::fclose(f);
        stops::removeOnForcedEnd(part_.c_str());
    }
    return true;
}

Recorder::~Recorder() {
    if (list_ >= 0) ::close(list_);
    if (!part_.empty()) {
        // The writers are let go before the file they write to is removed. After finish the .part
        // file has already been renamed or deleted, so only an unfinished recording removes it
        // here.
        gif_.reset();
        video_.reset();
        std::error_code ec;
        if (!finished_) fs::remove(part_, ec);
        stops::removeOnForcedEnd(nullptr);
    }
}

// The caller picks the flag, so a capture failure does not stop the export, nor the reverse.
void Recorder::fail(bool& flag, const std::string& message) {
    std::fprintf(stderr, "zantor: %s\n", message.c_str());
    flag = true;
}

// The list is written through with write(2), whole lines at a time; a line
// that cannot be written whole (a full disk) is taken back, so that the
// list always ends with a complete line.
bool Recorder::appendToList(const std::string& text) {
    if (list_ < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(list_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // listLength_ counts only text written whole, so all of this call's text is withdrawn,
            // even a first line that fitted. ftruncate does not move the file offset; without the
            // seek a later write would leave a gap of zero bytes.
            if (::ftruncate(list_, off_t(listLength_)) == 0) ::lseek(list_, off_t(listLength_), SEEK_SET);
            return false;
        }
        done += size_t(n);
    }
    listLength_ += text.size();
    return true;
}

// The list's line of a frame shown from `from` to `to` (cycles from the
// first frame), in microseconds.
static std::string durationLine(uint64_t from, uint64_t to) {
    // Both ends are rounded before subtracting, so the durations add up to the rounded total
    // instead of drifting.
    uint64_t a = unitsAt(from, 1000000), b = unitsAt(to, 1000000);
    uint64_t us = b > a ? b - a : 0;
    char line[64];
    std::snprintf(line, sizeof line, "duration %llu.%06llu\n", (unsigned long long)(us / 1000000),
                  (unsigned long long)(us % 1000000));
    return line;
}

// The duration line of frame i of the capture, which ends at endCycles.
void Recorder::listDuration(size_t i, uint64_t endCycles) {
    if (!appendToList(durationLine(all_.start(i), endCycles)))
        fail(captureFailed_, "cannot write the list " + std::string(kConcatName));
}

void Recorder::frame(const emu::Picture& pic, uint64_t cycles, uint32_t framesPerPass, int passes) {
    if (finished_) return;
    // Counts from 1 and numbers the PNGs; it also tells the GIF path where the first pass ends.
    ++shown_;
    bool capture = !o_.captureDir.empty() && !captureFailed_;
    bool exporting = !o_.exportPath.empty() && !exportFailed_;
    if (!capture && !exporting) return;
    emu::Picture p = shaped(pic, o_.aspect);
    // The stamp goes in before any output work, because the end of the previous frame is read from
    // it below.
    if (capture || isVideo()) all_.shown(cycles);
    if (capture) {
        std::string name = frameName(shown_);
        std::string path = (fs::path(o_.captureDir) / name).string();
        size_t i = all_.size() - 1;
        if (!writePng(path, p)) {
            fail(captureFailed_, "cannot write " + path + "; capture stopped");
            // The frame before was shown until now.
            if (i > 0 && written_ > 0) listDuration(i - 1, all_.start(i));
        } else {
            // The frame before ends now, and this one is listed.
            std::string lines = i > 0 ? durationLine(all_.start(i - 1), all_.start(i)) : "";
            // The previous duration and this file line go out in one append, so either both are in
            // the list or neither is. The failure branch below can then add the duration alone.
            lines += "file " + name + "\n";
            if (!appendToList(lines)) {
                // No room for the line: the PNG goes too, and the list ends
                // with the frame before, shown until now.
                std::remove(path.c_str());
                fail(captureFailed_, "cannot write the list " + std::string(kConcatName) + "; capture stopped");
                if (i > 0) listDuration(i - 1, all_.start(i));
            } else {
                ++written_;
            }
        }
    }
    if (exporting && isVideo()) {
        // The waiting frame is second to last in all_, since the current stamp is already in, and
        // it ends where the current one starts.
        if (haveVideoPending_) videoPending(all_.size() - 2, all_.start(all_.size() - 1));
        videoPending_ = std::move(p);
        haveVideoPending_ = true;
        // With a capture folder, written_ counts listed PNGs instead, so a frame is not counted
        // twice.
        if (o_.captureDir.empty()) ++written_;
    } else if (exporting) {
        loops_ = passes;
        size_t perPass = framesPerPass ? framesPerPass : 1;
        // Only the first pass goes into the GIF. With three frames per pass, calls 2 and 3 each
        // export the frame before, and call 4 adds at most a closing stamp.
        if (shown_ <= perPass) {
            pass_.shown(cycles);
            // Must run before gifFrames_ and pending_ change, as they still describe the previous
            // frame. The 0 is not used: the next stamp is already in pass_.
            if (shown_ > 1) exportPending(0);
            pending_ = std::move(p);
            gifFrames_ = shown_;
            if (o_.captureDir.empty()) ++written_;
        } else if (shown_ == perPass + 1 && passes == 0) {
            pass_.shown(cycles);  // back to the first frame: the end of the pass
        }
    }
}

void Recorder::exportPending(uint64_t playEnd) {
    if (exportFailed_) return;
    size_t i = gifFrames_ - 1;
    // GIF delays are in hundredths of a second. Rounding the ends, not the length, keeps the pace:
    // frames a sixtieth apart start at 0, 2, 3, 5 and get delays 2, 1, 2.
    uint32_t delay = uint32_t(unitsAt(pass_.end(i, playEnd), 100) - unitsAt(pass_.start(i), 100));
    std::string error;
    if (!gif_) {
        gif_ = openGif(part_, loops_, o_.dither, error);
        if (!gif_) return fail(exportFailed_, error);
    }
    if (!gif_->add(pending_, delay, error)) fail(exportFailed_, "--export: " + error);
}

// The video's waiting frame, frame i of the play, which ends at endCycles
// from the first frame.  Two frames within one millisecond keep their
// order: the later one a millisecond on.
void Recorder::videoPending(size_t i, uint64_t endCycles) {
    // Cleared before anything can fail, so finish does not hand the same frame over again.
    haveVideoPending_ = false;
    if (exportFailed_) return;
    int64_t ms = int64_t(unitsAt(all_.start(i), 1000));
    if (ms <= lastVideoMs_) ms = lastVideoMs_ + 1;
    int64_t to = int64_t(unitsAt(endCycles, 1000));
    // A frame pushed on to 11 ms whose end is also 11 ms still gets a length of 1 ms.
    int64_t duration = to > ms ? to - ms : 1;
    std::string error;
    if (!video_) {
        video_ = openVideo(part_, VideoKind(videoKind_), o_.lossless, error);
        if (!video_) return fail(exportFailed_, "--export: " + error);
    }
    if (!video_->add(videoPending_, ms, duration, error)) return fail(exportFailed_, "--export: " + error);
    lastVideoMs_ = ms;
}

bool Recorder::finish(uint64_t cycles, End end) {
    // A second call repeats the first result and touches no file.
    if (finished_) return result_;
    finished_ = true;
    if (list_ >= 0) {
        if (!captureFailed_ && written_ > 0 && all_.size() > 0) {
            size_t i = all_.size() - 1;
            // With End::At the last frame lasts until cycles; otherwise its length comes from
            // Timeline::end. A failed capture is skipped because frame has already closed its
            // list.
            listDuration(i, end == End::At ? all_.since(cycles) : all_.end(i, cycles));
        }
        if (::close(list_) != 0) fail(captureFailed_, "cannot write the list " + std::string(kConcatName));
        list_ = -1;
    }
    if (!o_.exportPath.empty()) {
        std::error_code ec;
        if (isVideo()) {
            if (!exportFailed_ && !haveVideoPending_ && !video_)
                fail(exportFailed_, "--export: no frame was shown; no video written");
            if (haveVideoPending_) {
                size_t i = all_.size() - 1;
                // The last frame is still waiting and must be added before the writer is closed.
                videoPending(i, end == End::At ? all_.since(cycles) : all_.end(i, cycles));
            }
            std::string error;
            if (video_ && !video_->close(error) && !exportFailed_) fail(exportFailed_, "--export: " + error);
            video_.reset();
        } else {
            if (!exportFailed_ && gifFrames_ == 0)
                fail(exportFailed_, "--export: no frame was shown; no GIF written");
            // Cut short within the first pass: its last frame was shown
            // until now.
            if (end == End::At && gifFrames_ == pass_.size() && shown_ <= gifFrames_ && gifFrames_ > 0)
                pass_.shown(cycles);
            // A stamp beyond the last frame gives its exact end. Without one, the length of the
            // frame before is repeated, and cycles counts only for a single-frame pass.
            if (!exportFailed_) exportPending(cycles);
            std::string error;
            if (gif_ && !gif_->close(error) && !exportFailed_) fail(exportFailed_, "--export: " + error);
            gif_.reset();
        }
        if (!exportFailed_) {
            // Only reached once the writer has closed without error, so the final name never
            // receives a file whose writing failed.
            fs::rename(part_, o_.exportPath, ec);
            if (ec) fail(exportFailed_, "--export: cannot write " + o_.exportPath);
        }
        if (exportFailed_) fs::remove(part_, ec);
        stops::removeOnForcedEnd(nullptr);
    }
    result_ = !failed();
    return result_;
}

}  // namespace recording
