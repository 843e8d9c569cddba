/*
 * Walks an animation file by reading a record header, judging its kind and seeking past what the
 * caller does not want, then walks a frame body's chunks through a bounded reader. startRecords
 * must come before nextRecord, and passRecord relies on the header and position nextRecord left in
 * the RecordWalk. ChunkWalk keeps its own place in the body and checks the window's failure flag
 * before moving on.
 */
#include "anim/walk.h"

#include "anim/deep_colour.h"
#include "anim/source.h"

namespace {
constexpr uint16_t kChunkHeader = sizeof(ChunkHeader);
}  // namespace

bool isFrameRecord(uint16_t magic) { return magic == MAGIC_FRAME || magic == MAGIC_FRAME_F5; }

bool isNonFrameRecord(uint16_t magic) {
    return magic == MAGIC_PREFIX || magic == MAGIC_SCRIPT || magic == MAGIC_SEGMENT_TABLE ||
           magic == MAGIC_HUFFMAN_TABLE;
}

bool isAudioRecord(uint16_t magic) { return magic == kAudioRecord; }

uint32_t recordExtent(const FrameHeader& record) {
    return isAudioRecord(record.magic) ? record.size + kAudioRecordHeader : record.size;
}

bool stepsOverRecords() { return animHeader.magic != MAGIC_FLH || deepColourFile != PF_INDEXED; }

void startRecords(RecordWalk& w, uint16_t handle, bool steps, uint32_t at) {
    w.handle = handle;
    w.steps = steps;
    w.givesAudio = false;
    w.at = at;
    w.record = FrameHeader{};
    w.got = 0;
    w.end = RE_NONE;
    w.prefixes = 0;
    w.others = 0;
    w.audio = 0;
}

int16_t nextRecord(RecordWalk& w) {
    w.prefixes = w.others = w.audio = 0;
    for (;;) {
        w.got = readAnimation(w.handle, nearToFar(&w.record, sizeof w.record), sizeof w.record);
        w.end = RE_NONE;
        if (w.got == sizeof w.record && isFrameRecord(w.record.magic)) return AE_OK;
        if (w.got != sizeof w.record && readFoundEnd(w.got)) {
            w.end = RE_AT_END;
            return AE_TOO_SHORT;
        }
        w.end = RE_HEADER_CUT;
        // Six bytes give size and kind, enough to step over a short record at the file's end. The
        // failure value is huge, so it needs its own test.
        if (w.got == kSourceFailed || w.got < kRecordHeader) return AE_TOO_SHORT;
        const bool audio = w.steps && isAudioRecord(w.record.magic);
        if (!w.steps || (!audio && !isNonFrameRecord(w.record.magic)) || (audio && w.givesAudio)) {
            if (w.got != sizeof w.record) return AE_TOO_SHORT;
            w.end = RE_NONE;
            return AE_OK;  // a bad magic is the frame read's to refuse
        }
        if (audio && w.got != sizeof w.record) return AE_TOO_SHORT;
        w.end = RE_BAD_STEP;
        if (!audio && w.record.size < kRecordHeader) return AE_DAMAGED;
        if (w.at == kUnknownPosition) {
            const uint32_t here = tellAnimation(w.handle);
            // A position below the bytes just read would wrap the subtraction.
            if (here == kSourceFailed || here < w.got) return AE_TOO_SHORT;
            w.at = here - w.got;
        }
        const uint32_t length = animationLength(w.handle);
        const uint32_t extent = recordExtent(w.record);
        // Testing w.at first keeps length - w.at from wrapping. The last test catches an audio
        // extent that wrapped: size FFFFFFF8h plus 16 gives 8.
        if (length == kSourceFailed || w.at > length || extent > length - w.at || extent < w.record.size)
            return AE_TOO_SHORT;
        if (audio) {
            if (w.audio != 0xFFFF) ++w.audio;
        } else if (w.record.magic == MAGIC_PREFIX) {
            if (w.prefixes != 0xFFFF) ++w.prefixes;
        } else if (w.others != 0xFFFF) {
            ++w.others;
        }
        w.at += extent;
        // The seek is absolute because the header read may already have gone past the end of a
        // very short record.
        if (seekAnimation(w.handle, w.at) != w.at) {
            w.end = RE_HEADER_CUT;
            return AE_TOO_SHORT;
        }
    }
}

bool passRecord(RecordWalk& w) {
    // With w.at still kUnknownPosition this sum would be meaningless.
    w.at += recordExtent(w.record);
    return seekAnimation(w.handle, w.at) == w.at;
}

ChunkWalk::ChunkWalk(FrameWindow& w, int16_t chunks)
    : window(&w), body(readerOf(w)), left(chunks), start(0), size(0), met(false) {}

bool ChunkWalk::next(uint16_t& type, Reader& payload) {
    if (met) {
        // Comparing with the remainder avoids overflow in start + size: at start 10 of 45 stated
        // bytes, size 40 exceeds 35 and ends the walk.
        if (window->failed || size > window->stated - start) return false;
        body.seek(start + size);
    }
    if (left <= 0) return false;
    --left;
    start = body.position();
    if (!body.has(kChunkHeader)) return false;
    size = body.dword();
    type = body.word();
    met = true;
    uint32_t length = body.left();
    // Size 20 with 50 bytes left gives a 14-byte payload; size 4 would wrap if subtracted, so it
    // keeps all 50.
    if (size >= kChunkHeader && size - kChunkHeader < length) length = size - kChunkHeader;
    payload = body.part(length);
    return true;
}
