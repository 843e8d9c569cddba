/*
 * Predicts from outside how the player will read its arguments and file, and puts into one line
 * why it gave up. mapHostPaths turns host paths into drive names, and findAnimation resolves the
 * file argument on the emulated PC into an AnimationFile, whose header bytes feed both the speed
 * option and the file advice. After a run, adviceFor picks the explanation by the player's last
 * line of output. For a refused video mode it tries that mode on newly built PCs and offers the
 * options that work. Those trials and the deep-colour detection run the player's own code, which
 * keeps program-wide records, so each is enclosed in resetPlayer calls.
 */
#include "host/launcher/player_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "emu/host_path.h"
#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "anim/family.h"
#include "anim/deep_colour.h"
#include "anim/format.h"
#include "anim/source.h"
#include "hicolor/direct_colour.h"
#include "hicolor/hicolor.h"
#include "driver/driver.h"
#include "emu/host_run.h"
#include "play/speed.h"
#include "svga/mode256.h"

namespace launcher {

namespace hp = emu::hostpath;

namespace {

constexpr int kMaxArguments = 9;
constexpr size_t kArgumentRoom = 128;  // an argument and its zero
constexpr size_t kHeaderBytes = 128;
constexpr uint16_t kMagicFli = 0xAF11, kMagicFlc = 0xAF12, kMagicFlh = 0xAF44;

// Compared as prefixes of the upper-cased argument, so entries must be in capitals. Those ending
// in "=" need the sign, while "/STAYX" still counts as /STAY.
const char* const kKeywords[] = {"/MODE=", "/SPEED=", "/N=", "/STAY", "/KEY=", "/FORCE", "/TIME", "/DEBUG"};

// Changes ASCII letters only, whatever the locale; bytes of accented or multi-byte characters pass
// through unchanged.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty string gives one empty part.
// Callers have to skip them.
std::vector<std::string> splitPath(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folder text names from base, each part found without regard to
// case; a part that is not there is kept as typed.
std::string findFolder(const std::string& base, const std::string& text) {
    std::string at = base;
    for (const std::string& part : splitPath(text)) {
        if (part.empty() || part == ".") continue;
        std::string next;
        // ".." is never looked up but joined as it stands, so the result can still hold ".."
        // parts; mapHostPaths resolves them afterwards with weaklyCanonical.
        if (part != ".." && emu::findEntryIgnoringCase(at, part, next) && hp::isDirectory(next))
            at = next;
        else
            at = hp::join(at, part);
    }
    return at;
}

std::string shownPath(const std::string& p) {
    return hp::normal(hp::absolute(p));
}

// The player's number rule (leading blanks, a sign, digits; 16 bits kept).
int16_t optionNumber(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    // The 16-bit wrap is kept on purpose, so that range checks see the number the player sees:
    // "40000" becomes -25536 and "65536" becomes 0. Text without digits also gives 0.
    uint16_t v = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') v = uint16_t(v * 10 + uint16_t(value[i++] - '0'));
    return int16_t(negative ? uint16_t(0 - v) : v);
}

// The value of the last of the player's options with this keyword, or
// nothing.
bool lastOption(const std::vector<std::string>& args, const char* keyword, std::string& value) {
    bool found = false;
    // There is no early exit, because a later option overrides an earlier one. The value keeps its
    // typed case, and is left untouched when the keyword is absent.
    for (const std::string& a : args)
        if (startsWith(upper(a), keyword)) {
            value = a.substr(std::string(keyword).size());
            found = true;
        }
    return found;
}

std::string hex4(uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", unsigned(v));
    return b;
}

// The first bytes of a file as text: printable ASCII as it is, others as \xNN.
std::string beginning(const std::vector<uint8_t>& head) {
    std::string s;
    for (size_t i = 0; i < head.size() && i < 8; ++i) {
        uint8_t c = head[i];
        // Quotes and backslashes are escaped too, since the result is placed between quotes in a
        // message and "\x" must mean an escaped byte only.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            s += char(c);
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", unsigned(c));
            s += b;
        }
    }
    return s;
}

// Why the player's arguments got its usage line.
std::string usageAdvice(const RunFacts& f) {
    const std::vector<std::string>& a = f.playerArgs;
    // Quotes the argument as the user typed it, relying on mapHostPaths giving one output per
    // input so that indexes agree. Arguments appended later have no typed form and are shown as
    // handed over.
    auto shown = [&](size_t i) { return "\"" + (i < f.userArgs.size() ? f.userArgs[i] : a[i]) + "\""; };
    if (a.empty()) return "";  // the usage line is the answer to no arguments
    if (a.size() > size_t(kMaxArguments))
        return "the player takes at most nine arguments, not " + std::to_string(a.size());
    // Index of the first file name seen, -1 until then; a second one is reported together with it.
    int name = -1;
    for (size_t i = 0; i < a.size(); ++i) {
        // The room includes the terminating zero, so 127 characters fit and 128 do not.
        if (a[i].size() >= kArgumentRoom)
            return "argument " + std::to_string(i + 1) + " has " + std::to_string(a[i].size()) +
                   " characters; the player takes at most " + std::to_string(kArgumentRoom - 1);
        if (!a[i].empty() && a[i][0] == '/') {
            if (!isPlayerOption(a[i]))
                return "the player has no option " + shown(i) +
                       "; its options are /MODE=n /SPEED=n /N=n /STAY /KEY=c /FORCE /TIME /DEBUG";
            std::string u = upper(a[i]);
            // For an option without "=", find gives npos and adding 1 wraps to 0, so the whole
            // argument is parsed. It starts with "/", which yields 0, and the range tests below
            // look only at /SPEED= and /N=.
            int16_t n = optionNumber(a[i].substr(a[i].find('=') + 1));
            // A /SPEED= outside 0 to 1000 or a negative /N= ends the search without advice.
            // "/SPEED=40000" lands here as well, since it reads as -25536.
            if ((startsWith(u, "/SPEED=") && (n < 0 || n > 1000)) || (startsWith(u, "/N=") && n < 0)) return "";
        } else if (a[i] == "?") {
            return "";
        } else if (name >= 0) {
            return "the player takes one file name, and " + shown(size_t(name)) + " and " + shown(i) + " are two";
        } else {
            name = int(i);
        }
    }
    // Checked again after the extension is added: a name of 124 characters without a dot passes
    // the test above, but becomes 128 with .FLI and no longer fits.
    if (name >= 0 && playerFileName(a[size_t(name)]).size() >= kArgumentRoom)
        return "the file name " + shown(size_t(name)) + " with .FLI added is longer than the player takes";
    return "";
}

std::string openAdvice(const AnimationFile& file) {
    if (file.argIndex < 0) return "no animation file was named";
    // For a memory file hostPath is a description, not a path, so it must not be made absolute.
    const std::string path = file.inMemory ? file.hostPath : shownPath(file.hostPath);
    switch (file.dosError) {
        // The file was found, so the reason must lie in its contents, which are checked after the
        // switch.
        case 0: break;
        case 3: return "there is no folder " + path;
        case 5: return path + (file.folder ? " is a folder, not an animation file" : " is not a plain file");
        default: {
            const std::string folder = hp::parent(path);
            if (!hp::isDirectory(folder)) return "there is no folder " + folder;
            // Names that differ only in case are distinct files on the host but the same name to
            // the player. With more than one match the lookup is ambiguous, so all of them are
            // listed, as in "a, b and c".
            std::vector<std::string> variants = emu::entriesIgnoringCase(folder, hp::filename(path));
            if (variants.size() > 1) {
                std::string names;
                for (size_t i = 0; i < variants.size(); ++i)
                    names += (i == 0 ? "" : i + 1 == variants.size() ? " and " : ", ") + variants[i];
                return path + ", matched in any case, names " + std::to_string(variants.size()) + " files: " + names +
                       "; name the one to play exactly as it is written";
            }
            std::string s = "there is no file " + path + " (the name is matched in any case";
            if (file.extensionAdded) {
                s += "; .FLI is added to a name without a dot";
                std::string stem;
                std::string bare = hp::filename(path);
                // Drops the four characters of the added .FLI to get back the name as given, then
                // looks for a file or folder of that bare name. This explains why "INTRO" is not
                // found although a file INTRO without extension exists.
                bare.resize(bare.size() - 4);
                if (emu::findEntryIgnoringCase(folder, bare, stem))
                    s += "; " + hp::normal(stem) + (hp::isDirectory(stem) ? " is a folder" : " is there");
            }
            return s + ")";
        }
    }
    if (file.size == 0) return path + " is empty";
    // This test comes before the magic is read, so bytes 4-5 are not reported for a file too short
    // to have a full header.
    if (file.size < kHeaderBytes)
        return path + " holds " + std::to_string(file.size) +
               " bytes, fewer than the 128-byte header of an FLI, FLC or FLH file";
    // word gives 0 beyond the bytes that were read, so a header that could not be read is reported
    // here as holding 0000h.
    uint16_t magic = file.word(4);
    if (magic != kMagicFli && magic != kMagicFlc && magic != kMagicFlh)
        return path + " is not an FLI, FLC or FLH file: bytes 4-5 hold " + hex4(magic) +
               "h, not AF11h, AF12h or AF44h (it begins \"" + beginning(file.head) + "\")";
    return "";
}

// The modes the player sets: 256 colours, HiColor, or the direct colour
// mode of a deep-colour file's pixels.
enum class ModeKind { Colours256, HiColor, Direct };

// Whether the player sets its mode on a PC of these options: the player's
// own mode set on a fresh PC, its program-wide records reset.  Direct: mode
// is the file's pixel format, at width x height.
bool modeIsSet(const emu::PcOptions& options, ModeKind kind, int mode, bool checkCard, uint16_t width = 0,
               uint16_t height = 0) {
    // A new PC for each trial keeps the attempt away from the machine the player ran on. When
    // these options build no PC, the mode counts as not set.
    std::unique_ptr<emu::Pc> pc = emu::makePc(options);
    if (!pc) return false;
    // Stays false unless the guarded call gets as far as its assignment, so a trial that ends
    // early counts as a failure.
    bool set = false;
    resetPlayer();
    hostrun::runGuarded(*pc, [&] {
        if (kind == ModeKind::Direct)
            set = setDirectColourMode(uint8_t(mode), width, height) != 0;
        else if (kind == ModeKind::HiColor)
            set = setHiColorMode(uint16_t(mode), checkCard) != 0;
        else
            set = setMode256(int16_t(mode)) == mode;
    });
    resetPlayer();
    return set;
}

// What would show it: the same card with more video memory, else the VESA
// card; the advice for the card of f that says it cannot.
// ways: those found already.
std::string waysToShow(const std::string& said, const RunFacts& f, uint32_t vramKB,
                       const std::function<bool(const emu::PcOptions&)>& sets, std::vector<std::string> ways = {}) {
    emu::PcOptions same;
    same.card = f.card;
    same.hicolorDac = f.hicolorDac;
    same.xmsKB = 0;
    // Sizes double from 512 to 4096 KB and those the card already has are skipped: with 1024 KB it
    // tries 2048, then 4096. It stops at the first that works, so the smallest is offered. A way
    // passed in by the caller, or a card without known memory, skips the search.
    for (uint32_t kb = 512; ways.empty() && vramKB && kb <= 4096; kb *= 2) {
        if (kb <= vramKB) continue;
        emu::PcOptions o = same;
        o.vramKB = int(kb);
        if (sets(o)) ways.push_back("--vram=" + std::to_string(kb));
    }
    // The VESA card is tried even when a way was found, as an alternative; a run already on that
    // card has nothing to gain from it.
    if (f.card != "vesa") {
        emu::PcOptions o;
        o.card = "vesa";
        o.xmsKB = 0;
        if (sets(o)) ways.push_back("--card=vesa");
    }
    if (ways.empty()) return said + ", nor can any other card or memory";
    // Two ways are the most there can be: one from the caller or the memory search, and the VESA
    // card.
    return said + ": " + ways[0] + (ways.size() > 1 ? " or " + ways[1] : "") + " shows it";
}

// The advice after "Can't set direct colour mode!  N-bit pixels at WxH.".
std::string directColourAdvice(const std::string& message, const RunFacts& f) {
    static const char kHead[] = "Can't set direct colour mode!  ";
    static const char kMiddle[] = "-bit pixels at ";
    if (!startsWith(message, kHead)) return "";
    // The size of the array counts its terminating zero, hence the 1 taken off to land just after
    // the prefix.
    const char* at = message.c_str() + sizeof kHead - 1;
    char* end = nullptr;
    const unsigned bits = unsigned(std::strtoul(at, &end, 10));
    // strtoul leaves end at its start when it finds no digits, so each number is checked this way,
    // and a message of another shape gives no advice. "16-bit pixels at 640x480." yields 16, 640
    // and 480.
    if (end == at || std::strncmp(end, kMiddle, sizeof kMiddle - 1) != 0) return "";
    at = end + sizeof kMiddle - 1;
    const unsigned width = unsigned(std::strtoul(at, &end, 10));
    if (end == at || *end != 'x') return "";
    at = end + 1;
    const unsigned height = unsigned(std::strtoul(at, &end, 10));
    if (end == at) return "";
    const uint8_t format = bits == 15 ? PF_RGB555 : bits == 16 ? PF_RGB565 : PF_BGR24;
    const uint32_t vramKB = f.vga ? uint32_t(f.vga->vram.size() / 1024) : 0;
    const std::string said = "the card " + f.card + (vramKB ? " with " + std::to_string(vramKB) + " KB" : "") +
                             " has no direct colour mode for " + std::to_string(bits) + "-bit pixels at " +
                             std::to_string(width) + "x" + std::to_string(height);
    return waysToShow(said, f, vramKB, [&](const emu::PcOptions& o) {
        return modeIsSet(o, ModeKind::Direct, format, true, uint16_t(width), uint16_t(height));
    });
}

// Rebuilds the mode the player tried from its message, the file height and its options, because
// the message itself does not name it. The mode is then tried on other cards. Any other message
// gives an empty result.
std::string modeAdvice(const std::string& message, const AnimationFile& file, const RunFacts& f) {
    if (startsWith(message, "Can't set direct colour mode!")) return directColourAdvice(message, f);
    bool hicolor = startsWith(message, "Can't set HiColor mode!");
    if (!hicolor && message != "Can't set VGA/SuperVGA mode!" && message != "Can't set VGA mode!") return "";
    static const char* const kSizes[6] = {"320x200", "640x400", "640x480", "800x600", "1024x768", "1280x1024"};
    // Stays 0, 320x200, for "Can't set VGA mode!", where neither the file height nor /MODE= is
    // taken into account.
    int mode = 0;
    std::string value;
    if (hicolor) {
        mode = 2;
    } else if (message != "Can't set VGA mode!") {
        uint16_t height = file.word(10);
        // Picks the lowest mode for the height, with bounds included: 480 gives mode 2 (640x480),
        // 481 gives mode 3 (800x600). Heights up to 350 stay in 320x200, and anything above 768
        // gets 1280x1024.
        mode = height > 768 ? 5 : height > 600 ? 4 : height > 480 ? 3 : height > 400 ? 2 : height > 350 ? 1 : 0;
    }
    if (message != "Can't set VGA mode!" && lastOption(f.playerArgs, "/MODE=", value)) {
        int m = optionNumber(value);
        // An explicit /MODE= replaces the choice made above and is clamped to 0 to 3, so modes 4
        // and 5 are reached through the file height alone. The result must stay within kSizes.
        mode = m <= 0 ? 0 : m > 3 ? 3 : m;
    }
    bool checkCard = true;
    // A single /FORCE anywhere turns the card check off for the HiColor trials, so that they run
    // under the same condition as the player did.
    for (const std::string& a : f.playerArgs) checkCard = checkCard && !startsWith(upper(a), "/FORCE");

    std::string what = hicolor ? "HiColor mode " + std::to_string(mode) : std::string(kSizes[mode]) + " in 256 colours";
    uint32_t vramKB = f.vga ? uint32_t(f.vga->vram.size() / 1024) : 0;
    std::string said = "the card " + f.card + (vramKB ? " with " + std::to_string(vramKB) + " KB" : "") +
                       " cannot set " + what;

    // What would show it: the same card with a HiColor DAC or more video
    // memory, else the VESA card.
    const ModeKind kind = hicolor ? ModeKind::HiColor : ModeKind::Colours256;
    auto sets = [&](const emu::PcOptions& o) { return modeIsSet(o, kind, mode, checkCard); };
    std::vector<std::string> ways;
    // Tried first, because finding it makes waysToShow skip the memory search: the advice is then
    // the DAC, possibly with the VESA card as the second choice.
    if (hicolor && f.card == "tseng4000" && !f.hicolorDac) {
        emu::PcOptions o;
        o.card = f.card;
        o.hicolorDac = true;
        o.xmsKB = 0;
        if (sets(o)) ways.push_back("--hicolor-dac");
    }
    return waysToShow(said, f, vramKB, sets, ways);
}

}  // namespace

std::string fileAdvice(const AnimationFile& file) { return openAdvice(file); }

bool isPlayerOption(const std::string& arg) {
    std::string u = upper(arg);
    for (const char* k : kKeywords)
        if (startsWith(u, k)) return true;
    return false;
}

// An empty argument counts as a file name, since it neither begins with "/" nor equals "?".
int fileArgument(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a.empty() || a[0] != '/') && a != "?") return int(i);
    }
    return -1;
}

