/*
 * Unpacks frame data into video memory within one segment. The two run-length decoders read their
 * packets front to back and keep two 16-bit offsets: a line start, advanced by the pitch after
 * each line, and a position moving along that line. The other two functions write one unbroken
 * block and ignore the pitch.
 */
#include "decode/window.h"

#include "decode/payload.h"
#include "svga/video_state.h"

void decodeByteRun(FarPtr payload, FarPtr destination, uint16_t lineCount, uint16_t length) {
    Payload in = payloadAt(payload, length);
    const uint16_t pitch = videoState.bytesPerLine;
    uint16_t lineStart = destination.off;
    for (uint16_t line = 0; line < lineCount; ++line) {
        if (!in.has(1)) return;
        uint16_t pos = lineStart;
        uint8_t packets = in.byte();
        for (uint8_t p = 0; p < packets; ++p) {
            // Two bytes are the least a packet takes, so this also covers the value byte of a run;
            // only a literal needs the second check.
            if (!in.has(2)) return;
            uint8_t count = in.byte();
            if (count < 0x80) {
                uint8_t value = in.byte();
                blockFill(makeFar(destination.seg, pos), value, count);
                pos = uint16_t(pos + count);
            } else {
                uint16_t n = uint16_t(256 - count);
                if (!in.has(n)) return;
                blockCopy(makeFar(destination.seg, pos), in.take(n), n);
                pos = uint16_t(pos + n);
            }
        }
        lineStart = uint16_t(lineStart + pitch);
    }
}

void decodeDeltaFli(FarPtr payload, FarPtr destination, uint16_t length) {
    Payload in = payloadAt(payload, length);
    const uint16_t pitch = videoState.bytesPerLine;
    if (!in.has(4)) return;
    uint16_t skipLines = in.word();
    uint16_t lines = in.word();
    // Cut to 16 bits: 10 skipped lines at a pitch of 320 start 3200 bytes in.
    uint16_t lineStart = uint16_t(destination.off + uint16_t(uint32_t(skipLines) * pitch));
    for (uint16_t line = 0; line < lines; ++line) {
        if (!in.has(1)) return;
        uint16_t pos = lineStart;
        uint8_t packets = in.byte();
        for (uint8_t p = 0; p < packets; ++p) {
            if (!in.has(2)) return;
            // The skip counts from the end of the previous packet, so packets with count 0 can add
            // up to a gap wider than 255.
            pos = uint16_t(pos + in.byte());
            uint8_t count = in.byte();
            if (count < 0x80) {
                if (!in.has(count)) return;
                blockCopy(makeFar(destination.seg, pos), in.take(count), count);
                pos = uint16_t(pos + count);
            } else {
                uint16_t n = uint16_t(256 - count);
                if (!in.has(1)) return;
                blockFill(makeFar(destination.seg, pos), in.byte(), n);
                pos = uint16_t(pos + n);
            }
        }
        lineStart = uint16_t(lineStart + pitch);
    }
}

void clearFrame(FarPtr destination, uint16_t wordCount) {
    blockFillWord(destination, 0, wordCount);
}

void copyFrame(FarPtr payload, FarPtr destination, uint16_t wordCount, uint16_t length) {
    // Held in 32 bits because 32768 words or more would overflow 16.
    uint32_t bytes = uint32_t(wordCount) * 2;
    if (bytes > length) bytes = length;
    blockCopy(destination, payload, bytes);
}
