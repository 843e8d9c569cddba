// A file written beside its target and renamed over it once complete: an
// old file stays whole until the new one is, and a file never finished
// leaves nothing behind (also when a second signal ends the program).
#pragma once

#include <string>

namespace recording {

class ReplacedFile {
public:
    ReplacedFile() = default;
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;
    // A file begun and not committed is removed.
    ~ReplacedFile();

    // Begins the file for `target`; `what` (the option, "--export") leads
    // each message.  Refused when the target is a folder, or exists and
    // overwrite is not given.  False with a message.
    bool begin(const std::string& target, bool overwrite, const std::string& what, std::string& error);
    // Where the data is written until commit().
    const std::string& path() const { return part_; }
    const std::string& target() const { return target_; }
    // Puts the written file in the target's place; false with a message.
    bool commit(std::string& error);
    // Removes what was written.
    void abandon();

private:
    std::string target_, part_, what_;
};

}  // namespace recording
