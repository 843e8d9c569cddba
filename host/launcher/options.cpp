/*
 * Turns the command line into a LaunchOptions and prints the help, both driven by one table that
 * is built on first use. parseOptions feeds the table's defaults through the same handlers as the
 * user's values, then looks up each "--" argument by name and lets the handler of that row check
 * the value and store it. The small factories above the table make those handlers around a pointer
 * to the member they set. Handlers write straight into the caller's options, so a parse that fails
 * midway leaves the earlier settings in place.
 */
#include "host/launcher/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "emu/card.h"
#include "host/display/media_keys.h"
#include "host/display/session.h"
#include "host/record/recording.h"

namespace launcher {

namespace {

// The column of the help's text, and the width its lists are wrapped to.
constexpr size_t kHelpColumn = 19;
// Only printList wraps to this width. The help texts carry their own line breaks, so a long line
// written in the table is printed as long as it is.
constexpr size_t kHelpWidth = 78;

// A search backwards from position 0 can match nowhere but at the start, so the rest of the string
// is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Works on its own copy of the string, so the caller's text keeps its case.
std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative value, which a plain char above
    // 0x7F can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The separator goes in front of a name once s holds something, so {"a", "b"} gives "a, b" with
// nothing trailing, and an empty list gives "".
std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// "a, b or c"
std::string alternatives(const std::vector<std::string>& names) {
    // For three names the separators are "", ", " and " or ". The test for the first place comes
    // before the one for the last, so a single name stands without "or".
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
        s += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return s;
}

// Frames a second as a fraction num / den: "25", "29.97", "30000/1001";
// more than 0 and at most 1000.
bool parseRate(const std::string& value, uint64_t& num, uint64_t& den) {
    // Reads digits with at most one point as an exact fraction, without floating point: "29.97"
    // becomes 2997 / 100. One side of the point may be empty, so ".5" is 5 / 10 and "25." is 25 /
    // 1, but "." alone is refused.
    auto decimal = [](const std::string& s, uint64_t& n, uint64_t& d) {
        size_t dot = s.find('.');
        std::string whole = s.substr(0, dot), part = dot == std::string::npos ? "" : s.substr(dot + 1);
        // Six digits a side keep n below 10^12 and d at 10^6 or less, so the products that make
        // num and den below fit in 64 bits.
        if ((whole.empty() && part.empty()) || whole.size() > 6 || part.size() > 6) return false;
        // A second point ends up in part and is refused here, as are signs, spaces and exponents.
        for (char c : whole + part)
            if (c < '0' || c > '9') return false;
        n = 0, d = 1;
        // The digits are read as if the point were not there; the power of ten in d puts it back.
        for (char c : whole + part) n = n * 10 + uint64_t(c - '0');
        for (size_t i = 0; i < part.size(); ++i) d *= 10;
        return true;
    };
    size_t slash = value.find('/');
    // The divisor starts as 1 / 1, so a value without a slash goes through the same formula
    // unchanged. "30000/1001" gives n = 30000 and n2 = 1001 with both denominators 1, hence num =
    // 30000 and den = 1001. The fraction is not reduced.
    uint64_t n, d, n2 = 1, d2 = 1;
    if (!decimal(value.substr(0, slash), n, d)) return false;
    // Both sides of the slash may have decimals. A second slash stays in the right-hand part and
    // fails its digit test.
    if (slash != std::string::npos && !decimal(value.substr(slash + 1), n2, d2)) return false;
    // (n / d) / (n2 / d2)
    num = n * d2, den = d * n2;
    // den is 0 when the divisor is, as in "25/0". Exactly 1000 passes. num and den are already
    // written when this refuses, so a caller must not use them after false.
    if (num == 0 || den == 0 || num > den * 1000) return false;
    return true;
}

// A decimal number: digits only, within [min, max].
bool number(const std::string& value, int min, int max, int& out) {
    // Nine digits at most means 999999999 at most, which fits an int and a 32-bit long, so the
    // conversion below cannot overflow. Leading zeros count towards the nine.
    bool digits = !value.empty() && value.size() <= 9;
    for (char c : value) digits = digits && c >= '0' && c <= '9';
    long n = digits ? std::strtol(value.c_str(), nullptr, 10) : -1;
    // The digits flag is tested as well as the range, since the -1 that stands for bad text could
    // lie inside a range with a negative min. out keeps its old value on failure.
    if (!digits || n < min || n > max) return false;
    out = int(n);
    return true;
}

// A decimal number of KB within [min, max] into the member.
std::function<bool(const std::string&, LaunchOptions&, std::string&)> kilobytes(const char* option, int min, int max,
                                                                               int LaunchOptions::*member) {
    // The capture copies the pointer in option, not its text, so the string passed must live as
    // long as the table. A string literal does.
    return [=](const std::string& value, LaunchOptions& o, std::string& error) {
        // number writes the member directly and only on success, so a refused value leaves the
        // earlier one standing.
        if (number(value, min, max, o.*member)) return true;
        error = std::string(option) + " takes a number of KB from " + std::to_string(min) + " to " +
                std::to_string(max) + ", not \"" + value + "\"";
        return false;
    };
}

// A flag: the member set.
std::function<bool(const std::string&, LaunchOptions&, std::string&)> flag(bool LaunchOptions::*member) {
    // One assignment both sets the member and gives the true that reports success. A flag can only
    // be switched on: the parser refuses a value for it before this runs.
    return [=](const std::string&, LaunchOptions& o, std::string&) { return o.*member = true; };
}

// One of the names into the member, as the value of the same place in
// `meaning`; else "--name is a, b or c, not "value"".
template <typename T>
std::function<bool(const std::string&, LaunchOptions&, std::string&)> choice(const std::string& option,
                                                                            std::vector<std::string> names,
                                                                            std::vector<T> meaning,
                                                                            T LaunchOptions::*member) {
    // names and meaning are captured by copy and so live on in the handler. They must be of equal
    // length, or meaning[i] would read past its end.
    return [=](const std::string& value, LaunchOptions& o, std::string& error) {
        // The comparison is exact, so "Auto" does not match "auto".
        for (size_t i = 0; i < names.size(); ++i)
            if (value == names[i]) {
                o.*member = meaning[i];
                return true;
            }
        // For --clock=fast this reads: --clock is real or virtual, not "fast".
        error = option + " is " + alternatives(names) + ", not \"" + value + "\"";
        return false;
    };
}

// An option that takes one of names (the shell completes them), each
// meaning the value at its place in meaning; defaultValue is one of them.
template <typename T>
Option choiceOption(const std::string& name, const std::string& label, const std::string& help,
                    const std::vector<std::string>& names, const std::string& defaultValue, std::vector<T> meaning,
                    T LaunchOptions::*member) {
    // The same names go to the table row and to the handler, so what the shell completes and what
    // the parser accepts stay alike. listValues is false because these help texts describe the
    // values themselves. defaultValue must be among names: parseOptions runs it through the
    // handler first, and a mismatch would make every command line fail.
    return {name, Value::Required, label, help, names, false, defaultValue, choice(name, names, meaning, member)};
}
// The same where the member keeps the name itself.
Option choiceOption(const std::string& name, const std::string& label, const std::string& help,
                    const std::vector<std::string>& names, const std::string& defaultValue,
                    std::string LaunchOptions::*member) {
    // Passing names again as the meanings makes T a std::string, which selects the template above
    // and stores the matched name as it is.
    return choiceOption(name, label, help, names, defaultValue, names, member);
}

// The key of a printable character other than the space (those are given
// by name): its US keyboard scan code with the character.
uint16_t keyOfChar(unsigned char c) { return c > ' ' && c < 0x7F ? display::pcKeyOfChar(c) : 0; }

// Gives the scan code in the high byte and the character in the low one: esc is scan code 0x01
// with character 0x1B. The arrows and function keys have no character, so their low byte is 0. An
// unknown or empty name gives 0, which parseKeys takes as an error.
uint16_t keyOfName(const std::string& name) {
    static const struct {
        const char* name;
        uint16_t code;
    } kNames[] = {
        {"esc", 0x011B},  {"space", 0x3920}, {"enter", 0x1C0D}, {"left", 0x4B00}, {"right", 0x4D00},
        {"up", 0x4800},   {"down", 0x5000},  {"f1", 0x3B00},    {"f2", 0x3C00},   {"f3", 0x3D00},
        {"f4", 0x3E00},   {"f5", 0x3F00},    {"f6", 0x4000},    {"f7", 0x4100},   {"f8", 0x4200},
        {"f9", 0x4300},   {"f10", 0x4400},
    };
    // Only the given name is lowered, so "ESC" and "Esc" work while the names in the table must
    // stay in lower case.
    for (const auto& k : kNames)
        if (lower(name) == k.name) return k.code;
    return 0;
}

// The rows fill Option by position: name, value, label, help, values, listValues, defaultValue,
// handle. A member added in the middle of Option shifts every row written out in braces, and
// choiceOption's too. The order of the rows is the order of the help.
std::vector<Option> makeOptions() {
    const std::vector<std::string> terminalKinds = {"auto", "sixel", "kitty", "iterm", "symbols", "halfblocks"};
    // What --export-dir writes: each kind of export, and PNG pictures.
    std::vector<std::string> batchFormats = recording::exportKinds();
    // PNG is added for --export-dir alone. The kinds from the recorder must include "gif", the
    // default of --export-format, or that default would be refused at the start of each parse.
    batchFormats.push_back("png");
    return {
        {"--card", Value::Required, "NAME", "the display adapter (default vesa): one of", cardNames(), true, "vesa",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // The check uses the same list the row shows. This is the one row with listValues
             // set, so printHelp prints the names under its text.
             const auto& names = cardNames();
             if (std::find(names.begin(), names.end(), value) == names.end()) {
                 error = "unknown card \"" + value + "\"; the cards are: " + joined(names);
                 return false;
             }
             // The name alone is checked here. Whether --vram or --hicolor-dac suits the card is
             // not looked at, and those may come before or after it.
             o.card = value;
             return true;
         }},
        {"--hicolor-dac", Value::None, "", "the card has a HiColor DAC (with tseng4000)", {}, false, "",
         flag(&LaunchOptions::hicolorDac)},
        {"--vram", Value::Required, "KB",
         "video memory of the card, " + std::to_string(emu::kMinVramKB) + " to " + std::to_string(emu::kMaxVramKB) +
             " (default: the card's\n"
             "usual amount; vesa 2048)",
         {}, false, "", kilobytes("--vram", emu::kMinVramKB, emu::kMaxVramKB, &LaunchOptions::vramKB)},
        {"--xms", Value::Required, "KB", "extended memory for the XMS driver, 0 for none (default 15360)", {}, false,
         "15360", kilobytes("--xms", 0, 65535, &LaunchOptions::xmsKB)},
        choiceOption("--display", "WHERE",
         "where the screen is shown (default auto):\n"
         "window    a window, scaled 4:3 for 320x200 and 640x400;\n"
         "          F11 full screen; closing it stops the play\n"
         "terminal  this terminal: pixels where it shows them, else\n"
         "          symbol art in 24-bit colour (--terminal-graphics)\n"
         "none      no picture (with --capture, for tests)\n"
         "auto      a window when a display is there, else the\n"
         "          terminal when standard output is one, else none",
         {"auto", "window", "terminal", "none"}, "auto",
         {Display::Auto, Display::Window, Display::Terminal, Display::None}, &LaunchOptions::display),
        choiceOption("--controls", "KEYS",
         "the keys of the window and the terminal (default pc):\n"
         "pc     the DOS program's own: 1..9 the speed, any other\n"
         "       key (or /KEY=c) stops\n"
         "media  Space pause and go on, Right/Left a frame forward\n"
         "       or back while paused, Home from the start, PgUp/PgDn\n"
         "       a tenth back or on, 0 the file's own speed, 1..9 the\n"
         "       player's steps, l loop or once, Esc or q quit; the\n"
         "       window's title shows the frame (frame 12/64)",
         {"pc", "media"}, "pc", {Controls::Pc, Controls::Media}, &LaunchOptions::controls),
        choiceOption("--osd", "on|off",
         "with --controls=media, the window shows the play's state for a\n"
         "second after each key (Paused, the frame, the time, the speed,\n"
         "Loop or Once) over the picture, never in a recording (default on)",
         {"on", "off"}, "on", {true, false}, &LaunchOptions::osd),
        choiceOption("--terminal-graphics", "KIND",
         "how the terminal shows pictures (default auto):\n"
         "sixel, kitty, iterm (pixels), symbols (character art),\n"
         "halfblocks; auto asks the terminal and its name",
         terminalKinds, "auto", &LaunchOptions::terminalGraphics),
        {"--capture", Value::Required, "DIR",
         "write every frame shown as DIR/frame00001.png, frame00002.png, ...\n"
         "and DIR/frames.ffconcat, the frames with their durations",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string&) {
             // The path is just kept; the parser does not touch the disk. An empty one never gets
             // here from the command line, so an empty captureDir still means no capture.
             o.captureDir = value;
             return true;
         }},
        {"--export", Value::Required, "FILE",
         "write the play as an animated GIF (FILE.gif: one pass) or a\n"
         "video (FILE.mp4, FILE.mkv: H.264; FILE.webm: VP9), every\n"
         "frame at its own time\n"
         "With --display=none and without /N= a recording holds one\n"
         "pass and the play ends there; /N=n records n passes",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string&) {
             // The extension that picks the format is not looked at here, so a name with an
             // unknown one passes the parser.
             o.exportPath = value;
             return true;
         }},
        {"--export-dir", Value::Required, "DIR",
         "convert every FILE named (a folder: its FLI, FLC, FLH, DTA and\n"
         "FLX files) into DIR, each under its own name with the format's\n"
         "extension, a child process a file; exit 1 when any failed",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string&) {
             o.exportDir = value;
             return true;
         }},
        choiceOption("--export-format", "FORMAT",
         "what --export-dir writes (default gif): gif, mp4, mkv, webm, or\n"
         "png (the first frame that is not one colour)",
         batchFormats, "gif", &LaunchOptions::exportFormat),
        {"--recursive", Value::None, "", "--export-dir takes the files of every subfolder too (mirrored)", {}, false,
         "", flag(&LaunchOptions::recursive)},
        {"--jobs", Value::Required, "N", "files --export-dir converts at once (default: the cores)", {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // 0 is refused, so jobs is 0 only when the option was not given, and that stands for
             // the cores.
             if (number(value, 1, 4096, o.jobs)) return true;
             error = "--jobs takes a number from 1 to 4096, not \"" + value + "\"";
             return false;
         }},
        {"--skip-existing", Value::None, "", "--export-dir leaves an output that exists as it is (the default)", {},
         false, "", flag(&LaunchOptions::skipExisting)},
        {"--report", Value::Required, "FILE",
         "--export-dir writes FILE.jsonl, a JSON line a file: input,\n"
         "output, status (ok, skipped, failed), message, frames, ms",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string&) {
             o.reportPath = value;
             return true;
         }},
        {"--shard", Value::Required, "I/N",
         "--export-dir converts share I of N (I from 0) of the files, by a\n"
         "hash of each one's path: shards never overlap, a rerun resumes",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string&) {
             // Kept as text: the I/N form is not checked at this point, so a malformed share
             // passes the parser.
             o.shard = value;
             return true;
         }},
        choiceOption("--frame", "WHAT",
         "what --capture, --export and --thumbnail hold: animation (default),\n"
         "the file's own width x height, or screen, the whole screen",
         {"animation", "screen"}, "animation",
         {recording::Framing::Animation, recording::Framing::Screen}, &LaunchOptions::framing),
        choiceOption("--aspect", "SHAPE",
         "how 320x200 and 640x400 pictures keep the 4:3 screen's shape:\n"
         "auto (default) a video's pixels 5:6 (SAR), PNGs and GIFs as they\n"
         "are; square none; 4:3 PNGs and GIFs stretched to 4:3, a video as auto",
         {"auto", "square", "4:3"}, "auto",
         {recording::Aspect::Auto, recording::Aspect::Square, recording::Aspect::FourThree}, &LaunchOptions::aspect),
        {"--scale", Value::Required, "N",
         "--export scales every pixel to N x N (1 to 16, default 1); auto:\n"
         "pictures of 400 lines or fewer to at least 720 lines",
         {}, false, "1",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // The comma expression stores 0 and then returns true. Since numbers start at 1, 0
             // can only mean auto.
             if (value == "auto") return (o.scale = 0), true;
             if (number(value, 1, 16, o.scale)) return true;
             error = "--scale is a whole number from 1 to 16 or auto, not \"" + value + "\"";
             return false;
         }},
        choiceOption("--chroma", "SAMPLING",
         "a video's colour resolution: 420 (default; every browser) or 444\n"
         "(full; .webm only: VP9 profile 1)",
         {"420", "444"}, "420", {false, true}, &LaunchOptions::chroma444),
        {"--fps", Value::Required, "N",
         "every frame of --capture and --export lasts 1/N s (29.97 or\n"
         "30000/1001 too), whatever the play's pace; a file of speed 0\n"
         "(no wait) is recorded at its kind's default (FLI 5/70 s, FLC 70 ms)",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // The rate stays a fraction in two members. parseRate refuses a rate of 0, so fpsNum
             // is 0 only when no --fps was given, which leaves the play's own times.
             if (parseRate(value, o.fpsNum, o.fpsDen)) return true;
             error = "--fps wants frames a second, more than 0 and at most 1000 (25, 29.97, 30000/1001), not \"" +
                     value + "\"";
             return false;
         }},
        {"--lossless", Value::None, "",
         "a video of exact pixels: FFV1 in .mkv, H.264 RGB at qp 0 in\n"
         ".mp4 (false colours in browsers), lossless VP9 in .webm",
         {}, false, "", flag(&LaunchOptions::lossless)},
        {"--overwrite", Value::None, "",
         "--capture may replace the frame files of an earlier run,\n"
         "--export an existing file, --export-dir the outputs that exist",
         {}, false, "", flag(&LaunchOptions::overwrite)},
        {"--dither", Value::None, "", "HiColor frames reduced to 256 colours for --export are dithered", {}, false, "",
         flag(&LaunchOptions::dither)},
        choiceOption("--audio", "ON|OFF",
         "on (default): the emulated Sound Blaster of a play on the real\n"
         "clock sounds on the host's audio (SDL), off: silent",
         {"on", "off"}, "on", {true, false}, &LaunchOptions::audio),
        choiceOption("--clock", "CLOCK", "real (default) or virtual: the same frames and times, no waiting",
                     {"real", "virtual"}, "real", {Clock::Real, Clock::Virtual}, &LaunchOptions::clock),
        choiceOption("--flc-speed", "RULE",
         "how an FLC header's speed is read: ms (default) as milliseconds,\n"
         "as the published format and other tools have it; steps as\n"
         "ZANTOR.EXE reads it (the field - 50, steps of about 13.95 ms)",
         {"ms", "steps"}, "ms", {FlcSpeed::Ms, FlcSpeed::Steps}, &LaunchOptions::flcSpeed),
        {"--keys", Value::Required, "LIST",
         "scripted keys, FRAME:KEY items separated by commas: the key is\n"
         "typed once that many frames have been shown; KEY is one\n"
         "character or esc, space, enter, left, right, up, down, f1..f10",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // parseKeys empties the list before it reads, so a second --keys replaces the first
             // instead of adding to it.
             return parseKeys(value, o.keys, error);
         }},
        {"--info", Value::None, "",
         "describe each file named, without playing it: its kind, size,\n"
         "frames, speed and time, records, chunks, what is odd, the\n"
         "screen mode it needs and the cards that show it (\"-\" reads\n"
         "standard input); exit 1 when one is not an animation",
         {}, false, "", flag(&LaunchOptions::info)},
        {"--json", Value::None, "", "--info as one JSON document (man zantor gives its fields)", {}, false, "",
         flag(&LaunchOptions::json)},
        {"--thumbnail", Value::Required, "SIZE",
         "FILE OUT.png: the first frame that is not one colour,\n"
         "in the screen's shape, fitted in SIZE x SIZE pixels",
         {}, false, "",
         [](const std::string& value, LaunchOptions& o, std::string& error) {
             // With 1 as the smallest size, a thumbnailSize of 0 is left to mean that no thumbnail
             // was asked for.
             if (number(value, 1, 4096, o.thumbnailSize)) return true;
             error = "--thumbnail takes a size in pixels from 1 to 4096, not \"" + value + "\"";
             return false;
         }},
        {"--no-dialog", Value::None, "",
         "no dialog when a play fails: by default one that has no terminal\n"
         "for its messages (started from the desktop) shows them in one",
         {}, false, "", flag(&LaunchOptions::noDialog)},
        {"--help", Value::None, "", "this text, followed by the player's own help", {}, false, "",
         flag(&LaunchOptions::help)},
        {"--version", Value::None, "", "the version", {}, false, "", flag(&LaunchOptions::version)},
    };
}

