// Video memory as the cards hold it: a fixed number of zeroed bytes from
// the emulator's block cache (emu/zeroed_blocks.h), so a new card costs
// little.  Sized once, and never moved; a copy is a plain byte copy (the
// tests keep one to compare with).
//
// It knows how far it may have been written: every byte from zeroFrom() on
// is still zero.  Any access that may write (the non-const accessors) counts
// as writing all of it; the card's own paths that know better use address()
// and say what they wrote with wrote().  clear() then zeroes only what may
// have been written, and a mode set on fresh memory touches none of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "emu/zeroed_blocks.h"

namespace emu {

class VideoMemory {
public:
    explicit VideoMemory(std::size_t n) : bytes_(takeZeroedBlock(n)), size_(n) {}
    VideoMemory(const VideoMemory& o) : bytes_(takeZeroedBlock(o.size_)), size_(o.size_), zeroFrom_(o.zeroFrom_) {
        if (zeroFrom_) std::memcpy(bytes_, o.bytes_, zeroFrom_);
    }
    // Not assignable: the bytes stay where they are for the card's life (its
    // window look-up keeps a pointer into them).
    VideoMemory& operator=(const VideoMemory&) = delete;
    ~VideoMemory() { giveBackBlock(bytes_, size_); }

    uint8_t* data() { return all(); }
    const uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    uint8_t* begin() { return all(); }
    uint8_t* end() { return all() + size_; }
    const uint8_t* begin() const { return bytes_; }
    const uint8_t* end() const { return bytes_ + size_; }
    uint8_t& operator[](std::size_t i) { return all()[i]; }
    const uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

    // The bytes, for a caller that says with wrote() what it writes.
    uint8_t* address() { return bytes_; }
    // Bytes below end may have been written.
    void wrote(std::size_t end) {
        if (end > zeroFrom_) zeroFrom_ = end < size_ ? end : size_;
    }
    // Every byte from here on is zero.
    std::size_t zeroFrom() const { return zeroFrom_; }
    // All bytes zero, writing only those that may not be.
    void clear() {
        if (zeroFrom_) std::memset(bytes_, 0, zeroFrom_);
        zeroFrom_ = 0;
    }
    bool operator==(const VideoMemory& o) const {
        return size_ == o.size_ && (size_ == 0 || std::memcmp(bytes_, o.bytes_, size_) == 0);
    }
    bool operator!=(const VideoMemory& o) const { return !(*this == o); }

private:
    uint8_t* all() {
        zeroFrom_ = size_;
        return bytes_;
    }
    uint8_t* bytes_;
    std::size_t size_;
    std::size_t zeroFrom_ = 0;
};

}  // namespace emu
