// dosprobes --card=NAME: prints the emulated card's answers to the detection
// accesses, the table PROBES.EXE prints in DOSBox (progs/probes.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "emu/pc.h"
#include "progs/probes.h"
#include "tests/support/test_pc.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strncmp(argv[1], "--card=", 7) != 0) {
        std::fprintf(stderr, "usage: dosprobes --card=NAME\n");
        return 2;
    }
    emu::PcOptions o;
    o.card = argv[1] + 7;
    std::unique_ptr<emu::Pc> pc = ztest::startPc(o);
    if (!pc) {
        std::fprintf(stderr, "dosprobes: no card %s\n", o.card.c_str());
        return 2;
    }
    static uint8_t info[256];
    probes::printProbeTable(info);
    return 0;
}
