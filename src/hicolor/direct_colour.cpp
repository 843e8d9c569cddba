/*
 * Picks a VESA direct colour mode for a picture by walking a table of sizes upward and, within
 * each size, the pixel kinds in the file's order of preference. A candidate must pass the check of
 * its mode information and then be set without error. Only then are the screen variables,
 * videoState and bankRoutine filled in, so a failed search leaves videoState as it was.
 */
#include "hicolor/direct_colour.h"

#include "anim/format.h"
#include "svga/bank.h"
#include "svga/vesa.h"
#include "svga/video_state.h"

uint8_t directColourScreen = PF_INDEXED;
uint16_t directColourMode = 0;
uint16_t directColourWidth = 0;
uint16_t directColourHeight = 0;

namespace {

constexpr uint16_t kSizes = 5;
const uint16_t kWidths[kSizes] = {320, 640, 800, 1024, 1280};
const uint16_t kHeights[kSizes] = {200, 480, 600, 768, 1024};
// The standard's numbers: 32K, 64K and 16.8M colours of each size.
const uint16_t kModes[kSizes][3] = {
    {0x10D, 0x10E, 0x10F}, {0x110, 0x111, 0x112}, {0x113, 0x114, 0x115},
    {0x116, 0x117, 0x118}, {0x119, 0x11A, 0x11B},
};
// The kinds (0: 32K, 1: 64K, 2: 16.8M) in the order tried for a file of
// each direct format.
const uint8_t kOrder[3][3] = {{0, 2, 1}, {1, 2, 0}, {2, 1, 0}};

// The pixel format of mode information in the block for kind, or
// PF_INDEXED when it is not what the kind's number should be.
uint8_t formatOfBlock(uint16_t kind, uint16_t width, uint16_t height) {
    if (!(vesaBlock[0x00] & 0x01)) return PF_INDEXED;  // not supported by this card and its memory
    if (vesaBlockWord(0x12) != width || vesaBlockWord(0x14) != height) return PF_INDEXED;
    if (vesaBlock[0x1B] != 6 || vesaBlockWord(0x10) == 0) return PF_INDEXED;  // not direct colour
    const uint8_t bits = vesaBlock[0x19], redAt = vesaBlock[0x20];
    // A 32K mode may report 15 or 16 bits, so the place of red decides: bit 10 means 5-5-5, bit 11
    // means 5-6-5.
    if (kind == 0 && (bits == 15 || bits == 16) && redAt == 10) return PF_RGB555;
    if (kind == 1 && bits == 16 && redAt == 11) return PF_RGB565;
    if (kind == 2 && bits == 24 && redAt == 16) return PF_BGR24;
    if (kind == 2 && bits == 32 && redAt == 16) return PF_BGR32;
    return PF_INDEXED;
}

}  // namespace

uint16_t setDirectColourMode(uint8_t fileFormat, uint16_t width, uint16_t height) {
    directColourScreen = PF_INDEXED;
    directColourMode = 0;
    // The format minus PF_RGB555 picks the row of kOrder, which has three rows, so other formats
    // must be turned away here.
    if (fileFormat < PF_RGB555 || fileFormat > PF_BGR24) return 0;
    if (vesaInfo() != 0x004F) return 0;
    // Read now, because vesaModeInfo below reuses the same block. The count is in 64 KB units: 16
    // gives 1024 KB.
    const int16_t memoryKB = int16_t(vesaBlock[0x12] * 64);
    uint16_t size = 0;
    while (size + 1 < kSizes && (kWidths[size] < width || kHeights[size] < height)) ++size;
    // Every kind of one size is tried before the next larger size. A 24-bit 700x300 picture starts
    // at 800x600 with 0x115, 0x114, 0x113, then goes on to 0x118. A picture larger than 1280x1024
    // starts at that last size.
    for (; size < kSizes; ++size) {
        for (uint16_t i = 0; i < 3; ++i) {
            const uint16_t kind = kOrder[fileFormat - PF_RGB555][i];
            const uint16_t mode = kModes[size][kind];
            if (vesaModeInfo(mode) != 0x004F) continue;
            const uint8_t format = formatOfBlock(kind, kWidths[size], kHeights[size]);
            if (format == PF_INDEXED) continue;
            const uint16_t pitch = vesaBlockWord(0x10);
            const uint16_t granularity = vesaBlockWord(0x04);
            if (vesaSetMode(mode) != 0x004F) continue;
            directColourScreen = format;
            directColourMode = mode;
            directColourWidth = kWidths[size];
            directColourHeight = kHeights[size];
            videoState.bytesPerLine = pitch;
            // Counted in bytes, not pixels: 640 pixels of 24 bits give 1920. The pitch may be
            // larger.
            videoState.screenWidth = uint16_t(kWidths[size] * pixelBytes(format));
            videoState.screenHeight = kHeights[size];
            videoState.vesaGranularityKB = granularity;
            videoState.granularityKB = 64;
            videoState.memoryKB = memoryKB;
            videoState.currentBank = 0xFFFF;
            bankRoutine = bankVesa;
            return 1;
        }
    }
    return 0;
}

const char* pixelFormatName(uint8_t format) {
    switch (format) {
        case PF_RGB555:
            return "15-bit";
        case PF_RGB565:
            return "16-bit";
        case PF_BGR24:
            return "24-bit";
        case PF_BGR32:
            return "32-bit";
        default:
            return "8-bit";
    }
}

void resetDirectColour() {
    directColourScreen = PF_INDEXED;
    directColourMode = 0;
    directColourWidth = 0;
    directColourHeight = 0;
}
