/*
 * Emulates the card lazily: nothing here runs on its own, and sync() works out from the clock how
 * many samples have fallen due since the last call. It pulls them through the DMA channel, passes
 * them on in batches and raises the interrupt where a block ends. Port reads and writes sync
 * first, so a command changes the state only after the time before it has been played out. Command
 * bytes gather in command() until run() can act on them, and replies queue in out_ until the
 * program reads them.
 */
#include "emu/sound_blaster.h"

#include <cstdio>
#include <string>

#include "emu/dma.h"
#include "emu/machine.h"
#include "emu/pic.h"
#include "emu/timer.h"

namespace emu {

void CapturedSound::play(const uint8_t* samples, size_t count, uint32_t rate, uint64_t cycle) {
    if (count == 0 || rate == 0) return;
    if (!runs.empty()) {
        Run& last = runs.back();
        const uint64_t end = last.cycle + last.samples.size() * Timer::kHz / last.rate;
        // Cycle stamps are rounded down, so a start within one sample period of the expected end
        // counts as gapless. At 22050 Hz, 54 cycles off still joins the run (54 * 22050 < 1193182)
        // and 55 does not.
        if (last.rate == rate && (cycle > end ? cycle - end : end - cycle) * rate < Timer::kHz) {
            last.samples.insert(last.samples.end(), samples, samples + count);
            return;
        }
    }
    runs.push_back({cycle, rate, std::vector<uint8_t>(samples, samples + count)});
}

// Silence between runs and changes of rate are lost here; use runs where timing matters.
std::vector<uint8_t> CapturedSound::all() const {
    std::vector<uint8_t> v;
    for (const Run& r : runs) v.insert(v.end(), r.samples.begin(), r.samples.end());
    return v;
}

SoundBlaster::SoundBlaster(Machine& m, Dma& dma, Pic& pic, std::function<uint64_t()> clock,
                           std::function<bool()> realTime, SoundBlasterOptions o)
    : m_(m), dma_(dma), pic_(pic), clock_(std::move(clock)), realTime_(std::move(realTime)), o_(o) {}

void SoundBlaster::install() {
    // These callbacks capture this, so the card must stay at its address for as long as they can
    // be called.
    m_.mapPorts(uint16_t(o_.base), uint16_t(o_.base + 0x0F), [this](uint16_t p) { return read(p); },
                [this](uint16_t p, uint8_t v) { write(p, v); });
    dma_.onSync([this] { sync(); });
    pic_.onSync([this] { sync(); });
}

std::string SoundBlaster::blaster() const {
    char text[32];
    std::snprintf(text, sizeof text, "A%X I%u D%u T6", unsigned(o_.base), unsigned(o_.irq), unsigned(o_.dma));
    return text;
}

void SoundBlaster::reset() {
    out_.clear();
    out_.push_back(0xAA);
    argsWanted_ = -1;
    args_.clear();
    active_ = false;
    paused_ = false;
    speaker_ = false;
    blockSize_ = 0x7FF;
    rate_ = 22050;
    // The line is lowered only if this card raised it.
    if (irqPending_) pic_.line(o_.irq, false);
    irqPending_ = false;
}

void SoundBlaster::raise() {
    irqPending_ = true;
    pic_.line(o_.irq, true);
}

void SoundBlaster::emit(const uint8_t* s, size_t n, uint64_t cycle) {
    // Counted even when no sink is set or the sink is skipped, so the total does not depend on who
    // listens.
    played_ += n;
    if (sink_ && n && rate_ && (!sink_->realTimeOnly() || realTime_())) sink_->play(s, n, rate_, cycle);
}

void SoundBlaster::sync() {
    if (!active_ || paused_ || rate_ == 0) return;
    const uint64_t now = clock_();
    if (now < start_) return;
    const uint64_t due = (now - start_) * rate_ / Timer::kHz;  // the samples whose time has passed
    uint8_t batch[1024];
    size_t n = 0;
    // The batch is stamped with the due time of its first sample, not with the present, so the
    // sink sees even timing however late sync() runs.
    uint64_t first = start_ + produced_ * Timer::kHz / rate_;
    while (produced_ < due && active_) {
        uint8_t b;
        bool tc;
        if (!dma_.read(o_.dma, b, tc)) break;  // the channel masked: the card waits for it
        batch[n++] = b;
        ++produced_;
        // left_ is at least 1 while a transfer is active, because the callers of startOutput()
        // pass length - 1 plus 1; the decrement cannot wrap.
        if (--left_ == 0) {
            raise();
            if (autoInit_ && !leaveAutoInit_) {
                left_ = blockLength_;
            } else {
                active_ = false;
            }
        }
        if (n == sizeof batch) {
            emit(batch, n, first);
            first = start_ + produced_ * Timer::kHz / rate_;
            n = 0;
        }
    }
    emit(batch, n, first);
}

uint64_t SoundBlaster::blockEnd() const {
    if (!active_ || paused_ || rate_ == 0) return ~uint64_t(0);
    const uint64_t samples = produced_ + left_;
    // Rounded up so that sync() at this cycle finds the last sample due. 2048 samples at 22050 Hz
    // give 110823; at 110822 only 2047 would be due.
    return start_ + (samples * Timer::kHz + rate_ - 1) / rate_;
}

void SoundBlaster::startOutput(uint32_t length, bool autoInit) {
    // Settles the old transfer before its counters are overwritten.
    sync();
    active_ = true;
    autoInit_ = autoInit;
    leaveAutoInit_ = false;
    paused_ = false;
    blockLength_ = left_ = length;
    start_ = clock_();
    produced_ = 0;
}

uint8_t SoundBlaster::read(uint16_t port) {
    sync();
    switch (port - o_.base) {
        case 0x0A: {
            if (out_.empty()) return 0xFF;
            const uint8_t v = out_.front();
            out_.pop_front();
            return v;
        }
        case 0x0C: return 0x7F;  // ready for a command
        case 0x0E:
            // Since sync() has already run, a block ending just now is both raised and
            // acknowledged by this one read.
            if (irqPending_) {
                irqPending_ = false;
                pic_.line(o_.irq, false);
            }
            return out_.empty() ? 0x7F : 0xFF;
        case 0x05:
            switch (mixerIndex_) {
                case 0x80: return o_.irq == 5 ? 0x02 : o_.irq == 7 ? 0x04 : o_.irq == 2 ? 0x01 : 0x08;
                case 0x81: return uint8_t(1u << o_.dma);
                case 0x82: return irqPending_ ? 0x01 : 0x00;
                default: return 0x00;
            }
        case 0x04: return mixerIndex_;
        default: return 0xFF;
    }
}

void SoundBlaster::write(uint16_t port, uint8_t v) {
    sync();
    switch (port - o_.base) {
        case 0x06:
            // Only a write with bit 0 clear that follows one with it set resets the card.
            if (v & 1)
                resetHigh_ = true;
            else if (resetHigh_) {
                resetHigh_ = false;
                reset();
            }
            return;
        case 0x0C: command(v); return;
        case 0x04: mixerIndex_ = v; return;
        default: return;
    }
}

void SoundBlaster::command(uint8_t c) {
    // While parameters are outstanding a byte is data, even if its value matches a command.
    if (argsWanted_ > 0) {
        args_.push_back(c);
        if (--argsWanted_ == 0) {
            argsWanted_ = -1;
            run(cmd_);
        }
        return;
    }
    cmd_ = c;
    args_.clear();
    int wanted = 0;
    switch (c) {
        case 0x10: case 0x40: case 0xE0: wanted = 1; break;
        case 0x14: case 0x41: case 0x42: case 0x48: wanted = 2; break;
        // B0h-BFh do nothing in run(), but their three bytes must still be swallowed or they would
        // be taken for commands.
        default: wanted = (c & 0xF0) == 0xC0 || (c & 0xF0) == 0xB0 ? 3 : 0; break;
    }
    if (wanted) {
        argsWanted_ = wanted;
        return;
    }
    run(c);
}

void SoundBlaster::run(uint8_t c) {
    const uint16_t word = args_.size() >= 2 ? uint16_t(args_[0] | (args_[1] << 8)) : 0;
    switch (c) {
        case 0x10: emit(&args_[0], 1, clock_()); break;
        case 0x14: startOutput(uint32_t(word) + 1, false); break;
        case 0x1C: startOutput(uint32_t(blockSize_) + 1, true); break;
        case 0x48: blockSize_ = word; break;
        // The divisor runs from 1 to 256, so it is never zero; a byte of 211 gives 1000000 / 45 =
        // 22222 Hz.
        case 0x40: rate_ = 1000000u / (256u - args_[0]); break;
        case 0x41:
        // High byte first, unlike word: 56h, 22h is 22050.
        case 0x42: rate_ = uint32_t(args_[0]) << 8 | args_[1]; break;
        case 0xD0:
            sync();
            paused_ = true;
            break;
        case 0xD4:
            if (paused_ && active_) {
                paused_ = false;
                // Counting restarts from now so the halted time does not fall due as samples;
                // left_ is kept, so the block resumes where it stopped.
                start_ = clock_();
                produced_ = 0;
            }
            break;
        case 0xDA: leaveAutoInit_ = true; break;
        case 0xD1: speaker_ = true; break;
        case 0xD3: speaker_ = false; break;
        case 0xD8: out_.push_back(speaker_ ? 0xFF : 0x00); break;
        case 0xE0: out_.push_back(uint8_t(~args_[0])); break;
        case 0xE1:
            out_.push_back(4);
            out_.push_back(5);
            break;
        case 0xF2: raise(); break;
        default:
            // The 4.xx DSP's 8-bit output: mode byte, then length - 1.
            if ((c & 0xF0) == 0xC0 && !(c & 0x08))
                startOutput(uint32_t(uint16_t(args_[1] | (args_[2] << 8))) + 1, (c & 0x04) != 0);
            break;
    }
}

}  // namespace emu
