// SuperVGA chipset detection.
//
// The probes of the chipset table, tried in its order: BIOS calls, ROM
// signatures and register read-back tests; the first that recognises the
// adapter fills videoState and its row's bank routine is installed.  The
// Everex BIOS test is the one exception: it records what it found and lets
// the search go on, so an Everex board is driven by the routine of the
// chip found after it.
#include "svga/detect.h"

#include "platform/format.h"
#include "platform/platform.h"
#include "svga/bank.h"
#include "svga/chipset.h"
#include "svga/vesa.h"

uint16_t detectDone;
uint16_t detectResult;

namespace {

// VGA register pairs.
enum : uint16_t {
    SEQ = 0x3C4,   // sequencer index, data at 3C5h
    GC = 0x3CE,    // graphics controller index, data at 3CFh
    CRTC = 0x3D4,  // CRTC index (colour address), data at 3D5h
};

char nameText[30];
char memoryText[16];

// Leaves index selected at port; nothing puts the earlier index back.
uint8_t readIndexed(uint16_t port, uint8_t index) {
    portOut(port, index);
    return portIn(uint16_t(port + 1));
}

// One word write sends the index in the low byte and the value in the high byte: index 06h with
// value 12h goes out as 1206h.
void writeIndexed(uint16_t port, uint8_t index, uint8_t value) { portOutW(port, makeWord(value, index)); }

// Interrupts stay off so that no handler can select another index between the two port accesses.
// videoState.atiPort must be set before the call.
uint8_t atiRead(uint8_t index) {
    interruptsOff();
    portOut(videoState.atiPort, index);
    uint8_t v = portIn(uint16_t(videoState.atiPort + 1));
    interruptsOn();
    return v;
}

// Runs the probes in the table's order and installs the routine and bank
// unit of the first chip recognised (a front BIOS is installed too, but
// the search goes on).
uint16_t runTests() {
    for (uint16_t i = 0; i < kChipsetCount; ++i) {
        const Chipset& row = kChipsets[i];
        if (!row.probe || !row.probe()) continue;
        const Chipset* found = &row;  // the row of the group whose flag the probe set
        // The group ends at the next row that has a probe. A Trident of version 2 sets only
        // isTrident, so the 8900 row is passed over and the row after it is installed.
        for (uint16_t j = i; j < kChipsetCount && (j == i || !kChipsets[j].probe); ++j) {
            if (videoState.*kChipsets[j].flag) {
                found = &kChipsets[j];
                break;
            }
        }
        // After a front BIOS these two values are provisional: the chip found later overwrites
        // both.
        bankRoutine = found->bank;
        videoState.granularityKB = found->granularityKB;
        if (!(found->traits & ROW_FRONT)) return 1;
    }
    // Also reached when only a front BIOS answered; its routine and granularity then stay
    // installed.
    return 0;
}

}  // namespace

// vesaInfo fills vesaBlock, which the memory size is then read from. A byte of 10h gives 16 * 64 =
// 1024 KB.
bool testVesa() {
    if (vesaInfo() != 0x004F) return false;
    videoState.isVesa = 1;
    // Total memory in 64 KB blocks; only the low byte is taken.
    videoState.memoryKB = int16_t(vesaBlock[0x12] * 64);
    return true;
}

bool testAti() {
    const FarPtr rom = makeFar(0xC000, 0);
    if (peekW(farAdd(rom, 0x40)) != 0x3133) return false;  // "31"
    videoState.isAti = 1;
    // Must come before the atiRead calls below, which address the chip through this port.
    videoState.atiPort = peekW(farAdd(rom, 0x10));
    uint8_t revision = peekB(farAdd(rom, 0x43));
    // The revision is an ASCII digit. Below '3' the size bit is in register BBh, from '3' on in
    // B0h; the 1024 KB bit counts only from '4' and is tested last, so it wins over 512. With no
    // bit set the default of 256 KB stands.
    if (revision < '3') {
        if (atiRead(0xBB) & 0x20) videoState.memoryKB = 512;
    } else {
        uint8_t v = atiRead(0xB0);
        if (v & 0x10) videoState.memoryKB = 512;
        if (revision >= '4' && (v & 0x08)) videoState.memoryKB = 1024;
    }
    return true;
}

