// The window back end: the emulated screen in an SDL window that opens with
// a graphics mode and closes with the text mode.  Scaled by whole numbers
// with the mode's pixel aspect, nearest-neighbour, letterboxed when the
// window's shape differs; F11 toggles full screen.  Frames are presented
// whole, with vsync, at most once per refresh: a frame that comes sooner
// waits for the next refresh (or is replaced by a newer one), so the
// presentation never holds the playback loop up for long.
#include <cstdlib>

#include "host/display/session.h"

#ifdef ZANTOR_HAVE_SDL2

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/display/terminal_key.h"
#include "host/display/osd_font.h"
#include "host/display/window_icon.h"

namespace display {

namespace {

// The PC code of a key pressed with the given modifiers; 0 when the PC
// keyboard has no such key.
uint16_t pcKeyOfSdl(SDL_Keycode sym, uint16_t mod) {
    switch (sym) {
        case SDLK_ESCAPE: return key::kEsc;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return key::kEnter;
        case SDLK_BACKSPACE: return key::kBackspace;
        case SDLK_TAB: return key::kTab;
        case SDLK_UP: return key::kUp;
        case SDLK_DOWN: return key::kDown;
        case SDLK_LEFT: return key::kLeft;
        case SDLK_RIGHT: return key::kRight;
        case SDLK_HOME: return key::kHome;
        case SDLK_END: return key::kEnd;
        case SDLK_PAGEUP: return key::kPageUp;
        case SDLK_PAGEDOWN: return key::kPageDown;
        case SDLK_INSERT: return key::kInsert;
        case SDLK_DELETE: return key::kDelete;
        case SDLK_F12: return key::kF12;
        default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return uint16_t(key::kF1 + ((sym - SDLK_F1) << 8));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9 && (mod & KMOD_NUM)) return pcKeyOfChar(uint8_t('1' + sym - SDLK_KP_1));
    if (sym == SDLK_KP_0 && (mod & KMOD_NUM)) return pcKeyOfChar('0');
    if (sym < 32 || sym > 126) return 0;
    unsigned char c = static_cast<unsigned char>(sym);
    bool shift = (mod & KMOD_SHIFT) != 0;
    if (c >= 'a' && c <= 'z') {
        if (mod & KMOD_CTRL) return pcKeyOfChar(uint8_t(c - 'a' + 1));
        if (shift != ((mod & KMOD_CAPS) != 0)) c = uint8_t(c - 'a' + 'A');
        return pcKeyOfChar(c);
    }
    if (shift) {
        // The US keyboard's shifted characters, by their unshifted key.
        static const char kPlain[] = "1234567890-=[];'`,./\\";
        static const char kShifted[] = "!@#$%^&*()_+{}:\"~<>?|";
        for (int i = 0; kPlain[i]; ++i)
            if (c == uint8_t(kPlain[i])) return pcKeyOfChar(uint8_t(kShifted[i]));
    }
    return pcKeyOfChar(c);
}

class WindowBackend : public Backend {
public:
    ~WindowBackend() override {
        leaveGraphics();
        SDL_Quit();  // with the video, SDL's helpers (the session bus) go too
    }

    void enterGraphics() override {
        if (window_) return;
        terminalKey_.release();
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl-C stays a signal
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "zantor: cannot open a window: %s\n", SDL_GetError());
            return;
        }
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Placeholder size until the first frame gives the mode's.
        window_ = SDL_CreateWindow(title.empty() ? "zantor" : title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            std::fprintf(stderr, "zantor: cannot open a window: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        setIcon();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        SDL_DisplayMode dm;
        refreshMs_ = 1000 / 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &dm) == 0 && dm.refresh_rate > 0)
            refreshMs_ = 1000 / uint32_t(dm.refresh_rate);
        sized_ = false;
        shown_ = false;
    }