std::string playerFileName(const std::string& arg) {
    std::string name = upper(arg);
    // The dot is looked for in the whole argument, not just its last part: "D:\INTRO" becomes
    // "D:\INTRO.FLI", while a name with a dot in a folder part gets no extension.
    if (name.find('.') == std::string::npos) name += ".FLI";
    return name;
}

// Gives exactly one output per argument in the same order; callers use an index found in the
// result on their own list.
std::vector<std::string> mapHostPaths(const std::vector<std::string>& args, std::map<char, std::string>& drives) {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        struct stat st;
        // Options win over paths: "/time/x.flc" begins with /TIME and is left alone. Otherwise a
        // second "/" is enough even if nothing exists there, so that a mistyped path is reported
        // as a missing file and not as an unknown option.
        bool absolute = a.size() > 1 && a[0] == '/' && !isPlayerOption(a) &&
                        (a.find('/', 1) != std::string::npos || ::stat(a.c_str(), &st) == 0);
        bool relative = false;
        // A "/" alone does not make a host path: "./x" and "a/../x" are mapped, "sub/x" is passed
        // on as typed.
        if (!a.empty() && a[0] != '/' && a.find('/') != std::string::npos)
            for (const std::string& part : splitPath(a)) relative = relative || part == "." || part == "..";
        if (!absolute && !relative) {
            out.push_back(a);
            continue;
        }
        size_t slash = a.rfind('/');
        // For "/anim.flc" the folder text is empty and findFolder returns its base, the root.
        std::string found = findFolder(absolute ? std::string("/") : hp::absolute(""), a.substr(0, slash));
        // The canonical form lets different spellings of a folder share one drive: "./a.flc" and
        // "../clips/b.flc" typed inside clips both end up on the same letter.
        std::string folder = hp::weaklyCanonical(found);
        char drive = 0;
        for (auto& d : drives)
            if (d.second == folder) drive = d.first;
        // Takes the first free letter, and runs only when no drive maps this folder yet. Entries
        // already in drives are respected.
        for (char c = 'D'; !drive && c <= 'Z'; ++c)
            if (!drives.count(c)) {
                drives[c] = folder;
                drive = c;
            }
        out.push_back(drive ? std::string(1, drive) + ":\\" + a.substr(slash + 1) : a);  // no letter left: as typed
    }
    return out;
}