// The memory size set here survives if the chip found next learns nothing better, as when
// testParadise finds its size bit clear.
bool testEverex() {
    Regs r{};
    r.ax = 0x7000;
    if (lo(videoBios(r)) != 0x70) return false;
    videoState.isEverex = 1;
    if (hi(r.cx) & 0xC0) videoState.memoryKB = 512;
    return true;
}

bool testCompaq() {
    Regs r{};
    r.ax = 0xBF03;
    // AX must come back as it went in, which a BIOS ignoring the call could also produce. CX went
    // in as 0, so bit 6 has to come from the BIOS.
    if (videoBios(r) != 0xBF03 || !(r.cx & 0x40)) return false;
    videoState.isCompaq = 1;
    videoState.memoryKB = 512;
    return true;
}

// SR05 acts as a lock: SR10 must refuse writes while it is 0 and accept them once it is 1. Success
// leaves it at 1.
bool testNcr() {
    if (!regBitsWritable(SEQ, 0x05, 0xFF)) return false;
    writeIndexed(SEQ, 0x05, 0x00);
    if (regBitsWritable(SEQ, 0x10, 0xFF)) return false;
    writeIndexed(SEQ, 0x05, 0x01);
    if (!regBitsWritable(SEQ, 0x10, 0xFF)) return false;
    videoState.isNcr = 1;
    videoState.memoryKB = 512;
    return true;
}

bool testTrident() {
    uint8_t version = readIndexed(SEQ, 0x0B) & 0x0F;
    if (version < 2 || version > 6) return false;
    videoState.isTrident = 1;
    if (version == 2) {
        videoState.memoryKB = 512;
    } else {
        videoState.isTrident8900 = 1;
        // Size codes: 0 keeps the default 256 KB, 1 means 512, 2 and 3 mean 1024.
        uint8_t size = readIndexed(CRTC, 0x1F) & 0x03;
        if (size == 1) videoState.memoryKB = 512;
        if (size >= 2) videoState.memoryKB = 1024;
    }
    return true;
}

bool testVideo7() {
    Regs r{};
    r.ax = 0x6F00;
    videoBios(r);
    if (r.bx != 0x5637) return false;  // "V7"
    videoState.isVideo7 = 1;
    Regs m{};
    m.ax = 0x6F07;
    // Bit 7 of AH is dropped before the comparison: 82h counts as 2 and gives 512 KB.
    uint8_t a = hi(videoBios(m)) & 0x7F;
    if (a >= 4)
        videoState.memoryKB = 1024;
    else if (a >= 2)
        videoState.memoryKB = 512;
    return true;
}

bool testGenoa() {
    if (!regBitsWritable(CRTC, 0x2E, 0x03) || !regBitsWritable(SEQ, 0x06, 0x3F)) return false;
    videoState.isGenoa = 1;
    videoState.memoryKB = 512;
    return true;
}

bool testParadise() {
    if (readIndexed(GC, 0x09) != 0x00) return false;
    // The unlock has to precede banksDistinct, because bankParadise selects banks through GR09.
    writeIndexed(GC, 0x0F, 0x05);  // unlock
    if (!banksDistinct(bankParadise, 1, 0)) return false;
    videoState.isParadise = 1;
    if (readIndexed(GC, 0x0B) & 0x80) videoState.memoryKB = 512;
    return true;
}

bool testChipsTech() {
    Regs r{};
    r.ax = 0x5F00;
    if (lo(videoBios(r)) != 0x5F) return false;
    videoState.isChipsTech = 1;
    if (hi(r.bx) >= 1) videoState.memoryKB = 512;
    return true;
}

