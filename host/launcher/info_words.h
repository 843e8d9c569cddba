// The words the facts and their text and JSON forms share (host/launcher
// info.cpp and info_output.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "anim/format.h"
#include "host/launcher/info.h"

namespace info {

inline std::string hex4(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%04X", unsigned(v));
    return b;
}

inline std::string plural(uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether zantor reads the file's speed field as milliseconds: an FLC's,
// and a deep-colour file's (AF44h too, whose field the DOS program reads as
// steps).
inline bool speedInMilliseconds(const Facts& f) { return f.magic == MAGIC_FLC || f.deepFormat != PF_INDEXED; }


}  // namespace info
