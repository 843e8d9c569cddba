/*
 * Binds FFmpeg's functions by name at run time. The first call of video() walks the function list,
 * looks each name up in its library and keeps either the full table or null for the rest of the
 * run. videoMissing() calls video() first, so the load has been tried before it reads the shared
 * error text.
 */
#include "host/libs/video_libraries.h"

#include "host/libs/lazy_library.h"

namespace libs {

#ifdef ZANTOR_HAVE_FFMPEG

namespace {

// The sonames of the FFmpeg the headers come from.
#define ZANTOR_SONAME(name, major) "lib" #name ".so." ZANTOR_STR(major)
// The major is expanded to its number before it is quoted: a major of 60 gives
// "libavformat.so.60".
#define ZANTOR_STR(x) ZANTOR_STR2(x)
#define ZANTOR_STR2(x) #x

// The first call constructs all four; later calls hand out the same objects.
lazy::Library& library(int which) {
    static lazy::Library format(ZANTOR_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR));
    static lazy::Library codec(ZANTOR_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR));
    static lazy::Library scale(ZANTOR_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR));
    static lazy::Library util(ZANTOR_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR));
    switch (which) {
        case 0: return format;
        case 1: return codec;
        case 2: return scale;
        default: return util;
    }
}
// ZANTOR_VIDEO_FUNCTIONS uses these names as its first argument, and the values must match the
// cases in library().
constexpr int Format = 0, Codec = 1, Scale = 2, Util = 3;

// What went wrong on loading, for videoMissing().
std::string& loadError() {
    static std::string e;
    return e;
}

}  // namespace

const Video* video() {
    static const Video* table = [] {
        static Video t;
        bool ok = true;
// After the first failure the remaining names are skipped, so loadError() keeps the original
// reason.
#define ZANTOR_VIDEO_LOAD(lib, name)                                                                 \
    if (ok) {                                                                                        \
        lazy::Library& l = library(lib);                                                             \
        t.name = reinterpret_cast<decltype(t.name)>(l.symbol(#name));                                \
        if (!t.name) {                                                                               \
            ok = false;                                                                              \
            loadError() = l.error() ? l.error() : std::string("a function it should have is missing: ") + #name; \
        }                                                                                            \
    }
        ZANTOR_VIDEO_FUNCTIONS(ZANTOR_VIDEO_LOAD)
#undef ZANTOR_VIDEO_LOAD
        if (ok) t.av_log_set_level(AV_LOG_ERROR);
        // A partly filled table is not handed out; a failure is kept as null and not tried again.
        return ok ? &t : nullptr;
    }();
    return table;
}

std::string videoMissing() {
    if (video()) return "";
    std::string packages;
    // Joins the names as "a, b, c and d". All four are listed, whichever one failed.
    for (int which : {Format, Codec, Scale, Util})
        packages += (packages.empty() ? "" : which == Util ? " and " : ", ") + lazy::packageOf(library(which).soname());
    return "video support (FFmpeg's libraries) needs the packages " + packages + ", which cannot be loaded (" +
           loadError() + "); GIF export and PNG frames work without them";
}

#else

std::string videoMissing() {
    return "this program was built without video support (FFmpeg's libraries)";
}

#endif

}  // namespace libs
