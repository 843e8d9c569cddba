// The 8-bit DMA controller (an 8237A at ports 00h-0Fh, with the page
// registers 87h, 83h, 81h and 82h of channels 0-3): each channel's base and
// current address and count, mode, mask and terminal count.  A device takes
// bytes from memory through read(): the address counts up within its 64 KB
// page (the page register does not carry), the count down; past the last
// byte the channel reaches terminal count, and is reloaded from its base
// registers in auto-initialise mode or masked otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace emu {

class Machine;

class Dma {
public:
    explicit Dma(Machine& m) : m_(m) {}
    void install();
    // Before a register is read: the devices catch up with the time.
    void onSync(std::function<void()> f) { sync_.push_back(std::move(f)); }

    // True when the channel would transfer: unmasked and set for reading
    // memory (memory to device).
    bool ready(int ch) const;
    bool autoInit(int ch) const { return (chan_[ch].mode & 0x10) != 0; }
    // One byte of memory to the device on channel ch; false when the
    // channel is masked.  tc: the transfer reached terminal count with it.
    bool read(int ch, uint8_t& byte, bool& tc);

private:
    struct Channel {
        uint16_t baseAddress = 0, address = 0;
        uint16_t baseCount = 0, count = 0;
        uint8_t page = 0;
        uint8_t mode = 0;
        bool masked = true;
    };
    uint8_t readPort(uint16_t port);
    void writePort(uint16_t port, uint8_t v);
    void writePage(uint16_t port, uint8_t v);
    uint8_t readPage(uint16_t port) const;

    Machine& m_;
    Channel chan_[4];
    bool flipFlop_ = false;  // false: the low byte comes next
    uint8_t status_ = 0;     // terminal count bits 0-3, cleared by a read
    std::vector<std::function<void()>> sync_;
};

}  // namespace emu
