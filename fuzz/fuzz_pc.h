// What every fuzz target shares: a scratch folder for drive C:, a fresh
// emulated PC per input with the player's modules back at their program
// start state, and the checks made after a run (a failed check aborts, which
// the fuzzer reports as a finding together with the message on stderr).
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "anim/source.h"
#include "driver/driver.h"
#include "emu/cards/vesa.h"
#include "fuzz/cards.h"
#include "emu/pc.h"
#include "hicolor/hicolor.h"
#include "emu/host_run.h"
#include "play/frame_target.h"
#include "play/playback.h"
#include "play/speed.h"
#include "svga/detect.h"
#include "svga/video_state.h"
#include "tests/support/test_pc.h"

namespace fuzzpc {

[[noreturn]] inline void finding(const char* what, const std::string& detail = std::string()) {
    fprintf(stderr, "FINDING: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    abort();
}

// The header the open must give for a file whose first 128 bytes are
// file, written out here on its own: a game's 12-byte header (an FLC magic
// and a frame magic at offset 16) reads depth 8, flags 0 and the FLC speed
// of 5 steps, its records from offset 12; an FLI or FLC of width or height
// 0 reads 320x200 or 640x480.  Gives where the first record begins.
inline uint32_t settledHeader(const uint8_t* file, AnimHeader& header) {
    memcpy(&header, file, sizeof header);
    uint32_t first = sizeof header;
    const uint16_t at16 = uint16_t(file[16] | file[17] << 8);
    if (header.magic == MAGIC_FLC && (at16 == 0xF1FA || at16 == 0xF5FA)) {
        header.depth = 8;
        header.flags = 0;
        header.speed = int16_t(speed::speedOfSteps(MAGIC_FLC, 5));
        first = 12;
    }
    if ((header.magic == MAGIC_FLI || header.magic == MAGIC_FLC) && (header.width == 0 || header.height == 0)) {
        header.width = header.magic == MAGIC_FLC ? 640 : 320;
        header.height = header.magic == MAGIC_FLC ? 480 : 200;
    }
    return first;
}

// One folder per process, in memory when /dev/shm is there.
inline const std::string& folder() {
    static std::string path = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/zantor-fuzz-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) finding("cannot make the scratch folder");
        // Gone again when the fuzzer ends normally (a plain copy of the name:
        // the string may be destroyed before the exit handlers run).
        static char made[256];
        snprintf(made, sizeof made, "%s", buf.data());
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::string(buf.data());
    }();
    return path;
}

inline std::string hostPath(const char* name) { return folder() + "/" + name; }

inline void writeFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(hostPath(name).c_str(), "wb");
    if (!f) finding("cannot write the input file");
    if (size && fwrite(data, 1, size, f) != size) finding("cannot write the input file");
    fclose(f);
}

struct Machine {
    std::unique_ptr<emu::Pc> pc;
    std::shared_ptr<std::string> console = std::make_shared<std::string>();  // what the player printed
};

// A PC with drive C: on the scratch folder, the virtual clock, and the
// player's output kept instead of printed.
inline Machine makeMachine(const std::string& card, int xmsKB, uint16_t granularityKB = 0,
                           bool hicolorDac = false, int vramKB = -1) {
    emu::PcOptions o;
    o.card = card;
    o.vramKB = vramKB;
    o.hicolorDac = hicolorDac;
    o.xmsKB = xmsKB;
    o.driveC = folder();
    o.clock = emu::Timer::Clock::Virtual;
    Machine m;
    m.pc = ztest::startPc(o);
    if (!m.pc) finding("no such card, or not with that much video memory", card);
    if (granularityKB) {
        auto* vesa = dynamic_cast<emu::VesaCard*>(m.pc->card());
        if (!vesa) finding("only the VESA card has a settable granularity", card);
        vesa->granularityKB = granularityKB;
    }
    std::shared_ptr<std::string> out = m.console;
    m.pc->consoleOut = [out](const char* text, size_t n) {
        if (out->size() < 4096) out->append(text, n);
    };
    return m;
}

// The largest block DOS could still give, in paragraphs; aborts when the
// memory chain is damaged (something wrote past the end of a block).
inline uint16_t largestFreeParagraphs(emu::Pc& pc) {
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    pc.interrupt(0x21, r);
    if (!(r.flags & FLAG_CARRY)) finding("DOS gave a block of 1 MB");
    if (r.ax == 7) finding("the DOS memory chain is damaged");
    if (r.ax != 8) finding("DOS allocation failed oddly", std::to_string(r.ax));
    return r.bx;
}

// After a run: every file closed, every extended-memory block freed, all of
// the program's conventional memory back and the chain intact.
inline void checkReleased(Machine& m, uint16_t freeBefore, bool memoryToo = true) {
    if (m.pc->dos.openFiles() != 0) finding("a file was left open", *m.console);
    if (m.pc->xms && m.pc->xms->blocks() != 0) finding("an extended-memory block was left allocated", *m.console);
    uint16_t freeAfter = largestFreeParagraphs(*m.pc);
    if (memoryToo && freeAfter != freeBefore)
        finding("conventional memory was not given back",
                std::to_string(freeBefore) + " -> " + std::to_string(freeAfter) + " paragraphs\n" + *m.console);
}

// The BIOS mode byte at 0040:0049.
inline uint8_t biosMode(emu::Pc& pc) { return pc.read8(0x449); }

}  // namespace fuzzpc
