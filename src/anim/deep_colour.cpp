#include "anim/deep_colour.h"

#include "anim/family.h"
#include "anim/records.h"
#include "anim/source.h"
#include "anim/walk.h"
#include "platform/platform.h"

uint8_t deepColourFile = PF_INDEXED;

namespace {

// Records looked at for a frame with chunks, and chunks walked in it.
constexpr uint16_t kRecordsLooked = 16;
constexpr int16_t kChunksWalked = 64;

bool deepChunkType(uint16_t type) {
    switch (type) {
        case COLOR_256:
        case DELTA_FLC:
        case COLOR_64:
        case BLACK:
        case BYTE_RUN:
        case FLI_COPY:
        case POSTAGE_STAMP:
        case FLH_BYTE_RUN:
        case FLH_COPY:
        case FLH_DELTA:
            return true;
        default:
            return false;
    }
}

// Whether the chunks of the frame body at pos (body bytes) end exactly at
// its end, each size counting its 6-byte header (headerCounted) or not.
bool chunksFill(uint16_t handle, uint32_t pos, uint32_t body, int16_t chunks, bool headerCounted) {
    uint32_t at = 0;
    if (chunks > kChunksWalked) chunks = kChunksWalked;
    for (int16_t i = 0; i < chunks; ++i) {
        ChunkHeader c = {};
        if (body - at < sizeof c) return false;
        if (seekAnimation(handle, pos + at) != pos + at ||
            readAnimation(handle, nearToFar(&c, sizeof c), sizeof c) != sizeof c)
            return false;
        if (headerCounted && (c.size < sizeof c || !deepChunkType(c.type))) return false;
        const uint32_t size = headerCounted ? c.size : c.size + sizeof c;
        if (size < c.size || size > body - at) return false;
        at += size;
    }
    return at == body;
}

}  // namespace

void resetDeepColour() {
    deepColourFile = PF_INDEXED;
}

uint8_t detectDeepColour(uint16_t handle, const AnimHeader& header) {
    uint8_t format = PF_INDEXED;
    if (header.magic == MAGIC_FLC && header.depth == 16) {
        // Not the 12-byte header of the game family, which the open told
        // (anim/family.h) and settled to depth 8.
        return animFamily & AF_SHORT_HEADER ? PF_INDEXED : PF_RGB555;
    }
    if (header.magic != MAGIC_FLH) return PF_INDEXED;
    if (header.depth == 15) format = PF_RGB555;
    if (header.depth == 16) format = PF_RGB565;
    if (header.depth == 24) format = PF_BGR24;
    if (format == PF_INDEXED) return format;

    // The first frame record with chunks, past the records of the kinds a
    // walk steps over and frames without chunks.
    const uint32_t length = animationLength(handle);
    uint8_t found = PF_INDEXED;
    RecordWalk walk;
    startRecords(walk, handle, true, sizeof(AnimHeader));
    bool walking =
        length != kUnknownPosition && seekAnimation(handle, sizeof(AnimHeader)) == sizeof(AnimHeader);
    for (uint16_t n = 0; walking && n < kRecordsLooked && nextRecord(walk) == AE_OK; ++n) {
        const FrameHeader& frame = walk.record;
        if (!isFrameRecord(frame.magic) || frame.size < sizeof frame) break;
        if (frame.chunks > 0 && frame.size > sizeof frame) {
            const uint32_t body = frame.size - sizeof frame;
            const uint32_t at = walk.at + sizeof frame;
            if (chunksFill(handle, at, body, frame.chunks, true) &&
                !chunksFill(handle, at, body, frame.chunks, false))
                found = format;
            break;
        }
        walking = frame.size <= length - walk.at && passRecord(walk);
    }
    seekAnimation(handle, sizeof(AnimHeader));
    return found;
}
