// What a batch conversion (--export-dir) does with its arguments: the
// animation files they name (a folder: its FLI, FLC, FLH, DTA and FLX
// files, those of its subfolders with --recursive), the output of each under the export
// folder (the name kept, the extension the format's, subfolders mirrored),
// and the share of them one shard takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace batch {

// --shard=I/N: the inputs whose path hashes to I of N (I from 0).
struct Shard {
    uint32_t index = 0, count = 1;
};
bool parseShard(const std::string& text, Shard& out, std::string& error);

// FNV-1a of the path under the folder given (the file's name for a file
// named on its own): the same on every machine whatever the folder's
// place, so shards of one archive never overlap and a rerun takes the
// same share.
uint64_t pathHash(const std::string& relative);
bool inShard(const std::string& relative, const Shard& shard);

struct Item {
    std::string input;     // the file as it is opened
    std::string relative;  // its path under the folder given, or its name
    std::string output;    // under the export folder
    std::string problem;   // not "": why it cannot be converted (no such file, an output another input has)
};

// The items of the arguments in their order (a folder's files sorted by
// path), then those outside the shard left out.  Two inputs whose outputs
// would be one file (a.fli and a.flc) keep their own extension before the
// format's (a.fli.gif, a.flc.gif); an input of the same path as one before
// (the same file named twice, or alike in two folders) is a problem.
std::vector<Item> plan(const std::vector<std::string>& inputs, const std::string& exportDir,
                       const std::string& format, bool recursive, const Shard& shard);

}  // namespace batch
