// The file functions of the emulated DOS: names resolved on the host,
// reads straight into emulated memory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "emu/dos.h"
#include "emu/host_path.h"
#include "emu/machine.h"

namespace emu {

namespace hp = hostpath;

namespace {

constexpr uint16_t kMaxName = 128;  // bytes of a DOS path, the zero included

enum : uint16_t {
    kBadFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kNoHandles = 4,
    kAccessDenied = 5,
    kBadHandle = 6,
    kBadAccess = 0x0C,
    kSeekError = 0x19,
};

// Only a-z is folded, so the result does not depend on the host's locale, and bytes from 80h up
// must match exactly.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = uint8_t(x - 32);
        if (y >= 'a' && y <= 'z') y = uint8_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The test for c < 20h has to come first: strchr would find a zero byte at the end of its own
// list.
bool legalPart(const std::string& part) {
    for (unsigned char c : part)
        if (c < 0x20 || std::strchr("*?<>|\"", c)) return false;
    return true;
}

// Moves n bytes into memory at seg:off.  The offset wraps within the
// segment, and the address at 1 MB, as the processor's string moves do;
// video memory and the other mapped areas go through the machine.
void toMemory(Machine& m, uint16_t seg, uint16_t off, const uint8_t* src, uint32_t n) {
    if (n == 0) return;
    uint32_t lin = (uint32_t(seg) << 4) + off;
    // One copy is right only when no wrap and no mapped area is involved. With off FFFFh and n 2
    // the sum is 10001h, so the loop runs and puts the second byte at offset 0. While the machine
    // is recording, a buffer that starts below 500h also takes the loop.
    bool plainRam = uint32_t(off) + n <= 0x10000 && lin + n <= 0xA0000 && !(m.recording && lin < 0x500);
    if (plainRam) {
        std::memcpy(m.ram() + lin, src, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) m.write8((uint32_t(seg) << 4) + uint16_t(off + i), src[i]);
}

void fromMemory(Machine& m, uint16_t seg, uint16_t off, uint8_t* dst, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dst[i] = m.read8((uint32_t(seg) << 4) + uint16_t(off + i));
}

}  // namespace

// A folder that cannot be opened gives an empty list, the same as no match. The sort makes the
// result independent of the order in which readdir returns the entries.
std::vector<std::string> entriesIgnoringCase(const std::string& folder, const std::string& part) {
    std::vector<std::string> matches;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && sameIgnoringCase(name, part)) matches.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(matches.begin(), matches.end());
    return matches;
}

// An exact spelling wins even when other entries differ from it only in case; resolve() makes its
// own check for that on the last part. found is set only on success.
bool findEntryIgnoringCase(const std::string& folder, const std::string& part, std::string& found) {
    if (hp::existsHere(hp::join(folder, part))) {
        found = hp::join(folder, part);
        return true;
    }
    std::vector<std::string> matches = entriesIgnoringCase(folder, part);
    if (matches.empty()) return false;
    found = hp::join(folder, matches.front());
    return true;
}

// Takes at most 127 characters and their zero, the offset wrapping inside the segment. Without an
// end the result is a single zero character, which resolve() answers with error 3; an empty name
// gets error 2.
std::string Dos::readName(uint16_t seg, uint16_t off) const {
    std::string s;
    for (uint16_t i = 0; i < kMaxName; ++i) {
        uint8_t c = m_.read8((uint32_t(seg) << 4) + uint16_t(off + i));
        if (c == 0) return s;
        s.push_back(char(c));
    }
    return std::string(1, '\0');  // no end within a DOS path's length
}

// The name needs its drive letter, in either case. Leading separators are dropped, so Z:\A.TXT and
// z:a.txt name the same file. The pointer refers into options_, and an entry without bytes counts
// as no file.
const MemoryFile* Dos::findMemoryFile(const std::string& dosName) const {
    if (dosName.size() < 2 || dosName[1] != ':') return nullptr;
    auto it = options_.memoryFiles.find(char(std::toupper(static_cast<unsigned char>(dosName[0]))));
    if (it == options_.memoryFiles.end()) return nullptr;
    std::string rest = dosName.substr(2);
    while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
    return sameIgnoringCase(rest, it->second.name) && it->second.bytes ? &it->second : nullptr;
}

const std::vector<uint8_t>* Dos::memoryFile(const std::string& dosName) const {
    const MemoryFile* f = findMemoryFile(dosName);
    return f ? f->bytes.get() : nullptr;
}

// Tries the kinds of drive in a fixed order: one host file, one file in memory, then a folder.
// Without a letter the drive is C:, and a path without a leading separator also starts at the
// drive's folder, as no current directory is kept.
uint16_t Dos::resolve(const std::string& dosName, std::string& hostPath) const {
    if (dosName.empty()) return kFileNotFound;
    if (dosName.find('\0') != std::string::npos) return kPathNotFound;
    std::string rest = dosName;
    char drive = 'C';
    if (rest.size() >= 2 && rest[1] == ':') {
        drive = char(std::toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    std::string root;
    if (auto one = options_.hostFiles.find(drive); one != options_.hostFiles.end()) {
        // A drive of one host file: that file, or nothing.
        while (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) rest.erase(0, 1);
        hostPath = one->second.hostPath;
        if (!sameIgnoringCase(rest, one->second.name)) return kFileNotFound;
        if (!hp::exists(hostPath)) return kFileNotFound;
        return hp::isRegularFile(hostPath) ? 0 : kAccessDenied;
    }
    if (options_.memoryFiles.count(drive)) {
        // A drive of one file in memory: that file, or nothing.
        hostPath = dosName;
        return findMemoryFile(dosName) ? 0 : kFileNotFound;
    }
    if (drive == 'C') {
        root = options_.driveC;
    } else {
        auto it = options_.drives.find(drive);
        if (it == options_.drives.end()) return kPathNotFound;
        root = it->second;
    }

    std::vector<std::string> parts;
    size_t start = 0;
    // The parts are settled as text before the host is asked: \A\..\B.TXT leaves only B.TXT,
    // whether or not A exists. Empty parts from doubled separators drop out.
    while (start <= rest.size()) {
        size_t end = rest.find_first_of("\\/", start);
        if (end == std::string::npos) end = rest.size();
        std::string part = rest.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) return kPathNotFound;  // above the drive's folder
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    hostPath = root;
    if (parts.empty()) return rest.empty() ? kFileNotFound : kAccessDenied;  // the drive's folder itself

    std::string at = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        hostPath = hp::join(at, parts[i]);
        // A failure in the last part means a missing file (2), in an earlier one a missing path
        // (3).
        if (!legalPart(parts[i])) return last ? kFileNotFound : kPathNotFound;
        std::string next;
        if (!findEntryIgnoringCase(at, parts[i], next)) return last ? kFileNotFound : kPathNotFound;
        // A file's name that several entries answer to in some case names
        // none of them.
        if (last && entriesIgnoringCase(at, parts[i]).size() > 1) return kFileNotFound;
        hostPath = next;
        if (!last) {
            if (!hp::isDirectory(next)) return kPathNotFound;
        } else {
            if (!hp::exists(next)) return kFileNotFound;  // a dangling link
            if (!hp::isRegularFile(next)) return kAccessDenied;  // a directory, a device
        }
        at = next;
    }
    hostPath = at;
    return 0;
}

// The checks run in the order access mode, name, write access, free handle, so opening a missing
// file for writing gives 2, not 5. Only bits 0-2 of AL count; the sharing bits are ignored.
uint16_t Dos::open(Regs& r) {
    uint8_t access = lo(r.ax) & 0x07;
    if (access > 2) return kBadAccess;
    std::string path;
    const std::string name = readName(r.ds, r.dx);
    uint16_t error = resolve(name, path);
    if (error) return error;
    if (access != 0) return kAccessDenied;  // the drives are read-only
    // Takes the lowest free slot from 5 up, so the number of a closed file is used again and at
    // most 15 files are open at once.
    uint16_t h = kFirstFileHandle;
    while (h < kHandles && handles_[h].kind != Handle::Closed) ++h;
    if (h == kHandles) return kNoHandles;
    if (const MemoryFile* f = findMemoryFile(name)) {
        // The handle shares ownership of the bytes, and fd -1 keeps close() and the destructor
        // from making a host call for it.
        handles_[h] = {Handle::File, -1, 0, f->bytes};
        r.ax = h;
        return 0;
    }
    // Non-blocking, so that something that turned into a pipe since the
    // look-up cannot hold the open; then it must still be a plain file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? kFileNotFound : kAccessDenied;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kAccessDenied;
    }
    handles_[h] = {Handle::File, fd, 0, nullptr};
    r.ax = h;
    return 0;
}

// The fresh Handle also drops the share in a memory file's bytes. A device handle can be closed
// too, but open() searches from 5 and does not give its number out again.
uint16_t Dos::close(Regs& r) {
    if (r.bx >= kHandles || handles_[r.bx].kind == Handle::Closed) return kBadHandle;
    Handle& h = handles_[r.bx];
    if (h.kind == Handle::File && h.fd >= 0) ::close(h.fd);
    h = Handle{};
    return 0;
}

uint16_t Dos::read(Regs& r) {
    if (r.bx >= kHandles || handles_[r.bx].kind == Handle::Closed) return kBadHandle;
    Handle& h = handles_[r.bx];
    if (h.kind == Handle::Device) {
        r.ax = 0;  // no input is redirected to the devices
        return 0;
    }
    // Straight into the program's buffer when that is plain RAM (as DOS
    // reads into it), else through one of ours.
    const uint32_t want = r.cx;
    const uint32_t lin = (uint32_t(r.ds) << 4) + r.dx;
    // The same conditions as plainRam in toMemory(), with the full count asked for; the two belong
    // together when either changes.
    const bool direct = uint32_t(r.dx) + want <= 0x10000 && lin + want <= 0xA0000 && !(m_.recording && lin < 0x500);
    std::vector<uint8_t> buf(direct ? 0 : want);
    uint8_t* into = direct ? m_.ram() + lin : buf.data();
    uint32_t got = 0;
    if (h.memory) {
        const std::vector<uint8_t>& bytes = *h.memory;
        got = h.pos < bytes.size() ? uint32_t(std::min<size_t>(want, bytes.size() - h.pos)) : 0;
        if (got) std::memcpy(into, bytes.data() + h.pos, got);
    }
    while (!h.memory && got < want) {
        // The position comes from h.pos, not from the descriptor, so seek() only has to change
        // pos. Adding got carries on after a short read.
        ssize_t n = ::pread(h.fd, into + got, want - got, off_t(h.pos) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // An error after some bytes still returns those bytes as a success; pos then stands
            // where the failure began.
            if (got == 0) return kAccessDenied;
            break;
        }
        if (n == 0) break;
        got += uint32_t(n);
    }
    if (!direct) toMemory(m_, r.ds, r.dx, buf.data(), got);
    h.pos += got;
    r.ax = uint16_t(got);
    return 0;
}

// Files are refused before the count is looked at, so even an empty write to one gives error 5. A
// device reports the full CX as written, also where the bytes go nowhere.
uint16_t Dos::write(Regs& r) {
    if (r.bx >= kHandles || handles_[r.bx].kind == Handle::Closed) return kBadHandle;
    if (handles_[r.bx].kind == Handle::File) return kAccessDenied;
    std::vector<uint8_t> buf(r.cx);
    fromMemory(m_, r.ds, r.dx, buf.data(), r.cx);
    // CON (handles 0-2) is the console; AUX and PRN take everything.
    if (r.bx <= 2 && r.cx && m_.consoleOut) m_.consoleOut(reinterpret_cast<const char*>(buf.data()), buf.size());
    r.ax = r.cx;
    return 0;
}

uint16_t Dos::seek(Regs& r) {
    if (r.bx >= kHandles || handles_[r.bx].kind == Handle::Closed) return kBadHandle;
    uint8_t origin = lo(r.ax);
    if (origin > 2) return kBadFunction;
    Handle& h = handles_[r.bx];
    if (h.kind == Handle::Device) {
        r.ax = 0;
        r.dx = 0;
        return 0;
    }
    int64_t base = 0;
    if (origin == 1) base = h.pos;
    if (origin == 2 && h.memory) {
        base = int64_t(h.memory->size());
    } else if (origin == 2) {
        struct stat st;
        if (::fstat(h.fd, &st) != 0) return kAccessDenied;
        base = st.st_size;
    }
    // CX:DX is signed: FFFFh:FFF0h is -16, so from the end of a 100-byte file the position is 84
    // (DX 0, AX 54h). The 64-bit sum cannot overflow, and an error leaves pos as it was. A
    // position past the end is accepted, and read() then gives 0 bytes.
    int64_t at = base + int32_t((uint32_t(r.cx) << 16) | r.dx);
    if (at < 0 || at > 0xFFFFFFFFll) return kSeekError;
    h.pos = uint32_t(at);
    r.dx = uint16_t(h.pos >> 16);
    r.ax = uint16_t(h.pos);
    return 0;
}

}  // namespace emu