// One entry of the help: the name (with its value's label) and the first
// line of its text at the help's column (two spaces after a longer name),
// the further lines under it.
void printEntry(const std::string& name, const std::string& help) {
    // "--card=NAME" makes 13 characters with the indent and is padded by 6 to column 19.
    // "--terminal-graphics=KIND" makes 26, so its text follows after two spaces, at column 28.
    std::string line = "  " + name;
    line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : "  ";
    for (char c : help) {
        // A line break prints what has gathered and starts the next line with blanks up to the
        // help's column, however long the name was.
        if (c == '\n') {
            std::printf("%s\n", line.c_str());
            line = std::string(kHelpColumn, ' ');
        } else {
            line += c;
        }
    }
    // The last line has no break of its own in the help text, so it is still waiting here. A help
    // text that ended in a break would print an extra blank line.
    std::printf("%s\n", line.c_str());
}

// Names wrapped under an entry, separated by commas.
void printList(const std::vector<std::string>& names) {
    const std::string indent(kHelpColumn - 1, ' ');
    std::string line = indent;
    for (size_t i = 0; i < names.size(); ++i) {
        // The comma belongs to the item in front of it, so a wrapped line never begins with one.
        std::string item = names[i] + (i + 1 < names.size() ? "," : "");
        // The 1 is the space before the item. With 70 characters on the line, an item of 7 makes
        // 78 and still fits; one of 8 goes to the next line.
        if (line.size() + item.size() + 1 > kHelpWidth) {
            std::printf("%s\n", line.c_str());
            line = indent;
        }
        // A line that holds nothing but the indent already ends in a space, so its first item gets
        // no second one.
        line += (line.back() == ' ' ? "" : " ") + item;
    }
    std::printf("%s\n", line.c_str());
}

}  // namespace

