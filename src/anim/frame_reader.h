// Reading the bytes of a frame body: the frame window and the bounded
// readers that the chunk walk and the decoders take their bytes through.
//
// A body that fits the frame buffer is read into it whole, as one piece.  A
// longer one is served through a window of bounded size that is refilled
// from the animation source (the disk or the extended-memory copy) as the
// readers move on: when a reader asks for more bytes than the window still
// holds, the few unread bytes are moved to the window's start and the rest
// of it is read anew.  A reader only ever asks for one packet at a time, so
// what it asks for is at most kLookAhead bytes and always lies in the
// window in one piece.
//
// A reader is a view of part of the body (the whole body, or one chunk's
// payload): it cannot read past its end, and a read beyond it yields 0 and
// moves nothing, so a decoder that forgets to ask still cannot read outside
// its chunk.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The reader's few operations run for every payload byte: inline even where
// the build optimises for size (the DOS program).
#define READER_INLINE [[gnu::always_inline]] inline

// The longest packet of any chunk type: a DELTA_FLC literal of 127 pixel
// pairs with its skip and count bytes, or an FLH literal of 128 pixels.
constexpr uint16_t kLookAhead = 256;

struct FrameWindow {
    FarPtr buffer;      // offset below 16; capacity + 2 bytes long
    uint16_t capacity;  // bytes of the body the buffer holds at once
    uint16_t filled;    // bytes of the body in the buffer now
    uint32_t start;     // body position of the buffer's first byte
    uint32_t length;    // bytes of the body the file holds
    uint32_t stated;    // the body's length as its record gives it: more than
                        // length where the file ends inside the body
    uint32_t fileBase;  // file position of the body's first byte
    uint32_t sourceAt;  // body position at the source's read position
    uint16_t handle;    // the open animation
    bool refills;       // false: the whole body is in the buffer
    bool failed;        // a refill was read short
    bool cut;           // a read asked for bytes of the stated body that the
                        // file does not hold (past length)

    // Makes the n bytes from body position pos readable in the buffer.
    // False when they cannot be had (past the body, or a failed read).
    bool load(uint32_t pos, uint16_t n);
};

struct Reader {
    FarPtr at;           // the next byte, in the window's buffer
    uint16_t avail;      // bytes readable from at on without a refill
    uint32_t base;       // body position of at = base + at.off
    uint32_t end;        // body position where the view ends
    FrameWindow* window;

    READER_INLINE uint32_t position() const { return base + at.off; }
    READER_INLINE uint32_t left() const { return end - position(); }

    // True when the next n bytes (at most kLookAhead) are in the view; they
    // are then in the buffer in one piece.
    READER_INLINE bool has(uint16_t n);

    READER_INLINE uint8_t byte() {
        if (!avail) return 0;
        uint8_t v = peekB(at);
        at.off = uint16_t(at.off + 1);
        avail = uint16_t(avail - 1);
        return v;
    }

    READER_INLINE uint16_t word() {
        if (avail < 2) {
            avail = 0;
            return 0;
        }
        uint16_t v = peekW(at);
        at.off = uint16_t(at.off + 2);
        avail = uint16_t(avail - 2);
        return v;
    }

    READER_INLINE uint32_t dword() {
        uint32_t low = word();
        return low | (uint32_t(word()) << 16);
    }

    // Bytes readable from here on without a refill.
    READER_INLINE uint16_t ready() const { return avail; }
    // The next bytes as plain memory, where the reader knows them so (see
    // PlainReader); null here.
    READER_INLINE const uint8_t* plainAt() const { return nullptr; }

    // Passes over n bytes (at most what is readable) and returns where
    // they start, for a block copy out of the buffer.
    READER_INLINE FarPtr take(uint16_t n) {
        FarPtr start = at;
        if (n > avail) n = avail;
        at.off = uint16_t(at.off + n);
        avail = uint16_t(avail - n);
        return start;
    }

    // Moves the view to body position pos (not past its end).
    void seek(uint32_t pos);
    // A view of the next length bytes (cut at this view's end).
    Reader part(uint32_t length) const;
};

