// The animation source: the one open animation, read from its copy in
// extended memory when one could be made, otherwise from the disk.
#include "anim/source.h"

#include "anim/dosmem.h"
#include "anim/family.h"
#include "anim/records.h"
#include "anim/xms.h"
#include "play/frame_target.h"
#include "play/speed.h"

// Tells which layer the open handle belongs to, extended memory or DOS. Every read, seek and close
// branches on it, so it holds for one open animation at a time.
bool inExtendedMemory = false;
uint8_t animFamily = 0;

namespace {

constexpr uint8_t kDosRead = 0x3F;
constexpr uint32_t kHeaderSize = sizeof(AnimHeader);

// Indexed by the negated error code in errorMessage, so the order is fixed; entry 1 also serves
// codes beyond the table.
const char* const kMessages[11] = {
    "Everything seems ok",
    "Unknown error",
    "Out of memory",
    "Can't find file",
    "Can't make file (disk write-protected?)",
    "Not correct type of file",
    "File internally damaged",
    "Wrong resolution, not 320x200",
    "File too short",
    "Unable to write all of file",
    "Error during seek",
};

bool headerIsAnimation(FarPtr header) { return isAnimationMagic(peekW(farAdd(header, 4))); }

// The header as the play reads it, by its family (anim/family.h).
void settleHeader(uint16_t handle, FarPtr header) {
    // The words from offset 4 that the families change, in a near copy.
    enum { MAGIC, FRAMES, WIDTH, HEIGHT, DEPTH, FLAGS, SPEED, WORDS };
    uint16_t w[WORDS];
    // Word i lies at offset 4 + 2 * i, so SPEED is the word at offset 16. In a 12-byte-header file
    // that is the magic of the record starting at 12, which is why it is tested before being
    // overwritten.
    for (uint16_t i = 0; i < WORDS; ++i) w[i] = peekW(farAdd(header, uint16_t(4 + 2 * i)));
    animFamily = 0;
    if (isShortHeader(w[MAGIC], w[SPEED])) {
        animFamily = AF_SHORT_HEADER;
        w[DEPTH] = 8;
        w[FLAGS] = 0;
        w[SPEED] = uint16_t(speed::speedOfSteps(MAGIC_FLC, kShortHeaderSteps));
        // The 128-byte header read has already run into the first records; go back to where they
        // begin.
        seekAnimation(handle, kShortHeaderBytes);
    }
    // One zero is enough to replace both sizes: an FLC of 0x200 becomes 640x480. AF44h files keep
    // what they state.
    if ((w[MAGIC] == MAGIC_FLI || w[MAGIC] == MAGIC_FLC) && (!w[WIDTH] || !w[HEIGHT])) {
        animFamily |= AF_ZERO_SIZE;
        w[WIDTH] = w[MAGIC] == MAGIC_FLC ? 640 : 320;
        w[HEIGHT] = w[MAGIC] == MAGIC_FLC ? 480 : 200;
    }
    for (uint16_t i = 0; i < WORDS; ++i) pokeW(farAdd(header, uint16_t(4 + 2 * i)), w[i]);
}

}  // namespace

bool isAnimationMagic(uint16_t magic) { return magic == MAGIC_FLI || magic == MAGIC_FLH || magic == MAGIC_FLC; }

void resetAnimationSource() {
    inExtendedMemory = false;
    animFamily = 0;
    resetXms();
    resetRecordScan();
}

int16_t openAnimation(FarPtr name, FarPtr header) {
    int16_t copy = xmsLoadFile(name, "rb");
    uint16_t handle;
    // Only a positive result is a handle to a copy; anything else falls back to reading from the
    // disk.
    if (copy > 0) {
        inExtendedMemory = true;
        handle = uint16_t(copy);
        if (xmsRead(handle, header, kHeaderSize) != kHeaderSize || !headerIsAnimation(header)) {
            xmsRelease(handle);
            return AE_BAD_TYPE;
        }
    } else {
        inExtendedMemory = false;
        handle = dosOpen(name, 0);
        if (handle == 0) return AE_NOT_FOUND;
        if (dosReadBlock(handle, header, kHeaderSize, kDosRead) != kHeaderSize || !headerIsAnimation(header)) {
            dosClose(handle);
            return AE_BAD_TYPE;
        }
    }
    settleHeader(handle, header);
    // Taken after settleHeader, so that the frame target gets the replaced sizes and not the zeros
    // of the file.
    frameTarget.width = peekW(farAdd(header, 8));
    frameTarget.height = peekW(farAdd(header, 10));
    return int16_t(handle);
}

uint32_t readAnimation(uint16_t handle, FarPtr destination, uint32_t count) {
    if (inExtendedMemory) return xmsRead(handle, destination, count);
    return dosReadBlock(handle, destination, count, kDosRead);
}

uint32_t tellAnimation(uint16_t handle) {
    if (inExtendedMemory) return xmsSeek(handle, 0, 1);
    return dosTell(handle);
}

uint32_t seekAnimation(uint16_t handle, uint32_t position) {
    if (inExtendedMemory) return xmsSeek(handle, position, 0);
    return dosSeek(handle, position, 0);
}

void closeAnimation(uint16_t handle) {
    if (inExtendedMemory)
        xmsRelease(handle);
    else
        dosClose(handle);
}

uint32_t animationLength(uint16_t handle) {
    if (inExtendedMemory) return xmsCache.size;
    uint32_t here = dosTell(handle);
    if (here == kSourceFailed) return here;
    // DOS gives the length as the position after a seek to the end (origin 2), so the caller's
    // read position is saved first and restored after.
    uint32_t length = dosSeek(handle, 0, 2);
    dosSeek(handle, here, 0);
    return length;
}

bool readFoundEnd(uint32_t got) {
    // The copy answers a read at its end with 0xFFFFFFFF and moves nothing;
    // a failed move gives the same answer before the end.
    if (inExtendedMemory) return got == kSourceFailed && xmsCache.move.sourceOffset >= xmsCache.size;
    return got == 0;
}

// Accepts a short read only when it stopped at the end of the file. In a 1,000-byte file, a read
// from 700 that got 300 leaves the position at 1,000 and returns 300; stopping at 900 returns
// kSourceFailed. A read that began at the end gives 0.
uint32_t readToTheEnd(uint16_t handle, uint32_t got) {
    if (got == kSourceFailed) return readFoundEnd(got) ? 0 : kSourceFailed;
    const uint32_t here = tellAnimation(handle);
    if (here == kSourceFailed || here != animationLength(handle)) return kSourceFailed;
    return got;
}

const char* errorMessage(int16_t code) {
    // Widened before negation, since -32768 has no positive 16-bit counterpart. Codes of 0 and
    // above, such as a handle, give message 0; -42 gives index 42 and so "Unknown error".
    int32_t index = code < 0 ? -int32_t(code) : 0;
    if (index > 10) index = 1;
    return kMessages[index];
}
