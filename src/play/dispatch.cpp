// The frame dispatch.  An FLI or FLC frame body that fits the frame buffer
// is read whole into it, allocated and freed within the frame, and decoded
// in place; a longer body is decoded through a window of the buffer's size,
// refilled from the source as the chunks are read.  FLH frames are read
// record by record by showFlhFrame.
#include "play/dispatch.h"

#include "anim/dosmem.h"
#include "anim/source.h"
#include "decode/palette.h"
#include "decode/pixels.h"
#include "play/flh_frame.h"

namespace {

constexpr uint16_t kChunkHeader = sizeof(ChunkHeader);

int16_t readFrameHeader(uint16_t handle, FrameHeader& header, bool& atEnd) {
    uint32_t got = readAnimation(handle, nearToFar(&header, sizeof header), sizeof header);
    atEnd = got != sizeof header && readFoundEnd(got);
    return got == sizeof header ? AE_OK : AE_TOO_SHORT;
}

// Draws the frame whose header has just been read.
int16_t showFrame(uint16_t handle, const FrameHeader& header) {
    if (header.magic != MAGIC_FRAME) return AE_DAMAGED;
    if (header.size < sizeof(FrameHeader)) return AE_DAMAGED;
    const uint32_t bodyLength = header.size - sizeof(FrameHeader);
    if (bodyLength == 0) return AE_OK;
    if (animHeader.magic == MAGIC_FLH) return showFlhFrame(handle, header);

    uint16_t limit = frameBufferLimit;
    if (limit > kFrameBufferMax) limit = kFrameBufferMax;
    if (limit < kLookAhead) limit = kLookAhead;
    FrameWindow window;
    if (bodyLength <= limit) {
        // The common case: the whole body in one read.
        FarPtr buffer = farAlloc(uint16_t(bodyLength + 2));
        if (farIsNull(buffer)) return AE_NO_MEMORY;
        if (readAnimation(handle, buffer, bodyLength) != bodyLength) {
            farFree(buffer);
            return AE_TOO_SHORT;
        }
        windowInMemory(window, buffer, bodyLength);
    } else {
        // Served in pieces: first make sure the file holds all of it, so
        // that a cut file draws nothing of the frame.
        uint32_t here = tellAnimation(handle);
        uint32_t length = animationLength(handle);
        if (here == 0xFFFFFFFFu || length == 0xFFFFFFFFu || here > length || bodyLength > length - here)
            return AE_TOO_SHORT;
        FarPtr buffer = farAlloc(uint16_t(limit + 2));
        if (farIsNull(buffer)) return AE_NO_MEMORY;
        windowFromSource(window, buffer, limit, bodyLength, handle, here);
    }
    Surface surface = frameSurface();
    dispatchChunks(surface, header, window, true);
    // Whatever the chunks left unread, the next frame follows the body.
    if (window.sourceAt != bodyLength) seekAnimation(handle, window.fileBase + bodyLength);
    farFree(window.buffer);
    return window.failed ? AE_TOO_SHORT : AE_OK;
}

}  // namespace

void dispatchChunks(Surface& surface, const FrameHeader& header, FrameWindow& window, bool showPalette) {
    Reader body = readerOf(window);
    for (int16_t i = 0; i < header.chunks; ++i) {
        const uint32_t chunkStart = body.position();
        if (!body.has(kChunkHeader)) return;  // the header does not fit
        const uint32_t size = body.dword();
        const uint16_t type = body.word();
        // What the payload may read: the chunk, and never past the body.  A
        // size below the header's own says nothing of the chunk's extent,
        // so such a chunk is bounded by the body alone.
        uint32_t length = body.left();
        if (size >= kChunkHeader && size - kChunkHeader < length) length = size - kChunkHeader;
        Reader payload = body.part(length);

        switch (type) {
            case COLOR_256:
                if (showPalette) loadPalette256(payload);
                break;
            case COLOR_64:
                if (showPalette) loadPalette64(payload);
                break;
            default:
                drawChunk(type, payload, surface);
                break;
        }
        if (window.failed) return;

        // A size of 0 leaves the position where it is: the same chunk is met
        // again for each remaining count.
        if (size > window.length - chunkStart) return;
        body.seek(chunkStart + size);
    }
}

int16_t showNextFrame(uint16_t handle) {
    FrameHeader header = {};
    bool atEnd;
    if (readFrameHeader(handle, header, atEnd) != AE_OK) return AE_TOO_SHORT;
    return showFrame(handle, header);
}

int16_t showFirstFrame(uint16_t handle, uint32_t& framePosition) {
    uint32_t position = sizeof(AnimHeader);
    for (;;) {
        FrameHeader header = {};
        bool atEnd;
        if (readFrameHeader(handle, header, atEnd) != AE_OK) return AE_TOO_SHORT;
        if (header.magic == MAGIC_PREFIX && animHeader.magic != MAGIC_FLH) {
            if (header.size < sizeof(FrameHeader)) return AE_DAMAGED;
            if (header.size > 0xFFFFFFFFu - position) return AE_TOO_SHORT;
            position += header.size;
            // A record that reaches past the end of the file: the copy and the
            // disk both refuse (or cannot serve) the move, the same way.
            if (header.size != sizeof(FrameHeader) && seekAnimation(handle, position) != position)
                return AE_TOO_SHORT;
            continue;
        }
        framePosition = position;
        return showFrame(handle, header);
    }
}

int16_t showRingFrame(uint16_t handle, uint32_t firstFrame) {
    FrameHeader header = {};
    bool atEnd;
    if (readFrameHeader(handle, header, atEnd) != AE_OK) {
        if (!atEnd) return AE_TOO_SHORT;
        seekAnimation(handle, firstFrame);
        return showNextFrame(handle);
    }
    return showFrame(handle, header);
}
