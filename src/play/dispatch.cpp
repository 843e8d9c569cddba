// The frame dispatch.  An FLI or FLC frame body that fits the frame buffer
// is read whole into it, allocated and freed within the frame, and decoded
// in place; a longer body is decoded through a window of the buffer's size,
// refilled from the source as the chunks are read.  FLH frames are read
// record by record by showFlhFrame.
#include "play/dispatch.h"

#include "anim/dosmem.h"
#include "anim/records.h"
#include "anim/source.h"
#include "decode/palette.h"
#include "decode/pixels.h"
#include "play/flh_frame.h"

namespace {

constexpr uint16_t kChunkHeader = sizeof(ChunkHeader);
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// Reads the header of the next frame record.  Records of the non-frame
// kinds before it (FLI and FLC) are stepped over by their size: one whose
// size is below its own 6-byte header is damage, one that reaches past the
// end of the file is short.  start: the file position of the record about
// to be read, or kUnknown (then found from the read position, which costs a
// call, only when a non-frame record is met); on return, the frame record's
// own position where it is known.  atEnd: the file ended exactly where a
// record would begin (the ring-less rule's sign).
int16_t readFrameHeader(uint16_t handle, FrameHeader& header, bool& atEnd, uint32_t& start) {
    for (;;) {
        uint32_t got = readAnimation(handle, nearToFar(&header, sizeof header), sizeof header);
        atEnd = false;
        if (got == sizeof header && header.magic == MAGIC_FRAME) return AE_OK;
        if (got != sizeof header && readFoundEnd(got)) {
            atEnd = true;
            return AE_TOO_SHORT;
        }
        if (got == 0xFFFFFFFFu || got < kRecordHeader) return AE_TOO_SHORT;
        if (!isNonFrameRecord(header.magic) || animHeader.magic == MAGIC_FLH)
            return got == sizeof header ? AE_OK : AE_TOO_SHORT;  // a bad magic is the frame's to refuse
        if (header.size < kRecordHeader) return AE_DAMAGED;
        if (start == kUnknown) {
            const uint32_t here = tellAnimation(handle);
            if (here == 0xFFFFFFFFu || here < got) return AE_TOO_SHORT;
            start = here - got;
        }
        const uint32_t length = animationLength(handle);
        if (length == 0xFFFFFFFFu || start > length || header.size > length - start) return AE_TOO_SHORT;
        start += header.size;
        if (seekAnimation(handle, start) != start) return AE_TOO_SHORT;
    }
}

// The bytes of a body that the file still holds after a read of it came
// back short with got: everything up to the end of the file, or kUnknown
// when the read stopped before the end (a failed read, not a record that
// ends early).
uint32_t bodyUpToTheEnd(uint16_t handle, uint32_t got) {
    if (got == 0xFFFFFFFFu) return readFoundEnd(got) ? 0 : kUnknown;
    const uint32_t here = tellAnimation(handle);
    if (here == 0xFFFFFFFFu || here != animationLength(handle)) return kUnknown;
    return got;
}

// A record that ends early (its size counts bytes the file does not hold,
// as the pad byte of an odd last chunk): true when every chunk that the
// walk of a body of stated bytes would reach lies wholly in the part the
// window holds, so that the frame draws exactly as the whole record would.
// The walk is the one of dispatchChunks, over the record's chunk headers.
bool chunksWhole(FrameWindow& window, const FrameHeader& header, uint32_t stated) {
    Reader body = readerOf(window);
    const uint32_t have = window.length;
    uint32_t pos = 0;
    for (int16_t i = 0; i < header.chunks; ++i) {
        if (stated - pos < kChunkHeader) return true;  // the walk ends here
        if (have - pos < kChunkHeader) return false;   // a chunk header cut by the end of the file
        body.seek(pos);
        if (!body.has(kChunkHeader)) return false;
        const uint32_t size = body.dword();
        // Where the chunk's payload ends for the walk: a size below the
        // header's own bounds it by the body alone.
        const bool sized = size >= kChunkHeader && size <= stated - pos;
        if ((sized ? pos + size : stated) > have) return false;
        if (size > stated - pos) return true;  // the walk ends after this chunk
        pos += size;
    }
    return true;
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
        uint32_t got = readAnimation(handle, buffer, bodyLength);
        if (got != bodyLength) got = bodyUpToTheEnd(handle, got);
        if (got == kUnknown) {
            farFree(buffer);
            return AE_TOO_SHORT;
        }
        windowInMemory(window, buffer, got);
    } else {
        // Served in pieces, from what the file holds of the body.
        uint32_t here = tellAnimation(handle);
        uint32_t length = animationLength(handle);
        if (here == 0xFFFFFFFFu || length == 0xFFFFFFFFu || here > length) return AE_TOO_SHORT;
        uint32_t have = length - here;
        if (have > bodyLength) have = bodyLength;
        FarPtr buffer = farAlloc(uint16_t(limit + 2));
        if (farIsNull(buffer)) return AE_NO_MEMORY;
        windowFromSource(window, buffer, limit, have, handle, here);
    }
    // A record that ends early is drawn only when the end of the file cuts
    // none of its chunks: a cut one draws nothing of the frame.
    if (window.length != bodyLength && (!chunksWhole(window, header, bodyLength) || window.failed)) {
        farFree(window.buffer);
        return AE_TOO_SHORT;
    }
    Surface surface = frameSurface();
    dispatchChunks(surface, header, window, true);
    // Whatever the chunks left unread, the next record follows the body (or
    // the end of the file, for a record that ends early).
    if (window.sourceAt != window.length) seekAnimation(handle, window.fileBase + window.length);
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
    uint32_t start = kUnknown;
    int16_t status = readFrameHeader(handle, header, atEnd, start);
    if (status != AE_OK) return status;
    return showFrame(handle, header);
}

int16_t showFirstFrame(uint16_t handle, uint32_t& framePosition) {
    FrameHeader header = {};
    bool atEnd;
    uint32_t start = sizeof(AnimHeader);
    int16_t status = readFrameHeader(handle, header, atEnd, start);
    if (status != AE_OK) return status;
    framePosition = start;
    return showFrame(handle, header);
}

int16_t showRingFrame(uint16_t handle, uint32_t firstFrame) {
    FrameHeader header = {};
    bool atEnd;
    uint32_t start = kUnknown;
    int16_t status = readFrameHeader(handle, header, atEnd, start);
    if (status != AE_OK) {
        if (!atEnd) return status;
        seekAnimation(handle, firstFrame);
        return showNextFrame(handle);
    }
    return showFrame(handle, header);
}
