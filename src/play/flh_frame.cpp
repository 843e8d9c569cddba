// Reading one FLH frame record by record: each chunk record's data is read
// into one buffer and handed to its decoder.
#include "play/flh_frame.h"

#include "anim/dosmem.h"
#include "anim/source.h"
#include "anim/frame_reader.h"
#include "decode/flh.h"
#include "play/frame_target.h"

int16_t showFlhFrame(uint16_t handle, const FrameHeader& header, bool draw) {
    FarPtr buffer = farAlloc(kFlhRecordMax);
    if (farIsNull(buffer)) return AE_NO_MEMORY;

    const Surface surface = frameSurface();
    int16_t result = AE_OK;
    for (int16_t i = 0; i < header.chunks; ++i) {
        FlhChunkHeader record;
        if (readAnimation(handle, nearToFar(&record, sizeof record), sizeof record) != sizeof record) {
            result = AE_TOO_SHORT;
            break;
        }
        // A record that cannot be held is refused before anything is read
        // into the buffer.
        if (record.length > kFlhRecordMax) {
            result = AE_TOO_SHORT;
            break;
        }
        uint32_t got = readAnimation(handle, buffer, record.length);
        // A record the end of the file cuts (its length counts a pad byte
        // never written) is drawn when its decoder finds all it reads in
        // the file: it is read through first, drawing nothing.
        if (got != record.length) got = readToTheEnd(handle, got);
        const bool ends = got != record.length;
        if (got == kSourceFailed || (ends && got < 2)) {
            result = AE_TOO_SHORT;
            break;
        }
        if (record.length < 2) continue;  // not even the count word
        uint16_t count = peekW(buffer);
        FrameWindow window;
        windowInMemory(window, farAdd(buffer, 2), got - 2);
        window.stated = record.length - 2u;
        if (ends || !draw) {
            Reader walk = readerOf(window);
            if (record.type == FLH_BYTE_RUN || record.type == FLH_DELTA)
                walkFlhRecord(record.type, walk, surface, count);
            else
                window.cut = ends;  // passed over: all of it is taken for content
            if (window.cut) {
                result = AE_TOO_SHORT;
                break;
            }
        }
        if (!draw) continue;
        Reader data = readerOf(window);
        if (record.type == FLH_BYTE_RUN)
            decodeFlhByteRun(data, surface, count);
        else if (record.type == FLH_DELTA)
            decodeFlhDelta(data, surface, count);
    }
    farFree(buffer);
    return result;
}
