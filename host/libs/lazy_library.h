// A shared library opened at its first use, not at program start: the
// program is not linked with it, and a run that never uses it never loads
// it (nor the libraries it brings).  The loaders (sdl_loader.cpp,
// picture_libraries.cpp) define the library's functions the program calls,
// each passing the call on to the library's own function.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace lazy {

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
