// COLOR_256 and COLOR_64 chunks: palette entries written straight to the
// VGA DAC.  Both take the payload after the chunk header and its length.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Components are 8-bit intensities, sent to the DAC shifted right by two.
void loadPalette256(FarPtr payload, uint16_t length);
// Components are 6-bit intensities, sent unchanged.
void loadPalette64(FarPtr payload, uint16_t length);
