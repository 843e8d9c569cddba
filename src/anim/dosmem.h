// The DOS and memory layer the animation source rests on.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// AX BX CX DX SI DI DS ES, in and out.
struct DosRegisters {
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};

// Issues software interrupt n with the registers of in, stores all eight
// into out and returns the flags (bit 0: carry).
uint16_t dosCall(uint8_t n, const DosRegisters& in, DosRegisters& out);

uint16_t dosOpen(FarPtr name, uint8_t accessMode);  // handle, 0 on failure
uint32_t dosReadBlock(uint16_t handle, FarPtr destination, uint32_t count, uint8_t function);
uint32_t dosSeek(uint16_t handle, uint32_t offset, uint8_t origin);  // 0xFFFFFFFF on failure
uint32_t dosTell(uint16_t handle);
void dosClose(uint16_t handle);

FarPtr normalizePointer(FarPtr p);
// Conventional-memory blocks of up to 65,535 bytes (DOS function 48h).
// Returns a null pointer when no block can be had.
FarPtr farAlloc(uint16_t size);
void farFree(FarPtr p);
