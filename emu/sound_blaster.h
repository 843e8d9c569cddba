// A Sound Blaster 16 at base 220h (or 240h), its 8-bit output on a DMA
// channel (1 by default) and its interrupt on IRQ 5 or 7.
//
// The DSP: reset at base+6 (1 then 0; AAh to read), data to read at
// base+Ah while bit 7 of base+Eh is set, commands and their bytes written
// to base+Ch (bit 7 of a read there is 0: always ready); a read of base+Eh
// also acknowledges the 8-bit interrupt.  Commands: 10h one sample, 14h
// single-cycle 8-bit DMA output (length - 1), 1Ch auto-initialised output
// of the block size set by 48h, C0h-CFh the 8-bit output of the 4.xx DSP
// (mode, length - 1; auto-initialised with bit 2), 40h time constant, 41h
// and 42h rate in Hz, D0h/D4h halt and continue, DAh leave auto-init after
// the block, D1h/D3h/D8h speaker (a 16 plays whatever it says, as the real
// card does), E0h identification, E1h version (4.05), F2h interrupt.  The
// mixer at base+4/+5 answers the interrupt (80h) and DMA (81h) settings and
// the interrupt status (82h).
//
// Time is the interval timer's count of input cycles: a transfer of rate
// samples a second takes its bytes from the DMA channel as the cycles pass,
// whenever the card, the DMA controller or the interrupt controller is
// accessed, and hands them to the sink stamped with the cycle of the
// first.  At the end of a block it raises its interrupt line, which stays
// up until acknowledged; a program waiting on the timer meanwhile is let on
// to that moment (Timer::addEventSource).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <functional>
#include <vector>

namespace emu {

class Machine;
class Dma;
class Pic;

// Where the card's output goes: unsigned 8-bit mono samples at rate, the
// first of them due at the timer cycle given.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycle) = 0;
    // True for a sink that plays as the time passes (the host's audio): it
    // gets nothing of what the card plays while the clock is virtual (the
    // fast run up to a frame a seek asks for).
    virtual bool realTimeOnly() const { return false; }
};

// A sink that keeps everything (tests, the recorder).
struct CapturedSound : AudioSink {
    struct Run {
        uint64_t cycle;  // when its first sample is due
        uint32_t rate;
        std::vector<uint8_t> samples;
    };
    std::vector<Run> runs;  // runs that follow each other without a gap are one
    void play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycle) override;
    std::vector<uint8_t> all() const;  // every sample, in order
};

struct SoundBlasterOptions {
    uint16_t base = 0x220;
    uint8_t irq = 7;
    uint8_t dma = 1;
};

class SoundBlaster {
public:
    // clock: the timer's cycles; realTime: whether they follow the host's clock.
    SoundBlaster(Machine& m, Dma& dma, Pic& pic, std::function<uint64_t()> clock, std::function<bool()> realTime,
                 SoundBlasterOptions o);
    void install();
    // The BLASTER variable of this card: "A220 I7 D1 T6".
    std::string blaster() const;
    void setSink(AudioSink* sink) { sink_ = sink; }
    // Brings the output up to the present.
    void sync();
    // The cycle at which the block playing ends (~0: none plays).
    uint64_t blockEnd() const;
    // Bytes taken from memory, blocks ended (tests).
    uint64_t samplesPlayed() const { return played_; }
    uint32_t rate() const { return rate_; }

private:
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t v);
    void reset();
    void command(uint8_t c);
    void run(uint8_t c);
    void startOutput(uint32_t length, bool autoInit);
    void raise();
    void emit(const uint8_t* s, size_t n, uint64_t cycle);

    Machine& m_;
    Dma& dma_;
    Pic& pic_;
    std::function<uint64_t()> clock_;
    std::function<bool()> realTime_;
    SoundBlasterOptions o_;
    AudioSink* sink_ = nullptr;

    bool resetHigh_ = false;
    std::deque<uint8_t> out_;
    uint8_t cmd_ = 0;
    int argsWanted_ = -1;  // -1: no command in progress
    std::vector<uint8_t> args_;
    uint32_t rate_ = 22050;
    bool speaker_ = false;
    uint16_t blockSize_ = 0x7FF;
    uint8_t mixerIndex_ = 0;
    bool irqPending_ = false;

    // The transfer running.
    bool active_ = false;
    bool autoInit_ = false;
    bool paused_ = false;
    bool leaveAutoInit_ = false;
    uint32_t blockLength_ = 0;
    uint32_t left_ = 0;       // bytes left in the block
    uint64_t start_ = 0;      // cycle of the transfer's first sample (or of its resumption)
    uint64_t produced_ = 0;   // samples since start_
    uint64_t played_ = 0;
};

}  // namespace emu
