/*
 * Renders printf-style text through one formatter that feeds a sink, so buffer and console output
 * follow the same rules. The formatter walks the format string, takes arguments from the va_list
 * in step with the conversions, and passes characters one at a time to the sink. The sink either
 * stores them up to the buffer's capacity or gathers them in chunks for consoleWrite, so console
 * callers must flush once formatting ends.
 */
#include "platform/format.h"

#include "platform/platform.h"

uint16_t textLength(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

namespace {

struct Sink {
    char* buf;      // null: write to the console
    uint16_t size;  // capacity of buf
    uint16_t len;   // characters produced so far (stored or not)
    char chunk[64];
    uint16_t chunkLen;

    void put(char c) {
        if (buf) {
            // One byte stays reserved for the terminator. Characters that don't fit are dropped
            // but still counted in len, which is how formatTextV detects truncation.
            if (size && len < size - 1) buf[len] = c;
        } else {
            chunk[chunkLen++] = c;
            if (chunkLen == sizeof chunk) flush();
        }
        ++len;
    }
    void flush() {
        if (!buf && chunkLen) consoleWrite(chunk, chunkLen);
        chunkLen = 0;
    }
};

void putNumber(Sink& s, uint32_t v, bool negative, unsigned base, bool upper, int width, bool leftAlign,
               bool zeroPad) {
    // Ten digits are the most a 32-bit value needs (4294967295 in decimal), so the array can't
    // overflow for bases 10 and 16.
    char digits[12];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits come out lowest first and are printed in reverse below; testing v at the end makes
    // zero yield one digit.
    do {
        digits[n++] = set[v % base];
        v /= base;
    } while (v);
    int total = n + (negative ? 1 : 0);
    if (!leftAlign && !zeroPad)
        for (int i = total; i < width; ++i) s.put(' ');
    // The sign goes after space padding but before zero padding: -42 in width 6 gives "   -42" or
    // "-00042".
    if (negative) s.put('-');
    if (!leftAlign && zeroPad)
        for (int i = total; i < width; ++i) s.put('0');
    while (n) s.put(digits[--n]);
    if (leftAlign)
        for (int i = total; i < width; ++i) s.put(' ');
}

void format(Sink& s, const char* fmt, va_list ap) {
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            s.put(*p);
            continue;
        }
        ++p;
        bool leftAlign = false, zeroPad = false;
        for (;; ++p) {
            if (*p == '-')
                leftAlign = true;
            else if (*p == '0')
                zeroPad = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        bool isLong = false;
        if (*p == 'l') {
            isLong = true;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long v = isLong ? va_arg(ap, long) : long(va_arg(ap, int));
            int32_t w = int32_t(v);
            // Negating in unsigned arithmetic keeps -2147483648 valid, giving 2147483648.
            uint32_t mag = w < 0 ? uint32_t(0) - uint32_t(w) : uint32_t(w);
            putNumber(s, mag, w < 0, 10, false, width, leftAlign, zeroPad);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long v = isLong ? va_arg(ap, unsigned long) : (unsigned long)va_arg(ap, unsigned);
            putNumber(s, uint32_t(v), false, *p == 'u' ? 10 : 16, *p == 'X', width, leftAlign, zeroPad);
            break;
        }
        case 'c':
            s.put(char(va_arg(ap, int)));
            break;
        case 's': {
            const char* t = va_arg(ap, const char*);
            if (!t) t = "(null)";
            uint16_t n = textLength(t);
            if (!leftAlign)
                for (int i = n; i < width; ++i) s.put(' ');
            for (uint16_t i = 0; i < n; ++i) s.put(t[i]);
            if (leftAlign)
                for (int i = n; i < width; ++i) s.put(' ');
            break;
        }
        case '%':
            s.put('%');
            break;
        case 0:
            // Stepping back lets the loop's own increment land on the terminator instead of beyond
            // it.
            --p;  // a lone '%' at the end
            break;
        default:
            s.put('%');
            s.put(*p);
            break;
        }
    }
}

}  // namespace

uint16_t formatTextV(char* buf, uint16_t size, const char* fmt, va_list ap) {
    Sink s{buf, size, 0, {}, 0};
    format(s, fmt, ap);
    // With size 8 and ten characters produced, seven are stored, the zero goes to buf[7] and 7 is
    // returned.
    if (size) buf[s.len < size ? s.len : size - 1] = 0;
    return s.len < size ? s.len : uint16_t(size ? size - 1 : 0);
}

uint16_t formatText(char* buf, uint16_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    uint16_t n = formatTextV(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

void printText(const char* fmt, ...) {
    Sink s{nullptr, 0, 0, {}, 0};
    va_list ap;
    va_start(ap, fmt);
    format(s, fmt, ap);
    va_end(ap);
    // Writes the last partial chunk, which put leaves pending until 64 characters have gathered.
    s.flush();
}
