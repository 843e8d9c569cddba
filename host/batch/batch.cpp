/*
 * Exports many input files to one folder, each in a forked child of its own, so that a crash or
 * fatal exit costs one file and not the batch. The run plans the items, sets up what the children
 * share or inherit, then loops: it fills the free slots with children, polls their pipes and
 * redraws the progress line. A child writes to a temporary file beside its target, and the parent
 * renames it into place only after exit status 0. Each child's messages come back through its
 * pipe, its frame count through shared memory. Libraries and shared memory must be ready before
 * the first fork.
 */
#include "host/batch/batch.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "anim/records.h"
#include "host/launcher/info.h"
#include "host/libs/picture_libraries.h"
#include "host/libs/video_libraries.h"
#include "host/progress_line.h"
#include "host/record/recording.h"

namespace batch {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Set by the handler and read by the main loop; a handler may touch little more than a volatile
// sig_atomic_t. 0 means that no signal has come.
volatile sig_atomic_t gSignal = 0;

void noteSignal(int sig) {
    gSignal = sig;
}

// A child at work on one item.
struct Child {
    pid_t pid = -1;
    int fd = -1;      // its standard output and error
    size_t item = 0;
    // Unlike the index in children_, which shifts when an earlier child is erased, the slot stays
    // the same for the child's whole life.
    size_t slot = 0;  // its place in the shared frame counts
    std::string temp;
    std::string text;  // what it wrote, the first 64 KB
    Clock::time_point start;
};

// The libraries the format's export opens, loaded once here so that every
// child has them as it starts (FFmpeg's take a few milliseconds to load and
// bind, a child's export of a small file tens of them).  A library that
// cannot be loaded is left to each child to tell.
void loadLibraries(const std::string& format) {
#ifdef ZANTOR_HAVE_FFMPEG
    if (format == "mp4" || format == "mkv" || format == "webm") libs::video();
#endif
#ifdef ZANTOR_HAVE_GIF
    if (format == "gif") libs::gif();
#endif
#ifdef ZANTOR_HAVE_IMAGEQUANT
    if (format == "gif") libs::quant();
#endif
    (void)format;
}

// A child lives for one file: the memory it frees is kept for its next
// buffers (no block of its own from the system for a large buffer, no heap
// given back), so that fewer new pages are faulted in.
void keepFreedMemory() {
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// The player's and the launcher's lines worth keeping: not the player's
// banner, not the note that one pass was recorded.
std::string messageOf(const std::string& text) {
    // The kept lines are joined into one for the report: "zantor: recorded one pass...\nFile too
    // short\r\n" gives "File too short", and two kept lines A and B give "A; B". A last line
    // without a newline counts too.
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line.rfind("ZANTOR  ", 0) == 0 || line.rfind("zantor: recorded one pass", 0) == 0)
            continue;
        out += (out.empty() ? "" : "; ") + line;
    }
    return out;
}

// Runs one batch and holds its state. The parent is single-threaded, so the counters and lists
// need no lock; children work on their own copies of them, and only frames_ is seen by both sides.
class Runner {
public:
    Runner(const Settings& s, const std::vector<std::string>& exportArgs, const ExportOne& exportOne)
        : s_(s), exportArgs_(exportArgs), exportOne_(exportOne), line_("zantor", ::isatty(STDERR_FILENO) != 0) {}

