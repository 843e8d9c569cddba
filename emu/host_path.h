// Host paths as plain strings, on the POSIX calls (stat, opendir,
// realpath): the emulated DOS's name look-up and the launcher's reading of
// the file need no more, and the page's build stays without the C++
// library's file system and locale code.
#pragma once

#include <cstdint>
#include <string>

namespace emu::hostpath {

// folder/part, with one slash between (part alone when folder is empty).
std::string join(const std::string& folder, const std::string& part);
// The last part ("" after a trailing slash) and what is before it ("/" for
// a part of the root, "" for a bare name).
std::string filename(const std::string& p);
std::string parent(const std::string& p);
// Without "." parts, doubled slashes and "part/.." pairs (".." kept where
// nothing is left to go up from, dropped at the root); "." for nothing.  A
// path ending in a slash, "." or ".." keeps a trailing slash.
std::string normal(const std::string& p);
// p from the working folder when relative.
std::string absolute(const std::string& p);
// p with its longest existing beginning resolved (links, "..") and the rest
// as written, normalised; p normalised when nothing of it resolves.
std::string weaklyCanonical(const std::string& p);

bool exists(const std::string& p);        // through links
bool existsHere(const std::string& p);    // the entry itself, a dangling link too
bool isDirectory(const std::string& p);
bool isRegularFile(const std::string& p);
// The size of a regular file, 0 when it cannot be told.
uint64_t fileSize(const std::string& p);

}  // namespace emu::hostpath
