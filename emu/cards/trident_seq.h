// The Trident 8800/8900 sequencer extensions, as both the Trident boards and
// the Everex boards built on those chips carry them.
//
// Reading SR0B gives the chip version and switches SR0D and SR0E to their
// "new mode" meaning; writing SR0B switches them back to the "old mode"
// ones.  The new-mode SR0E is the bank register: 64 KB pages, with bit 1
// inverted as it is written (a bank routine writes n XOR 02h).
#pragma once

#include <cstdint>

namespace emu {

struct TridentSequencer {
    bool newMode = false;
    uint8_t page = 0;  // the bank as the chip holds it (new-mode SR0E)
    uint8_t oldSr0d = 0, oldSr0e = 0, newSr0d = 0;

    // Sequencer index `index` read; false for the registers it does not own.
    bool read(uint8_t index, uint8_t version, uint8_t& v) {
        switch (index) {
            case 0x0B:
                newMode = true;
                v = version;
                return true;
            case 0x0D:
                v = newMode ? newSr0d : oldSr0d;
                return true;
            case 0x0E:
                v = newMode ? page : oldSr0e;
                return true;
            default:
                return false;
        }
    }

    bool write(uint8_t index, uint8_t v) {
        switch (index) {
            case 0x0B:
                newMode = false;
                return true;
            case 0x0D:
                (newMode ? newSr0d : oldSr0d) = v;
                return true;
            case 0x0E:
                if (newMode)
                    page = uint8_t((v ^ 0x02) & 0x0F);
                else
                    oldSr0e = v;
                return true;
            default:
                return false;
        }
    }

    // What a BIOS mode set leaves: bank 0, old mode.
    void modeSet() {
        page = 0;
        newMode = false;
    }
};

}  // namespace emu