    // Returns 2 if the batch could not be set up, 128 plus the signal number if it was stopped, 1
    // if an item failed, otherwise 0. Skipped files do not count as failures.
    int run() {
        items_ = plan(s_.inputs, s_.exportDir, s_.format, s_.recursive, s_.shard);
        std::error_code ec;
        fs::create_directories(s_.exportDir, ec);
        if (ec) return failWith("cannot make the folder " + s_.exportDir + ": " + ec.message());
        if (!s_.reportPath.empty() && !(report_ = std::fopen(s_.reportPath.c_str(), "w")))
            return failWith("cannot write " + s_.reportPath + ": " + std::strerror(errno));
        jobs_ = size_t(s_.jobs > 0 ? s_.jobs : availableCores());
        // One frame count a running child, written by the child.
        void* shared = ::mmap(nullptr, jobs_ * sizeof(uint32_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                              -1, 0);
        if (shared == MAP_FAILED) return failWith(std::string("cannot share memory with the children: ") +
                                                  std::strerror(errno));
        frames_ = static_cast<uint32_t*>(shared);
        // Done before any fork, so that the children inherit the loaded libraries.
        loadLibraries(s_.format);
        catchSignals();
        start_ = Clock::now();
        size_t next = 0;
        std::vector<bool> slotBusy(jobs_, false);
        // After a signal no new item is begun, but the loop goes on until the running children
        // have been collected, so that their temporary files are removed and their report lines
        // written.
        while ((next < items_.size() && !gSignal) || !children_.empty()) {
            // The signal is passed on once. The children then end by it or by themselves, and the
            // loop waits for them as usual.
            if (gSignal && !forwarded_) {
                for (const Child& c : children_) ::kill(c.pid, gSignal);
                forwarded_ = true;
            }
            while (!gSignal && next < items_.size() && children_.size() < jobs_) {
                // A free slot always exists here: each busy slot belongs to one entry of
                // children_, and there are fewer of those than jobs_.
                size_t slot = 0;
                while (slotBusy[slot]) ++slot;
                // The item is used up even when no child took it; the slot then stays free for the
                // next item.
                if (begin(next++, slot)) slotBusy[slot] = true;
            }
            wait(slotBusy);
            show();
        }
        ::munmap(shared, jobs_ * sizeof(uint32_t));
        if (report_) std::fclose(report_);
        restoreSignals();
        line_.done(summary());
        std::fprintf(stderr, "zantor: %s\n", summary().c_str());
        if (gSignal) return 128 + gSignal;
        return failed_ ? 1 : 0;
    }

private:
    int failWith(const std::string& message) {
        std::fprintf(stderr, "zantor: --export-dir: %s\n", message.c_str());
        return 2;
    }

    void catchSignals() {
        struct sigaction sa {};
        sa.sa_handler = noteSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, &old_[sig]);
    }
    void restoreSignals() {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &old_[sig], nullptr);
    }

    // Item i skipped, refused or given to a child; true when a child took it.
    bool begin(size_t i, size_t slot) {
        // An item that ends here without a child still goes through finish, so it is counted and
        // reported like the others.
        const Item& it = items_[i];
        if (!it.problem.empty()) {
            finish(i, "failed", it.problem, 0, 0);
            return false;
        }
        std::error_code ec;
        if (!s_.overwrite && fs::exists(it.output, ec)) {
            finish(i, "skipped", "the output exists (--overwrite replaces it)", 0, 0);
            return false;
        }
        fs::path out(it.output);
        fs::create_directories(out.parent_path(), ec);
        if (ec) {
            finish(i, "failed", "cannot make the folder " + out.parent_path().string() + ": " + ec.message(), 0, 0);
            return false;
        }
        Child c;
        c.item = i;
        c.slot = slot;
        // In the same folder as the output, so that the later rename stays within one file system
        // and replaces the target in one step. The process id and item number keep two batches, or
        // two items, from sharing a name.
        c.temp = (out.parent_path() / ("." + out.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(i) + "." + s_.format))
                     .string();
        int fds[2];
        if (::pipe(fds) != 0) {
            finish(i, "failed", std::string("cannot start a child: ") + std::strerror(errno), 0, 0);
            return false;
        }
        std::vector<std::string> args = childArgs(exportArgs_, s_.format, it.input, c.temp);
        // Cleared before the fork, because the slot may hold the count of an earlier child; a
        // child that is killed before it stores its own count is then reported with 0 frames.
        frames_[slot] = 0;
        // Text still buffered at the fork would be copied into the child, which would flush it
        // into its pipe as if it were its own message.
        std::fflush(stdout);
        std::fflush(stderr);
        c.start = Clock::now();
        c.pid = ::fork();
        if (c.pid == 0) {
            // The child: the signals as a program starts with them, no
            // keyboard, everything it writes to the batch.
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
            int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, STDIN_FILENO);
            ::dup2(fds[1], STDOUT_FILENO);
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            // The child inherited the read ends of the other children's pipes and the report file,
            // and has no use for them.
            for (const Child& other : children_) ::close(other.fd);
            if (report_) ::close(::fileno(report_));
            // With several children at work the cores are already shared out among them; a single
            // job may use more threads.
            if (jobs_ > 1) recording::encodeOnOneThread();
            keepFreedMemory();
            int code = exportOne_(args);
            // Stored in the shared page before the exit; the parent reads it in ended, before the
            // slot is given to another child.
            frames_[slot] = framesPerPass();
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(code);
        }
        ::close(fds[1]);
        // The parent has just closed its write end. Otherwise the pipe would never report its end,
        // and later children would inherit that end as well.
        if (c.pid < 0) {
            ::close(fds[0]);
            finish(i, "failed", std::string("cannot start a child: ") + std::strerror(errno), 0, 0);
            return false;
        }
        c.fd = fds[0];
        current_ = it.input;
        children_.push_back(std::move(c));
        return true;
    }

    // The children's output read as it comes; each that ended finished.
    void wait(std::vector<bool>& slotBusy) {
        if (children_.empty()) return;
        std::vector<pollfd> fds;
        for (const Child& c : children_) fds.push_back({c.fd, POLLIN, 0});
        // The limit of 250 ms keeps the progress line moving and lets a signal that came just
        // before the call be noticed soon. A signal during the call makes it return -1, and the
        // main loop then forwards it.
        if (::poll(fds.data(), fds.size(), 250) <= 0) return;
        // Backwards, because erasing entry k shifts only the entries after it, which have been
        // handled; fds[k] and children_[k] keep matching for the rest.
        for (size_t k = children_.size(); k-- > 0;) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Child& c = children_[k];
            char buf[4096];
            ssize_t n = ::read(c.fd, buf, sizeof buf);
            if (n > 0) {
                // Output past the limit is still read but dropped, since a child would block on a
                // full pipe. The size is tested before the append, so the text can reach 65535 +
                // 4096 bytes.
                if (c.text.size() < 65536) c.text.append(buf, size_t(n));
                continue;
            }
            // An interrupted read is tried again on the next round. A result of 0, or another
            // error, is taken as the end of the child's output.
            if (n < 0 && errno == EINTR) continue;
            ::close(c.fd);
            int status = 0;
            while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            ended(c, status);
            slotBusy[c.slot] = false;
            children_.erase(children_.begin() + long(k));
        }
    }

    void ended(const Child& c, int status) {
        const Item& it = items_[c.item];
        long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c.start).count());
        // A child ended by a signal gets the number a shell would show, so signal 15 gives 143.
        int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::string message = messageOf(c.text);
        std::error_code ec;
        if (code == 0) {
            fs::rename(c.temp, it.output, ec);
            if (!ec) {
                finish(c.item, "ok", message, frames_[c.slot], ms);
                return;
            }
            // A failed rename falls through to the removal below and counts as a failure, although
            // the child succeeded.
            message = "cannot write " + it.output + ": " + ec.message();
        } else if (code > 128 && gSignal) {
            message = "stopped by signal " + std::to_string(code - 128) + (message.empty() ? "" : "; " + message);
        } else if (message.empty()) {
            message = "exit status " + std::to_string(code);
        }
        fs::remove(c.temp, ec);
        finish(c.item, "failed", message, frames_[c.slot], ms);
    }

    void finish(size_t i, const char* status, const std::string& message, uint32_t frames, long ms) {
        const Item& it = items_[i];
        ++done_;
        if (std::strcmp(status, "failed") == 0) {
            ++failed_;
            line_.say("zantor: " + it.input + ": " + message);
        } else if (std::strcmp(status, "skipped") == 0) {
            ++skipped_;
        } else {
            ++converted_;
        }
        // The report has one JSON object a line, flushed at once: the lines so far can be read
        // while the batch runs, and a forked child inherits no unwritten report text.
        if (!report_) return;
        std::fprintf(report_, "{\"input\": %s, \"output\": %s, \"status\": \"%s\", \"message\": %s, \"frames\": %u, \"ms\": %ld}\n",
                     info::jsonString(it.input).c_str(), info::jsonString(it.output).c_str(), status,
                     info::jsonString(message).c_str(), unsigned(frames), ms);
        std::fflush(report_);
    }

    std::string summary() const {
        return std::to_string(items_.size()) + " file" + (items_.size() == 1 ? "" : "s") + ": " +
               std::to_string(converted_) + " converted, " + std::to_string(skipped_) + " skipped, " +
               std::to_string(failed_) + " failed";
    }

    // Files done of all, failed, the one begun last and the time left at
    // the pace of the files converted so far.
    void show() {
        std::string text = std::to_string(done_) + " of " + std::to_string(items_.size()) + " files, " +
                           std::to_string(failed_) + " failed";
        if (!current_.empty()) text += ", " + current_;
        // Skipped files are left out of the pace because they take almost no time. With 4 files
        // run in 20 s and 6 left, the estimate is 20 / 4 * 6 = 30 s. Files still running count as
        // left.
        size_t ran = converted_ + failed_;
        size_t left = items_.size() - done_;
        if (ran > 0 && left > 0) {
            double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
            char eta[48];
            std::snprintf(eta, sizeof eta, ", %.0f s left", seconds / double(ran) * double(left));
            text += eta;
        }
        line_.show(text);
    }

    const Settings& s_;
    const std::vector<std::string>& exportArgs_;
    const ExportOne& exportOne_;
    progress::Line line_;
    std::vector<Item> items_;
    std::vector<Child> children_;
    size_t jobs_ = 1;
    uint32_t* frames_ = nullptr;
    std::FILE* report_ = nullptr;
    std::string current_;
    size_t done_ = 0, converted_ = 0, skipped_ = 0, failed_ = 0;
    bool forwarded_ = false;
    Clock::time_point start_;
    // The previous handlers, indexed by signal number; only the three caught signals are filled
    // in.
    struct sigaction old_[NSIG] {};
};

}  // namespace

