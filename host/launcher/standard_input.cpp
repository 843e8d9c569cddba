#include "host/launcher/standard_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/launcher/player_args.h"

namespace launcher {

bool isPipeArgument(const std::string& arg) {
    if (arg == "-") return true;
    struct stat st;
    // stat follows links, so /dev/stdin is judged by what it leads to; a directory is refused even
    // when named as /dev/fd/N.
    if (arg.empty() || isPlayerOption(arg) || ::stat(arg.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // /dev/stdin and /dev/fd/N stand for what the shell gave, a file too.
    bool given = arg == "/dev/stdin" || arg.rfind("/dev/fd/", 0) == 0 ||
                 (arg.rfind("/proc/", 0) == 0 && arg.find("/fd/") != std::string::npos);
    return given || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool readPipe(const std::string& arg, std::vector<uint8_t>& out, std::string& error) {
    const bool standardInput = arg == "-";
    const std::string what = standardInput ? "standard input" : arg;
    int fd = standardInput ? STDIN_FILENO : ::open(arg.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + what + ": " + std::strerror(errno);
        return false;
    }
    if (::isatty(fd)) {
        if (!standardInput) ::close(fd);
        error = what + " is a terminal, not an animation: give it one through a pipe (cat anim.flc | zantor -)";
        return false;
    }
    // Read a piece at a time and kept in a buffer that doubles up to the
    // most: at most the bytes kept and one copy of them while it grows (the
    // untouched end of a large buffer takes no memory), and the first byte
    // past the most ends the read.
    out.clear();
    std::vector<uint8_t> piece(size_t(1) << 20);
    bool ok = true, tooMuch = false;
    while (true) {
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + what + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (size_t(n) > kMaxPipeBytes - out.size()) {
            tooMuch = true;
            break;
        }
        if (out.size() + size_t(n) > out.capacity())
            out.reserve(std::min(kMaxPipeBytes, std::max(out.capacity() * 2, out.size() + size_t(n))));
        out.insert(out.end(), piece.data(), piece.data() + n);
    }
    if (!standardInput) ::close(fd);
    if (tooMuch) {
        error = what + " gives more than " + std::to_string(kMaxPipeBytes >> 20) +
                " MB, more than is read from a pipe; save it to a file and name the file";
        ok = false;
    }
    if (!ok) std::vector<uint8_t>().swap(out);
    return ok;
}

std::string pipeFileName(const std::vector<uint8_t>& bytes) {
    // The magic is little-endian at offset 4: bytes 12 AF give AF12h, so .FLC. Under 6 bytes it
    // counts as 0, so .DAT.
    uint16_t magic = bytes.size() >= 6 ? uint16_t(bytes[4] | bytes[5] << 8) : 0;
    return std::string("STDIN") + (magic == 0xAF11 ? ".FLI" : magic == 0xAF12 ? ".FLC" : magic == 0xAF44 ? ".FLH" : ".DAT");
}

bool takePipedFile(std::vector<std::string>& playerArgs, std::map<char, emu::MemoryFile>& memoryFiles,
                   std::string& error) {
    // The argument the player takes as its file once host paths are
    // mapped (a host path begins with "/" as the player's options do).
    std::map<char, std::string> drives;
    // The index is found in the mapped copy but used on playerArgs, so mapping must keep the
    // number and order of the arguments.
    int at = fileArgument(mapHostPaths(playerArgs, drives));
    if (at < 0 || !isPipeArgument(playerArgs[size_t(at)])) return true;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!readPipe(playerArgs[size_t(at)], *bytes, error)) return false;
    std::string name = pipeFileName(*bytes);
    memoryFiles[kPipeDrive] = {name, bytes};
    playerArgs[size_t(at)] = std::string(1, kPipeDrive) + ":\\" + name;
    return true;
}

}  // namespace launcher