    // The program's icon on the window (the task bar, the switcher).
    void setIcon() {
        std::vector<uint8_t> rgba;
        if (!windowIcon(rgba)) return;
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kWindowIconSize, kWindowIconSize, 32,
                                                               kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
        if (!icon) return;
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    void leaveGraphics() override {
        if (!window_) return;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        texW_ = texH_ = 0;
        pending_ = false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void present(const emu::Picture& p) override {
        if (!window_ || p.width == 0 || p.height == 0) return;
        last_ = p;
        if (!sized_ || p.width != texW_ || p.height != texH_) fitWindow(p.width, p.height);
        pending_ = true;
        if (SDL_GetTicks() - lastPresent_ >= refreshMs_) render();
    }

    void pump() override {
        SDL_Event e;
        while (window_ && SDL_PollEvent(&e)) handle(e);
        if (noticeShown_ && int32_t(SDL_GetTicks() - noticeUntil_) >= 0) {
            noticeShown_ = false;  // the picture alone again
            pending_ = true;
        }
        if (window_ && pending_ && SDL_GetTicks() - lastPresent_ >= refreshMs_) render();
    }

    bool waitInput(int ms) override {
        if (!window_) return waitTerminalKey(ms);
        uint32_t until = SDL_GetTicks() + uint32_t(ms);
        SDL_Event e;
        while (window_) {
            int32_t left = int32_t(until - SDL_GetTicks());
            if (left <= 0) break;
            if (pending_) left = left < int32_t(refreshMs_) ? left : int32_t(refreshMs_);
            if (noticeShown_) left = std::max<int32_t>(1, std::min<int32_t>(left, int32_t(noticeUntil_ - SDL_GetTicks())));
            if (SDL_WaitEventTimeout(&e, left)) {
                handle(e);
                pump();
                return true;
            }
            pump();
        }
        return window_ != nullptr;
    }

    // With the last frame still on the card (/STAY) the window stays until
    // a key, or until it is closed.
    void finish(const emu::Picture& last, bool graphics) override {
        if (!graphics || !window_) return;
        present(last);
        render();
        while (window_ && !keyOrClose()) {
        }
        leaveGraphics();
    }

    void titleChanged() override {
        if (window_) SDL_SetWindowTitle(window_, title.c_str());
    }

    void notice(const std::string& line, bool fresh) override {
        if (!window_ || (!fresh && !noticeShown_)) return;
        if (fresh) noticeUntil_ = SDL_GetTicks() + kNoticeMs;
        noticeShown_ = true;
        notice_ = line;
        pending_ = true;
    }

private:
    // Waits for the next event: true for a key (not F11) or a close.
    bool keyOrClose() {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) return false;
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym != SDLK_F11) return true;
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) return true;
        handle(e);
        if (pending_) render();
        return false;
    }

    // Without a window (a prompt in the text mode) a key comes from the
    // terminal the program was started from, one key without Enter.
    bool waitTerminalKey(int ms) {
        uint16_t code = 0;
        int got = terminalKey_.wait(ms, code);
        if (got > 0 && push) push(code);
        return got >= 0;
    }

    // Sizes the window for a new picture: the largest whole-number scale
    // that fits most of the desktop.
    void fitWindow(int w, int h) {
        PixelAspect a = pixelAspect(w, h);
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable);
        Rect r = fitPicture(w, h, a, usable.w * 9 / 10, usable.h * 9 / 10);
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            SDL_SetWindowSize(window_, r.w, r.h);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        if (!shown_) {
            SDL_ShowWindow(window_);
            shown_ = true;
        }
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        texW_ = w;
        texH_ = h;
        sized_ = true;
    }

    void render() {
        if (!renderer_ || !texture_ || last_.rgb.size() < size_t(texW_) * texH_) return;
        SDL_UpdateTexture(texture_, nullptr, last_.rgb.data(), texW_ * 4);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        Rect r = fitPicture(texW_, texH_, pixelAspect(texW_, texH_), ow, oh);
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        if (noticeShown_) drawNotice(ow, oh);
        SDL_RenderPresent(renderer_);
        lastPresent_ = SDL_GetTicks();
        pending_ = false;
    }

    // The notice at the bottom left, over a dark band, in letters of a size
    // that follows the window's.
    void drawNotice(int ow, int oh) {
        int scale = std::max(1, std::min(ow, oh * 4 / 3) / 400);
        int pad = 3 * scale;
        SDL_Rect band{2 * pad, oh - 2 * pad - kOsdGlyphHeight * scale - 2 * pad,
                      osdTextWidth(notice_) * scale + 2 * pad, kOsdGlyphHeight * scale + 2 * pad};
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 176);
        SDL_RenderFillRect(renderer_, &band);
        std::vector<SDL_Rect> dots;
        osdTextDots(notice_, [&](int x, int y) {
            dots.push_back({band.x + pad + x * scale, band.y + pad + y * scale, scale, scale});
        });
        SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
        SDL_RenderFillRects(renderer_, dots.data(), int(dots.size()));
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                userClosed();
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) userClosed();
                else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                         e.window.event == SDL_WINDOWEVENT_EXPOSED)
                    pending_ = true;  // drawn again at the next refresh
                break;
            case SDL_KEYDOWN: {
                if (e.key.keysym.sym == SDLK_F11) {
                    bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                    pending_ = true;
                    break;
                }
                uint16_t code = pcKeyOfSdl(e.key.keysym.sym, e.key.keysym.mod);
                if (code && push) push(code);
                break;
            }
            default:
                break;
        }
    }

    void userClosed() {
        leaveGraphics();
        if (closed) closed();
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    bool sized_ = false, shown_ = false, pending_ = false;
    uint32_t refreshMs_ = 16;
    uint32_t lastPresent_ = 0;
    // The notice over the picture, until noticeUntil_ (SDL's milliseconds).
    static constexpr uint32_t kNoticeMs = 1000;
    std::string notice_;
    bool noticeShown_ = false;
    uint32_t noticeUntil_ = 0;
    TerminalKey terminalKey_;
    emu::Picture last_;
};

}  // namespace

std::unique_ptr<Backend> makeWindowBackend() { return windowAvailable() ? std::make_unique<WindowBackend>() : nullptr; }

std::string windowMissing() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        return "no display can be opened (DISPLAY or WAYLAND_DISPLAY)";
    std::string sdl = sdlMissing();
    if (!sdl.empty()) return sdl;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string why = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? "" : std::string("no display can be opened: ") + SDL_GetError();
    SDL_Quit();
    return why;
}

bool windowAvailable() { return windowMissing().empty(); }

bool showErrorBox(const std::string& title, const std::string& text) {
    if (!sdlMissing().empty()) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
    SDL_Quit();
    return shown;
}

}  // namespace display

#else  // no SDL2: no window

namespace display {
std::unique_ptr<Backend> makeWindowBackend() { return nullptr; }
std::string windowMissing() { return "this program was built without window support"; }
bool showErrorBox(const std::string&, const std::string&) { return false; }
bool windowAvailable() { return false; }
}  // namespace display

#endif
