/*
 * Runs the player on a new machine, with "ZANTOR" in place of argv[0].
 */
#include "emu/machine.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) {
    emu::Machine m;
    std::vector<std::string> args{"ZANTOR"};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    return hostrun::runPlayer(m, args);
}
