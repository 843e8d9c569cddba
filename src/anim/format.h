// The records of FLI, FLC and FLH animation files.  All multi-byte fields
// are little-endian; the records are read from the file as they stand.
#pragma once

#include <stdint.h>

enum : uint16_t {
    MAGIC_FLI = 0xAF11,
    MAGIC_FLC = 0xAF12,
    MAGIC_FLH = 0xAF44,
    MAGIC_FRAME = 0xF1FA,
    MAGIC_FRAME_F5 = 0xF5FA,  // a frame record as some files mark it
    // Records of other kinds among the frames of an FLI or FLC file, passed
    // over by their size (anim/records.h): the prefix (settings of the
    // program that wrote the file), a script, a segment table, a Huffman
    // table.
    MAGIC_PREFIX = 0xF100,
    MAGIC_SCRIPT = 0xF1E0,
    MAGIC_SEGMENT_TABLE = 0xF1FB,
    MAGIC_HUFFMAN_TABLE = 0xF1FC,
};

enum : uint16_t {
    COLOR_256 = 4,
    DELTA_FLC = 7,
    COLOR_64 = 11,
    DELTA_FLI = 12,
    BLACK = 13,
    BYTE_RUN = 15,
    FLI_COPY = 16,
    FLH_BYTE_RUN = 25,
    FLH_COPY = 26,
    FLH_DELTA = 27,
    POSTAGE_STAMP = 18,
};

// How the pixels of a file, or of the mode set, are held.  Indexed: bytes
// into the palette.  The others are direct colour: RGB555 and RGB565
// little-endian words (blue in the low bits), BGR24 three bytes blue, green,
// red, BGR32 the same and a fourth byte nothing shows.
enum PixelFormat : uint8_t { PF_INDEXED = 0, PF_RGB555 = 1, PF_RGB565 = 2, PF_BGR24 = 3, PF_BGR32 = 4 };
// Bytes a pixel of the format.
inline uint8_t pixelBytes(uint8_t format) {
    return format == PF_BGR32 ? 4 : format == PF_BGR24 ? 3 : format != PF_INDEXED ? 2 : 1;
}

#pragma pack(push, 1)
struct AnimHeader {
    uint32_t size;
    uint16_t magic;
    uint16_t frames;
    uint16_t width;
    uint16_t height;
    int16_t depth;
    uint16_t flags;
    int16_t speed;  // FLC files hold 4 bytes here; the low 2 are used
    uint8_t rest[110];
};

struct FrameHeader {
    uint32_t size;
    uint16_t magic;
    int16_t chunks;
    uint8_t reserved[8];
};

struct ChunkHeader {
    uint32_t size;
    uint16_t type;
};

struct FlhChunkHeader {
    uint32_t length;
    uint16_t type;
};
#pragma pack(pop)

static_assert(sizeof(AnimHeader) == 128, "AnimHeader is 128 bytes");
static_assert(sizeof(FrameHeader) == 16, "FrameHeader is 16 bytes");
static_assert(sizeof(ChunkHeader) == 6, "ChunkHeader is 6 bytes");
static_assert(sizeof(FlhChunkHeader) == 6, "FlhChunkHeader is 6 bytes");

// The program-wide header: filled by the play sequence's first opening,
// read by the report, the mode choice, the playback loop and the dispatch.
extern AnimHeader animHeader;

// True for the three magics the player knows, compared in the order
// FLI, FLH, FLC.
bool isAnimationMagic(uint16_t magic);