std::string flcSpeedOption(const AnimationFile& file) {
    if (file.dosError != 0) return "";
    // The player reads this field as steps without the FLC bias, so the bias is taken off again.
    // This must come before the FLC test, which turns away every other magic.
    if (file.word(4) == kMagicFlh && file.deepColour != PF_INDEXED)
        return "/SPEED=" + std::to_string(speedOptionForMilliseconds(file.dword(16)) - speed::kFlcBias);
    if (file.word(4) != kMagicFlc) return "";
    // The 12-byte header has no speed field: the player's own steps.
    if (isShortHeader(file.word(4), file.word(16))) return "";
    return "/SPEED=" + std::to_string(speedOptionForMilliseconds(file.dword(16)));
}

namespace {

// The player's own open and deep-colour detection of the file on pc, its
// program-wide records reset before and after.
uint8_t deepColourOf(emu::Pc& pc, const AnimationFile& f) {
    if (f.word(4) != kMagicFlh && f.word(4) != kMagicFlc) return PF_INDEXED;
    uint8_t deep = PF_INDEXED;
    resetPlayer();
    hostrun::runGuarded(pc, [&] {
        char name[128] = {};
        std::snprintf(name, sizeof name, "%s", f.dosName.c_str());
        AnimHeader header;
        const int16_t handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&header, sizeof header));
        // A file the player cannot open keeps the indexed format, and there is no handle to close.
        if (handle < 0) return;
        deep = detectDeepColour(uint16_t(handle), header);
        closeAnimation(uint16_t(handle));
    });
    resetPlayer();
    return deep;
}

}  // namespace

