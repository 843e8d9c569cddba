/*
 * Keeps four channel records that a program fills through port writes and a device drains with
 * read(). install() connects the ports to their handlers. The handlers and read() work on the same
 * records, so a register read shows how far a transfer has got; the sync callbacks run first so
 * that devices can catch up. A single flip-flop, shared by the channels, picks the low or high
 * byte of the 16-bit registers.
 */
#include "emu/dma.h"

#include "emu/machine.h"

namespace emu {

namespace {
// The page register of each channel.
constexpr uint16_t kPagePort[4] = {0x87, 0x83, 0x81, 0x82};
}  // namespace

void Dma::install() {
    m_.mapPorts(0x00, 0x0F, [this](uint16_t p) { return readPort(p); },
                [this](uint16_t p, uint8_t v) { writePort(p, v); });
    m_.mapPorts(0x81, 0x83, [this](uint16_t p) { return readPage(p); },
                [this](uint16_t p, uint8_t v) { writePage(p, v); });
    m_.mapPorts(0x87, 0x87, [this](uint16_t p) { return readPage(p); },
                [this](uint16_t p, uint8_t v) { writePage(p, v); });
}

// Mode bits 2-3 give the direction, and 10b is memory to device. read() itself tests only the
// mask.
bool Dma::ready(int ch) const { return !chan_[ch].masked && (chan_[ch].mode & 0x0C) == 0x08; }

bool Dma::read(int ch, uint8_t& byte, bool& tc) {
    Channel& c = chan_[ch];
    tc = false;
    if (c.masked) return false;
    byte = m_.read8((uint32_t(c.page) << 16) | c.address);
    c.address = uint16_t((c.mode & 0x20) ? c.address - 1 : c.address + 1);
    // The test sees the count before the decrement, so a count of N moves N + 1 bytes: at 0 the
    // next byte ends the transfer.
    if (c.count-- == 0) {
        tc = true;
        status_ = uint8_t(status_ | (1u << ch));
        if (c.mode & 0x10) {
            c.address = c.baseAddress;
            c.count = c.baseCount;
        } else {
            c.masked = true;
        }
    }
    return true;
}

uint8_t Dma::readPort(uint16_t port) {
    for (auto& f : sync_) f();
    if (port < 8) {
        Channel& c = chan_[port >> 1];
        const uint16_t v = (port & 1) ? c.count : c.address;
        const uint8_t b = flipFlop_ ? uint8_t(v >> 8) : uint8_t(v);
        flipFlop_ = !flipFlop_;
        return b;
    }
    if (port == 0x08) {
        const uint8_t s = status_;
        status_ = 0;
        return s;
    }
    return 0xFF;
}

void Dma::writePort(uint16_t port, uint8_t v) {
    for (auto& f : sync_) f();
    if (port < 8) {
        Channel& c = chan_[port >> 1];
        uint16_t& base = (port & 1) ? c.baseCount : c.baseAddress;
        // Only one half changes at a time: from 1234h, writing 56h and then 78h gives 1256h and
        // then 7856h. The current register follows after each half.
        base = flipFlop_ ? uint16_t((base & 0x00FF) | (v << 8)) : uint16_t((base & 0xFF00) | v);
        if (port & 1)
            c.count = base;
        else
            c.address = base;
        flipFlop_ = !flipFlop_;
        return;
    }
    switch (port) {
        case 0x0A: chan_[v & 3].masked = (v & 4) != 0; break;
        case 0x0B: chan_[v & 3].mode = v; break;
        case 0x0C: flipFlop_ = false; break;
        case 0x0D:  // master clear
            flipFlop_ = false;
            status_ = 0;
            for (Channel& c : chan_) c.masked = true;
            break;
        case 0x0E:
            for (Channel& c : chan_) c.masked = false;
            break;
        case 0x0F:
            for (int i = 0; i < 4; ++i) chan_[i].masked = (v >> i) & 1;
            break;
        default: break;
    }
}

void Dma::writePage(uint16_t port, uint8_t v) {
    for (int i = 0; i < 4; ++i)
        if (kPagePort[i] == port) chan_[i].page = v;
}

uint8_t Dma::readPage(uint16_t port) const {
    for (int i = 0; i < 4; ++i)
        if (kPagePort[i] == port) return chan_[i].page;
    return 0xFF;
}

}  // namespace emu
