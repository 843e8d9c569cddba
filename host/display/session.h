// Showing the emulated screen on the host: the back ends (a window, the
// terminal) and the session that ties one of them to the emulated PC.
//
// The session follows the card: when a mode set leaves it in a graphics
// mode the back end opens its screen, when the text mode comes back it
// closes it.  Whole frames are handed over after each frame the
// player draws, never a half-decoded one.  Input is pumped while the
// player polls the keyboard (INT 16h, at most every few milliseconds) and
// while it waits for a key; keys go into the BIOS keyboard buffer with the
// codes a PC keyboard gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/card.h"
#include "platform/platform.h"

namespace emu {
class Pc;
}

namespace display {

// --- PC key codes (scan code << 8 | character) ------------------------------
namespace key {
constexpr uint16_t kEsc = 0x011B, kEnter = 0x1C0D, kSpace = 0x3920, kBackspace = 0x0E08, kTab = 0x0F09;
constexpr uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kPageUp = 0x4900, kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200, kDelete = 0x5300;
constexpr uint16_t kF1 = 0x3B00;  // F1..F10 follow one apart
constexpr uint16_t kF11 = 0x8500, kF12 = 0x8600;
}  // namespace key

// The code of the key that types printable ASCII character c on a US
// keyboard (a..z and A..Z share their scan code, as do 1 and !); control
// characters Enter, Tab, Backspace and Escape, and Ctrl+letter (01h..1Ah)
// too.  0 for anything else.
uint16_t pcKeyOfChar(unsigned char c);

// How wide the picture is shown for each pixel row: 320x200 and 640x400
// fill a 4:3 screen, so their pixels are 1.2 times as tall as wide; every
// other mode has square pixels.  Given as a ratio num/den of height to
// width of one pixel.
struct PixelAspect {
    int num, den;
};
PixelAspect pixelAspect(int width, int height);

// Where a picture of w x h (with its pixel aspect) goes in an area of
// areaW x areaH: scaled by the largest whole number that fits, centred;
// when even 1:1 does not fit, shrunk to fit keeping the aspect.
struct Rect {
    int x, y, w, h;
};
Rect fitPicture(int w, int h, PixelAspect a, int areaW, int areaH);

// --- back ends ----------------------------------------------------------------
class Backend {
public:
    virtual ~Backend() = default;
    // The card went into a graphics mode; the screen opens.
    virtual void enterGraphics() = 0;
    // The text mode is back; the screen closes.
    virtual void leaveGraphics() = 0;
    // A whole frame, to be shown at the next chance.
    virtual void present(const emu::Picture& p) = 0;
    // Handles waiting input: keys go to push; a closed window calls closed.
    virtual void pump() = 0;
    // Blocks up to ms milliseconds for input (handling it) and returns;
    // false when no input can ever come.
    virtual bool waitInput(int ms) = 0;
    // The program's text while the screen is open: the back end may hold
    // it back until the screen has closed (false: write it as usual).
    virtual bool holdText(const char* s, size_t n) { return false; }
    // The program ends normally; the card still shows pic.
    virtual void finish(const emu::Picture& last, bool graphics) {}
    // title has changed: the window shows the new one.
    virtual void titleChanged() {}
    // A short line over the picture (the state after a media key), shown
    // by the screen itself for about a second from a fresh one; a line
    // that is not fresh only replaces one still shown.  The emulated
    // screen, and so every capture, never has it.
    virtual void notice(const std::string& line, bool fresh) {}

    std::string title;                    // the window's title bar
    std::function<void(uint16_t)> push;   // a key for the keyboard buffer
    std::function<void()> closed;         // the user closed the screen
};

// The terminal of standard input and output, showing pictures as graphics
// says (auto, sixel, kitty, iterm, symbols, halfblocks): null when it is
// not a terminal or the program was built without terminal pictures.
std::unique_ptr<Backend> makeTerminalBackend(const std::string& graphics = "auto");
// "" when the terminal can show pictures (libchafa is there); else why not.
std::string terminalMissing();
inline bool terminalBuiltIn() { return terminalMissing().empty(); }
// True when name is one of the kinds of --terminal-graphics.
bool terminalGraphicsKnown(const std::string& name);
// A window; null when the program has no window support or no display can
// be opened.
std::unique_ptr<Backend> makeWindowBackend();
// True when a window can be opened (a display is set and can be reached).
bool windowAvailable();
// Why no window can be opened (no display, SDL2 missing by its package,
// the display refused); "" when one can.
std::string windowMissing();
// Why SDL2 cannot be used, by its package; "" when it can (sdl_loader.cpp).
std::string sdlMissing();
// An error's message box on the desktop (SDL's), closed by its button;
// false when none can be shown.
bool showErrorBox(const std::string& title, const std::string& text);

// --- the session ----------------------------------------------------------------
class Session {
public:
    // Hooks the card's mode changes, the PC's keyboard and console.  stopKey returns the
    // key that ends the play when the user closes the screen.  The hooks
    // stay on the PC's interrupt table: the PC must not run once the
    // session is gone.
    Session(emu::Pc& pc, Backend& backend, std::function<uint16_t()> stopKey);
    ~Session();
    // After each frame the player drew; pic is the card's picture.  False
    // when the user has closed the screen and the play did not stop for it:
    // the program should end.
    bool frameShown(const emu::Picture& pic);
    // The program has ended normally.
    void finish();
    // The screen closes and the play stops, as when the user closes it.
    void close();
    // The player runs again on a new PC (the old one is about to go): the
    // hooks move to it, the screen stays as it is.
    void moveTo(emu::Pc& pc);

    bool graphics() const { return graphics_; }
    bool userClosed() const { return closed_; }

    // Sees every key before the keyboard buffer: true when it took the key
    // (the key does not reach the player).
    std::function<bool(uint16_t)> keyFilter;

private:
    void hook();
    void checkMode();
    void setGraphics(bool on);
    void pumpSometimes();

    emu::Pc* pc_;
    Backend& backend_;
    std::function<uint16_t()> stopKey_;
    bool graphics_ = false;
    bool closed_ = false;
    std::chrono::steady_clock::time_point lastPump_{};
    std::function<void(Regs&)> prevKeyboard_;
    std::function<void(const char*, size_t)> prevConsole_;
};

}  // namespace display