bool testTseng() {
    bool et4000;
    uint8_t mask;
    // CR33 is tried first to tell the 4000 from the 3000. On a 4000 the key must be written, in
    // this order, before the segment select is tested, and all eight of its bits must then hold
    // instead of six.
    if (regBitsWritable(CRTC, 0x33, 0x0F)) {
        et4000 = true;
        portOut(0x3BF, 0x03);  // extension key
        portOut(0x3D8, 0xA0);
        mask = 0xFF;
    } else if (regBitsWritable(CRTC, 0x25, 0x1F)) {
        et4000 = false;
        mask = 0x3F;
    } else {
        return false;
    }
    if (!portBitsWritable(0x3CD, mask)) return false;  // segment select
    videoState.isTseng = 1;
    if (!et4000) {
        videoState.memoryKB = 512;
        return true;
    }
    uint8_t cr37 = readIndexed(CRTC, 0x37);
    // Bit 3 must be set for the low two bits to count: 0Bh gives 1024 KB, while 03h leaves 256.
    if (cr37 & 0x08) {
        if ((cr37 & 0x03) == 2) videoState.memoryKB = 512;
        if ((cr37 & 0x03) == 3) videoState.memoryKB = 1024;
    }
    videoState.isTseng4000 = 1;
    return true;
}

bool testAhead() {
    // The same written value reads back as 20h on one chip and 21h on the other, and just one flag
    // is set, which lets runTests pick the matching row.
    writeIndexed(GC, 0x0F, 0x20);
    uint8_t v = readIndexed(GC, 0x0F);
    if (v == 0x20) {
        videoState.isAheadA = 1;
    } else if (v == 0x21) {
        videoState.isAheadB = 1;
    } else {
        return false;
    }
    videoState.memoryKB = 512;
    return true;
}

bool testAcumos() {
    writeIndexed(SEQ, 0x06, 0x00);  // locked: the extension registers must not hold
    if (regBitsWritable(SEQ, 0x09, 0xFF) || regBitsWritable(SEQ, 0x0A, 0xFF)) return false;
    writeIndexed(SEQ, 0x06, 0x12);  // unlocked: now they must
    if (!regBitsWritable(SEQ, 0x09, 0xFF) || !regBitsWritable(SEQ, 0x0A, 0xFF)) return false;
    if (!banksDistinct(bankAcumos, 1, 0)) return false;
    videoState.isAcumos = 1;
    // The write tests above put SR0A's old value back, so its size bits can still be read here.
    switch (readIndexed(SEQ, 0x0A) & 0x03) {
        case 1: videoState.memoryKB = 512; break;
        case 2: videoState.memoryKB = 1024; break;
        case 3: videoState.memoryKB = 2048; break;
        default: break;
    }
    return true;
}

bool testOak() {
    if (!regBitsWritable(0x3DE, 0x11, 0xFF)) return false;
    videoState.isOak = 1;
    uint8_t v = readIndexed(0x3DE, 0x0D);
    if (v & 0x40)
        videoState.memoryKB = 1024;
    else if (v & 0x80)
        videoState.memoryKB = 512;
    return true;
}

// Both setting and clearing are checked because an absent register that reads as FFh would pass
// the first half alone. Bits outside mask are written as 0 during the test, then restored.
bool regBitsWritable(uint16_t port, uint8_t index, uint8_t mask) {
    uint8_t old = readIndexed(port, index);
    bool result = false;
    writeIndexed(port, index, mask);
    if ((readIndexed(port, index) & mask) == mask) {
        writeIndexed(port, index, 0x00);
        result = (readIndexed(port, index) & mask) == 0;
    }
    writeIndexed(port, index, old);
    return result;
}

bool portBitsWritable(uint16_t port, uint8_t mask) {
    uint8_t old = portIn(port);
    bool result = false;
    portOut(port, mask);
    if ((portIn(port) & mask) == mask) {
        portOut(port, 0x00);
        result = (portIn(port) & mask) == 0;
    }
    portOut(port, old);
    return result;
}

