// The frame dispatch.  An FLI or FLC frame body that fits the frame buffer
// is read whole into it, allocated and freed within the frame, and decoded
// in place; a longer body is decoded through a window of the buffer's size,
// refilled from the source as the chunks are read.  FLH frames are read
// record by record by showFlhFrame.
#include "play/dispatch.h"

#include "anim/deep_colour.h"
#include "anim/dosmem.h"
#include "anim/family.h"
#include "anim/source.h"
#include "anim/walk.h"
#include "decode/palette.h"
#include "decode/pixels.h"
#include "play/flh_frame.h"
#include "play/sound.h"

namespace {

// Reads the header of the next frame record through the record walk, which
// steps over the records of the non-frame kinds before it (FLI and FLC) and
// gives the audio records met on the way to the sound (draw; else they are
// stepped over as well).  start: the file
// position of the record about to be read, or kUnknownPosition; on return,
// the frame record's own position where it is known.  atEnd: the file
// ended exactly where a record would begin (the ring-less rule's sign).
int16_t readFrameHeader(uint16_t handle, FrameHeader& header, bool& atEnd, uint32_t& start, bool draw) {
    RecordWalk walk;
    startRecords(walk, handle, stepsOverRecords(), start);
    walk.givesAudio = draw;
    for (;;) {
        int16_t status = nextRecord(walk);
        header = walk.record;
        atEnd = walk.end == RE_AT_END;
        start = walk.at;
        if (status != AE_OK || !isAudioRecord(header.magic)) return status;
        // The words after the kind: 0, then the sample rate.
        status = soundRecord(handle, header.size, uint16_t(header.reserved[0] | header.reserved[1] << 8));
        if (status != AE_OK) return status;
        if (walk.at != kUnknownPosition) walk.at += recordExtent(header);
    }
}

// True when every chunk the walk meets reads only bytes the file holds, so
// that the frame draws exactly as the whole record would: each chunk is read
// through as its decoder reads it, drawing nothing.  For a record that ends
// early (its size counts bytes the file does not hold, as the pad byte of
// an odd last chunk) only the chunks that reach past the end of the file
// need it; every: all of them, each read through.
bool chunksWhole(FrameWindow& window, const FrameHeader& header, const Surface& surface, bool every) {
    ChunkWalk walk(window, header.chunks);
    uint16_t type;
    Reader payload;
    while (walk.next(type, payload))
        if (every || payload.end > window.length) walkChunk(type, payload, surface);
    return !window.cut && !window.failed;
}

// Draws the frame whose header has just been read; without draw, only reads
// it as the play would, drawing and loading nothing.
int16_t showFrame(uint16_t handle, const FrameHeader& header, bool draw) {
    if (!isFrameRecord(header.magic)) return AE_DAMAGED;
    if (header.size < sizeof(FrameHeader)) return AE_DAMAGED;
    const uint32_t bodyLength = header.size - sizeof(FrameHeader);
    if (bodyLength == 0) return AE_OK;
    if (animHeader.magic == MAGIC_FLH && deepColourFile == PF_INDEXED) return showFlhFrame(handle, header, draw);

    uint16_t limit = frameBufferLimit;
    if (limit > kFrameBufferMax) limit = kFrameBufferMax;
    if (limit < kLookAhead) limit = kLookAhead;
    FrameWindow window;
    if (bodyLength <= limit) {
        // The common case: the whole body in one read.
        FarPtr buffer = farAlloc(uint16_t(bodyLength + 2));
        if (farIsNull(buffer)) return AE_NO_MEMORY;
        uint32_t got = readAnimation(handle, buffer, bodyLength);
        if (got != bodyLength) got = readToTheEnd(handle, got);
        if (got == kSourceFailed) {
            farFree(buffer);
            return AE_TOO_SHORT;
        }
        windowInMemory(window, buffer, got);
    } else {
        // Served in pieces, from what the file holds of the body.
        uint32_t here = tellAnimation(handle);
        uint32_t length = animationLength(handle);
        if (here == kSourceFailed || length == kSourceFailed || here > length) return AE_TOO_SHORT;
        uint32_t have = length - here;
        if (have > bodyLength) have = bodyLength;
        FarPtr buffer = farAlloc(uint16_t(limit + 2));
        if (farIsNull(buffer)) return AE_NO_MEMORY;
        windowFromSource(window, buffer, limit, have, handle, here);
    }
    // A record that ends early is drawn only when the end of the file cuts
    // nothing its chunks read: otherwise nothing of the frame is drawn.
    Surface surface = frameSurface();
    window.stated = bodyLength;
    if ((!draw || window.length != bodyLength) && !chunksWhole(window, header, surface, !draw)) {
        farFree(window.buffer);
        return AE_TOO_SHORT;
    }
    if (draw) dispatchChunks(surface, header, window, true);
    // Whatever the chunks left unread, the next record follows the body (or
    // the end of the file, for a record that ends early).
    if (window.sourceAt != window.length) seekAnimation(handle, window.fileBase + window.length);
    farFree(window.buffer);
    return window.failed ? AE_TOO_SHORT : AE_OK;
}

}  // namespace

void dispatchChunks(Surface& surface, const FrameHeader& header, FrameWindow& window, bool showPalette) {
    ChunkWalk walk(window, header.chunks);
    uint16_t type;
    Reader payload;
    while (walk.next(type, payload)) {
        switch (type) {
            case COLOR_256:
                // The 12-byte header's COLOR_256 chunks hold 6-bit values.
                if (showPalette && !surface.fileFormat)
                    (animFamily & AF_SHORT_HEADER ? loadPalette64 : loadPalette256)(payload);
                break;
            case COLOR_64:
                if (showPalette && !surface.fileFormat) loadPalette64(payload);
                break;
            default:
                drawChunk(type, payload, surface);
                break;
        }
    }
}

int16_t showNextFrame(uint16_t handle, bool draw) {
    FrameHeader header = {};
    bool atEnd;
    uint32_t start = kUnknownPosition;
    int16_t status = readFrameHeader(handle, header, atEnd, start, draw);
    if (status != AE_OK) return status;
    return showFrame(handle, header, draw);
}

int16_t showFirstFrame(uint16_t handle, uint32_t& framePosition, bool draw) {
    FrameHeader header = {};
    bool atEnd;
    uint32_t start = firstRecordOffset();
    int16_t status = readFrameHeader(handle, header, atEnd, start, draw);
    if (status != AE_OK) return status;
    framePosition = start;
    return showFrame(handle, header, draw);
}

int16_t showRingFrame(uint16_t handle, uint32_t firstFrame, bool draw) {
    FrameHeader header = {};
    bool atEnd;
    uint32_t start = kUnknownPosition;
    int16_t status = readFrameHeader(handle, header, atEnd, start, draw);
    if (status != AE_OK) {
        if (!atEnd) return status;
        seekAnimation(handle, firstFrame);
        return showNextFrame(handle, draw);
    }
    return showFrame(handle, header, draw);
}
