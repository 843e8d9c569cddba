// Fuzz target: the copy of a file into extended memory while the disk
// misbehaves.  The first four input bytes choose the fault, the rest is the
// file:
//   byte 0   0: from the n-th read on every read fails (carry, access denied)
//            1: from the n-th read on reads give at most `limit` bytes
//            2: before the n-th read the file shrinks to `limit` bytes
//   byte 1   n (the first read of the file that goes wrong, counted from 1)
//   bytes 2-3  limit, little-endian
// INT 21h is hooked in front of the emulated DOS.  Whatever the fault, the
// opening must give a handle or -5, every byte served afterwards must be
// the file's byte at that offset (a short read is allowed, wrong data is
// not), and the close must give everything back.
#include <fcntl.h>

#include "anim/dosmem.h"
#include "fuzz/fuzz_pc.h"

namespace {

char gName[] = "F.ANI";
AnimHeader gHeader;

struct Fault {
    uint8_t kind = 0;
    uint8_t first = 1;
    uint16_t limit = 0;
    uint32_t reads = 0;
    bool shrunk = false;
};

void hookReads(emu::Pc& pc, Fault& fault) {
    emu::Machine::Service dos = pc.hookInterrupt(0x21, nullptr);
    pc.hookInterrupt(0x21, [dos, &fault](Regs& r) {
        if (hi(r.ax) == 0x3F && r.bx >= emu::Dos::kFirstFileHandle && ++fault.reads >= fault.first) {
            if (fault.kind == 0) {
                r.ax = 5;
                r.flags |= FLAG_CARRY;
                return;
            }
            // At least one byte: the emulated DOS cannot yet take a read of
            // zero bytes (reported separately; see tests/malformed).
            if (fault.kind == 1 && r.cx > fault.limit) r.cx = fault.limit ? fault.limit : 1;
            if (fault.kind == 2 && !fault.shrunk) {
                fault.shrunk = true;
                if (truncate(fuzzpc::hostPath(gName).c_str(), off_t(fault.limit)) != 0)
                    fuzzpc::finding("cannot shrink the file");
            }
        }
        dos(r);
    });
}

void checkServed(uint16_t handle, const uint8_t* file, size_t size, uint32_t at) {
    FarPtr buffer = farAlloc(8193);
    if (farIsNull(buffer)) fuzzpc::finding("no buffer for the reads");
    for (int i = 0; i < 64 && at < size; ++i) {
        uint32_t got = readAnimation(handle, buffer, 8192);
        if (got == 0 || got == 0xFFFFFFFFu) break;
        if (got > 8192 || at + got > size) fuzzpc::finding("read gave more than was asked or than the file holds");
        for (uint32_t k = 0; k < got; ++k)
            if (peekB(farAdd(buffer, uint16_t(k))) != file[at + k])
                fuzzpc::finding(inExtendedMemory ? "the extended-memory copy serves wrong bytes"
                                                 : "the disk source serves wrong bytes",
                                "offset " + std::to_string(at + k));
        at += got;
    }
    farFree(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    Fault fault;
    fault.kind = uint8_t(data[0] % 3);
    fault.first = uint8_t(data[1] == 0 ? 1 : data[1]);
    fault.limit = uint16_t(data[2] | data[3] << 8);
    const uint8_t* file = data + 4;
    const size_t fileSize = size - 4;
    if (fault.kind == 2 && fault.limit > fileSize) fault.limit = uint16_t(fileSize);
    fuzzpc::writeFile(gName, file, fileSize);

    fuzzpc::Machine m = fuzzpc::makeMachine("none", 15360);
    const uint16_t freeBefore = fuzzpc::largestFreeParagraphs(*m.pc);
    hookReads(*m.pc, fault);

    int16_t handle = 0;
    int code = hostrun::runGuarded(*m.pc, [&] {
        handle = openAnimation(nearToFar(gName, sizeof gName), nearToFar(&gHeader, sizeof gHeader));
        if (handle <= 0) return;
        AnimHeader settled;
        const uint32_t first = fuzzpc::settledHeader(file, settled);
        if (memcmp(&gHeader, &settled, 128) != 0) fuzzpc::finding("the header record is not the file's");
        checkServed(uint16_t(handle), file, fileSize, first);
        closeAnimation(uint16_t(handle));
    });
    if (code != -1) fuzzpc::finding("the copy ended the program");
    if (handle <= 0 && handle != AE_BAD_TYPE) fuzzpc::finding("opening gave", std::to_string(handle));
    fuzzpc::checkReleased(m, freeBefore);
    return 0;
}