// The table is built once, on the first call, and the same vector is returned from then on.
// parseOptions depends on that when it takes begin() and end() from separate calls.
const std::vector<Option>& options() {
    static const std::vector<Option> table = makeOptions();
    return table;
}

// Splits the list at its commas and each item at its first colon, then sorts by frame. "12:esc"
// becomes frame 12 with code 0x011B. A comma always separates, so it cannot be given as a key.
bool parseKeys(const std::string& list, std::vector<ScriptedKey>& out, std::string& error) {
    out.clear();
    size_t start = 0;
    // The body runs at least once and again after each comma, so an empty list or a trailing comma
    // yields an empty item, which is refused.
    while (true) {
        size_t end = list.find(',', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The first colon ends the frame number, so "3::" types a colon at frame 3. Without a
        // colon both parts stay empty and the item fails below.
        size_t colon = item.find(':');
        std::string frame = colon == std::string::npos ? "" : item.substr(0, colon);
        std::string key = colon == std::string::npos ? "" : item.substr(colon + 1);
        // Nine digits at most, so the number always fits the 32-bit frame.
        bool digits = !frame.empty() && frame.size() <= 9;
        for (char c : frame) digits = digits && c >= '0' && c <= '9';
        // The length decides how the key is read: one character is taken as typed, with its case,
        // and anything longer as a name. A literal space gives 0 and is refused; it has to be
        // written as "space".
        uint16_t code = key.size() == 1 ? keyOfChar(static_cast<unsigned char>(key[0])) : keyOfName(key);
        if (!digits || code == 0) {
            error = "--keys: \"" + item +
                    "\" is not FRAME:KEY (KEY one character or esc, space, enter, left, right, up, down, f1..f10)";
            // Drops the items read before the bad one, so a failure never leaves half a script.
            out.clear();
            return false;
        }
        out.push_back({uint32_t(std::strtoul(frame.c_str(), nullptr, 10)), code});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The sort has to be stable: keys due at the same frame keep the order they were written in.
    // "5:b,2:a,5:c" becomes a at 2, then b and c at 5.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    return true;
}

// Adds to o without resetting it, so the caller should pass a fresh one: playerArgs would
// otherwise keep its old entries. Where an option is repeated, its handler runs again and the
// later value wins.
bool parseOptions(const std::vector<std::string>& args, LaunchOptions& o, std::string& error) {
    // Defaults go in before any argument is read, so the user's values overwrite them. A row with
    // an empty default is skipped, and its member keeps the initial value from LaunchOptions.
    for (const Option& option : options())
        if (!option.defaultValue.empty() && !option.handle(option.defaultValue, o, error)) return false;
    bool ownOptions = true;
    for (const std::string& a : args) {
        // Arguments such as "-", "/N=2" or a file name go to the player, and after a lone "--" so
        // does everything, even what looks like an option.
        if (!ownOptions || !startsWith(a, "--")) {
            o.playerArgs.push_back(a);
            continue;
        }
        // The first "--" is dropped. A second one is caught by the test above and reaches the
        // player.
        if (a == "--") {
            ownOptions = false;
            continue;
        }
        // Only the first "=" separates, so "--export=a=b.gif" has the value "a=b.gif". Without
        // one, substr takes the whole argument as the name.
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        bool hasValue = eq != std::string::npos;
        std::string value = hasValue ? a.substr(eq + 1) : "";
        // Names must match in full and in case; there are no abbreviations.
        auto it = std::find_if(options().begin(), options().end(),
                               [&name](const Option& option) { return option.name == name; });
        if (it == options().end()) {
            error = "unknown option " + name;
            return false;
        }
        // Catches both "--card" and "--card=". The next argument is never taken as the value, so
        // "--card vesa" ends here too.
        if (it->value == Value::Required && value.empty()) {
            error = name + " needs a value (" + name + "=...)";
            return false;
        }
        // Tests for the "=" and not for a value, so "--info=" is refused as well.
        if (it->value == Value::None && hasValue) {
            error = name + " takes no value";
            return false;
        }
        // The first failure ends the parse with the handler's message in error; later arguments
        // are not looked at.
        if (!it->handle(value, o, error)) return false;
    }
    return true;
}

// Prints the usage, then the table's rows in their own order, then the notes, so a new row shows
// up in the help without a change here.
void printHelp() {
    // This text is itself the format string, as is the closing one, so a percent sign added to
    // either must be doubled.
    std::printf(
        "Usage: zantor [launcher options] [player arguments]\n"
        "\n"
        "Plays FLI, FLC and FLH animations on an emulated PC.  The launcher's own\n"
        "options begin with \"--\"; every other argument goes to the player unchanged.\n"
        "\n");
    for (const Option& option : options()) {
        // A flag has an empty label and is shown without "=", as in "--info".
        printEntry(option.name + (option.label.empty() ? "" : "=" + option.label), option.help);
        if (option.listValues) printList(option.values);
    }
    // The lone "--" has no row in the table, since parseOptions handles it before the lookup, so
    // its entry is written out here.
    printEntry("--", "the end of the launcher's options");
    std::printf(
        "\n"
        "Drive C: is the current directory.  A player argument that begins with \"/\"\n"
        "and names an existing file (/home/me/anim.fli) is handed over as that file\n"
        "on a drive of its own; every other \"/\" argument is an option of the player.\n"
        "The file \"-\" is standard input (cat anim.flc | zantor -), read whole into\n"
        "memory, as is a file argument that names a pipe; at most 256 MB.\n"
        "\n"
        "Examples:\n"
        "  zantor /home/me/anims/intro.fli /N=2\n"
        "  zantor --display=terminal --card=tseng4000 demo.flc /SPEED=3\n"
        "  zantor --display=none --clock=virtual --capture=out intro.fli /N=1\n"
        "  zantor --display=none --clock=virtual --export=intro.gif intro.fli\n"
        "  zantor --display=none --clock=virtual --export=intro.mp4 intro.fli /N=3\n"
        "\n"
        "Exit codes: 0 done; 1 the player ended with one of its messages; 2 a bad\n"
        "option, or a file that cannot be written; 128+n ended by signal n (Ctrl-C 130,\n"
        "SIGTERM 143, SIGHUP 129; a recording is finished and kept).  \"man zantor\"\n"
        "tells more (in the source tree: man ./host/zantor.1).\n"
        "\n");
}

}  // namespace launcher
