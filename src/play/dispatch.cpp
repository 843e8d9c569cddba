// The frame dispatch.  An FLI or FLC frame body is read whole into one
// buffer, allocated and freed within the frame, and decoded in place; FLH
// frames are read record by record by showFlhFrame.
#include "play/dispatch.h"

#include "anim/dosmem.h"
#include "anim/source.h"
#include "decode/banked.h"
#include "decode/palette.h"
#include "decode/window.h"
#include "play/flh_frame.h"

namespace {

constexpr uint16_t kChunkHeader = sizeof(ChunkHeader);
// The longest FLI/FLC body: the buffer holds it and two spare bytes (a read
// from the extended-memory copy may store one byte more than asked).
constexpr uint32_t kMaxBody = 65533;

// Byte pos of the body at body, as an address whose offset is below 16, so
// that what follows it is reached without the offset wrapping.
FarPtr bodyAt(FarPtr body, uint32_t pos) {
    uint32_t at = uint32_t(body.off) + pos;
    return makeFar(uint16_t(body.seg + (at >> 4)), uint16_t(at & 0x0F));
}

}  // namespace

void dispatchChunks(const FrameTarget& target, const FrameHeader& header, FarPtr body, bool showPalette) {
    if (header.size < sizeof(FrameHeader)) return;
    const uint32_t bodyLength = header.size - sizeof(FrameHeader);
    if (bodyLength > kMaxBody) return;
    const uint16_t end = uint16_t(bodyLength);
    const bool flc = animHeader.magic == MAGIC_FLC;

    uint16_t pos = 0;
    for (int16_t i = 0; i < header.chunks; ++i) {
        if (uint32_t(pos) + kChunkHeader > end) return;  // the header does not fit
        FarPtr chunk = bodyAt(body, pos);
        uint16_t size = uint16_t(peekW(chunk));  // the low 16 bits of the size field
        uint16_t type = peekW(farAdd(chunk, 4));
        FarPtr payload = bodyAt(body, uint32_t(pos) + kChunkHeader);
        // What the payload may read: the chunk, and never past the body.  A
        // size below the header's own says nothing of the chunk's extent,
        // so such a chunk is bounded by the body alone.
        uint16_t length = uint16_t(end - pos - kChunkHeader);
        if (size >= kChunkHeader && uint16_t(size - kChunkHeader) < length)
            length = uint16_t(size - kChunkHeader);
        // Decoders address the payload by 16-bit offsets from here.
        if (uint32_t(payload.off) + length > 0x10000u) length = uint16_t(0x10000u - payload.off);

        switch (type) {
            case COLOR_256:
                if (showPalette) loadPalette256(payload, length);
                break;
            case COLOR_64:
                if (showPalette) loadPalette64(payload, length);
                break;
            case DELTA_FLC:
                decodeDeltaFlc(payload, target.pixels, length);
                break;
            case DELTA_FLI:
                if (flc)
                    decodeDeltaFliBanked(payload, length);
                else
                    decodeDeltaFli(payload, target.pixels, length);
                break;
            case BLACK:
                if (flc)
                    clearFrameBanked(target.width, target.height);
                else
                    clearFrame(target.pixels, 32000);
                break;
            case BYTE_RUN:
                if (flc)
                    decodeByteRunBanked(payload, target.pixels, target.height, length);
                else
                    decodeByteRun(payload, target.pixels, target.height, length);
                break;
            case FLI_COPY:
            case FLH_COPY:
                if (flc)
                    copyFrameBanked(payload, target.width, target.height, length);
                else
                    copyFrame(payload, target.pixels, 32000, length);
                break;
            default:
                break;  // FLH types and unknown types are passed over
        }

        // A size of 0 leaves the position where it is: the same chunk is met
        // again for each remaining count.
        if (uint32_t(pos) + size > end) return;
        pos = uint16_t(pos + size);
    }
}

int16_t showNextFrame(uint16_t handle) {
    FrameHeader header = {};
    if (readAnimation(handle, nearToFar(&header, sizeof header), sizeof header) != sizeof header)
        return AE_TOO_SHORT;
    if (header.magic != MAGIC_FRAME) return AE_DAMAGED;
    if (header.size < sizeof(FrameHeader)) return AE_DAMAGED;
    const uint32_t bodyLength = header.size - sizeof(FrameHeader);
    if (bodyLength == 0) return AE_OK;
    if (animHeader.magic == MAGIC_FLH) return showFlhFrame(handle, header);
    if (bodyLength > kMaxBody) return AE_NO_MEMORY;

    FarPtr buffer = farAlloc(uint16_t(bodyLength + 2));
    if (farIsNull(buffer)) return AE_NO_MEMORY;
    if (readAnimation(handle, buffer, bodyLength) != bodyLength) {
        farFree(buffer);
        return AE_TOO_SHORT;
    }
    dispatchChunks(frameTarget, header, buffer, true);
    farFree(buffer);
    return AE_OK;
}
