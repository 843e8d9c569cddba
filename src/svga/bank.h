// Bank-select routines: one per chipset, each moving the 64 KB window at
// A000:0000 to bank n of video memory (n counted in the chipset's own
// granularity).  Detection installs one of them as bankRoutine; its bank
// test also calls them directly.
//
// Every routine disables interrupts, records n in videoState.currentBank
// (the VESA routine records the window position it computes), programs
// the chip and enables interrupts again, whatever their state at the call.
#pragma once

#include <stdint.h>

#include "svga/video_state.h"

void bankNothing(uint16_t n);    // G 64: no register, only currentBank
void bankVesa(uint16_t n);       // G 64: INT 10h 4F05h, window A
void bankAti(uint16_t n);        // G 64: register B2h at atiPort
void bankEverex(uint16_t n);     // G 64: SR08 bit 7, Misc Output bit 5
void bankCompaq(uint16_t n);     // G 4: GR45
void bankNcr(uint16_t n);        // G 16: SR18
void bankTrident(uint16_t n);    // G 64: SR0E in the new mode
void bankVideo7(uint16_t n);     // G 64: SRF9, SRF6, Misc Output bit 5
void bankGenoa(uint16_t n);      // G 64: SR06
void bankParadise(uint16_t n);   // G 4: GR09
void bankChipsTech(uint16_t n);  // G 16: extended register 10h
void bankTseng3000(uint16_t n);  // G 64: segment select 3CDh
void bankTseng4000(uint16_t n);  // G 64: segment select 3CDh after the key
void bankAheadA(uint16_t n);     // G 64: Misc Output bit 5 and a further register
void bankAheadB(uint16_t n);     // G 64: GR0D
void bankAcumos(uint16_t n);     // G 4: GR09 after SR06 unlock
void bankOak(uint16_t n);        // G 64: OAK register 11h
