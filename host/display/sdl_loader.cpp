// SDL2 loaded when a window is first asked for, not at program start.
//
// The program is not linked with SDL2: the window back end calls the SDL
// functions defined here, which open the library on the first call and pass
// every call on to its own function.  A play with --display=none, in the
// terminal or to PNG files never calls one, so it starts without SDL2 and
// the some fifty libraries SDL2 brings in.  Without the library a window
// cannot open: SDL_InitSubSystem fails, SDL_GetError names what is missing,
// and the other functions do nothing.
//
// Every SDL function the program calls needs its line below; one that is
// missing shows as an undefined reference when zantor is linked.
#ifdef ZANTOR_HAVE_SDL2

#include <SDL.h>

#include "host/libs/lazy_library.h"

namespace {

lazy::Library& library() {
    static lazy::Library lib("libSDL2-2.0.so.0");
    return lib;
}

void* symbol(const char* name) { return library().symbol(name); }

}  // namespace

// One SDL function: its return type, name, parameters, the arguments passed
// on and the value it gives when the library is not there.
#define ZANTOR_SDL(ret, name, params, args, fallback)                              \
    extern "C" ret SDLCALL name params {                                           \
        static const auto fn = reinterpret_cast<decltype(&name)>(symbol(#name));  \
        if (!fn) return fallback;                                                  \
        return fn args;                                                            \
    }

extern "C" const char* SDLCALL SDL_GetError(void) {
    static const auto fn = reinterpret_cast<decltype(&SDL_GetError)>(symbol("SDL_GetError"));
    if (fn) return fn();
    const char* e = library().error();
    return e ? e : "SDL2 has no SDL_GetError";
}

ZANTOR_SDL(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)
ZANTOR_SDL(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())
ZANTOR_SDL(void, SDL_Quit, (void), (), void())
ZANTOR_SDL(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)
ZANTOR_SDL(Uint32, SDL_GetTicks, (void), (), 0)
ZANTOR_SDL(int, SDL_PollEvent, (SDL_Event * event), (event), 0)
ZANTOR_SDL(int, SDL_WaitEventTimeout, (SDL_Event * event, int timeout), (event, timeout), 0)
ZANTOR_SDL(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),
           (title, x, y, w, h, flags), nullptr)
ZANTOR_SDL(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())
ZANTOR_SDL(void, SDL_ShowWindow, (SDL_Window * window), (window), void())
ZANTOR_SDL(void, SDL_SetWindowSize, (SDL_Window * window, int w, int h), (window, w, h), void())
ZANTOR_SDL(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y), void())
ZANTOR_SDL(int, SDL_SetWindowFullscreen, (SDL_Window * window, Uint32 flags), (window, flags), -1)
ZANTOR_SDL(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title), void())
ZANTOR_SDL(void, SDL_SetWindowIcon, (SDL_Window * window, SDL_Surface* icon), (window, icon), void())
ZANTOR_SDL(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,
           (void* pixels, int width, int height, int depth, int pitch, Uint32 format),
           (pixels, width, height, depth, pitch, format), nullptr)
ZANTOR_SDL(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void())
ZANTOR_SDL(int, SDL_SetRenderDrawBlendMode, (SDL_Renderer * renderer, SDL_BlendMode mode), (renderer, mode), -1)
ZANTOR_SDL(int, SDL_RenderFillRect, (SDL_Renderer * renderer, const SDL_Rect* rect), (renderer, rect), -1)
ZANTOR_SDL(int, SDL_RenderFillRects, (SDL_Renderer * renderer, const SDL_Rect* rects, int count),
           (renderer, rects, count), -1)
ZANTOR_SDL(int, SDL_ShowSimpleMessageBox, (Uint32 flags, const char* title, const char* message, SDL_Window* window),
           (flags, title, message, window), -1)
ZANTOR_SDL(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)
ZANTOR_SDL(int, SDL_GetWindowDisplayIndex, (SDL_Window * window), (window), -1)
ZANTOR_SDL(int, SDL_GetCurrentDisplayMode, (int index, SDL_DisplayMode* mode), (index, mode), -1)
ZANTOR_SDL(int, SDL_GetDisplayUsableBounds, (int index, SDL_Rect* rect), (index, rect), -1)
ZANTOR_SDL(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * window, int index, Uint32 flags),
           (window, index, flags), nullptr)
ZANTOR_SDL(void, SDL_DestroyRenderer, (SDL_Renderer * renderer), (renderer), void())
ZANTOR_SDL(int, SDL_GetRendererOutputSize, (SDL_Renderer * renderer, int* w, int* h), (renderer, w, h), -1)
ZANTOR_SDL(int, SDL_SetRenderDrawColor, (SDL_Renderer * renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a),
           (renderer, r, g, b, a), -1)
ZANTOR_SDL(int, SDL_RenderClear, (SDL_Renderer * renderer), (renderer), -1)
ZANTOR_SDL(int, SDL_RenderCopy, (SDL_Renderer * renderer, SDL_Texture* texture, const SDL_Rect* src, const SDL_Rect* dst),
           (renderer, texture, src, dst), -1)
ZANTOR_SDL(void, SDL_RenderPresent, (SDL_Renderer * renderer), (renderer), void())
ZANTOR_SDL(SDL_Texture*, SDL_CreateTexture, (SDL_Renderer * renderer, Uint32 format, int access, int w, int h),
           (renderer, format, access, w, h), nullptr)
ZANTOR_SDL(void, SDL_DestroyTexture, (SDL_Texture * texture), (texture), void())
ZANTOR_SDL(SDL_AudioDeviceID, SDL_OpenAudioDevice,
           (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained, int allowed),
           (device, iscapture, desired, obtained, allowed), 0)
ZANTOR_SDL(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void())
ZANTOR_SDL(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on), void())
ZANTOR_SDL(int, SDL_QueueAudio, (SDL_AudioDeviceID dev, const void* data, Uint32 len), (dev, data, len), -1)
ZANTOR_SDL(Uint32, SDL_GetQueuedAudioSize, (SDL_AudioDeviceID dev), (dev), 0)
ZANTOR_SDL(int, SDL_UpdateTexture, (SDL_Texture * texture, const SDL_Rect* rect, const void* pixels, int pitch),
           (texture, rect, pixels, pitch), -1)

namespace display {

std::string sdlMissing() {
    if (library().available() && symbol("SDL_InitSubSystem")) return "";
    return "the window needs SDL2, " + library().notLoaded() +
           "; --display=terminal, --capture and --export work without it";
}

}  // namespace display

#endif  // ZANTOR_HAVE_SDL2
