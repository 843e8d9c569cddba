// The launcher's parts that play nothing, each in a file of its own, and
// what they share with the run.
#pragma once

#include "host/launcher/launcher.h"

namespace launcher {

// The exit code of a bad option or argument.
constexpr int kUsageError = 2;

// --info [--json] FILE...: the facts of each file (info_command.cpp); 1
// when one is not an animation (with the launcher's line of advice for it).
int runInfo(const LaunchOptions& o);

}  // namespace launcher
