/*
 * Turns typed characters into PC key codes, works out where a picture fits, and ties a display
 * back end to an emulated PC through callbacks. Keys go from the back end through keyFilter into
 * the keyboard buffer; mode changes and frames go the other way. graphics_ follows the card's mode
 * and closed_ records that the screen was closed, and together they decide what still reaches the
 * back end. The callbacks capture the session, so moving or ending it takes them off first.
 */
#include "host/display/session.h"

#include "emu/pc.h"
#include "host/stop_signals.h"
#include "platform/platform.h"

namespace display {

uint16_t pcKeyOfChar(unsigned char c) {
    static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
    // Scan code of the first key in each row; the rest count up from it. 's' is row 2, index 1, so
    // 0x1E + 1 gives 0x1F73.
    static const uint8_t kFirstScan[] = {0x02, 0x10, 0x1E, 0x2C};
    switch (c) {
        case ' ': return key::kSpace;
        case '\r':
        case '\n': return key::kEnter;
        case '\t': return key::kTab;
        case 0x08:
        case 0x7F: return key::kBackspace;
        case 0x1B: return key::kEsc;
        case '\\':
        case '|': return uint16_t(0x2B00 | c);
        default: break;
    }
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; kRows[row][i]; ++i) {
            if (c == uint8_t(kRows[row][i]) || c == uint8_t(kShifted[row][i]))
                return uint16_t(((kFirstScan[row] + i) << 8) | c);
        }
    }
    if (c >= 0x01 && c <= 0x1A) {  // Ctrl+A .. Ctrl+Z: the letter's scan code
        // Ctrl+C (03h) looks up 'c', 0x2E63, and keeps its scan code: 0x2E03. 08h, 09h, 0Ah and
        // 0Dh never get here, as the switch has taken them.
        uint16_t letter = pcKeyOfChar(uint8_t('a' + c - 1));
        return uint16_t((letter & 0xFF00) | c);
    }
    return 0;
}

PixelAspect pixelAspect(int width, int height) {
    if ((width == 320 && height == 200) || (width == 640 && height == 400)) return {6, 5};
    return {1, 1};
}

Rect fitPicture(int w, int h, PixelAspect a, int areaW, int areaH) {
    if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return {0, 0, 0, 0};
    // Shown height of one unit of scale, rounded to whole pixels.
    auto shownH = [&](int k) { return int((int64_t(h) * k * a.num + a.den / 2) / a.den); };
    // 320x200 with aspect 6:5 in 1000x800: k = 3 gives 960x720, k = 4 would be too wide, so the
    // result is {20, 40, 960, 720}.
    int k = 1;
    while (int64_t(w) * (k + 1) <= areaW && shownH(k + 1) <= areaH) ++k;
    int rw = w * k, rh = shownH(k);
    if (rw > areaW || rh > areaH) {
        // Smaller than the picture: the largest size of the same shape.
        int64_t fullH = int64_t(h) * a.num;  // in units of 1/den
        // Full width is tried first, then full height. 640x400 at 6:5 in 600x300 gives 600x450,
        // too high, so it becomes 400x300.
        rw = areaW;
        rh = int((fullH * areaW + int64_t(w) * a.den / 2) / (int64_t(w) * a.den));
        if (rh > areaH) {
            rh = areaH;
            rw = int((int64_t(w) * a.den * areaH + fullH / 2) / fullH);
        }
        if (rw < 1) rw = 1;
        if (rh < 1) rh = 1;
    }
    return {(areaW - rw) / 2, (areaH - rh) / 2, rw, rh};
}

namespace {
constexpr auto kPumpEvery = std::chrono::milliseconds(4);
}  // namespace

Session::Session(emu::Pc& pc, Backend& backend, std::function<uint16_t()> stopKey)
    : pc_(&pc), backend_(backend), stopKey_(std::move(stopKey)) {
    backend_.push = [this](uint16_t code) {
        if (keyFilter && keyFilter(code)) return;
        pc_->keyboard.push(code);
    };
    backend_.closed = [this] {
        // The stop key is pushed once, however often the screen is closed.
        if (closed_) return;
        closed_ = true;
        // Closing the screen stops the play as its stop key would.
        pc_->keyboard.push(stopKey_ ? stopKey_() : key::kEsc);
    };
    hook();
}

void Session::hook() {
    // The card says when its BIOS has set a mode; the screen opens or
    // closes with it.
    if (pc_->card()) pc_->card()->modeChanged = [this] { checkMode(); };
    // The player tests the keyboard all the time while it waits for the
    // next frame: input is handled there, every few milliseconds.
    prevKeyboard_ = pc_->hookInterrupt(0x16, [this](Regs& r) {
        // Pumping comes first so that a key just typed is in the buffer when the earlier handler
        // looks.
        pumpSometimes();
        if (prevKeyboard_) prevKeyboard_(r);
    });
    // A signal that ends a recording ends the wait too.
    pc_->keyboard.waitForKey = [this] {
        while (pc_->keyboard.empty()) {
            // Short waits let a stop signal be noticed; a key that arrived with the last wait
            // still counts.
            if (stops::pending() || !backend_.waitInput(50)) return !pc_->keyboard.empty();
        }
        return true;
    };
    prevConsole_ = pc_->consoleOut;
    pc_->consoleOut = [this](const char* s, size_t n) {
        if (!graphics_ || !backend_.holdText(s, n)) prevConsole_(s, n);
    };
}

void Session::moveTo(emu::Pc& pc) {
    if (pc_->card()) pc_->card()->modeChanged = nullptr;
    pc_->keyboard.waitForKey = nullptr;
    // Must precede hook(), which saves the new PC's own console output in prevConsole_.
    pc_->consoleOut = prevConsole_;
    pc_ = &pc;
    hook();
}

void Session::close() {
    if (backend_.closed) backend_.closed();
    if (graphics_) backend_.leaveGraphics();
}

Session::~Session() {
    if (pc_->card()) pc_->card()->modeChanged = nullptr;
    pc_->keyboard.waitForKey = nullptr;
    pc_->consoleOut = prevConsole_;
    if (graphics_) backend_.leaveGraphics();
    backend_.push = nullptr;
    backend_.closed = nullptr;
}

void Session::checkMode() { setGraphics(pc_->card()->scanout().graphics); }

void Session::setGraphics(bool on) {
    if (on == graphics_) return;
    graphics_ = on;
    if (on) {
        // After a close graphics_ still follows the card, but the screen does not open again.
        if (!closed_) backend_.enterGraphics();
    } else {
        backend_.leaveGraphics();
    }
}

void Session::pumpSometimes() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastPump_ < kPumpEvery) return;
    lastPump_ = now;
    backend_.pump();
}

bool Session::frameShown(const emu::Picture& pic) {
    if (pic.graphics != graphics_) setGraphics(pic.graphics);
    if (closed_) return false;
    if (graphics_) backend_.present(pic);
    pumpSometimes();
    return true;
}

void Session::finish() {
    emu::Picture pic;
    if (pc_->card()) pic = pc_->card()->scanout();
    bool stillGraphics = graphics_ && pic.graphics && !closed_;
    // Cleared first so that the destructor does not leave graphics a second time.
    graphics_ = false;
    backend_.finish(pic, stillGraphics);
}

}  // namespace display
