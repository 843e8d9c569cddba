#include "play/sound.h"

#include "anim/dosmem.h"
#include "anim/source.h"
#include "platform/platform.h"
#include "play/clock.h"

namespace {

constexpr uint16_t kBuffer = 16384;  // the longest record played (the rest is cut)
constexpr uint16_t kTries = 0xFFFF;

struct SoundState {
    int8_t found;      // 0 not yet looked for, 1 a card answers, -1 none
    uint16_t port;
    uint8_t irq, dma;
    bool newDsp;       // version 4 or later: the rate in Hz (41h)
    uint8_t oldMask;
    FarPtr block;      // the buffers' memory
    FarPtr buffer[2];
    uint16_t length[2];
    uint16_t rate[2];
    uint8_t playing, queued;  // buffer 1 or 2, 0: none
    uint16_t playRate;
    uint32_t startedAt, lasts;  // frame clock units
};
SoundState sb;

bool dspWrite(uint8_t v) {
    for (uint16_t i = 0; i < kTries; ++i)
        if (!(portIn(uint16_t(sb.port + 0x0C)) & 0x80)) {
            portOut(uint16_t(sb.port + 0x0C), v);
            return true;
        }
    return false;
}

int16_t dspRead() {
    for (uint16_t i = 0; i < kTries; ++i)
        if (portIn(uint16_t(sb.port + 0x0E)) & 0x80) return portIn(uint16_t(sb.port + 0x0A));
    return -1;
}

uint16_t hexOrDecimal(const char*& p, uint8_t base) {
    uint16_t v = 0;
    for (;; ++p) {
        uint8_t c = uint8_t(*p | 0x20), d;
        if (c >= '0' && c <= '9')
            d = uint8_t(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = uint8_t(c - 'a' + 10);
        else
            return v;
        v = uint16_t(v * base + d);
    }
}

// The BLASTER variable of the environment: true with port, IRQ and DMA.
bool readBlaster() {
    Regs r = {};
    r.ax = 0x6200;
    softInt(0x21, r);
    const uint16_t env = peekW(makeFar(r.bx, 0x2C));
    static char text[64];
    uint16_t at = 0;
    for (;;) {
        uint8_t n = 0;
        for (; n < sizeof text - 1; ++n) {
            text[n] = char(peekB(makeFar(env, uint16_t(at + n))));
            if (!text[n]) break;
        }
        text[n] = 0;
        if (n == 0 || at > 0x7F00) return false;
        const char* p = text;
        const char* b = "BLASTER=";
        while (*b && *p == *b) ++p, ++b;
        if (!*b) {
            sb.port = 0;
            sb.irq = sb.dma = 0xFF;
            while (*p) {
                const char c = char(*p++ | 0x20);
                if (c == 'a') sb.port = hexOrDecimal(p, 16);
                else if (c == 'i') sb.irq = uint8_t(hexOrDecimal(p, 10));
                else if (c == 'd') sb.dma = uint8_t(hexOrDecimal(p, 10));
            }
            return sb.port && sb.irq >= 2 && sb.irq <= 7 && sb.dma <= 3;
        }
        while (peekB(makeFar(env, at))) ++at;
        ++at;
    }
}

bool irqRaised() {
    portOut(0x20, 0x0A);
    return (portIn(0x20) >> sb.irq) & 1;
}

// Looks for the card once a run: BLASTER, the DSP's reset and version, its
// interrupt.  The two buffers in memory no DMA transfer crosses a 64 KB
// page in: of three pieces at most one holds such a boundary.
bool findCard() {
    if (sb.found) return sb.found > 0;
    sb.found = -1;
    sb.playing = sb.queued = 0;
    if (!readBlaster()) return false;
    portOut(uint16_t(sb.port + 6), 1);
    for (uint8_t i = 0; i < 16; ++i) portIn(uint16_t(sb.port + 6));  // 3 microseconds and more
    portOut(uint16_t(sb.port + 6), 0);
    if (dspRead() != 0xAA || !dspWrite(0xE1)) return false;
    const int16_t major = dspRead();
    dspRead();
    if (major < 1) return false;
    sb.newDsp = major >= 4;
    sb.oldMask = portIn(0x21);
    portOut(0x21, uint8_t(sb.oldMask | (1u << sb.irq)));
    dspWrite(0xF2);
    uint16_t i = 0;
    while (!irqRaised() && ++i < kTries) {
    }
    portIn(uint16_t(sb.port + 0x0E));
    sb.block = farAlloc(uint16_t(3u * kBuffer + 2));  // a read from extended memory moves an even count
    if (i == kTries || farIsNull(sb.block)) {
        if (!farIsNull(sb.block)) farFree(sb.block);
        portOut(0x21, sb.oldMask);
        return false;
    }
    uint8_t n = 0;
    for (uint8_t k = 0; k < 3 && n < 2; ++k) {
        FarPtr piece = farAdd(sb.block, uint16_t(k * kBuffer));
        const uint32_t at = farLinear(piece);
        if ((at >> 16) == ((at + kBuffer - 1) >> 16)) sb.buffer[n++] = piece;
    }
    dspWrite(0xD1);  // speaker on
    sb.found = 1;
    return true;
}

void start(uint8_t n) {
    const uint8_t b = uint8_t(n - 1);
    static const uint8_t kPage[4] = {0x87, 0x83, 0x81, 0x82};
    const uint32_t at = farLinear(sb.buffer[b]);
    const uint16_t count = uint16_t(sb.length[b] - 1);
    const uint8_t ch = sb.dma;
    if (sb.rate[b] != sb.playRate) {
        sb.playRate = sb.rate[b];
        if (sb.newDsp) {
            dspWrite(0x41);
            dspWrite(hi(sb.playRate));
            dspWrite(lo(sb.playRate));
        } else {
            dspWrite(0x40);
            dspWrite(uint8_t(256 - 1000000ul / sb.playRate));
        }
    }
    portOut(0x0A, uint8_t(4 | ch));
    portOut(0x0C, 0);
    portOut(0x0B, uint8_t(0x48 | ch));  // single transfer, memory to the card
    portOut(uint16_t(2 * ch), uint8_t(at));
    portOut(uint16_t(2 * ch), uint8_t(at >> 8));
    portOut(uint16_t(2 * ch + 1), lo(count));
    portOut(uint16_t(2 * ch + 1), hi(count));
    portOut(kPage[ch], uint8_t(at >> 16));
    portOut(0x0A, ch);
    dspWrite(0x14);
    dspWrite(lo(count));
    dspWrite(hi(count));
    sb.playing = n;
    sb.queued = 0;
    // How long it plays, in frame clock units (4,660.9 a second): twice
    // that and a tick more without its interrupt, and the card is given up.
    sb.lasts = uint32_t(sb.length[b]) * 9322u / sb.playRate + 256;
    sb.startedAt = readFrameClock();
}

}  // namespace

void resetSound() { sb = SoundState{}; }

int16_t soundRecord(uint16_t handle, uint32_t size, uint16_t rate) {
    const uint32_t here = tellAnimation(handle);
    const uint32_t length = animationLength(handle);
    if (here == 0xFFFFFFFFu || length == 0xFFFFFFFFu || here > length || size > length - here)
        return AE_TOO_SHORT;
    if (size && rate >= 4000 && findCard()) {
        // Two records without a frame between them: the first waits for
        // the one that plays.
        while (sb.queued && soundDue(readFrameClock()) == 0) {
        }
        const uint8_t b = sb.playing == 1 ? 1 : 0;
        const uint16_t n = size > kBuffer ? kBuffer : uint16_t(size);
        if (readAnimation(handle, sb.buffer[b], n) != n) return AE_TOO_SHORT;
        sb.length[b] = n;
        sb.rate[b] = rate;
        if (sb.playing)
            sb.queued = uint8_t(b + 1);
        else
            start(uint8_t(b + 1));
    }
    return seekAnimation(handle, here + size) == here + size ? int16_t(AE_OK) : int16_t(AE_TOO_SHORT);
}

void soundAhead(uint16_t handle) {
    if (!sb.playing || sb.queued) return;
    AudioHeader header;
    const uint32_t here = tellAnimation(handle);
    if (readAnimation(handle, nearToFar(&header, sizeof header), sizeof header) == sizeof header &&
        isAudioRecord(header.magic) && soundRecord(handle, header.size, header.rate) == AE_OK)
        return;
    seekAnimation(handle, here);
}

int16_t soundDue(uint32_t now) {
    if (!sb.playing) return -1;
    if (!irqRaised()) {
        // Readings of the clock may fall back by up to a tick.
        if (int32_t(now - sb.startedAt) < int32_t(sb.lasts)) return 0;
        // No interrupt in the sound's time and more: the card is given up.
        soundEnd(false);
        sb.found = -1;
        return 1;
    }
    portIn(uint16_t(sb.port + 0x0E));  // acknowledged
    sb.playing = 0;
    if (sb.queued) start(sb.queued);
    return 1;
}

void soundDrain() {
    sb.queued = 0;  // read ahead for a frame the play does not show
    while (sb.playing && soundDue(readFrameClock()) == 0) {
    }
}

void soundEnd(bool finish) {
    if (sb.found <= 0) return;
    if (finish) soundDrain();
    dspWrite(0xD0);
    dspWrite(0xD3);
    portOut(0x0A, uint8_t(4 | sb.dma));
    portIn(uint16_t(sb.port + 0x0E));
    portOut(0x21, sb.oldMask);
    farFree(sb.block);
    sb.found = 0;
    sb.playing = sb.queued = 0;
    sb.playRate = 0;
}
