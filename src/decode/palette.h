// COLOR_256 and COLOR_64 chunks: palette entries written straight to the
// VGA DAC.  Both read the payload after the chunk header.
#pragma once

#include <stdint.h>

#include "anim/frame_reader.h"

// Components are 8-bit intensities, sent to the DAC shifted right by two.
void loadPalette256(Reader& payload);
// Components are 6-bit intensities, sent unchanged.
void loadPalette64(Reader& payload);
// Reads the packets of either palette chunk as the loaders do, and sends
// nothing to the DAC.
void walkPalette(Reader& payload);
