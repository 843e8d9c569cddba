// A shared library opened at its first use, not at program start: the
// program is not linked with it, and a run that never uses it never loads
// it (nor the libraries it brings).  The loaders (sdl_loader.cpp,
// picture_libraries.cpp) define the library's functions the program calls,
// each passing the call on to the library's own function.
#pragma once

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace lazy {

// The Debian package a library of this soname comes in, by the rule of
// library package names: libchafa.so.0 in libchafa0, libavcodec.so.59 in
// libavcodec59, libSDL2-2.0.so.0 in libsdl2-2.0-0 (a dash where the name
// ends in a digit).
inline std::string packageOf(const char* soname) {
    std::string s = soname;
    size_t so = s.find(".so.");
    if (so == std::string::npos) return s;
    std::string name = s.substr(0, so), version = s.substr(so + 4);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool digit = !name.empty() && std::isdigit(static_cast<unsigned char>(name.back()));
    return name + (digit ? "-" : "") + version;
}

class Library {
public:
    explicit Library(const char* soname) : soname_(soname) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The function `name`, null when the library or the function is missing.
    void* symbol(const char* name) {
        open();
        return handle_ ? ::dlsym(handle_, name) : nullptr;
    }
    bool available() {
        open();
        return handle_ != nullptr;
    }
    // Why the library could not be opened; null when it was.
    const char* error() {
        open();
        return handle_ ? nullptr : message_;
    }
    const char* soname() const { return soname_; }
    // "the package P, which cannot be loaded (why)": the end of a message
    // that says what needs the library.
    std::string notLoaded(const char* why = nullptr) {
        const char* e = why ? why : error();
        return "the package " + packageOf(soname_) + ", which cannot be loaded (" +
               (e ? e : "a function it should have is missing") + ")";
    }

private:
    void open() {
        std::call_once(once_, [this] {
            handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
            if (!handle_) {
                const char* e = ::dlerror();
                std::snprintf(message_, sizeof message_, "%s", e ? e : soname_);
            }
        });
    }

    const char* soname_;
    void* handle_ = nullptr;
    char message_[512] = {};
    std::once_flag once_;
};

}  // namespace lazy
