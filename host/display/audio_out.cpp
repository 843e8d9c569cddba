/*
 * Plays sound by queueing samples on an SDL device that play opens when the rate differs from the
 * one in use, which is 0 at first. A failure sets failed_, after which play returns at once, so
 * the message appears a single time. Without SDL2 the first play only prints that message.
 */
#include "host/display/audio_out.h"

#include <cstdio>
#include <vector>

#ifdef ZANTOR_HAVE_SDL2
#include <SDL.h>
#endif

namespace display {

namespace {
constexpr uint32_t kCushionMs = 60;
}  // namespace

#ifdef ZANTOR_HAVE_SDL2

AudioOut::~AudioOut() {
    if (device_) SDL_CloseAudioDevice(device_);
}

bool AudioOut::open(uint32_t rate) {
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "zantor: no audio device opens (%s); the play goes on silent\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device_) {
        std::fprintf(stderr, "zantor: no audio device opens (%s); the play goes on silent\n", SDL_GetError());
        return false;
    }
    // Recorded only after the device has opened, so play compares against a working rate.
    rate_ = rate;
    // SDL opens a device paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOut::play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t) {
    if (failed_ || count == 0) return;
    if (rate != rate_ && !open(rate)) {
        failed_ = true;
        return;
    }
    if (SDL_GetQueuedAudioSize(device_) == 0) {
        // At 11025 Hz this is 661 samples of one byte each; 0x80 is the midpoint of unsigned 8-bit
        // sound, hence silence.
        std::vector<uint8_t> silence(rate * kCushionMs / 1000, 0x80);
        SDL_QueueAudio(device_, silence.data(), uint32_t(silence.size()));
    }
    SDL_QueueAudio(device_, samples, uint32_t(count));
}

#else

AudioOut::~AudioOut() = default;
bool AudioOut::open(uint32_t) { return false; }
void AudioOut::play(const uint8_t*, size_t, uint32_t, uint64_t) {
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "zantor: no audio device opens (this zantor is built without SDL2); the play goes on silent\n");
}

#endif

}  // namespace display
