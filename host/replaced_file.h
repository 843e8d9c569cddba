// Files a run writes (exports, captured frames and their list, thumbnails,
// the encoder's animations) never clobber anything:
// - the data goes into a file of its own beside the target: an unnamed one
//   (O_TMPFILE) where the file system has them, else a unique name made
//   with mkstemp; it takes the target's name by rename once whole, so an
//   old file stays whole until the new one is;
// - a run killed outright (SIGKILL) leaves no part of it under any name
//   (the unnamed file goes with the process; a named one is removed on a
//   second stop signal, removeTemporaries());
// - while a run writes a target, another run aiming at the same target is
//   refused at once: "is being written by another run" (a lock held as
//   long as the process lives: an abstract socket named after the folder
//   and the name, so that nothing is left on disk).
#pragma once

#include <string>

namespace files {

class ReplacedFile {
public:
    ReplacedFile() = default;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    // A file begun and not committed is removed.
    ~ReplacedFile();

    // Begins the file for `target`; `what` leads each message ("--export:
    // "; "" for none).  Refused when the target is a folder, exists and
    // overwrite is not given, or another run writes it (unless lock is
    // false: the caller holds a lock that covers it).  False with a
    // message.
    bool begin(const std::string& target, bool overwrite, const std::string& what, std::string& error,
               bool lock = true);
    // The name to open for writing until commit() ("/proc/self/fd/N" for an
    // unnamed file); it may be opened, truncated and reopened any number of
    // times.
    const std::string& path() const { return path_; }
    const std::string& target() const { return target_; }
    bool begun() const { return fd_ >= 0 || !temporary_.empty(); }
    // Puts the written file in the target's place; false with a message
    // naming the target and the reason.
    bool commit(std::string& error);
    // Removes what was written.
    void abandon();

private:
    std::string target_, what_, path_, temporary_;
    int fd_ = -1;    // the unnamed file
    int lock_ = -1;  // the socket that holds the target
};

// A lock on a name for as long as the process lives (or until released):
// another process taking the same name is refused.  -1 when another holds
// it; -2 when no such lock can be had here (then nothing is refused).
int lockName(const std::string& path);
void unlockName(int lock);

// Removes the named temporary files of the files being written; async-
// signal-safe (for the handler of a second stop signal).
void removeTemporaries();

// "name: reason" of errno, as every write failure is told.
std::string failure(const std::string& name, int error);

}  // namespace files
