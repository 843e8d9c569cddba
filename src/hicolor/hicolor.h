// The HiColor adapter: which of the three kinds of 15-bit colour card is
// present, setting its HiColor modes, and mapping 64 KB banks of its video
// memory into the window at A000:0000.
#pragma once

#include <stdint.h>

// The card found by the last detectHiColorCard.
enum : uint16_t {
    HICOLOR_NONE = 0,
    HICOLOR_VESA = 1,       // a VESA BIOS answers
    HICOLOR_TSENG4000 = 2,  // a Tseng ET4000 with a HiColor DAC
    HICOLOR_ATIXL = 3,      // an ATI BIOS that offers mode 72h
};
extern uint16_t HiColorCard;

// --- detection ----------------------------------------------------------------
// Runs the probes in the order VESA, Tseng 4000 (and then its DAC), ATI XL;
// stores the first that passes in HiColorCard and returns it.
uint16_t detectHiColorCard();
// Each probe gives 1 when its card answers, else 0.
uint16_t probeVesaBios();
uint16_t probeTseng4000();
uint16_t probeHiColorDac();  // leaves the DAC pixel mask at FFh
uint16_t probeAtiXl();
// The DAC type for the report: "UNKNOWN." when no Tseng 4000 is present,
// a null pointer when its BIOS does not answer the DAC query.  The text
// lives in this module's buffer until the next call.
const char* dacTypeName();

// --- modes and banks ----------------------------------------------------------
// Bytes between screen lines of the HiColor mode that was set.
extern uint16_t hiColorBytesPerLine;
// VESA: the window granularity in KB of the mode that was set.
extern uint16_t hiColorWindowGranularityKB;
// ATI: the port of the extended registers (from the video BIOS ROM).
extern uint16_t atiExtendedPort;
// The bank selectHiColorBank mapped last; 200 (no bank) at start.
extern uint16_t mappedHiColorBank;

// HiColor mode numbers 0 to 5; see hiColorModeName.  Each returns 1 when
// the mode is set, 0 when it is not.  With checkCard the setters repeat
// their card's probe first and fail when it does not pass.
uint16_t setHiColorMode(uint16_t mode, bool checkCard);
uint16_t setVesaHiColorMode(uint16_t mode, bool checkCard);
uint16_t setTsengHiColorMode(uint16_t mode, bool checkCard);
uint16_t setAtiHiColorMode(uint16_t mode, bool checkCard);

// Maps the 64 KB bank (0 to 255) into the window; a bank that is mapped
// already costs nothing.
void selectHiColorBank(uint16_t bank);

// Index to port, data read and written at port + 1: the bits of mask take
// those of value, the others keep theirs.
void modifyIndexedRegister(uint16_t port, uint8_t index, uint8_t mask, uint8_t value);

const char* hiColorCardName(uint16_t card);
const char* hiColorModeName(uint16_t card, uint16_t mode);

// Program-start state of the module (tests).
void resetHiColor();
