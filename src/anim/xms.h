// The XMS driver and the copy of the animation file in one extended
// memory block.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The move structure of XMS function 0Bh.  With handle 0 an offset is a
// real-mode far address: offset in the low word, segment in the high.
#pragma pack(push, 1)
struct XmsMoveRecord {
    uint32_t length;  // always even
    uint16_t sourceHandle;
    uint32_t sourceOffset;
    uint16_t destinationHandle;
    uint32_t destinationOffset;
};
#pragma pack(pop)
static_assert(sizeof(XmsMoveRecord) == 16, "XmsMoveRecord is 16 bytes");

// The driver's control function; found is 0 until xmsDetect finds one.
struct XmsLink {
    FarPtr entry;
    uint16_t found;
};

// The one copy.  While it is read, move.sourceOffset is the read position.
struct XmsCache {
    uint32_t size;
    FarPtr pieceBuffer;
    XmsMoveRecord move;
};

// Within a play of one file (the play sequence) the Linux build keeps the
// copy from one pass to the next while the file stays as it was
// (fileVersion): its release keeps the block, and the next load of the
// unchanged file serves it again from the start without reading the file.
// Turning it off gives the kept block back.  The DOS program copies the
// file at every pass.
#if defined(ZANTOR_DOS_TARGET)
inline void xmsKeepCopies(bool) {}
#else
void xmsKeepCopies(bool on);
#endif

extern XmsLink xmsLink;
extern XmsCache xmsCache;

// Driver calls.  Each returns the status, the driver's BL: above 80h is a
// failure.  Without a driver every call returns 1 at once.
uint16_t xmsDetect();  // 1 when a driver is installed
uint8_t xmsVersion(uint16_t& version, uint16_t& revision, uint16_t& hma);
uint8_t xmsQueryFree(uint16_t& largestKB, uint16_t& totalKB);
uint8_t xmsAllocate(uint16_t kilobytes, uint16_t& handle);
uint8_t xmsFreeBlock(uint16_t handle);
uint8_t xmsMoveBlock(const XmsMoveRecord& record);

// Why no copy was made; every one of them means: read from the disk.
enum XmsLoadFailure : int16_t {
    XL_NO_DRIVER = -1,
    XL_VERSION_CALL = -2,
    XL_OLD_DRIVER = -3,
    XL_NOT_OPENED = -4,
    XL_QUERY_FAILED = -5,
    XL_TOO_LARGE = -6,
    XL_NO_PIECE_BUFFER = -7,
    XL_NO_BLOCK = -8,
    XL_READ_FAILED = -9,
    XL_MOVE_FAILED = -10,
};

// Copies the whole file to a new block.  Returns the block handle (> 0)
// with the read position at 0, or one of XmsLoadFailure.
int16_t xmsLoadFile(FarPtr name, const char* mode);
// origin 0: from the start, 1: from the position, 2: to the end (offset not
// added).  Returns the new position, or 0xFFFFFFFF past the end (the position
// then stays at the end) or for an unknown origin.
uint32_t xmsSeek(uint16_t handle, uint32_t offset, uint8_t origin);
// Returns the count read, or 0xFFFFFFFF at the end or on a failed move.  An
// odd count stores one byte more into destination.
uint32_t xmsRead(uint16_t handle, FarPtr destination, uint32_t count);
void xmsRelease(uint16_t handle);

// No driver known, no copy (tests).
void resetXms();
