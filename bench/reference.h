// A plain decoder of FLI, FLC and FLH files into a flat buffer, with no
// emulated PC: the measure the player's frame rate is set against in the
// benchmarks, and a second reading of the chunk grammars that the tests
// hold the player's pictures to.
//
// The whole file is in memory.  Pixels go to a buffer of the animation's
// size (FLI, FLC: one byte a pixel, width bytes a line; FLH: the hicolor
// screen's layout, two bytes a pixel and `pitch` bytes a line, 64 KB banks
// one after the other), the palette to 256 DAC entries of 6 bits.  Every
// read and write is bounded by the payload and the buffer: a damaged file
// gives a wrong picture, never a read or write outside them.
//
// Lines of BYTE_RUN are decoded until they cover the width: the packet
// count byte at the start of each line is read and passed over, and a
// packet that runs past the width is cut at the line's end.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace reference {

class Animation {
public:
    // Takes the file's bytes; false with a reason when they are not an
    // FLI, FLC or FLH file with at least one frame.  hicolorPitch: bytes a
    // screen line of an FLH file (0: 1280 up to a width of 640, else twice
    // the width).
    bool open(std::vector<uint8_t> file, std::string& error, uint32_t hicolorPitch = 0);

    // Decodes the next frame in the order of a looping play: frame 1, then
    // 2 .. N and the ring frame, then 2 .. N again.  False when the file
    // ends inside a frame record or a frame record is damaged; the
    // position then goes back to frame 2.
    bool nextFrame();

    // The picture as 0xRRGGBB pixels, width x height, each component
    // widened from the DAC's 6 bits (FLH: from 5 bits of a 15-bit pixel)
    // as a screen shows it.
    std::vector<uint32_t> rgb() const;

    uint16_t magic() const { return magic_; }
    uint16_t frames() const { return frames_; }  // the header's count (the ring frame not counted)
    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }

private:
    void decodeChunks(size_t at, size_t end, uint16_t chunks);
    void decodeHiColor(size_t at, size_t end, uint16_t records);

    void palette(const uint8_t* p, size_t n, int shift);
    void byteRun(const uint8_t* p, size_t n);
    void deltaFli(const uint8_t* p, size_t n);
    void deltaFlc(const uint8_t* p, size_t n);
    void copy(const uint8_t* p, size_t n);
    void hiColorByteRun(const uint8_t* p, size_t n, uint16_t lines);
    void hiColorDelta(const uint8_t* p, size_t n, uint16_t records);

    std::vector<uint8_t> file_;
    std::vector<uint8_t> pixels_;  // FLI/FLC: width x height; FLH: banks of 64 KB
    uint8_t dac_[768] = {};
    uint16_t magic_ = 0, frames_ = 0, width_ = 0, height_ = 0;
    uint32_t pitch_ = 0;  // FLH only
    size_t first_ = 0, second_ = 0, next_ = 0;  // offsets of frame 1, frame 2 and the next frame
    uint32_t number_ = 0;                       // the next frame's number (N + 1: the ring frame)
};

}  // namespace reference
