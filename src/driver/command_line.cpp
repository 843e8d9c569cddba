// Reading the command line into playOptions.
#include "driver/driver.h"

// These values must stay equal to those set by resetPlayOptions. The -1 entries mean "not given",
// which no accepted option value can produce.
PlayOptions playOptions = {{0}, -1, -1, 0, true, 0, true, false, false};

void resetPlayOptions() {
    playOptions.fileName[0] = 0;
    playOptions.speedOverride = -1;
    playOptions.modeOverride = -1;
    playOptions.repeatCount = 0;
    playOptions.restoreText = true;
    playOptions.stopKey = 0;
    playOptions.checkCard = true;
    playOptions.reportTime = false;
    playOptions.debugReport = false;
}

// Text that is too long is cut without notice: "abcde" with size 4 gives "ABC" and returns 3. With
// size 0 nothing is written, not even the terminator.
uint16_t upperCopy(char* dst, uint16_t size, const char* text) {
    uint16_t n = 0;
    if (size == 0) return 0;
    while (text[n] && n < size - 1) {
        char c = text[n];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        dst[n] = c;
        ++n;
    }
    dst[n] = 0;
    return n;
}

uint16_t substring(char* dst, uint16_t size, const char* text, uint16_t start, uint16_t length) {
    if (size == 0) return 0;
    uint16_t i = 0;
    // Walk to the start position without running past the end of text.
    while (i + 1 < start && text[i]) ++i;
    uint16_t n = 0;
    // The walk stops short when the text ends before the start position, and the copy is then
    // skipped. Start 0 acts like start 1.
    if (i + 1 == start || start == 0) {
        while (n < length && text[i] && n < size - 1) dst[n++] = text[i++];
    }
    dst[n] = 0;
    return n;
}

bool addDefaultExtension(char* dst, uint16_t size, const char* name, const char* ext) {
    bool hasDot = false;
    uint16_t n = 0;
    for (; name[n]; ++n)
        if (name[n] == '.') hasDot = true;
    uint16_t e = 0;
    if (!hasDot)
        while (ext[e]) ++e;
    // Both lengths are known before the first write, so a result is stored whole or not at all.
    // With size 128, a name of 123 characters plus ".FLI" just fits.
    if (size == 0 || uint32_t(n) + e > uint32_t(size) - 1) {
        if (size) dst[0] = 0;
        return false;
    }
    for (uint16_t i = 0; i < n; ++i) dst[i] = name[i];
    for (uint16_t i = 0; i < e; ++i) dst[n + i] = ext[i];
    dst[n + e] = 0;
    return true;
}

// Callers range-check the wrapped result: 40000 comes back as -25536, which /SPEED and /N refuse
// as negative.
int16_t optionNumber(const char* value) {
    const char* p = value;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Only the low 16 bits are kept, so the sum may wrap freely.
    uint16_t v = 0;
    while (*p >= '0' && *p <= '9') v = uint16_t(v * 10 + uint16_t(*p++ - '0'));
    if (negative) v = uint16_t(0 - v);
    return int16_t(v);
}

namespace {

// An argument is handled in a working copy of this many bytes.
constexpr uint16_t kArgumentRoom = 128;
constexpr int kMaxArguments = 9;

enum OptionKind : uint8_t { OPT_MODE, OPT_SPEED, OPT_N, OPT_STAY, OPT_KEY, OPT_FORCE, OPT_TIME, OPT_DEBUG };

// The length must equal the keyword's character count, since it sets both how much is compared and
// where the value begins.
struct OptionEntry {
    const char* keyword;
    uint8_t length;
    OptionKind kind;
};

// Compared in this order; an argument matches when it begins with the keyword.
const OptionEntry kOptions[] = {
    {"/MODE=", 6, OPT_MODE}, {"/SPEED=", 7, OPT_SPEED}, {"/N=", 3, OPT_N},       {"/STAY", 5, OPT_STAY},
    {"/KEY=", 5, OPT_KEY},   {"/FORCE", 6, OPT_FORCE},  {"/TIME", 5, OPT_TIME}, {"/DEBUG", 6, OPT_DEBUG},
};

bool sameText(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Matches on a capitalised copy but reads the value from the original, so a letter given to /KEY
// keeps its case. The first table entry that matches is applied; if none does, the program ends
// with the usage text.
void applyOption(const char* argument) {
    char upper[kArgumentRoom];
    upperCopy(upper, sizeof upper, argument);
    for (const OptionEntry& o : kOptions) {
        // Holds the longest keyword, the seven characters of "/SPEED=", and its terminator; a
        // longer keyword needs more room here.
        char head[8];
        substring(head, sizeof head, upper, 1, o.length);
        if (!sameText(head, o.keyword)) continue;
        // The value is the rest of the argument as typed.
        const char* value = argument + o.length;
        switch (o.kind) {
        case OPT_MODE: {
            int16_t m = optionNumber(value);
            // Clamped instead of refused: /MODE=9 gives 3 and /MODE=-1 gives 0, so an explicit
            // option cannot turn into the -1 default.
            playOptions.modeOverride = m <= 0 ? 0 : (m > 3 ? 3 : m);
            break;
        }
        case OPT_SPEED: {
            int16_t s = optionNumber(value);
            if (s < 0 || s > 1000) fatalExit("Invalid /SPEED=n option.");
            playOptions.speedOverride = s;
            break;
        }
        case OPT_N: {
            int16_t n = optionNumber(value);
            if (n < 0) fatalExit("Invalid /N=n option.");
            playOptions.repeatCount = n;
            break;
        }
        case OPT_STAY: playOptions.restoreText = false; break;
        case OPT_KEY:
            // A letter stands for its own character code and anything else is read as a number:
            // /KEY=q stores 113, /KEY=27 stores 27, and an empty value stores 0.
            playOptions.stopKey = isLetter(value[0]) ? int16_t(uint8_t(value[0])) : optionNumber(value);
            break;
        case OPT_FORCE: playOptions.checkCard = false; break;
        case OPT_TIME: playOptions.reportTime = true; break;
        case OPT_DEBUG: playOptions.debugReport = true; break;
        }
        return;
    }
    showUsage();
}

}  // namespace

// Options take effect in the order typed, so a repeated one overrides the earlier value. The usage
// and help calls do not return, which is why nothing follows them to leave the loop.
void parseCommandLine(int argc, char** argv) {
    if (argc < 2 || argc > kMaxArguments + 1) showUsage();
    bool haveName = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        uint16_t length = 0;
        while (argument[length]) {
            // Longer than the working copy can hold: the command line of the
            // machine cannot carry it, so it is refused whole.
            if (++length >= kArgumentRoom) showUsage();
        }
        if (argument[0] == '/') {
            applyOption(argument);
        } else if (argument[0] == '?' && argument[1] == 0) {
            showHelp();
        } else {
            if (haveName) showUsage();
            haveName = true;
            // The copy includes the terminator; the length check above keeps it within the 128
            // bytes of fileName.
            for (uint16_t k = 0; k <= length; ++k) playOptions.fileName[k] = argument[k];
        }
    }
    char upper[kArgumentRoom];
    // The name goes through a separate buffer because addDefaultExtension writes its result back
    // into fileName: "demo" becomes "DEMO" here and "DEMO.FLI" there.
    upperCopy(upper, sizeof upper, playOptions.fileName);
    if (!addDefaultExtension(playOptions.fileName, sizeof playOptions.fileName, upper, ".FLI")) showUsage();
}
