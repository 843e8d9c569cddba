// The XMS driver link and the copy of the animation file in extended
// memory: one block, filled through a conventional-memory piece buffer,
// then read with single moves straight into the caller's buffers.
#include "anim/xms.h"

#include "anim/dosmem.h"
#include "platform/format.h"

XmsLink xmsLink = {{0, 0}, 0};
XmsCache xmsCache = {0, {0, 0}, {0, 0, 0, 0, 0}};

#if !defined(ZANTOR_DOS_TARGET)
namespace {

struct KeptCopy {
    bool keeping;
    uint16_t block;    // 0: none kept
    uint32_t size;
    uint32_t version;  // fileVersion of the file copied
};
KeptCopy kept = {false, 0, 0, 0};

}  // namespace
#endif

void resetXms() {
#if !defined(ZANTOR_DOS_TARGET)
    kept = KeptCopy{false, 0, 0, 0};
#endif
    xmsLink.entry = makeFar(0, 0);
    xmsLink.found = 0;
    xmsCache.size = 0;
    xmsCache.pieceBuffer = makeFar(0, 0);
    xmsCache.move = XmsMoveRecord{0, 0, 0, 0, 0};
}

namespace {

constexpr uint8_t kStatusNoDriver = 1;
constexpr uint16_t kCopyPieceLimit = 10240;

bool failed(uint8_t status) { return status > 0x80; }

// Calls function fn at the driver's entry; BL is cleared first, so a
// driver that leaves it alone on success reports status 0.
uint8_t xmsCall(uint8_t fn, Regs& r) {
    r.ax = makeWord(fn, lo(r.ax));
    r.bx = 0;
    farCall(xmsLink.entry, r);
    return lo(r.bx);
}

uint32_t farAddressValue(FarPtr p) { return (uint32_t(p.seg) << 16) | p.off; }

void abandonCopy(uint16_t file, bool freePiece) {
    if (freePiece) {
        farFree(xmsCache.pieceBuffer);
        xmsCache.pieceBuffer = makeFar(0, 0);
    }
    dosClose(file);
}

}  // namespace

uint16_t xmsDetect() {
    Regs r{};
    r.ax = 0x4300;
    softInt(0x2F, r);
    if (lo(r.ax) != 0x80) {
        xmsLink.found = 0;
        return 0;
    }
    Regs e{};
    e.ax = 0x4310;
    softInt(0x2F, e);
    xmsLink.entry = makeFar(e.es, e.bx);
    xmsLink.found = 1;
    return 1;
}

uint8_t xmsVersion(uint16_t& version, uint16_t& revision, uint16_t& hma) {
    if (!xmsLink.found) return kStatusNoDriver;
    Regs r{};
    xmsCall(0x00, r);
    // Function 00h gives the revision in BX; it has no status of its own.
    version = r.ax;
    revision = r.bx;
    hma = r.dx;
    return 0;
}

uint8_t xmsQueryFree(uint16_t& largestKB, uint16_t& totalKB) {
    if (!xmsLink.found) return kStatusNoDriver;
    Regs r{};
    uint8_t status = xmsCall(0x08, r);
    largestKB = r.ax;
    totalKB = r.dx;
    return status;
}

uint8_t xmsAllocate(uint16_t kilobytes, uint16_t& handle) {
    if (!xmsLink.found) return kStatusNoDriver;
    Regs r{};
    r.dx = kilobytes;
    uint8_t status = xmsCall(0x09, r);
    handle = r.dx;
    return status;
}

uint8_t xmsFreeBlock(uint16_t handle) {
    if (!xmsLink.found) return kStatusNoDriver;
    Regs r{};
    r.dx = handle;
    return xmsCall(0x0A, r);
}

uint8_t xmsMoveBlock(const XmsMoveRecord& record) {
    if (!xmsLink.found) return kStatusNoDriver;
    Regs r{};
    FarPtr p = nearToFar(&record, sizeof record);
    r.ds = p.seg;
    r.si = p.off;
    return xmsCall(0x0B, r);
}

