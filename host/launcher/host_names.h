// Host names are the host's: a file argument that names an existing file
// exactly as given (its case, any bytes the file system allows, any length,
// with or without a dot) is that file.  Only when none does, the player's
// own rule applies (the name in any case, ".FLI" added to a name without a
// dot), and a name that rule finds several files for (names that differ
// only in case) opens none of them.
//
// The player itself prints no file name (its messages and the /DEBUG
// report have none), so the name on the drive is never seen; the
// launcher's lines and the window's title give the host's name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emu/dos.h"

namespace launcher {

// The drive of the file named exactly.
constexpr char kHostFileDrive = 'Y';

// The name the file named exactly gets on its drive, as the player opens
// it: its host name where that is a DOS name the player can take (printable
// ASCII, none of " * ? < > | \ / or a space, a dot, 64 characters at most),
// else FILE with the host name's extension when that is one; upper-cased,
// ".FLI" added without a dot.
std::string driveNameFor(const std::string& hostName);

// When the player's file argument names an existing host file exactly: puts
// that file on kHostFileDrive in hostFiles and its drive's name in place of
// the argument.  True when it did.
bool takeHostFile(std::vector<std::string>& playerArgs, std::map<char, emu::HostFile>& hostFiles);

}  // namespace launcher
