// Choosing how the terminal shows pictures: the kind named on the command
// line, what auto finds from the environment and the terminal's answers, and
// the pixel size of a cell.
#include "host/display/terminal.h"

#include <cstdio>
#include <cstdlib>

#include "host/libs/picture_libraries.h"

namespace display {

// Pure decisions on strings and numbers that the caller supplies: nothing here reads or writes the
// terminal itself. A name is looked up in a fixed table, replies are picked apart by small
// parsers, and autoTermGraphics weighs the environment first and calls askDa1 only when that
// leaves the matter open. The parsers report failure by returning false and leave their outputs as
// they were.
bool termGraphicsOfName(const std::string& name, TermGraphics& out) {
    static const struct {
        const char* name;
        TermGraphics kind;
    } kKinds[] = {{"auto", TermGraphics::Auto},       {"sixel", TermGraphics::Sixel},
                  {"kitty", TermGraphics::Kitty},     {"iterm", TermGraphics::Iterm},
                  {"symbols", TermGraphics::Symbols}, {"halfblocks", TermGraphics::HalfBlocks}};
    // Names match exactly, case included; out keeps its value when none does.
    for (const auto& k : kKinds)
        if (name == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

bool terminalGraphicsKnown(const std::string& name) {
    TermGraphics k;
    return termGraphicsOfName(name, k);
}

namespace {

// The "=" in the prefix keeps TERM from matching TERMINAL=. The first match wins, and an unset
// variable looks the same as an empty one.
std::string envValue(const std::vector<std::string>& env, const char* name) {
    std::string prefix = std::string(name) + "=";
    for (const std::string& e : env)
        if (e.compare(0, prefix.size(), prefix) == 0) return e.substr(prefix.size());
    return "";
}

// Attribute 4 (sixel graphics) among the answer's parameters.
bool da1SaysSixel(const std::string& da1) {
    size_t q = da1.find("[?");
    if (q == std::string::npos) return false;
    std::string n;
    for (size_t i = q + 2; i < da1.size(); ++i) {
        char c = da1[i];
        if (c >= '0' && c <= '9') {
            n += c;
            continue;
        }
        // Whole parameters are compared, so 64 or 14 does not count: in "[?62;4c" the 62 is
        // dropped at the semicolon and the 4 is found at the c, before the break.
        if (n == "4") return true;
        n.clear();
        if (c != ';') break;
    }
    return false;
}

}  // namespace

bool cellSizeReply(const std::string& reply, int& cellW, int& cellH) {
    size_t at = reply.find("\x1b[6;");
    if (at == std::string::npos) return false;
    int h = 0, w = 0;
    char end = 0;
    // Height comes first: "6;20;10t" gives h = 20, w = 10. Reading the final t as well rejects a
    // reply cut short.
    if (std::sscanf(reply.c_str() + at + 4, "%d;%d%c", &h, &w, &end) != 3 || end != 't') return false;
    if (w < 1 || h < 1 || w > 1000 || h > 1000) return false;
    cellW = w, cellH = h;
    return true;
}

void cellPixels(int cols, int rows, int xpixels, int ypixels, int& cellW, int& cellH) {
    // At least one pixel per cell is required, so neither quotient can be 0; remainders are
    // dropped, 1290 pixels over 80 columns giving 16.
    if (cols > 0 && rows > 0 && xpixels >= cols && ypixels >= rows) {
        cellW = xpixels / cols;
        cellH = ypixels / rows;
    } else {
        cellW = 10;
        cellH = 20;
    }
}

#ifdef ZANTOR_HAVE_CHAFA

namespace {
// Opened by the first caller: makeTerminalBackend, the painter and the tests.
const libs::Chafa& lib() { return *libs::chafa(); }
}  // namespace

TermGraphics autoTermGraphics(const std::vector<std::string>& environment, const std::function<std::string()>& askDa1) {
    // Must precede any lib() call, which dereferences this pointer unchecked.
    if (!libs::chafa()) return TermGraphics::Symbols;
    std::string term = envValue(environment, "TERM");
    if (!envValue(environment, "TMUX").empty() || term.compare(0, 6, "screen") == 0 || term.compare(0, 4, "tmux") == 0)
        return TermGraphics::Symbols;
    std::vector<char*> envp;
    // The pointers borrow from environment, which must outlive the detect call; the closing null
    // ends the list.
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    ChafaTermInfo* info = lib().chafa_term_db_detect(lib().chafa_term_db_get_default(), envp.data());
    TermGraphics k = TermGraphics::Symbols;
    if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
        k = TermGraphics::Kitty;
    else if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
        k = TermGraphics::Iterm;
    else if (lib().chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS) || da1SaysSixel(askDa1()))
        k = TermGraphics::Sixel;
    lib().chafa_term_info_unref(info);
    return k;
}
#else

TermGraphics autoTermGraphics(const std::vector<std::string>&, const std::function<std::string()>&) {
    return TermGraphics::Symbols;
}

#endif

}  // namespace display
