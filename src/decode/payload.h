// The bounded reader every decoder takes its chunk payload through.
//
// A payload is `left` bytes from `at` on.  A decoder asks has(n) once for
// each packet it is about to take and stops the chunk when the packet does
// not fit: what was drawn before it stays.  The reads themselves never go
// past the end either -- a read beyond it yields 0 and moves nothing -- so
// a decoder that forgets to ask still cannot read outside its chunk.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

struct Payload {
    FarPtr at;      // the next byte
    uint16_t left;  // bytes that may still be read

    bool has(uint16_t n) const { return left >= n; }

    uint8_t byte() {
        if (left < 1) return 0;
        uint8_t v = peekB(at);
        at = farAdd(at, 1);
        left = uint16_t(left - 1);
        return v;
    }

    uint16_t word() {
        if (left < 2) {
            left = 0;
            return 0;
        }
        uint16_t v = peekW(at);
        at = farAdd(at, 2);
        left = uint16_t(left - 2);
        return v;
    }

    // Passes over n bytes (at most what is left) and returns where they
    // start, for a block copy out of the payload.
    FarPtr take(uint16_t n) {
        FarPtr start = at;
        if (n > left) n = left;
        at = farAdd(at, n);
        left = uint16_t(left - n);
        return start;
    }
};

inline Payload payloadAt(FarPtr at, uint16_t length) {
    Payload p;
    p.at = at;
    p.left = length;
    return p;
}