// A speed the user gave wins over the one from the file, and counts as success.
bool addSpeedOption(std::vector<std::string>& playerArgs, const std::string& speed) {
    if (speed.empty()) return true;
    for (const std::string& a : playerArgs)
        if (isPlayerOption(a) && startsWith(upper(a), "/SPEED=")) return true;
    // Only exactly nine arguments report a lack of room; with more, the list is left as it is and
    // the result is true.
    if (playerArgs.size() == 9) return false;
    if (playerArgs.size() < 9) playerArgs.push_back(speed);  // more: the player refuses them anyway
    return true;
}

bool loopsUntilKey(const std::vector<std::string>& playerArgs) {
    if (fileArgument(playerArgs) < 0 || std::find(playerArgs.begin(), playerArgs.end(), "?") != playerArgs.end())
        return false;
    std::string n;
    // The number is compared after the 16-bit wrap, so "/N=" without digits and "/N=65536" both
    // loop until a key.
    return !lastOption(playerArgs, "/N=", n) || optionNumber(n) == 0;
}

bool addOnePassOption(std::vector<std::string>& playerArgs) {
    // Goes backwards because the last /N= is the one that counts; earlier ones may stay. Replacing
    // it needs no free place, so this works with nine arguments too.
    for (auto a = playerArgs.rbegin(); a != playerArgs.rend(); ++a)
        if (startsWith(upper(*a), "/N=")) {
            *a = "/N=1";
            return true;
        }
    if (playerArgs.size() >= size_t(kMaxArguments)) return false;
    playerArgs.push_back("/N=1");
    return true;
}

