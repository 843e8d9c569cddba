#include "host/libs/picture_libraries.h"

#include "host/libs/lazy_library.h"

namespace libs {

namespace {

// Fills every field of t from lib; false when one is missing.
#define ZANTOR_LIB_LOAD(name) ok = (t.name = reinterpret_cast<decltype(t.name)>(lib.symbol(#name))) && ok;

#ifdef ZANTOR_HAVE_CHAFA
// The table and missing() must share this one object, so that error() tells of the same attempt to
// open the library.
lazy::Library& chafaLibrary() {
    static lazy::Library lib("libchafa.so.0");
    return lib;
}
#endif
#ifdef ZANTOR_HAVE_GIF
lazy::Library& gifLibrary() {
    static lazy::Library lib("libgif.so.7");
    return lib;
}
#endif
#ifdef ZANTOR_HAVE_IMAGEQUANT
lazy::Library& quantLibrary() {
    static lazy::Library lib("libimagequant.so.0");
    return lib;
}
#endif

}  // namespace

#ifdef ZANTOR_HAVE_CHAFA
const Chafa* chafa() {
    static const Chafa* table = [] {
        static Chafa t;
        lazy::Library& lib = chafaLibrary();
        bool ok = true;
        ZANTOR_CHAFA_FUNCTIONS(ZANTOR_LIB_LOAD)
        ZANTOR_LIB_LOAD(g_string_free)
        return ok ? &t : nullptr;
    }();
    return table;
}
#endif

#ifdef ZANTOR_HAVE_GIF
const Gif* gif() {
    static const Gif* table = [] {
        static Gif t;
        lazy::Library& lib = gifLibrary();
        bool ok = true;
        ZANTOR_GIF_FUNCTIONS(ZANTOR_LIB_LOAD)
        return ok ? &t : nullptr;
    }();
    return table;
}
#endif

#ifdef ZANTOR_HAVE_IMAGEQUANT
const Quant* quant() {
    static const Quant* table = [] {
        static Quant t;
        lazy::Library& lib = quantLibrary();
        bool ok = true;
        ZANTOR_QUANT_FUNCTIONS(ZANTOR_LIB_LOAD)
        // One thread for the library: the OpenMP threads of its parallel
        // builds spin between its calls, ten times the CPU of the work on
        // a busy machine, for a reduction that takes a small part of an
        // export.  Set before its first call.
        using SetThreads = void (*)(int);
        if (auto set = reinterpret_cast<SetThreads>(lib.symbol("omp_set_num_threads"))) set(1);
        return ok ? &t : nullptr;
    }();
    return table;
}
#endif

#undef ZANTOR_LIB_LOAD

std::string missing(Which w) {
    const char* name = w == Which::Chafa ? "terminal pictures (libchafa)"
                       : w == Which::Gif ? "GIF support (giflib)"
                                         : "HiColor palettes (libimagequant)";
    // What is there without it.
    const char* without = w == Which::Chafa ? "the window, --capture and --export work without it"
                          : w == Which::Gif ? "--capture and video export work without it"
                                            : "GIFs of 256-colour animations work without it";
    lazy::Library* lib = nullptr;
    bool loaded = false;
    switch (w) {
#ifdef ZANTOR_HAVE_CHAFA
        case Which::Chafa:
            lib = &chafaLibrary(), loaded = chafa() != nullptr;
            break;
#endif
#ifdef ZANTOR_HAVE_GIF
        case Which::Gif:
            lib = &gifLibrary(), loaded = gif() != nullptr;
            break;
#endif
#ifdef ZANTOR_HAVE_IMAGEQUANT
        case Which::Quant:
            lib = &quantLibrary(), loaded = quant() != nullptr;
            break;
#endif
        default:
            break;
    }
    if (loaded) return "";
    if (!lib) return std::string("this program was built without ") + name;
    return std::string(name) + (w == Which::Gif ? " needs " : " need ") + lib->notLoaded() + "; " + without;
}

}  // namespace libs
