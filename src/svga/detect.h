// SuperVGA chipset detection: which chip (or VESA BIOS) the adapter
// carries, how much video memory it has, the unit its window moves in, and
// the bank routine that moves it.  The tests run once per program run.
#pragma once

#include <stdint.h>

#include "svga/video_state.h"

// Marker written before the first test: kDetectDone once detection has run.
enum : uint16_t { kDetectDone = 0x4649 };
extern uint16_t detectDone;
// Result of the first detection run.
extern uint16_t detectResult;

// 1 when a SuperVGA chipset or a VESA BIOS was recognised, 0 when none was.
// Fills videoState and installs bankRoutine on the first call; later calls
// return the first result and touch nothing.
uint16_t detectChipset();

// "<chipset name>, <memory>k" (say "Tseng 4000, 1024k") after detection.
// The text lives in this module's buffer; each call overwrites it.
const char* chipsetName();

// 0 when a VGA BIOS answers the display combination call, else 1.
uint16_t vgaMissing();

// Probes used by detection.
// True when the bits of mask in register index of the pair at port/port+1
// can be set and cleared; the register gets its old value back.
bool regBitsWritable(uint16_t port, uint8_t index, uint8_t mask);
// The same for a plain port.
bool portBitsWritable(uint16_t port, uint8_t mask);
// True when routine really maps different memory for banks a and b (tested
// through the byte at B800:0000, which gets its old values back); leaves
// bank 0 selected.
bool banksDistinct(BankRoutine routine, uint16_t a, uint16_t b);
// Sets isCirrus and the routine that selects nothing when the Cirrus
// extension key answers.
void probeCirrus();

// Program-start state of this module: detection has not run.
void resetChipsetDetection();
