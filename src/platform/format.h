// Formatted text for the console and for the player's small text buffers,
// the same on every target: %s %d %i %u %x %X %c %ld %lu %lx %% with an
// optional '-' or '0' flag and a width.  No floating point.
#pragma once

#include <stdarg.h>
#include <stdint.h>

// Formats into buf (size bytes, always zero-terminated when size > 0).
// Returns the length of the text written, without the zero.
uint16_t formatText(char* buf, uint16_t size, const char* fmt, ...);
uint16_t formatTextV(char* buf, uint16_t size, const char* fmt, va_list ap);

// Formats and writes to standard output.
void printText(const char* fmt, ...);

// Length of a zero-terminated text.
uint16_t textLength(const char* s);
