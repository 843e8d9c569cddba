#include "anim/frame_reader.h"

#include "anim/source.h"

bool FrameWindow::load(uint32_t pos, uint16_t n) {
    if (pos > length || length - pos < n) {
        cut = true;  // readers end at stated: the bytes are the body's, not the file's
        return false;
    }
    const uint32_t held = start + filled;
    if (pos >= start && pos + n <= held) return true;
    if (!refills || failed) return false;
    if (pos >= start && pos <= held) {
        // Keep the unread bytes: moved to the front, the rest is read after them.
        uint16_t keep = uint16_t(held - pos);
        if (keep) blockCopy(buffer, farAdd(buffer, uint16_t(pos - start)), keep);
        start = pos;
        filled = keep;
    } else {
        // Somewhere else in the body (a chunk handled again, or one passed
        // over beyond the window): read from there.
        seekAnimation(handle, fileBase + pos);
        start = pos;
        filled = 0;
        sourceAt = pos;
    }
    uint32_t want = length - sourceAt;
    if (want > uint32_t(capacity - filled)) want = capacity - filled;
    if (want) {
        if (readAnimation(handle, farAdd(buffer, filled), want) != want) {
            failed = true;
            return false;
        }
        filled = uint16_t(filled + want);
        sourceAt += want;
    }
    return pos + n <= start + filled;
}

namespace {

// Points r at body position pos, with what the window holds from there on
// (inside the view) readable.
void place(Reader& r, uint32_t pos) {
    FrameWindow& w = *r.window;
    uint32_t held = w.start + w.filled;
    if (pos >= w.start && pos <= held) {
        r.at = farAdd(w.buffer, uint16_t(pos - w.start));
        uint32_t n = held - pos;
        uint32_t rest = r.end - pos;
        r.avail = uint16_t(n < rest ? n : rest);
    } else {
        r.avail = 0;  // not in the buffer: the next has() loads it
    }
    r.base = pos - r.at.off;
}

}  // namespace

Reader refilled(Reader r, uint16_t n) {
    uint32_t pos = r.position();
    if (r.end - pos < n) return r;  // the view ends first
    if (!r.window->load(pos, n)) {
        r.end = pos;  // nothing more comes from this view
        r.avail = 0;
        return r;
    }
    place(r, pos);
    return r;
}

void Reader::seek(uint32_t pos) {
    if (pos > end) pos = end;
    place(*this, pos);
}

Reader Reader::part(uint32_t length) const {
    Reader r = *this;
    uint32_t rest = left();
    r.end = position() + (length < rest ? length : rest);
    if (r.avail > r.end - r.position()) r.avail = uint16_t(r.end - r.position());
    return r;
}

#if !defined(ZANTOR_DOS_TARGET)
namespace {

// p0, p and end for the bounded reader's bytes; false when they are not
// plain memory.
bool point(PlainReader& plain) {
    const uint8_t* q = readableBytes(plain.r.at, plain.r.avail);
    if (!q) return false;
    plain.p = plain.p0 = q;
    plain.end = q + plain.r.avail;
    return true;
}

}  // namespace

bool startPlain(const Reader& from, PlainReader& plain) {
    // The buffer stays where it is through every refill: plain now, plain
    // after each.
    const FrameWindow& w = *from.window;
    if (!readableBytes(w.buffer, w.capacity)) return false;
    plain.r = from;
    return point(plain);
}

PlainReader refilled(PlainReader plain, uint16_t n) {
    plain.r = plain.synced();
    plain.r.has(n);
    if (!point(plain)) {
        // Not reached: the buffer is plain memory.  Nothing more is read.
        plain.r.avail = 0;
        plain.r.end = plain.r.position();
        plain.p = plain.p0 = plain.end = nullptr;
    }
    return plain;
}
#endif

void windowInMemory(FrameWindow& window, FarPtr p, uint32_t length) {
    window.buffer = p;
    window.capacity = uint16_t(length);
    window.filled = uint16_t(length);
    window.start = 0;
    window.length = length;
    window.fileBase = 0;
    window.sourceAt = length;
    window.handle = 0;
    window.refills = false;
    window.failed = false;
    window.stated = length;
    window.cut = false;
}

void windowFromSource(FrameWindow& window, FarPtr buffer, uint16_t capacity, uint32_t length, uint16_t handle,
                      uint32_t fileBase) {
    window.buffer = buffer;
    window.capacity = capacity;
    window.filled = 0;
    window.start = 0;
    window.length = length;
    window.fileBase = fileBase;
    window.sourceAt = 0;
    window.handle = handle;
    window.refills = true;
    window.failed = false;
    window.stated = length;
    window.cut = false;
}

Reader readerOf(FrameWindow& window) {
    Reader r;
    r.window = &window;
    r.end = window.stated;
    r.at = window.buffer;
    r.avail = 0;
    r.base = 0;
    place(r, 0);
    return r;
}
