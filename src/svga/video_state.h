// What is known about the display: the detected SuperVGA chipset, its video
// memory and bank unit, the bank the window shows, and the geometry of the
// 256-colour mode that is set.
#pragma once

#include <stdint.h>

struct VideoState {
    int16_t modeNumber;
    uint16_t atiPort;
    uint16_t vesaGranularityKB;
    uint16_t currentBank;
    uint16_t bytesPerLine;
    uint16_t screenHeight;
    uint16_t screenWidth;
    uint16_t granularityKB;
    int16_t memoryKB;
    uint16_t isAcumos, isOak, isAheadB, isAheadA, isGenoa, isEverex, isAti, isChipsTech, isParadise,
        isVideo7, isVesa, isCompaq, isNcr, isTrident8900, isTrident, isTseng4000, isTseng, isCirrus;
};

extern VideoState videoState;

typedef void (*BankRoutine)(uint16_t bank);
extern BankRoutine bankRoutine;

// Maps bank n (in units of granularityKB) into the window at A000:0000.
void BankSwitch(uint16_t n);

// Program-start state: every field 0, the routine that selects nothing.
void resetVideoState();
