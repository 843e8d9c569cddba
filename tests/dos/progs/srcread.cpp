// SRCREAD name: opens name through the animation source, reads the whole
// file back (the header, then pieces of odd length) and prints where it
// came from and what it read:
//   xms=<0|1> bytes=<count> sum=<hash> tell=<position>
// or "open=<error>" when the file cannot be opened.  The hash is
// h = h * 31 + byte over every byte in order, 32 bits, starting from 0.
#include "anim/dosmem.h"
#include "anim/source.h"
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"

namespace {

char* arguments[DOS_MAX_ARGS + 2];
uint8_t header[128];

// Odd, so that reads from the extended-memory copy round their moves up.
const uint16_t PIECE = 40001;

uint32_t hashBytes(uint32_t h, FarPtr p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        h = h * 31 + peekB(p);
        p = farAdd(p, 1);
    }
    return h;
}

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    if (argc != 2) {
        printText("usage: SRCREAD file\n");
        return 2;
    }
    int16_t handle = openAnimation(nearToFar(arguments[1], uint16_t(textLength(arguments[1]) + 1)),
                                   nearToFar(header, sizeof header));
    if (handle <= 0) {
        printText("open=%d\n", int(handle));
        return 1;
    }
    uint32_t h = 0;
    for (uint16_t i = 0; i < sizeof header; ++i) h = h * 31 + header[i];
    uint32_t total = sizeof header;
    FarPtr buffer = farAlloc(PIECE + 1);
    if (farIsNull(buffer)) {
        printText("no memory\n");
        return 1;
    }
    for (;;) {
        uint32_t got = readAnimation(uint16_t(handle), buffer, PIECE);
        if (got == 0xFFFFFFFFu || got == 0) break;
        h = hashBytes(h, buffer, got);
        total += got;
        if (got != PIECE) break;
    }
    uint32_t position = tellAnimation(uint16_t(handle));
    bool fromXms = inExtendedMemory;
    closeAnimation(uint16_t(handle));
    farFree(buffer);
    printText("xms=%u bytes=%lu sum=%lx tell=%lu\n", unsigned(fromXms), (unsigned long)total,
              (unsigned long)h, (unsigned long)position);
    return 0;
}
