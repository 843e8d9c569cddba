// The emulated DOS (INT 21h): read-only file access to host folders, the
// console, and the memory arena of conventional memory.
//
// Files: drive C: is a host folder (by default the current directory),
// other letters may be mapped to further folders.  Names are looked up
// without regard to case, with "\" or "/" between the parts; ".." is
// allowed but never climbs above the drive's folder; a directory is not a
// file.  A file's name that matches several entries of its folder (names
// that differ only in case) names none of them.  Handles 0-4 are the standard devices; files get 5 and up, 20
// handles in all.  A drive may instead hold one file whose bytes are in
// memory (what the launcher read from a pipe), or one host file under a
// name of the drive's own (a host name no DOS name can spell): it is
// opened, read and sought as a file on disk is.
//
//   3Dh open (AL=0 read only)  3Fh read  40h write (devices only)
//   42h seek (AL 0/1/2, CX:DX signed; DX:AX result)  3Eh close
//   07h/08h console input without echo (from the BIOS keyboard; a key
//   with character 0 gives 0 and then its scan code)  0Bh input status
//   30h version  62h the program's PSP  48h allocate  49h free  4Ah resize
//
// Memory: real memory-control blocks (signature 'M'/'Z', owner, size in
// paragraphs) in the emulated RAM from the arena start up to 9FFFh, first
// fit.  A chain the program has damaged gives error 7, not a crash.
//
// Failures set the carry flag with the DOS error code in AX: 1 invalid
// function, 2 file not found, 3 path not found, 4 no handle left, 5 access
// denied, 6 invalid handle, 7 arena damaged, 8 not enough memory (BX =
// the largest block), 9 invalid block, 0Ch invalid access mode, 19h seek
// error (the position would be negative or beyond 4 GB).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace emu {

class Machine;
class Keyboard;

// The one file of a drive that is a host file: the file at hostPath
// whatever its name there (any bytes, any length, no dot needed).
struct HostFile {
    std::string name;      // its name on the drive, matched in any case
    std::string hostPath;  // the file on the host
};

// The one file of a drive held in memory.
struct MemoryFile {
    std::string name;  // its name on the drive, matched in any case
    std::shared_ptr<const std::vector<uint8_t>> bytes;
};

struct DosOptions {
    std::string driveC = ".";             // host folder of C:
    std::map<char, std::string> drives;   // further drives: 'D' -> folder
    std::map<char, MemoryFile> memoryFiles;  // drives of one file in memory: 'Z' -> file
    std::map<char, HostFile> hostFiles;      // drives of one host file: 'Y' -> file
    uint16_t arenaStart = 0x0800;         // segment of the first memory block
};

// The entry of folder whose name equals part without regard to case (ASCII
// letters): the exact spelling first, else the first match in sorted order.
bool findEntryIgnoringCase(const std::string& folder, const std::string& part, std::string& found);
// Every entry of folder whose name equals part without regard to case, in
// sorted order.
std::vector<std::string> entriesIgnoringCase(const std::string& folder, const std::string& part);

class Dos {
public:
    static constexpr uint16_t kFirstFileHandle = 5;
    static constexpr uint16_t kHandles = 20;
    static constexpr uint16_t kMemoryTop = 0xA000;

    Dos(Machine& m, Keyboard& kbd, DosOptions options);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Builds the memory arena (the program's PSP block, then one free
    // block to the top) and claims INT 21h.
    void install();

    // Finds the host file a DOS name stands for: 0 and the host path, or the
    // DOS error code (2, 3 or 5) with hostPath as far as the name was found
    // (the part not found as it was asked for, or what is not a file).
    uint16_t resolve(const std::string& dosName, std::string& hostPath) const;
    // The bytes of the file in memory that dosName names; null when it
    // names none.
    const std::vector<uint8_t>* memoryFile(const std::string& dosName) const;

    // Handles that are open on files (tests).
    int openFiles() const;
    // Segment of the program's PSP, the owner of the blocks it allocates.
    uint16_t psp() const { return uint16_t(options_.arenaStart + 1); }
    // The variables of the program's environment ("NAME=value" each), set
    // before install(): the block at kEnvironmentSegment that PSP:2Ch names.
    void setEnvironment(std::vector<std::string> vars) { environment_ = std::move(vars); }
    static constexpr uint16_t kEnvironmentSegment = 0x0780;  // below the arena, above the XMS entry

private:
    struct Handle {
        enum Kind : uint8_t { Closed, Device, File } kind = Closed;
        int fd = -1;  // -1: the file is in memory
        uint32_t pos = 0;
        std::shared_ptr<const std::vector<uint8_t>> memory;
    };

    // The memory file dosName names, or null.
    const MemoryFile* findMemoryFile(const std::string& dosName) const;

    void service(Regs& r);
    // files (dos_files.cpp)
    uint16_t open(Regs& r);
    uint16_t read(Regs& r);
    uint16_t write(Regs& r);
    uint16_t seek(Regs& r);
    uint16_t close(Regs& r);
    std::string readName(uint16_t seg, uint16_t off) const;
    // console
    uint8_t consoleIn();
    // memory (dos_memory.cpp)
    void initArena();
    uint16_t allocate(Regs& r);
    uint16_t release(Regs& r);
    uint16_t resize(Regs& r);
    bool findBlock(uint16_t mcb, bool& damaged);
    bool mergeFree(uint16_t mcb);

    Machine& m_;
    Keyboard& kbd_;
    DosOptions options_;
    std::vector<std::string> environment_;
    Handle handles_[kHandles];
    uint8_t pendingScan_ = 0;
    bool hasPendingScan_ = false;
};

}  // namespace emu
