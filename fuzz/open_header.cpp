// Fuzz target: the input is an animation file.  It is opened through the
// emulated DOS (no extended memory) and through its copy in extended
// memory, and then read back in pieces and positioned; every byte served
// must be the file's, every refusal the one the header calls for, and the
// close must give everything back.
#include <algorithm>

#include "anim/dosmem.h"
#include "fuzz/fuzz_pc.h"

namespace {

char gName[] = "F.ANI";
AnimHeader gHeader;

bool isAnimation(const uint8_t* data, size_t size) {
    if (size < 128) return false;
    uint16_t magic = uint16_t(data[4] | data[5] << 8);
    return magic == MAGIC_FLI || magic == MAGIC_FLC || magic == MAGIC_FLH;
}

// Reads count bytes at the read position and compares them with the file
// from position at.
void readAndCompare(uint16_t handle, FarPtr buffer, const uint8_t* data, size_t size, uint32_t at, uint32_t count,
                    bool fromCopy) {
    uint32_t got = readAnimation(handle, buffer, count);
    uint32_t left = at < size ? uint32_t(size - at) : 0;
    uint32_t want = std::min(count, left);
    if (got == 0xFFFFFFFFu && left == 0 && fromCopy) return;  // the copy has nothing more to give
    if (got != want)
        fuzzpc::finding("read gave the wrong count",
                        std::to_string(got) + " of " + std::to_string(count) + " at " + std::to_string(at));
    for (uint32_t i = 0; i < got; ++i)
        if (peekB(farAdd(buffer, uint16_t(i))) != data[at + i])
            fuzzpc::finding("read gave bytes that are not the file's", "offset " + std::to_string(at + i));
}

void openOnce(const uint8_t* data, size_t size, int xmsKB) {
    fuzzpc::Machine m = fuzzpc::makeMachine("none", xmsKB);
    const uint16_t freeBefore = fuzzpc::largestFreeParagraphs(*m.pc);
    const bool valid = isAnimation(data, size);
    int16_t handle = 0;

    int code = hostrun::runGuarded(*m.pc, [&] {
        handle = openAnimation(nearToFar(gName, sizeof gName), nearToFar(&gHeader, sizeof gHeader));
        if (!valid) return;
        if (handle <= 0) return;
        if (inExtendedMemory != (xmsKB > 0)) fuzzpc::finding("the file was not copied to extended memory");
        AnimHeader settled;
        const uint32_t first = fuzzpc::settledHeader(data, settled);
        if (memcmp(&gHeader, &settled, 128) != 0)
            fuzzpc::finding("the header record is not the file's first 128 bytes as its family reads them");
        if (frameTarget.width != gHeader.width || frameTarget.height != gHeader.height)
            fuzzpc::finding("the frame target does not have the header's size");
        if (tellAnimation(uint16_t(handle)) != first)
            fuzzpc::finding("the read position after opening is not where the first record begins");

        // Read on in pieces whose lengths come from the file itself, with a
        // jump back to a position taken from the file now and then.
        FarPtr buffer = farAlloc(4097);
        if (farIsNull(buffer)) fuzzpc::finding("no buffer for the reads");
        uint32_t at = first;
        for (size_t step = 0; step < 12 && at <= size + 16; ++step) {
            uint8_t k = data[(at + step) % size];
            if (k % 5 == 0) {
                uint32_t target = uint32_t(data[(step * 7) % size] | data[(step * 13 + 1) % size] << 8) % uint32_t(size + 8);
                uint32_t pos = seekAnimation(uint16_t(handle), target);
                if (target <= size && pos != target) fuzzpc::finding("seek within the file failed");
                if (target > size && pos != target && pos != 0xFFFFFFFFu)
                    fuzzpc::finding("seek past the end gave a position", std::to_string(pos));
                at = uint32_t(tellAnimation(uint16_t(handle)));
                if (at != std::min<uint32_t>(target, inExtendedMemory ? uint32_t(size) : target))
                    fuzzpc::finding("tell after seek", std::to_string(at) + " for " + std::to_string(target));
                continue;
            }
            uint32_t count = (uint32_t(k) << 4 | (k & 15)) % 4096 + 1;
            readAndCompare(uint16_t(handle), buffer, data, size, at, count, inExtendedMemory);
            at = std::min<uint32_t>(at + count, uint32_t(size) > at ? uint32_t(size) : at);
        }
        farFree(buffer);
        closeAnimation(uint16_t(handle));
    });
    if (code != -1) fuzzpc::finding("opening the file ended the program");
    if (valid && handle <= 0) fuzzpc::finding("an animation file was refused", std::to_string(handle));
    if (!valid && handle != AE_BAD_TYPE) fuzzpc::finding("a file that is no animation was not refused with -5",
                                                         std::to_string(handle));
    if (!m.console->empty()) fuzzpc::finding("the source printed something", *m.console);
    fuzzpc::checkReleased(m, freeBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzzpc::writeFile(gName, data, size);
    openOnce(data, size, 0);
    openOnce(data, size, 15360);
    return 0;
}