int speedOptionForMilliseconds(uint32_t ms) {
    const uint64_t steps = speed::stepsForMilliseconds(ms);
    // Compared as 64 bits before the narrowing, so a huge field cannot overflow int32_t. By the
    // rule of 50 plus the steps, 950 steps is where the limit of 1000 is reached. 100 ms is about
    // 7.2 steps of 13.95 ms, so 7, giving 57.
    return steps > 950 ? 1000 : int(speed::speedOfSteps(MAGIC_FLC, int32_t(steps)));
}

AnimationFile findAnimation(emu::Pc& pc, const std::vector<std::string>& playerArgs) {
    AnimationFile f;
    f.argIndex = fileArgument(playerArgs);
    std::string arg = f.argIndex < 0 ? "" : playerArgs[size_t(f.argIndex)];
    // Without a file argument this is just ".FLI"; argIndex of -1 is what openAdvice tests first.
    f.dosName = playerFileName(arg);
    f.extensionAdded = arg.find('.') == std::string::npos;
    f.dosError = pc.dos.resolve(f.dosName, f.hostPath);
    // Asked after resolve, so that the host path it wrote can be replaced by the description, and
    // before any host file is looked at.
    if (const std::vector<uint8_t>* bytes = pc.dos.memoryFile(f.dosName)) {
        f.inMemory = true;
        f.hostPath = "standard input";
        f.size = bytes->size();
        f.head.assign(bytes->begin(), bytes->begin() + std::ptrdiff_t(std::min(bytes->size(), kHeaderBytes)));
        f.deepColour = deepColourOf(pc, f);
        return f;
    }
    // Set before the early return, because openAdvice needs it to word error 5 as a folder or as
    // something that is not a plain file.
    f.folder = hp::isDirectory(f.hostPath);
    if (f.dosError != 0) return f;
    f.size = hp::fileSize(f.hostPath);
    f.head.resize(kHeaderBytes);
    size_t got = 0;
    if (int fd = ::open(f.hostPath.c_str(), O_RDONLY); fd >= 0) {
        // A read may give fewer bytes than asked, so it goes on until the header is full, the file
        // ends or an error occurs; an interrupted call is repeated.
        while (got < kHeaderBytes) {
            ssize_t n = ::read(fd, f.head.data() + got, kHeaderBytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        ::close(fd);
    }
    // Cut to what was really read, so that word and dword give 0 for missing fields and not zero
    // padding that looks like data.
    f.head.resize(got);
    f.deepColour = deepColourOf(pc, f);
    return f;
}

std::string adviceFor(const std::string& text, const AnimationFile& file, const RunFacts& facts) {
    // The player's last line: its message.
    size_t end = text.find_last_not_of("\r\n");
    // Nothing but line ends, or no text at all, means there is no message to explain.
    if (end == std::string::npos) return "";
    size_t start = text.find_last_of('\n', end);
    // The last line without its line end: "x\r\nCan't set VGA mode!\r\n" gives "Can't set VGA
    // mode!", which the exact comparisons here and in modeAdvice depend on.
    std::string last = text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
    // The usage text spans several lines, so its heading is looked for anywhere and its closing
    // line at the end; both are needed.
    if (text.find("Usage:  ZANTOR") != std::string::npos && startsWith(last, "        /key=c")) return usageAdvice(facts);
    if (last == "Can't open animation, or unrecognized type.") return openAdvice(file);
    return modeAdvice(last, file, facts);
}

}  // namespace launcher
