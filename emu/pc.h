// The whole emulated PC the player runs on: the machine with its BIOS data
// area, the interval timer, the BIOS keyboard, DOS with its drives and
// memory arena, the XMS driver, and the display adapter with its video
// BIOS.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "emu/dos.h"
#include "emu/keyboard.h"
#include "emu/dma.h"
#include "emu/machine.h"
#include "emu/pic.h"
#include "emu/sound_blaster.h"
#include "emu/timer.h"
#include "emu/xms.h"

namespace emu {

struct PcOptions {
    std::string card = "vesa";   // the adapter's name ("none": no VGA BIOS)
    bool hicolorDac = false;     // the card has a HiColor DAC
    int vramKB = -1;             // -1: the card's usual amount
    int xmsKB = 15360;           // extended memory; 0: no XMS driver
    uint16_t xmsVersion = 0x0300;
    uint16_t xmsRevision = 0x0301;
    std::string driveC = ".";              // host folder of drive C:
    std::map<char, std::string> drives;    // further drives ('D' -> folder)
    std::map<char, MemoryFile> memoryFiles;  // drives of one file in memory
    std::map<char, HostFile> hostFiles;      // drives of one host file
    Timer::Clock clock = Timer::Clock::Virtual;
    // false: the video BIOS does not know AX=1130h (font information), as
    // an older BIOS: the call comes back with the registers unchanged.
    bool fontInfo = true;
    // A Sound Blaster 16 (named by the BLASTER variable of the DOS
    // environment); false: none.
    bool soundBlaster = true;
    SoundBlasterOptions blaster;
    AudioSink* audioSink = nullptr;  // where the card's output goes (none: nowhere)
};

// A machine together with the services installed on it.
class Pc : public Machine {
public:
    explicit Pc(const PcOptions& o);
    PcOptions options;
    Timer timer;
    Keyboard keyboard;
    Dos dos;
    std::unique_ptr<Xms> xms;  // null without extended memory
    Pic pic;
    Dma dma;
    std::unique_ptr<SoundBlaster> soundBlaster;  // null without one
};

// Builds the PC and makes it the current machine.  Returns null when no
// card has that name or the card cannot have vramKB of video memory.
std::unique_ptr<Pc> makePc(const PcOptions& o);
std::unique_ptr<Machine> buildPc(const PcOptions& o);

// The services of a machine made by buildPc; null for a bare Machine.
Pc* asPc(Machine& m);

}  // namespace emu