// The reader after the window was refilled for the next n bytes; out of
// line, as it is rarely needed.  The reader goes in and out by value, so
// that a decoder's reader never has its address taken and can live in
// registers.
Reader refilled(Reader r, uint16_t n);

bool Reader::has(uint16_t n) {
    if (avail >= n) return true;
    *this = refilled(*this, n);
    return avail >= n;
}

// A decoder's own copy of its reader, given back when the decoder returns:
// the copy's fields stay in registers while the packets are read.
struct LocalReader {
    explicit LocalReader(Reader& from) : r(from), home(from) {}
    ~LocalReader() { home = r; }
    LocalReader(const LocalReader&) = delete;
    LocalReader& operator=(const LocalReader&) = delete;
    Reader r;

private:
    Reader& home;
};

#if !defined(ZANTOR_DOS_TARGET)
// The reader's fast path where the window's buffer is plain memory of the
// program (readableBytes; the Linux build): the bytes readable without a
// refill are read through a plain pointer, with one bound check a packet
// (has) and none a byte.  A packet that crosses the end of what the buffer
// holds goes through the bounded reader, which refills the window, and the
// pointer is taken again after it; the end of the view ends it as it ends
// the bounded reader.  The DOS program reaches its buffers only through
// segments and has no such path.
struct PlainReader {
    const uint8_t* p;    // the next byte
    const uint8_t* end;  // the end of what is readable without a refill
    const uint8_t* p0;   // where r.at is
    Reader r;            // the bounded reader as of p0

    READER_INLINE bool has(uint16_t n);
    READER_INLINE uint16_t ready() const { return uint16_t(end - p); }
    READER_INLINE const uint8_t* plainAt() const { return p; }
    // Reads and take() follow a has() that covers them.
    READER_INLINE uint8_t byte() { return *p++; }
    READER_INLINE uint16_t word() {
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        p += 2;
        return v;
    }
    READER_INLINE FarPtr take(uint16_t n) {
        const FarPtr at = farAdd(r.at, uint16_t(p - p0));
        p += n;
        return at;
    }
    // The bounded reader as of p.
    READER_INLINE Reader synced() const {
        Reader x = r;
        x.at.off = uint16_t(x.at.off + uint16_t(p - p0));
        x.avail = uint16_t(end - p);
        return x;
    }
};

// The plain reader after the window was refilled for the next n bytes
// (the packet crosses the end of the buffer's bytes); out of line, and by
// value, so that a decoder's plain reader can live in registers.
PlainReader refilled(PlainReader plain, uint16_t n);

bool PlainReader::has(uint16_t n) {
    if (uint32_t(end - p) >= n) return true;
    *this = refilled(*this, n);
    return uint32_t(end - p) >= n;
}

// A plain reader in place of from when its window's buffer is plain memory.
bool startPlain(const Reader& from, PlainReader& plain);
#endif

// body(in) with in the fastest reader of from that the platform allows,
// from moved on past what body read.
template <class Body>
READER_INLINE void withReader(Reader& from, Body body) {
#if !defined(ZANTOR_DOS_TARGET)
    PlainReader plain;
    if (startPlain(from, plain)) {
        body(plain);
        from = plain.synced();
        return;
    }
#endif
    LocalReader local(from);
    body(local.r);
}

// A window over length bytes that are all in memory at p (an FLH record,
// a body read whole, a payload in a test), and a reader of all of them.
// Both windows state the body as long as it is; a record that ends early
// sets stated after (readers of the window then reach to it, and what they
// ask past length sets cut).
void windowInMemory(FrameWindow& window, FarPtr p, uint32_t length);
// A window of capacity bytes at buffer over a body of length bytes that
// starts at file position fileBase of the open animation: filled from the
// source as it is read, beginning with the first read.
void windowFromSource(FrameWindow& window, FarPtr buffer, uint16_t capacity, uint32_t length, uint16_t handle,
                      uint32_t fileBase);
Reader readerOf(FrameWindow& window);
