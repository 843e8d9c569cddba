// Video memory as the cards hold it: a fixed number of zeroed bytes from
// the emulator's block cache (emu/zeroed_blocks.h), so a new card costs
// little.  Sized once, and never moved; a copy is a plain byte copy (the
// tests keep one to compare with).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "emu/zeroed_blocks.h"

namespace emu {

class VideoMemory {
public:
    explicit VideoMemory(std::size_t n) : bytes_(takeZeroedBlock(n)), size_(n) {}
    VideoMemory(const VideoMemory& o) : bytes_(takeZeroedBlock(o.size_)), size_(o.size_) {
        if (size_) std::memcpy(bytes_, o.bytes_, size_);
    }
    // Not assignable: the bytes stay where they are for the card's life (its
    // window look-up keeps a pointer into them).
    VideoMemory& operator=(const VideoMemory&) = delete;
    ~VideoMemory() { giveBackBlock(bytes_, size_); }

    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    std::size_t size() const { return size_; }
    uint8_t* begin() { return bytes_; }
    uint8_t* end() { return bytes_ + size_; }
    const uint8_t* begin() const { return bytes_; }
    const uint8_t* end() const { return bytes_ + size_; }
    uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
    bool operator==(const VideoMemory& o) const {
        return size_ == o.size_ && (size_ == 0 || std::memcmp(bytes_, o.bytes_, size_) == 0);
    }
    bool operator!=(const VideoMemory& o) const { return !(*this == o); }

private:
    uint8_t* bytes_;
    std::size_t size_;
};

}  // namespace emu
