/*
 * Writes output beside its target and swaps it in with one rename. begin() checks the target,
 * takes the lock and opens a file, the caller writes through path(), and commit() renames the
 * result; abandon() drops an unfinished file and serves as clean start, failure path and
 * destructor. Named temporaries are also entered in a fixed table, so that removeTemporaries()
 * finds them without touching the objects.
 */
#include "host/replaced_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace files {

namespace {

// The named temporaries, for removeTemporaries(): a fixed table, so that a
// signal handler can walk it.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
char g_temporaries[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];

int remember(const std::string& path) {
    // A path that is too long or a full table gives -1: the file is written all the same, but
    // removeTemporaries() will not find it.
    if (path.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_used[i].load()) continue;
        // The path goes in before the flag, so a handler that sees the slot used reads a whole
        // name.
        std::memcpy(g_temporaries[i], path.c_str(), path.size() + 1);
        if (g_used[i].compare_exchange_strong(expected, true)) return i;
    }
    return -1;
}

void forget(const std::string& path) {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load() && path == g_temporaries[i]) g_used[i].store(false);
}

// "out/a.gif" gives "out", "a.gif" gives "." and "/a.gif" gives "/"; an empty string would name no
// folder.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

}  // namespace

std::string failure(const std::string& name, int error) { return name + ": " + std::strerror(error); }

int lockName(const std::string& path) {
    // The folder by its device and inode (however it is named), the file
    // by its name in it.
    struct stat st;
    if (::stat(folderOf(path).c_str(), &st) != 0) return -2;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -2;
    sockaddr_un a;
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // The text starts one byte in: the zero byte that memset left in front makes the name
    // abstract. The hash keeps it short for a file name of any length: at most 14 + 16 + 1 + 16 +
    // 1 + 16 = 64 characters.
    int n = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "zantor-output/%llx/%llx/%016llx",
                          (unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
                          (unsigned long long)fnv1a(baseOf(path)));
    // Exactly the bytes used: an abstract name is compared over its full length, so trailing zeros
    // would count as part of it.
    socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(n));
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0) return s;
    int e = errno;
    ::close(s);
    return e == EADDRINUSE ? -1 : -2;
}

void unlockName(int lock) {
    if (lock >= 0) ::close(lock);
}

void removeTemporaries() {
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_temporaries[i]);
}

bool ReplacedFile::begin(const std::string& target, bool overwrite, const std::string& what, std::string& error,
                         bool lock) {
    abandon();
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error = what + target + " is a folder";
        return false;
    }
    if (exists && !overwrite) {
        error = what + target + " already exists; --overwrite replaces it";
        return false;
    }
    if (lock) {
        lock_ = lockName(target);
        // Only -1 refuses; with -2 the write goes on without a lock.
        if (lock_ == -1) {
            error = what + target + " is being written by another run";
            return false;
        }
    }
    target_ = target;
    what_ = what;
    std::string folder = folderOf(target);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        // The file mode as a file made by open(2) would have.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        // This name works only while fd_ is open, so fd_ is kept until commit() has linked the
        // file.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        return true;
    }
    std::string name = folder + "/." + baseOf(target) + ".XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        error = what + "cannot write " + failure(target, errno);
        target_.clear();
        unlockName(lock_);
        lock_ = -1;
        return false;
    }
    // mkstemp makes the file with mode 0600. The mask can be read only by setting it, hence the
    // two calls; a mask of 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temporary_ = buf.data();
    path_ = temporary_;
    remember(temporary_);
    return true;
}

bool ReplacedFile::commit(std::string& error) {
    if (!begun()) return true;
    int e = 0;
    if (fd_ >= 0) {
        // Linked under a unique name beside the target, then renamed over it.
        std::string folder = folderOf(target_);
        for (int attempt = 0; attempt < 100 && temporary_.empty(); ++attempt) {
            static unsigned counter = 0;
            char suffix[48];
            std::snprintf(suffix, sizeof suffix, ".%d.%u.%lx", int(::getpid()), ++counter, long(std::time(nullptr)));
            std::string name = folder + "/." + baseOf(target_) + suffix;
            // AT_SYMLINK_FOLLOW links the file behind the /proc entry, not the entry itself.
            // linkat cannot replace an existing name, so the rename below is still needed; a taken
            // name just brings the next counter value.
            if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporary_ = name;
                remember(temporary_);
            } else if (errno != EEXIST) {
                e = errno;
                break;
            }
        }
        if (temporary_.empty() && !e) e = EEXIST;
        ::close(fd_);
        fd_ = -1;
    }
    if (!e && ::rename(temporary_.c_str(), target_.c_str()) != 0) e = errno;
    if (e) {
        error = what_ + "cannot write " + failure(target_, e);
        abandon();
        return false;
    }
    // The temporary name is gone after the rename. The lock is released last, so another run
    // cannot take it before the target is in place.
    forget(temporary_);
    temporary_.clear();
    path_.clear();
    unlockName(lock_);
    lock_ = -1;
    return true;
}

void ReplacedFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        forget(temporary_);
        temporary_.clear();
    }
    path_.clear();
    unlockName(lock_);
    lock_ = -1;
}

ReplacedFile::~ReplacedFile() { abandon(); }

}  // namespace files
