// The memory arena of the emulated DOS: a chain of memory-control blocks
// in conventional memory, kept in the emulated RAM as DOS keeps it.
//
// A block's control record is the paragraph before it: byte 0 'M' (more
// follow) or 'Z' (the last), word 1 the owner's PSP (0: free), word 3 the
// size in paragraphs, bytes 8-15 the owner's name.
#include <algorithm>
#include <cstring>

#include "emu/dos.h"
#include "emu/machine.h"

namespace emu {

namespace {

enum : uint16_t { kArenaDamaged = 7, kNoMemory = 8, kBadBlock = 9 };

constexpr uint16_t kPspParagraphs = 0x10;

struct Mcb {
    uint8_t* p;
    uint8_t sig() const { return p[0]; }
    uint16_t owner() const { return uint16_t(p[1] | (p[2] << 8)); }
    uint16_t size() const { return uint16_t(p[3] | (p[4] << 8)); }
    void setSig(uint8_t s) { p[0] = s; }
    void setOwner(uint16_t v) {
        p[1] = uint8_t(v);
        p[2] = uint8_t(v >> 8);
    }
    void setSize(uint16_t v) {
        p[3] = uint8_t(v);
        p[4] = uint8_t(v >> 8);
    }
};

Mcb mcbAt(Machine& m, uint16_t seg) { return Mcb{m.ram() + (uint32_t(seg) << 4)}; }

void writeMcb(Machine& m, uint16_t seg, uint8_t sig, uint16_t owner, uint16_t size, const char* name) {
    Mcb b = mcbAt(m, seg);
    std::memset(b.p, 0, 16);
    b.setSig(sig);
    b.setOwner(owner);
    b.setSize(size);
    if (name) std::memcpy(b.p + 8, name, std::min<size_t>(8, std::strlen(name)));
}

}  // namespace

void Dos::initArena() {
    uint16_t first = options_.arenaStart;
    uint16_t pspSeg = psp();
    writeMcb(m_, first, 'M', pspSeg, kPspParagraphs, "ZANTOR");
    uint8_t* psp = m_.ram() + (uint32_t(pspSeg) << 4);
    std::memset(psp, 0, uint32_t(kPspParagraphs) << 4);
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    psp[2] = uint8_t(kMemoryTop);
    psp[3] = uint8_t(kMemoryTop >> 8);
    // The environment: its strings, an empty one, then a count of 1 and the
    // program's name.
    psp[0x2C] = uint8_t(kEnvironmentSegment);
    psp[0x2D] = uint8_t(kEnvironmentSegment >> 8);
    std::string env;
    for (const std::string& v : environment_) env += v + '\0';
    if (env.empty()) env += '\0';
    env += '\0';
    env += '\x01';
    env += '\0';
    env += std::string("C:\\ZANTOR.EXE") + '\0';
    std::memcpy(m_.ram() + (uint32_t(kEnvironmentSegment) << 4), env.data(), env.size());
    uint16_t freeSeg = uint16_t(pspSeg + kPspParagraphs);
    writeMcb(m_, freeSeg, 'Z', 0, uint16_t(kMemoryTop - freeSeg - 1), nullptr);
}

// Walks the chain up to the block whose record is at mcb.  Every step is
// checked, so a damaged chain ends the walk instead of running off.
bool Dos::findBlock(uint16_t mcb, bool& damaged) {
    damaged = false;
    uint32_t seg = options_.arenaStart;
    for (;;) {
        if (seg >= kMemoryTop) break;
        Mcb b = mcbAt(m_, uint16_t(seg));
        if (b.sig() != 'M' && b.sig() != 'Z') break;
        uint32_t next = seg + 1 + b.size();
        if (next > kMemoryTop) break;
        if (seg == mcb) return true;
        if (b.sig() == 'Z') return false;
        seg = next;
    }
    damaged = true;
    return false;
}

// Joins the free blocks that directly follow the block at mcb into it.
// Returns false when the chain is damaged.
bool Dos::mergeFree(uint16_t mcb) {
    Mcb b = mcbAt(m_, mcb);
    while (b.sig() == 'M') {
        uint32_t nextSeg = uint32_t(mcb) + 1 + b.size();
        if (nextSeg >= kMemoryTop) return false;
        Mcb n = mcbAt(m_, uint16_t(nextSeg));
        if (n.sig() != 'M' && n.sig() != 'Z') return false;
        if (n.owner() != 0) break;
        if (nextSeg + 1 + n.size() > kMemoryTop) return false;
        b.setSize(uint16_t(b.size() + 1 + n.size()));
        b.setSig(n.sig());
    }
    return true;
}

// 48h: BX paragraphs, first fit.  AX = the block's segment; on failure BX
// = the largest block there is.
uint16_t Dos::allocate(Regs& r) {
    uint16_t want = r.bx;
    uint16_t largest = 0;
    uint32_t seg = options_.arenaStart;
    for (;;) {
        if (seg >= kMemoryTop) return kArenaDamaged;
        Mcb b = mcbAt(m_, uint16_t(seg));
        if (b.sig() != 'M' && b.sig() != 'Z') return kArenaDamaged;
        if (seg + 1 + b.size() > kMemoryTop) return kArenaDamaged;
        if (b.owner() == 0) {
            if (!mergeFree(uint16_t(seg))) return kArenaDamaged;
            if (b.size() >= want) {
                if (b.size() > want) {
                    uint16_t rest = uint16_t(seg + 1 + want);
                    writeMcb(m_, rest, b.sig(), 0, uint16_t(b.size() - want - 1), nullptr);
                    b.setSig('M');
                    b.setSize(want);
                }
                b.setOwner(psp());
                std::memcpy(b.p + 8, "ZANTOR\0\0", 8);
                r.ax = uint16_t(seg + 1);
                return 0;
            }
            if (b.size() > largest) largest = b.size();
        }
        if (b.sig() == 'Z') break;
        seg += 1 + b.size();
    }
    r.bx = largest;
    return kNoMemory;
}

// 49h: the block at ES.
uint16_t Dos::release(Regs& r) {
    uint16_t mcb = uint16_t(r.es - 1);
    bool damaged = false;
    if (r.es == 0 || !findBlock(mcb, damaged)) return damaged ? kArenaDamaged : kBadBlock;
    mcbAt(m_, mcb).setOwner(0);
    return 0;
}

// 4Ah: the block at ES to BX paragraphs, in place.  On failure BX = the
// most the block can grow to.
uint16_t Dos::resize(Regs& r) {
    uint16_t mcb = uint16_t(r.es - 1);
    bool damaged = false;
    if (r.es == 0 || !findBlock(mcb, damaged)) return damaged ? kArenaDamaged : kBadBlock;
    Mcb b = mcbAt(m_, mcb);
    uint16_t want = r.bx;
    if (want > b.size()) {
        // Take in the free blocks behind it, then see whether that is enough.
        uint16_t own = b.size();
        uint8_t sig = b.sig();
        uint32_t nextSeg = uint32_t(mcb) + 1 + own;
        if (sig == 'M' && nextSeg < kMemoryTop && mcbAt(m_, uint16_t(nextSeg)).owner() == 0) {
            if (!mergeFree(uint16_t(nextSeg))) return kArenaDamaged;
            Mcb n = mcbAt(m_, uint16_t(nextSeg));
            uint32_t room = uint32_t(own) + 1 + n.size();
            if (room < want) {
                r.bx = uint16_t(room);
                return kNoMemory;
            }
            b.setSize(uint16_t(room));
            b.setSig(n.sig());
        } else {
            r.bx = own;
            return kNoMemory;
        }
    }
    if (want < b.size()) {
        uint16_t rest = uint16_t(mcb + 1 + want);
        writeMcb(m_, rest, b.sig(), 0, uint16_t(b.size() - want - 1), nullptr);
        b.setSig('M');
        b.setSize(want);
        if (!mergeFree(rest)) return kArenaDamaged;
    }
    return 0;
}

}  // namespace emu
