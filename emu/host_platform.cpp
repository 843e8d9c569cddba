// The platform interface bound to the emulated PC of this process.
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "emu/card.h"
#include "emu/host_run.h"
#include "emu/machine.h"
#include "emu/pc.h"
#include "platform/platform.h"

namespace zantor {
int main(int argc, char** argv);
}

namespace hostrun {

namespace {

std::jmp_buf* g_exitJump = nullptr;
int g_exitCode = 0;

// The observers, by stage and then in the order added.  A list, so that
// one added while a frame is told leaves the others where they are; one
// removed then (perhaps the one running) is only marked, and taken out when
// no frame is told.
struct Observer {
    uint64_t id;
    Stage stage;
    std::function<bool()> fn;
    bool removed;
};
std::list<Observer> g_observers;
uint64_t g_nextId = 1;
int g_telling = 0;  // frames being told (an observer may end the run: runGuarded puts it back)
bool g_havePicture = false;
emu::Picture g_picture;
bool g_pixelValues = false;  // shownPicture gives the pixels' values too

void sweep() {
    if (g_telling) return;
    g_observers.remove_if([](const Observer& o) { return o.removed; });
}

}  // namespace

int runGuarded(emu::Machine& m, const std::function<void()>& fn) {
    emu::Machine* prevMachine = &m;
    emu::setCurrent(prevMachine);
    std::jmp_buf here;
    std::jmp_buf* outer = g_exitJump;
    const int telling = g_telling;
    g_exitJump = &here;
    int result = -1;
    if (setjmp(here) == 0) {
        fn();
    } else {
        result = g_exitCode;
        g_telling = telling;
        sweep();
    }
    g_exitJump = outer;
    return result;
}

void endRun(uint8_t code) {
    g_exitCode = code;
    if (g_exitJump) std::longjmp(*g_exitJump, 1);
    std::exit(code);
}

FrameWatch& FrameWatch::operator=(FrameWatch&& o) noexcept {
    if (this != &o) {
        reset();
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void FrameWatch::reset() {
    if (!id_) return;
    for (Observer& o : g_observers)
        if (o.id == id_) o.removed = true;
    id_ = 0;
    sweep();
}

FrameWatch watchFrames(Stage stage, std::function<bool()> observer) {
    sweep();
    auto at = g_observers.begin();
    while (at != g_observers.end() && at->stage <= stage) ++at;
    uint64_t id = g_nextId++;
    g_observers.insert(at, Observer{id, stage, std::move(observer), false});
    return FrameWatch(id);
}

FrameWatch watchFrames(std::function<void()> observer) {
    return watchFrames(Stage::Show, [fn = std::move(observer)] {
        fn();
        return true;
    });
}

void scanPixelValues() {
    g_pixelValues = true;
}

const emu::Picture& shownPicture() {
    if (!g_havePicture) {
        emu::Card* card = emu::current().card();
        // The pixels of the frame before are written over: one buffer for
        // the whole play.
        g_picture.withValues = g_pixelValues;
        if (card)
            card->scanInto(g_picture);
        else
            g_picture = emu::Picture{};
        g_havePicture = true;
    }
    return g_picture;
}

// Tells every observer of the frame just shown.  Nothing here owns what a
// longjmp out of an observer would have to destroy.
void tellFrameShown() {
    ++g_telling;
    g_havePicture = false;
    for (auto it = g_observers.begin(); it != g_observers.end(); ++it)
        if (!it->removed && !it->fn()) break;
    --g_telling;
    g_havePicture = false;
    sweep();
}

int runPlayer(emu::Machine& m, const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = 0;
    int r = runGuarded(m, [&] { code = zantor::main(int(copy.size()), argv.data()); });
    return r >= 0 ? r : code;
}

}  // namespace hostrun

uint8_t portIn(uint16_t port) { return emu::current().in8(port); }
void portOut(uint16_t port, uint8_t value) { emu::current().out8(port, value); }
void portOutW(uint16_t port, uint16_t value) { emu::current().out16(port, value); }
// Every bank routine frames its writes with these two: forced inline into
// them when the build optimises across files.  A plain build keeps them
// functions; the attribute then only draws a warning, turned off here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void interruptsOff() { emu::current().cli(); }
[[gnu::always_inline]] void interruptsOn() { emu::current().sti(); }
#pragma GCC diagnostic pop
void dacWriteRun(uint8_t first, const uint8_t* rgb, uint16_t count) { emu::current().dacRun(first, rgb, count); }
void dacWriteRunFar(uint8_t first, FarPtr rgb, uint16_t count, uint8_t shift) {
    const uint16_t n = uint16_t(3 * count);
    if (const uint8_t* p = readableBytes(rgb, n)) return emu::current().dacRun(first, p, count, shift);
    uint8_t run[3 * 256];
    for (uint16_t i = 0; i < n; ++i) run[i] = peekB(farAdd(rgb, i));
    emu::current().dacRun(first, run, count, shift);
}
void softInt(uint8_t n, Regs& r) { emu::current().interrupt(n, r); }
void farCall(FarPtr entry, Regs& r) { emu::current().farCall(entry, r); }

// Far memory.  Where the bytes are plain memory (RAM, or a linear window
// of the adapter) the block operations work on them directly; anything else
// -- planar and text modes, ROM, a range that wraps at 1 MB -- goes byte by
// byte through the machine, as the processor's string instructions would.
// Every operation is split where an offset would wrap within its segment.

namespace {

inline uint32_t untilWrap(FarPtr p) { return 0x10000u - p.off; }

}  // namespace

const uint8_t* conventionalMemory = nullptr;

uint8_t peekMachineB(FarPtr p) { return emu::current().read8(farLinear(p)); }
uint16_t peekMachineW(FarPtr p) {
    emu::Machine& m = emu::current();
    return uint16_t(m.read8(farLinear(p)) | (m.read8(farLinear(farAdd(p, 1))) << 8));
}
void pokeB(FarPtr p, uint8_t v) { emu::current().write8(farLinear(p), v); }
void pokeW(FarPtr p, uint16_t v) {
    emu::Machine& m = emu::current();
    m.write8(farLinear(p), uint8_t(v));
    m.write8(farLinear(farAdd(p, 1)), uint8_t(v >> 8));
}

void blockFill(FarPtr dst, uint8_t value, uint32_t count) {
    emu::Machine& m = emu::current();
    while (count > 0) {
        const uint32_t piece = std::min(count, untilWrap(dst));
        if (value == 0 && m.zeroFillChangesNothing(farLinear(dst), piece)) {
            // Video memory that is still zero, as after a mode set on a new card.
        } else if (uint8_t* d = m.span(farLinear(dst), piece, true)) {
            std::memset(d, value, piece);
        } else {
            FarPtr at = dst;
            for (uint32_t i = 0; i < piece; ++i, at.off = uint16_t(at.off + 1)) m.write8(farLinear(at), value);
        }
        dst.off = uint16_t(dst.off + piece);
        count -= piece;
    }
}

void blockFillWord(FarPtr dst, uint16_t value, uint32_t words) {
    emu::Machine& m = emu::current();
    const uint8_t pair[2] = {uint8_t(value), uint8_t(value >> 8)};
    uint32_t count = words * 2;  // bytes; byte k of the fill is pair[k & 1]
    uint32_t k = 0;
    while (count > 0) {
        const uint32_t piece = std::min(count, untilWrap(dst));
        if (uint8_t* d = m.span(farLinear(dst), piece, true)) {
            if (pair[0] == pair[1]) {  // one byte value: a byte fill is the same and cheaper
                std::memset(d, pair[0], piece);
            } else {
                // The word as it lies from the piece's first byte on.
                const uint8_t first[2] = {pair[k & 1], pair[(k + 1) & 1]};
                uint16_t w;
                std::memcpy(&w, first, 2);
                const uint32_t words = piece / 2;
                const uint64_t w4 = uint64_t(w) * 0x0001000100010001u;  // four words at a time
                uint32_t i = 0;
                for (; i + 4 <= words; i += 4) std::memcpy(d + 2 * i, &w4, 8);
                for (; i < words; ++i) std::memcpy(d + 2 * i, &w, 2);
                if (piece & 1) d[piece - 1] = first[0];
            }
        } else {
            FarPtr at = dst;
            for (uint32_t i = 0; i < piece; ++i, at.off = uint16_t(at.off + 1))
                m.write8(farLinear(at), pair[(k + i) & 1]);
        }
        dst.off = uint16_t(dst.off + piece);
        k += piece;
        count -= piece;
    }
}

void blockCopy(FarPtr dst, FarPtr src, uint32_t count) {
    emu::Machine& m = emu::current();
    while (count > 0) {
        const uint32_t piece = std::min({count, untilWrap(dst), untilWrap(src)});
        const uint8_t* s = m.span(farLinear(src), piece, false);
        uint8_t* d = s ? m.span(farLinear(dst), piece, true) : nullptr;
        if (s && d) {
            if (d <= s || d >= s + piece) {
                std::memmove(d, s, piece);  // forward, or no overlap
            } else {
                // The destination starts inside the source: a forward byte
                // copy repeats the bytes between them, as a string move does.
                for (uint32_t i = 0; i < piece; ++i) d[i] = s[i];
            }
        } else {
            FarPtr from = src, to = dst;
            for (uint32_t i = 0; i < piece; ++i) {
                m.write8(farLinear(to), m.read8(farLinear(from)));
                from.off = uint16_t(from.off + 1);
                to.off = uint16_t(to.off + 1);
            }
        }
        dst.off = uint16_t(dst.off + piece);
        src.off = uint16_t(src.off + piece);
        count -= piece;
    }
}

uint8_t* directBytes(FarPtr dst, uint32_t len) {
    // What the block operations would write directly; nothing that wraps.
    if (len == 0 || len > untilWrap(dst)) return nullptr;
    return emu::current().span(farLinear(dst), len, true);
}

uint32_t fileVersion(FarPtr name) {
    emu::Machine& m = emu::current();
    emu::Pc* pc = emu::asPc(m);
    if (!pc) return 0;
    std::string dosName;
    for (uint16_t i = 0; i < 128; ++i) {
        const uint8_t c = m.read8(farLinear(farAdd(name, i)));
        if (c == 0) break;
        dosName.push_back(char(c));
    }
    // The host file the name resolves to; the look-up goes through the
    // folder's entries (names are found in any case), so the last one is
    // kept while its folder has the same entries (the same modification
    // time) and the name, the drives and the file are the same.
    struct Resolved {
        std::string dosName, driveC, path, folder;
        std::map<char, std::string> drives;
        struct timespec folderTime;
    };
    static Resolved* last = new Resolved;  // never destroyed: the process keeps it to its end
    const emu::PcOptions& o = pc->options;
    std::string path;
    struct stat st, folder;
    const bool same = last->dosName == dosName && last->driveC == o.driveC && last->drives == o.drives &&
                      ::stat(last->folder.c_str(), &folder) == 0 &&
                      folder.st_mtim.tv_sec == last->folderTime.tv_sec &&
                      folder.st_mtim.tv_nsec == last->folderTime.tv_nsec;
    if (same) {
        path = last->path;
    } else {
        last->dosName.clear();
        if (pc->dos.resolve(dosName, path) != 0) return 0;
        const std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
        if (::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0)
            *last = Resolved{dosName, o.driveC, path, dir.empty() ? "." : dir, o.drives, folder.st_mtim};
    }
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Every state of a file seen gets a number of its own.
    struct Seen {
        std::string path;
        dev_t dev;
        ino_t ino;
        off_t size;
        struct timespec mtime;
    };
    static std::vector<Seen>* seen = new std::vector<Seen>;  // never destroyed: the process keeps it to its end
    for (size_t i = 0; i < seen->size(); ++i) {
        const Seen& e = (*seen)[i];
        if (e.path == path && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
            e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec)
            return uint32_t(i + 1);
    }
    seen->push_back({path, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
    return uint32_t(seen->size());
}

FarPtr nearToFar(const void* p, uint16_t len) { return emu::current().mapHostObject(p, len); }

void consoleWrite(const char* text, uint16_t len) { emu::current().consoleOut(text, len); }

void consoleClear() {
    // The text screen lives in the emulated adapter: clear it through the
    // video BIOS (scroll the whole page up, cursor home), with the rows and
    // columns the BIOS data area gives, as the DOS build does.
    emu::Machine& m = emu::current();
    uint8_t rows = m.read8(0x484);
    uint8_t cols = m.read8(0x44A);
    Regs r{};
    r.ax = 0x0600;
    r.bx = 0x0700;
    r.cx = 0;
    r.dx = uint16_t(((rows ? rows : 24) << 8) | uint8_t((cols ? cols : 80) - 1));
    m.interrupt(0x10, r);
    Regs c{};
    c.ax = 0x0200;
    c.bx = uint16_t(m.read8(0x462) << 8);
    m.interrupt(0x10, c);
}

void closeAllFiles() {
    // DOS keeps the handles; ask it to close each one the program may hold.
    for (uint16_t h = 5; h < 40; ++h) {
        Regs r{};
        r.ax = 0x3E00;
        r.bx = h;
        emu::current().interrupt(0x21, r);
    }
}

void exitProgram(uint8_t code) { hostrun::endRun(code); }

void frameShown() { hostrun::tellFrameShown(); }
