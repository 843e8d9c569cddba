// The interrupt controller (the master 8259A at ports 20h and 21h): the
// request lines IRQ 0-7, the mask register and the request register a
// program reads through the third operation command word.
//
// The emulated PC has no processor of its own to take an interrupt, so a
// request is never acknowledged: it stands in the request register for as
// long as its device holds the line, whether masked or not, and a program
// that has masked the line sees it there (OCW3 0Ah, then a read of 20h).
// Devices say where their line is through line(); before a read the
// controller asks them to catch up with the time (sync).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace emu {

class Machine;

class Pic {
public:
    explicit Pic(Machine& m) : m_(m) {}
    void install();
    // A device's line: raised or lowered.
    void line(int irq, bool raised);
    // Called before the registers are read: the devices bring their lines
    // up to the present.
    void onSync(std::function<void()> f) { sync_.push_back(std::move(f)); }
    uint8_t requests() const { return irr_; }
    uint8_t mask() const { return imr_; }

private:
    uint8_t read(uint16_t port);
    void write(uint16_t port, uint8_t v);

    Machine& m_;
    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = 0xB8;  // as the BIOS leaves it: the timer, keyboard, cascade and disks open
    bool readIsr_ = false;
    int initWord_ = 0;    // the initialisation words still to come on 21h
    bool icw4_ = false;
    std::vector<std::function<void()>> sync_;
};

}  // namespace emu
