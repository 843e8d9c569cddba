// The Sound Blaster's output on the host's audio (SDL audio, opened with the
// first sound): unsigned 8-bit mono at the card's rate, SDL converting to
// what the device takes.  A short cushion of silence goes first, and again
// whenever the queue ran dry (a pause, a slow frame), so that the sound
// goes on without gaps.  Where no audio device opens, one line says so and
// the play goes on silent.
#pragma once

#include <cstdint>
#include <string>

#include "emu/sound_blaster.h"

namespace display {

class AudioOut : public emu::AudioSink {
public:
    AudioOut() = default;
    ~AudioOut() override;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;
    void play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycle) override;
    bool realTimeOnly() const override { return true; }

private:
    bool open(uint32_t rate);
    uint32_t device_ = 0;
    uint32_t rate_ = 0;
    bool failed_ = false;
};

}  // namespace display
