// An animation read from a pipe: "-" (standard input) or a file argument
// that names a pipe (/dev/stdin, /dev/fd/N of a shell's <(...)).  The pipe
// is read whole into memory and handed to the player as the one file of a
// drive of its own; the player opens, seeks and reads it as any file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/dos.h"

namespace launcher {

// The most a pipe may give: the player's file positions are 32-bit, and
// the whole of it is held in memory.
constexpr size_t kMaxPipeBytes = size_t(256) << 20;

// The drive of the file read from a pipe.
constexpr char kPipeDrive = 'Z';

// True when arg stands for a pipe: "-", a host path naming a FIFO or a
// socket, or /dev/stdin, /dev/fd/N, /proc/.../fd/N (whatever they are).
bool isPipeArgument(const std::string& arg);

// Everything the pipe gives, up to kMaxPipeBytes.  False with a message
// (without "zantor: ") when it gives more, is a terminal or cannot be read.
bool readPipe(const std::string& arg, std::vector<uint8_t>& out, std::string& error);

// The name the file read from a pipe gets on its drive: STDIN with the
// kind's extension (.FLI, .FLC, .FLH; .DAT for anything else).
std::string pipeFileName(const std::vector<uint8_t>& bytes);

// When the player's file argument stands for a pipe: reads it, puts it on
// kPipeDrive in memoryFiles and puts its DOS name in place of the argument.
// True when nothing was to be read or it was read; false with a message.
bool takePipedFile(std::vector<std::string>& playerArgs, std::map<char, emu::MemoryFile>& memoryFiles,
                   std::string& error);

}  // namespace launcher
