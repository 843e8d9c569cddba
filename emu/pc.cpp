/*
 * Assembles a complete PC from its options: the Pc constructor creates the devices and wires them
 * together, and makePc then installs them, plugs in the card and sets the text mode. Installation
 * follows construction because it claims ports and interrupts on the finished machine. The machine
 * becomes current only at the very end, so a failed build leaves the previous one current.
 */
#include "emu/pc.h"

#include <ctime>

#include "emu/bios_text.h"
#include "emu/card.h"

#include "emu/cards/registry.h"

namespace emu {

namespace {

// The BIOS tick count a real clock starts from: the time of day.
uint32_t ticksNow(Timer::Clock clock) {
    if (clock == Timer::Clock::Virtual) return 0;
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The 64-bit product is divided last to keep precision; noon, 43200 s, gives half of
    // kTicksPerDay.
    uint64_t seconds = uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
    return uint32_t(seconds * Timer::kTicksPerDay / 86400);
}

DosOptions dosOptions(const PcOptions& o) {
    DosOptions d;
    d.driveC = o.driveC;
    d.drives = o.drives;
    d.memoryFiles = o.memoryFiles;
    d.hostFiles = o.hostFiles;
    return d;
}

XmsOptions xmsOptions(const PcOptions& o) {
    XmsOptions x;
    // Clamped because a plain cast would wrap: 70000 KB would become 4464.
    x.totalKB = uint16_t(o.xmsKB > 0xFFFF ? 0xFFFF : o.xmsKB);
    x.version = o.xmsVersion;
    x.revision = o.xmsRevision;
    return x;
}

std::unique_ptr<Card> cardFor(const PcOptions& o, bool& known) {
    CardOptions co{};
    co.hicolorDac = o.hicolorDac;
    co.vramKB = o.vramKB;
    std::unique_ptr<Card> c = makeCard(o.card, co);
    known = c != nullptr;
    return c;
}

}  // namespace

Pc::Pc(const PcOptions& o)
    : options(o),
      timer(*this, o.clock, ticksNow(o.clock)),
      keyboard(*this),
      dos(*this, keyboard, dosOptions(o)),
      pic(*this),
      dma(*this) {
    if (o.xmsKB > 0) xms = std::make_unique<Xms>(*this, xmsOptions(o));
    if (o.soundBlaster) {
        soundBlaster = std::make_unique<SoundBlaster>(
            *this, dma, pic, [this] { return timer.cycles(); },
            [this] { return timer.clock() == Timer::Clock::Real; }, o.blaster);
        // Lets the timer take the end of the card's current block into account.
        timer.addEventSource([this] { return soundBlaster->blockEnd(); });
        dos.setEnvironment({"BLASTER=" + soundBlaster->blaster()});
        soundBlaster->setSink(o.audioSink);
    }
}

std::unique_ptr<Pc> makePc(const PcOptions& o) {
    auto pc = std::make_unique<Pc>(o);
    bool known = true;
    std::unique_ptr<Card> card = cardFor(o, known);
    if (!known) return nullptr;

    // Has to precede the keyboard's install, which writes its ring pointers into the same area.
    initBiosDataArea(*pc);
    pc->timer.install();
    pc->keyboard.install();
    pc->dos.install();
    if (pc->xms) pc->xms->install();
    pc->pic.install();
    pc->dma.install();
    if (pc->soundBlaster) pc->soundBlaster->install();
    pc->plugCard(std::move(card));
    // The video BIOS's start-up: 80x25 colour text.
    Regs r{};
    r.ax = 0x0003;
    pc->interrupt(0x10, r);
    if (!o.fontInfo) {
        // Hooking an empty service only serves to fetch the present handler, which the wrapper
        // below then needs to capture.
        Machine::Service bios = pc->hookInterrupt(0x10, nullptr);
        pc->hookInterrupt(0x10, [bios](Regs& r) {
            if (r.ax == 0x1130) return;
            if (bios) bios(r);
        });
    }
    // The mode set above counted as activity; the program starts from zero.
    pc->activity = 0;
    setCurrent(pc.get());
    return pc;
}

std::unique_ptr<Machine> buildPc(const PcOptions& o) { return makePc(o); }

Pc* asPc(Machine& m) { return dynamic_cast<Pc*>(&m); }

}  // namespace emu
