#include "anim/records.h"

#include "anim/deep_colour.h"
#include "anim/source.h"

RecordScan animRecords;

namespace {
constexpr uint32_t kFailed = 0xFFFFFFFFu;
}  // namespace

bool isNonFrameRecord(uint16_t magic) {
    return magic == MAGIC_PREFIX || magic == MAGIC_SCRIPT || magic == MAGIC_SEGMENT_TABLE ||
           magic == MAGIC_HUFFMAN_TABLE;
}

void resetRecordScan() { animRecords = RecordScan{}; }

void scanRecords(uint16_t handle, const AnimHeader& header, RecordScan& scan) {
    scan = RecordScan{};
    scan.scanned = true;
    const bool flh = header.magic == MAGIC_FLH && deepColourFile == PF_INDEXED;
    const uint32_t length = animationLength(handle);
    uint32_t pos = sizeof(AnimHeader);
    if (length == kFailed || length < pos) {
        scan.stop = AE_TOO_SHORT;
        scan.oddities |= RO_BAD_RECORD;
    }
    while (scan.stop == AE_OK && pos != length) {
        FrameHeader record = {};
        uint32_t got = kFailed;
        if (seekAnimation(handle, pos) == pos)
            got = readAnimation(handle, nearToFar(&record, sizeof record), sizeof record);
        if (got == kFailed || got < kRecordHeader) {
            scan.stop = AE_TOO_SHORT;
            scan.oddities |= RO_TRAILING_BYTES;
            break;
        }
        const uint32_t left = length - pos;
        if (!flh && record.magic == kAudioRecord && got == sizeof record) {
            if (record.size > left - kAudioRecordHeader || left < kAudioRecordHeader) {
                scan.stop = AE_TOO_SHORT;
                scan.oddities |= RO_BAD_RECORD;
                break;
            }
            if (scan.audioRecords++ == 0) scan.audioRate = uint16_t(record.reserved[0] | record.reserved[1] << 8);
            scan.audioBytes += record.size;
            pos += kAudioRecordHeader + record.size;
            continue;
        }
        if (!flh && isNonFrameRecord(record.magic)) {
            if (record.size < kRecordHeader) {
                scan.stop = AE_DAMAGED;
            } else if (record.size > left) {
                scan.stop = AE_TOO_SHORT;
            } else {
                scan.oddities |= scan.frames == 0 && record.magic == MAGIC_PREFIX ? RO_PREFIX : RO_OTHER_RECORDS;
                if (scan.otherRecords != 0xFFFF) ++scan.otherRecords;
                pos += record.size;
                continue;
            }
            scan.oddities |= RO_BAD_RECORD;
            break;
        }
        if (got != sizeof record) {
            scan.stop = AE_TOO_SHORT;
            scan.oddities |= RO_TRAILING_BYTES;
            break;
        }
        if (record.magic != MAGIC_FRAME || record.size < sizeof record) {
            scan.stop = AE_DAMAGED;
            scan.oddities |= RO_BAD_RECORD;
            break;
        }
        if (scan.frames != 0xFFFF) ++scan.frames;
        scan.lastFrame = pos;
        if (record.size > left) {
            // The last record ends early; whether its chunks are whole is
            // for the frame dispatch to find.
            scan.oddities |= RO_SHORT_LAST_RECORD;
            scan.missingBytes = record.size - left;
            break;
        }
        pos += record.size;
    }
    seekAnimation(handle, sizeof(AnimHeader));

    if (header.frames == 0) {
        scan.oddities |= RO_NO_FRAME_COUNT;
    } else {
        scan.ringFrame = scan.frames > header.frames;
        if (scan.frames != header.frames && scan.frames != uint32_t(header.frames) + 1)
            scan.oddities |= RO_COUNT_DIFFERS;
    }
}

uint16_t framesPerPass(const AnimHeader& header, const RecordScan& scan) {
    return header.frames != 0 ? header.frames : scan.frames;
}

uint16_t framesPerPass() { return framesPerPass(animHeader, animRecords); }
