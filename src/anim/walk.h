// The walk over an animation file: its records, and the chunks of a frame
// body.  One walk for every reader of them: the play's frame step
// (play/dispatch.cpp), the count of the records when a play first opens a
// file (scanRecords, anim/records.h), the look at the first frame that
// tells a deep-colour file (anim/deep_colour.cpp), and, through the play's
// own frame reads, the probe (zantor --info).
//
// After the 128-byte header a file is a row of records, each beginning
// with its 32-bit size and its 16-bit kind.  What each kind is to the walk
// is said in one place each:
//   - isFrameRecord: the kinds that are frames (F1FAh, and F5FAh as some
//     files mark them);
//   - isNonFrameRecord: the kinds stepped over wherever they stand in a file
//     that steps over records (prefix F100h, script F1E0h, segment table
//     F1FBh, Huffman table F1FCh);
//   - isAudioRecord: the audio records (AAAAh), whose size counts only the
//     sound after their 16-byte header (play/sound.h);
//   - recordExtent: the bytes a record takes (its size; an audio record's
//     and its header's);
//   - stepsOverRecords: the files that step over them (all but an FLH
//     file of 256 colours, whose frames only are read).
// A frame body is a row of chunks, each beginning with its 32-bit size
// (its 6-byte header included) and its 16-bit type: ChunkWalk.
#pragma once

#include <stdint.h>

#include "anim/format.h"
#include "anim/frame_reader.h"

// The size and kind every record begins with.
constexpr uint32_t kRecordHeader = 6;
// An audio record's kind, and the header its size does not count.
constexpr uint16_t kAudioRecord = 0xAAAA;
constexpr uint32_t kAudioRecordHeader = 16;
// A file position the walk does not know (yet).
constexpr uint32_t kUnknownPosition = 0xFFFFFFFFu;

bool isFrameRecord(uint16_t magic);
bool isNonFrameRecord(uint16_t magic);
bool isAudioRecord(uint16_t magic);
uint32_t recordExtent(const FrameHeader& record);
// Of the open animation (animHeader and its colour format).
bool stepsOverRecords();

// How a walk's step ended when it gave no record.
enum RecordEnd : uint8_t {
    RE_NONE,        // a record was read
    RE_AT_END,      // the file ends exactly where a record would begin
    RE_HEADER_CUT,  // the end of the file (or a failed read) cuts a record's header
    RE_BAD_STEP,    // a record to step over has a size below its own header or reaches past the end
};

struct RecordWalk {
    uint16_t handle;
    bool steps;          // records of the non-frame kinds are stepped over
    bool givesAudio;     // audio records are given to the caller (else stepped over)
    uint32_t at;         // file position of the record about to be read or just read, or kUnknownPosition
    FrameHeader record;  // the header read last
    uint32_t got;        // bytes of it read
    RecordEnd end;
    uint16_t prefixes;   // records stepped over by the last step: prefix records (F100h)
    uint16_t others;     // and records of the other kinds
    uint16_t audio;      // and audio records
};

// A walk from the read position of the open animation, which is at (or
// kUnknownPosition: then found from the read position, which costs a call,
// only when a record is stepped over).  steps: the file steps over records
// (stepsOverRecords); audio records are then stepped over too unless
// givesAudio is set after.
void startRecords(RecordWalk& w, uint16_t handle, bool steps, uint32_t at);

// Reads the next record header, stepping over the records of the non-frame
// kinds before it by their extent.  AE_OK: w.record is the header of a
// record of another kind (a frame, an audio record when the walk gives
// them, or a kind no walk knows, which is the frame read's to refuse), w.at
// its position where known, and the read position just after its header.  Otherwise AE_TOO_SHORT (w.end: the file
// ends there, a header is cut short, or a record to step over reaches past
// the end of the file) or AE_DAMAGED (a record to step over whose size is
// below its own header; w.end RE_BAD_STEP).
int16_t nextRecord(RecordWalk& w);

// Moves the walk past the record just read (by its extent), whose position
// it knows, to the next one without reading its body.  False when the seek
// fails.
bool passRecord(RecordWalk& w);

// The walk over the chunks of a frame body, in the order they stand and as
// many as the frame header counts, bounded by the body as its record states
// it (the window's stated length): a chunk header that does not fit in it
// ends the walk, a chunk's payload reaches at most to the body's end, and a
// chunk whose size runs past the body's end is the last one met.  A size
// of 0 leaves the walk where it is: the same chunk is met again for each
// remaining count.  A size below the header's own says nothing of the
// chunk's extent: its payload is bounded by the body alone.
struct ChunkWalk {
    FrameWindow* window;
    Reader body;
    int16_t left;    // chunks the frame header still counts
    uint32_t start;  // body position of the chunk met last
    uint32_t size;   // its size field
    bool met;        // a chunk was met

    ChunkWalk(FrameWindow& w, int16_t chunks);

    // The next chunk: its type and a reader of its payload.  False when the
    // walk ends (or a read of the window failed).
    bool next(uint16_t& type, Reader& payload);
};
