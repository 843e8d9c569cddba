/*
 * Counts the frame, audio and other records of the open animation by stepping from one record
 * header to the next, and gathers what is odd about them. scanRecords drives a RecordWalk through
 * nextRecord and passRecord until the file ends or a record cannot be passed. The header's frame
 * count is compared only afterwards, and framesPerPass falls back on the scan's count when the
 * header gives 0.
 */
#include "anim/records.h"

#include "anim/deep_colour.h"
#include "anim/family.h"
#include "anim/source.h"
#include "anim/walk.h"

RecordScan animRecords;

void resetRecordScan() { animRecords = RecordScan{}; }

void scanRecords(uint16_t handle, const AnimHeader& header, RecordScan& scan) {
    scan = RecordScan{};
    scan.scanned = true;
    const uint32_t length = animationLength(handle);
    const uint32_t first = firstRecordOffset();
    RecordWalk walk;
    // FLH and deep-colour files share magic AF44h, so the magic alone cannot decide here:
    // deepColourFile must be settled before the scan, as animFamily must be for first.
    startRecords(walk, handle, header.magic != MAGIC_FLH || deepColourFile != PF_INDEXED, first);
    walk.givesAudio = true;
    if (length == kUnknownPosition || length < first || seekAnimation(handle, first) != first) {
        scan.stop = AE_TOO_SHORT;
        scan.oddities |= RO_BAD_RECORD;
    }
    while (scan.stop == AE_OK) {
        const int16_t status = nextRecord(walk);
        // A prefix counts as RO_PREFIX only while no frame has been counted; after frame 1 it is
        // one more record among the frames.
        if (walk.prefixes) scan.oddities |= scan.frames == 0 ? RO_PREFIX : RO_OTHER_RECORDS;
        if (walk.others) scan.oddities |= RO_OTHER_RECORDS;
        const uint32_t stepped = uint32_t(scan.otherRecords) + walk.prefixes + walk.others;
        scan.otherRecords = uint16_t(stepped > 0xFFFF ? 0xFFFF : stepped);
        if (status != AE_OK) {
            if (walk.end == RE_AT_END) break;
            scan.stop = status;
            scan.oddities |= walk.end == RE_BAD_STEP ? RO_BAD_RECORD : RO_TRAILING_BYTES;
            break;
        }
        const FrameHeader& record = walk.record;
        const uint32_t left = length - walk.at;
        if (isAudioRecord(record.magic)) {
            if (recordExtent(record) > left || recordExtent(record) < record.size) {
                scan.stop = AE_TOO_SHORT;
                scan.oddities |= RO_BAD_RECORD;
                break;
            }
            // The words after the kind: 0, then the sample rate.
            if (scan.audioRecords++ == 0) scan.audioRate = uint16_t(record.reserved[0] | record.reserved[1] << 8);
            scan.audioBytes += record.size;
            if (!passRecord(walk)) {
                scan.stop = AE_TOO_SHORT;
                scan.oddities |= RO_BAD_RECORD;
                break;
            }
            continue;
        }
        if (!isFrameRecord(record.magic) || record.size < sizeof record) {
            scan.stop = AE_DAMAGED;
            scan.oddities |= RO_BAD_RECORD;
            break;
        }
        // Stays at 65,535: wrapping to 0 would make framesPerPass see a file without frames.
        if (scan.frames != 0xFFFF) ++scan.frames;
        scan.lastFrame = walk.at;
        if (record.size > left) {
            // The last record ends early; whether what its chunks hold is in
            // the file is for the frame dispatch to find.
            scan.oddities |= RO_SHORT_LAST_RECORD;
            scan.missingBytes = record.size - left;
            break;
        }
        if (!passRecord(walk)) {
            scan.stop = AE_TOO_SHORT;
            scan.oddities |= RO_BAD_RECORD;
            break;
        }
    }
    seekAnimation(handle, first);

    if (header.frames == 0) {
        scan.oddities |= RO_NO_FRAME_COUNT;
    } else {
        // With a header count of 10, 11 records mean a ring frame and nothing odd; 12 set
        // ringFrame and RO_COUNT_DIFFERS, and 9 set only the latter. The sum is 32-bit so that
        // 65,535 + 1 does not wrap to 0.
        scan.ringFrame = scan.frames > header.frames;
        if (scan.frames != header.frames && scan.frames != uint32_t(header.frames) + 1)
            scan.oddities |= RO_COUNT_DIFFERS;
    }
}

uint16_t framesPerPass(const AnimHeader& header, const RecordScan& scan) {
    return header.frames != 0 ? header.frames : scan.frames;
}

uint16_t framesPerPass() { return framesPerPass(animHeader, animRecords); }