// Arguments that begin with "--" stay in front of the separator, and the others go behind it to
// the player, each group in its given order. For mp4, "--a /N=1" becomes "--a --display=none
// --clock=virtual --export=TO -- /N=1 INPUT".
std::vector<std::string> childArgs(const std::vector<std::string>& exportArgs, const std::string& format,
                                   const std::string& input, const std::string& to) {
    std::vector<std::string> args, player;
    for (const std::string& a : exportArgs) (a.rfind("--", 0) == 0 ? args : player).push_back(a);
    if (format == "png") {
        // The first frame that is not one colour at its own size: the
        // thumbnail, which takes no player options.
        args.insert(args.end(), {"--thumbnail=4096", "--", input, to});
        return args;
    }
    args.insert(args.end(), {"--display=none", "--clock=virtual", "--export=" + to, "--"});
    args.insert(args.end(), player.begin(), player.end());
    args.push_back(input);
    return args;
}

int availableCores() {
    // The affinity mask counts only the cores this process may run on, which can be fewer than the
    // machine has. The count of online processors is the fallback, and the result is at least 1.
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

int run(const Settings& s, const std::vector<std::string>& exportArgs, const ExportOne& exportOne) {
    Runner r(s, exportArgs, exportOne);
    return r.run();
}

}  // namespace batch
