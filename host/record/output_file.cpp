/*
 * Writes an output under its target's name plus ".part": begin() creates that file empty, the
 * caller fills it through path(), then commit() or abandon() ends it. A non-empty part_ marks a
 * file in progress, so both do nothing before begin() has succeeded or once the file is ended.
 */
#include "host/record/output_file.h"

#include <cstdio>
#include <filesystem>

#include "host/stop_signals.h"

namespace recording {

namespace fs = std::filesystem;

bool ReplacedFile::begin(const std::string& target, bool overwrite, const std::string& what, std::string& error) {
    std::error_code ec;
    fs::path p(target);
    if (fs::is_directory(p, ec)) {
        error = what + ": " + target + " is a folder";
        return false;
    }
    if (fs::exists(p, ec) && !overwrite) {
        error = what + ": " + target + " already exists; --overwrite replaces it";
        return false;
    }
    std::string part = target + ".part";
    // Opened and closed at once: an unwritable folder is reported here, before any data is
    // produced, and a leftover part file is emptied.
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        error = what + ": cannot write " + target;
        return false;
    }
    std::fclose(f);
    target_ = target;
    part_ = part;
    what_ = what;
    stops::removeOnForcedEnd(part_.c_str());
    return true;
}

bool ReplacedFile::commit(std::string& error) {
    if (part_.empty()) return true;
    std::error_code ec;
    fs::rename(part_, target_, ec);
    if (ec) {
        error = what_ + ": cannot write " + target_;
        abandon();
        return false;
    }
    part_.clear();
    stops::removeOnForcedEnd(nullptr);
    return true;
}

void ReplacedFile::abandon() {
    if (part_.empty()) return;
    std::error_code ec;
    fs::remove(part_, ec);
    part_.clear();
    stops::removeOnForcedEnd(nullptr);
}

ReplacedFile::~ReplacedFile() { abandon(); }

}  // namespace recording
