/*
 * Puts a file argument that exists on the host on a drive of its own: takeHostFile finds the
 * argument, driveNameFor makes a DOS name for it, and hostFiles keeps the host path beside that
 * name.
 */
#include "host/launcher/host_names.h"

#include <sys/stat.h>

#include <cstring>

#include "host/launcher/player_args.h"

namespace launcher {

namespace {

constexpr size_t kLongestDriveName = 64;

bool dosCharacter(unsigned char c) { return c > ' ' && c < 0x7F && !std::strchr("\"*?<>|\\/:", c); }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace

std::string driveNameFor(const std::string& hostName) {
    bool plain = !hostName.empty() && hostName.size() <= kLongestDriveName && hostName[0] != '.';
    for (unsigned char c : hostName) plain = plain && dosCharacter(c);
    if (plain) return playerFileName(hostName);
    size_t dot = hostName.rfind('.');
    std::string extension = dot == std::string::npos ? "" : hostName.substr(dot + 1);
    // A dot in first place starts no extension: ".flc" becomes FILE.FLI, while "my film.flc",
    // refused for its space, becomes FILE.FLC.
    bool plainExtension = !extension.empty() && extension.size() <= 3 && dot > 0;
    for (unsigned char c : extension) plainExtension = plainExtension && dosCharacter(c) && c != '.';
    return upper("FILE." + (plainExtension ? extension : std::string("FLI")));
}

bool takeHostFile(std::vector<std::string>& playerArgs, std::map<char, emu::HostFile>& hostFiles) {
    // The argument the player takes as its file once host paths are mapped
    // (a host path begins with "/" as the player's options do).
    std::map<char, std::string> drives;
    // The index comes from the mapped list but is used on playerArgs, so the mapping must keep the
    // arguments' places; the drives it fills are dropped.
    int at = fileArgument(mapHostPaths(playerArgs, drives));
    if (at < 0) return false;
    const std::string& arg = playerArgs[size_t(at)];
    struct stat st;
    if (arg.empty() || ::stat(arg.c_str(), &st) != 0) return false;
    size_t slash = arg.rfind('/');
    std::string name = driveNameFor(slash == std::string::npos ? arg : arg.substr(slash + 1));
    hostFiles[kHostFileDrive] = {name, arg};
    playerArgs[size_t(at)] = std::string(1, kHostFileDrive) + ":\\" + name;
    return true;
}

}  // namespace launcher
