// Batch conversion (--export-dir): every input exported by a child process
// of its own (the core's state is the program's), up to --jobs at once; an
// output written under a temporary name beside its place and renamed there
// when the child succeeded; existing outputs skipped unless --overwrite; a
// progress line over the job, a failure told as it comes, a JSON Lines
// report.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/batch/plan.h"

namespace batch {

struct Settings {
    std::string exportDir;
    std::string format = "gif";  // gif, mp4, mkv, webm or png
    bool recursive = false;
    bool overwrite = false;
    int jobs = 0;                // 0: the cores this process may run on
    std::string reportPath;      // "": no report
    Shard shard;
    std::vector<std::string> inputs;  // files and folders
};

// One export in the child: the launcher's arguments (without the program's
// name); its exit code.
using ExportOne = std::function<int(const std::vector<std::string>& args)>;

// The arguments of the child for one input: exportArgs (the launcher's
// other options, beginning with "--", and the player's options) with the
// export of input to `to`.
std::vector<std::string> childArgs(const std::vector<std::string>& exportArgs, const std::string& format,
                                   const std::string& input, const std::string& to);

// The cores this process may run on.
int availableCores();

// The whole batch: 0 when every input was converted or skipped, 1 when any
// failed, 2 when the export folder or the report cannot be written, 128+n
// after signal n (the children stopped, what they had begun removed).
int run(const Settings& s, const std::vector<std::string>& exportArgs, const ExportOne& exportOne);

}  // namespace batch