int16_t xmsLoadFile(FarPtr name, const char* mode) {
    (void)mode;  // the copy only ever reads: the file is opened read-only
    if (!xmsDetect()) return XL_NO_DRIVER;
    uint16_t version = 0, revision = 0, hma = 0;
    if (failed(xmsVersion(version, revision, hma))) return XL_VERSION_CALL;
    if (version < 0x0200) return XL_OLD_DRIVER;

#if !defined(ZANTOR_DOS_TARGET)
    const uint32_t fileNow = kept.keeping ? fileVersion(name) : 0;
    if (kept.block && fileNow && fileNow == kept.version) {
        // The copy of the file as it still is: from its start again.
        xmsCache.size = kept.size;
        xmsCache.move.sourceOffset = 0;
        return int16_t(kept.block);
    }
    if (kept.block) {
        xmsFreeBlock(kept.block);
        kept.block = 0;
    }
#endif

    uint16_t file = dosOpen(name, 0);
    if (file == 0) return XL_NOT_OPENED;
    uint32_t size = dosSeek(file, 0, 2);
    if (size == 0xFFFFFFFFu || dosSeek(file, 0, 0) != 0) {
        dosClose(file);
        return XL_NOT_OPENED;
    }

    uint16_t largest = 0, total = 0;
    if (failed(xmsQueryFree(largest, total))) {
        abandonCopy(file, false);
        return XL_QUERY_FAILED;
    }
    // The whole kilobytes of the file must be fewer than the largest block's.
    if (size / 1024 > uint16_t(largest - 1)) {
        abandonCopy(file, false);
        return XL_TOO_LARGE;
    }

    uint16_t piece = uint16_t(size < kCopyPieceLimit ? size : kCopyPieceLimit);
    piece = uint16_t((piece / 1024) * 1024 + 1024);
    xmsCache.pieceBuffer = farAlloc(piece);
    if (farIsNull(xmsCache.pieceBuffer)) {
        abandonCopy(file, false);
        return XL_NO_PIECE_BUFFER;
    }

    // Whole pieces, one more than the file fills: every move carries a full
    // piece, and a read rounded up to even length stays inside the block.
    uint32_t kilobytes = (size / piece + 1) * piece / 1024;
    uint16_t block = 0;
    if (kilobytes > 0xFFFF || failed(xmsAllocate(uint16_t(kilobytes), block))) {
        abandonCopy(file, true);
        return XL_NO_BLOCK;
    }
    // The source's handles are positive 16-bit values: a block it could not
    // tell from a failure is given back at once.
    if (block == 0 || block >= 0x8000) {
        if (block) xmsFreeBlock(block);
        abandonCopy(file, true);
        return XL_NO_BLOCK;
    }

    XmsMoveRecord& move = xmsCache.move;
    move.length = piece;
    move.sourceHandle = 0;
    move.sourceOffset = farAddressValue(xmsCache.pieceBuffer);
    move.destinationHandle = block;
    move.destinationOffset = 0;
    xmsCache.size = size;

    do {
        int16_t n = int16_t(dosReadBlock(file, xmsCache.pieceBuffer, piece, 0x3F));
        // Every piece but the last is read whole; a read that gives less, or
        // nothing, before the end means the file shrank or could not be read.
        uint16_t got = uint16_t(n > 0 ? n : 0);
        if (got < piece && move.destinationOffset + got < size) {
            // The file shrank or could not be read: with a piece short the
            // copy would serve wrong bytes, so there is no copy and the file
            // is read from the disk instead.
            xmsFreeBlock(block);
            abandonCopy(file, true);
            xmsCache.size = 0;
            return XL_READ_FAILED;
        }
        uint8_t status = xmsMoveBlock(move);
        if (failed(status)) {
            // The piece is missing from the block, which would then serve
            // wrong bytes: no copy, the file is read from the disk instead.
            printText("Errr re: %x\n", status);
            xmsFreeBlock(block);
            abandonCopy(file, true);
            xmsCache.size = 0;
            return XL_MOVE_FAILED;
        }
        move.destinationOffset += uint32_t(int32_t(n));
    } while (move.destinationOffset < size);

    abandonCopy(file, true);
    move.sourceOffset = 0;
#if !defined(ZANTOR_DOS_TARGET)
    if (fileNow) kept = KeptCopy{true, block, size, fileNow};
#endif
    return int16_t(block);
}

uint32_t xmsSeek(uint16_t handle, uint32_t offset, uint8_t origin) {
    (void)handle;  // there is only the one copy
    uint32_t position = xmsCache.move.sourceOffset;
    if (origin == 0)
        position = offset;
    else if (origin == 1)
        position += offset;
    else if (origin == 2)
        position = xmsCache.size;
    bool pastEnd = position > xmsCache.size;
    if (pastEnd) position = xmsCache.size;
    xmsCache.move.sourceOffset = position;
    if (pastEnd || origin > 2) return 0xFFFFFFFFu;
    return position;
}

uint32_t xmsRead(uint16_t handle, FarPtr destination, uint32_t count) {
    XmsMoveRecord& move = xmsCache.move;
    uint32_t position = move.sourceOffset;
    if (position >= xmsCache.size) return 0xFFFFFFFFu;
    if (count > xmsCache.size - position) count = xmsCache.size - position;
    move.sourceHandle = handle;
    move.destinationHandle = 0;
    move.length = (count + 1) & ~uint32_t(1);  // the driver moves even lengths only
    move.destinationOffset = farAddressValue(destination);
    uint8_t status = xmsMoveBlock(move);
    if (failed(status)) {
        printText("Error %x moving %ld bytes\n", status, long(move.length));
        return 0xFFFFFFFFu;
    }
    move.sourceOffset = position + count;
    return count;
}

void xmsRelease(uint16_t handle) {
#if !defined(ZANTOR_DOS_TARGET)
    if (kept.block && handle == kept.block) return;
#endif
    xmsFreeBlock(handle);
}

#if !defined(ZANTOR_DOS_TARGET)
void xmsKeepCopies(bool on) {
    if (on) {
        kept.keeping = true;
        return;
    }
    if (kept.block) xmsFreeBlock(kept.block);
    kept = KeptCopy{false, 0, 0, 0};
}
#endif
