// PROBES: prints the adapter's answers to the detection accesses (probes.h).
#include "probes.h"
#include "platform/dos/dos_start.h"

namespace {
uint8_t info[256];
}

extern "C" int __dos_main() {
    probes::printProbeTable(info);
    return 0;
}
