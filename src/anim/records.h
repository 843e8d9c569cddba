// The records of an animation file as a whole: which of them are frames,
// which are records of the other kinds that the play steps over, and the
// count of frames the play goes by.
//
// After the 128-byte header a file is a row of records, each beginning with
// its 32-bit size and its 16-bit kind.  Frame records (F1FAh) are what the
// play shows.  FLI and FLC files may also hold a prefix (F100h), a script
// (F1E0h), a segment table (F1FBh) or a Huffman table (F1FCh) record
// anywhere among the frames: a 6-byte header and a body that nothing here
// reads, stepped over by its size.
#pragma once

#include <stdint.h>

#include "anim/format.h"

#include "anim/walk.h"

// What the walk found that a file written by the book would not have.
enum RecordOddity : uint16_t {
    RO_NO_FRAME_COUNT = 1 << 0,       // the header's frame count is 0
    RO_COUNT_DIFFERS = 1 << 1,        // neither the frame records nor one more than their count
    RO_SHORT_LAST_RECORD = 1 << 2,    // the last frame record's size runs past the end of the file
    RO_PREFIX = 1 << 3,               // a prefix record before frame 1
    RO_OTHER_RECORDS = 1 << 4,        // non-frame records elsewhere among the frames
    RO_BAD_RECORD = 1 << 5,           // the walk ended at a record the play cannot pass
    RO_TRAILING_BYTES = 1 << 6,       // fewer bytes than a record header after the last record
};

struct RecordScan {
    bool scanned;            // filled for the open animation
    uint16_t frames;         // frame records up to the end of the file (or the bad record)
    uint16_t otherRecords;   // non-frame records stepped over
    bool ringFrame;          // the last frame record is a ring frame (one more than the header's count)
    uint16_t oddities;       // RecordOddity bits
    uint32_t missingBytes;   // what the last record claims beyond the end of the file
    uint32_t lastFrame;      // file position of the last frame record counted
    int16_t stop;            // AE_OK, or the error the play meets where the walk ended
    // Audio records (AAAAh, before the frames of a file with sound): how
    // many, their sound bytes, the first one's sample rate.
    uint16_t audioRecords;
    uint32_t audioBytes;
    uint16_t audioRate;
};

// The scan of the animation the play sequence opened: filled once at that
// first opening, read by the playback loop, the report and the launcher.
extern RecordScan animRecords;

// Walks the record headers of the open animation from offset 128 by their
// sizes, without reading any body: counts the frame records, steps over the
// non-frame records exactly as the play does, and notes what is odd.  A
// frame record whose size runs past the end of the file is counted (the play
// shows it when its chunks are whole) and ends the walk.  Leaves the read
// position at offset 128.
void scanRecords(uint16_t handle, const AnimHeader& header, RecordScan& scan);

// The frames of one pass: the header's count, or, when the header says 0,
// the frame records the scan counted (a file whose count is 0 has no ring
// frame: every record is a frame).  Used everywhere the header's count
// would be: the loop, /N=, the report's frames line, the launcher's export.
uint16_t framesPerPass(const AnimHeader& header, const RecordScan& scan);
uint16_t framesPerPass();  // of animHeader and animRecords

void resetRecordScan();