// If a and b show the same memory, the second write overwrites the first: bank a then reads 12h
// instead of 34h and the test fails.
bool banksDistinct(BankRoutine routine, uint16_t a, uint16_t b) {
    const FarPtr probe = makeFar(0xB800, 0);
    static const uint16_t patterns[2] = {0x1234, 0x4321};
    for (uint16_t pattern : patterns) {
        uint8_t low = lo(pattern), high = hi(pattern);
        routine(a);
        uint8_t oldA = peekB(probe);
        pokeB(probe, low);
        routine(b);
        uint8_t oldB = peekB(probe);
        pokeB(probe, high);

        routine(a);
        bool held = peekB(probe) == low;
        routine(b);
        held = (peekB(probe) == high) && held;

        // Bank b is restored before a. When both are the same memory, oldB is merely the pattern
        // just written, so oldA must go in last.
        routine(b);
        pokeB(probe, oldB);
        routine(a);
        pokeB(probe, oldA);
        routine(0);
        if (!held) return false;
    }
    return true;
}

// The value read from CR1F serves as the key: with its halves swapped it must lock SR06 (reads 0),
// unchanged it must unlock it (reads 1). For example, ECh locks as CEh. CR0C is zeroed only for
// the test and restored on either outcome.
void probeCirrus() {
    uint8_t savedCr0c = readIndexed(CRTC, 0x0C);
    writeIndexed(CRTC, 0x0C, 0x00);
    uint8_t x = readIndexed(CRTC, 0x1F);
    writeIndexed(SEQ, 0x06, uint8_t((x << 4) | (x >> 4)));
    bool locked = readIndexed(SEQ, 0x06) == 0x00;
    writeIndexed(SEQ, 0x06, x);
    bool unlocked = readIndexed(SEQ, 0x06) == 0x01;
    if (locked && unlocked) {
        videoState.isCirrus = 1;
        bankRoutine = bankNothing;
    }
    writeIndexed(CRTC, 0x0C, savedCr0c);
}

bool testCirrus() {
    probeCirrus();
    // probeCirrus never clears the flag, so this result relies on detectChipset having zeroed it.
    return videoState.isCirrus != 0;
}

uint16_t detectChipset() {
    if (detectDone == kDetectDone) return detectResult;
    bankRoutine = bankNothing;
    // These defaults must precede the probes, which write memoryKB only when they learn a size.
    // Stale flags would also mislead the row lookups.
    videoState.memoryKB = 256;
    videoState.granularityKB = 64;
    videoState.currentBank = 0;
    for (uint16_t i = 0; i < kChipsetCount; ++i) videoState.*kChipsets[i].flag = 0;
    detectDone = kDetectDone;
    detectResult = runTests();
    return detectResult;
}

const char* chipsetName() {
    detectChipset();
    const VideoState& v = videoState;
    const Chipset* named = detectedChip();
    const Chipset* front = frontBios();
    // Everex with a Genoa behind it is reported as "Everex", with a Trident 8900 as "Trident
    // 8900".
    if (front && (!named || (named->traits & ROW_FRONT_NAMES))) named = front;
    const char* name = named ? named->name : "UNKNOWN";
    uint16_t n = 0;
    // Both copies stop at 29 characters, which keeps room for the terminating zero.
    while (name[n] && n < sizeof nameText - 1) {
        nameText[n] = name[n];
        ++n;
    }
    formatText(memoryText, sizeof memoryText, ", %dk", int(v.memoryKB));
    for (uint16_t i = 0; memoryText[i] && n < sizeof nameText - 1; ++i) nameText[n++] = memoryText[i];
    nameText[n] = 0;
    return nameText;
}

uint16_t vgaMissing() {
    Regs r{};
    r.ax = 0x1A00;
    interruptsOff();
    softInt(0x10, r);
    interruptsOn();
    // AL went in as 0, so 1Ah there can only be the BIOS's answer.
    return lo(r.ax) == 0x1A ? 0 : 1;
}

// Leaves videoState and bankRoutine alone; the next detectChipset call sets them up again.
void resetChipsetDetection() {
    detectDone = 0;
    detectResult = 0;
    nameText[0] = 0;
    memoryText[0] = 0;
}
