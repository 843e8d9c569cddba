/*
 * Paths are edited as plain text, and the system is asked only where text cannot answer: absolute
 * reads the working folder, weaklyCanonical resolves links. weaklyCanonical puts its unresolved
 * tail back with join and tidies the result with normal. The tests at the end each make their own
 * stat or lstat call, and a failed call gives false or 0 whatever the reason. No state is kept
 * between calls.
 */
#include "emu/host_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace emu::hostpath {

std::string join(const std::string& folder, const std::string& part) {
    if (folder.empty()) return part;
    if (folder.back() == '/') return folder + part;
    return folder + "/" + part;
}

std::string filename(const std::string& p) {
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string parent(const std::string& p) {
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    // Steps back over a run of slashes, so "a//b" gives "a"; if only slashes remain, as for "/a",
    // the parent is the root.
    size_t end = p.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : p.substr(0, end + 1);
}

std::string normal(const std::string& p) {
    if (p.empty()) return "";
    bool rooted = p[0] == '/';
    std::vector<std::string> parts;
    std::string last;
    size_t start = 0;
    // With <=, a path ending in a slash yields one more, empty part, which the trailing test below
    // needs: for "a/", start reaches 2 and last becomes "".
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        last = p.substr(start, end - start);
        if (last == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(last);
        } else if (!last.empty() && last != ".") {
            parts.push_back(last);
        }
        start = end + 1;
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    if (out.empty()) return ".";
    // "a/b/.." leaves "a" and gives "a/", while "../.." ends without a slash.
    bool trailing = last.empty() || last == "." || (last == ".." && !parts.empty() && parts.back() != "..");
    if (trailing && out.back() != '/') out += '/';
    return out;
}

std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    char buf[PATH_MAX];
    // Without a working folder the path comes back as given, still relative.
    if (!::getcwd(buf, sizeof buf)) return p;
    return p.empty() ? std::string(buf) : join(buf, p);
}

std::string weaklyCanonical(const std::string& p) {
    std::string head = p, rest;
    // Parts move from head to rest until realpath succeeds: with only "/x" present, "/x/y/z"
    // leaves rest as "y/z".
    while (!head.empty()) {
        if (char* real = ::realpath(head.c_str(), nullptr)) {
            std::string out = rest.empty() ? std::string(real) : join(real, rest);
            std::free(real);
            return rest.empty() ? out : normal(out);
        }
        size_t slash = head.find_last_not_of('/');
        if (slash == std::string::npos) break;
        slash = head.rfind('/', slash);
        std::string part = slash == std::string::npos ? head : head.substr(slash + 1);
        while (!part.empty() && part.back() == '/') part.pop_back();
        rest = rest.empty() ? part : part + "/" + rest;
        if (slash == std::string::npos) break;
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
    return normal(p);
}

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

bool existsHere(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t fileSize(const std::string& p) {
    struct stat st;
    // An empty file gives 0 too, so 0 alone does not mean failure.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

}  // namespace emu::hostpath
