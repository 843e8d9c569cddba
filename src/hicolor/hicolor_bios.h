// Helpers the HiColor detection and mode setting share.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// INT 10h with r; returns AX after the call.
uint16_t hiColorVideoInt(Regs& r);
// Points ES:DI of r at the module's 256-byte buffer for VESA information.
void hiColorPointToBuffer(Regs& r);
uint8_t* hiColorVesaBuffer();
