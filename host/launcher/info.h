// The file's facts (zantor --info): what an animation file is, without playing it.
//
// The player itself answers for what it knows: its own open reads and
// tests the header, its walk over the record headers (scanRecords) counts
// the frames, the ring frame and the records of other kinds and notes what
// is odd, and its own mode set (setDisplayMode) on each emulated card says
// which screen the file needs and which cards show it.  The launcher adds
// what the player does not keep: the chunks of each frame, their types and
// the largest frame, counted on the same PC through the play's own walk of
// the records and of each frame's chunks (anim/walk.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace info {

// Something the file holds that a file written by the book would not.
struct Oddity {
    std::string code;  // a word for scripts: frame_count_zero, short_last_record, ...
    std::string text;  // a sentence for people
};

// One emulated card's answer.
struct CardAnswer {
    std::string card;
    bool shows = false;
    std::string needs;   // "" (as it is), or the option that makes it show the file (--vram=1024, --hicolor-dac)
    std::string screen;  // the mode it set: "640x480", "640x480x32k"
};

// What a play of the file meets, as the player's own read of every frame
// it would show finds it (nothing drawn).
struct PlayEnd {
    bool ends = false;         // it ends by itself: an error, or /N=1 after its pass
    int16_t error = 0;         // 0, or the player's error code
    std::string message;       // the player's message for it
    uint32_t framesShown = 0;  // frames shown before it ends (looping: of its first pass and ring frame)
};

struct Facts {
    std::string path;      // as named ("-": standard input)
    bool isAnimation = false;
    std::string error;     // not an animation: the launcher's line of advice
    uint64_t sizeBytes = 0;

    uint16_t magic = 0;
    std::string kind;      // FLI, FLC, FLH; DTA and FLX for the deep-colour files of AF44h and AF12h
    uint16_t width = 0, height = 0;
    int16_t depth = 0;
    uint16_t flags = 0;
    // Deep-colour files: the pixel format (PixelFormat) and its name
    // (RGB555, RGB565, BGR24); PF_INDEXED and "" for the others.
    uint8_t deepFormat = 0;
    std::string filePixels;
    uint32_t speedField = 0;  // FLC: all 32 bits; FLI, FLH: the 16 the player reads
    bool hasSpeedField = true;  // false for the 12-byte header, which has none
    // The families of files the player reads by their own rules: "Magic
    // Carpet" (the 12-byte header), "F5FAh frames", "Terror from the Deep"
    // (audio records among the frames); the header's own size when it holds
    // a 0 (then width x height are what the player reads it as).
    std::vector<std::string> families;
    uint16_t headerWidth = 0, headerHeight = 0;
    uint16_t f5Frames = 0;        // frame records marked F5FAh

    uint16_t headerFrames = 0;    // the header's count
    uint16_t frameRecords = 0;    // frame records the player's walk counted
    uint16_t framesPerPass = 0;   // what the player plays a pass of
    bool ringFrame = false;
    uint16_t prefixRecords = 0;   // non-frame records before frame 1 of magic F100h
    uint16_t otherRecords = 0;    // all other non-frame records
    // The sound of the audio records (AAAAh): unsigned 8-bit mono at the
    // first record's rate.
    uint16_t audioRecords = 0;
    uint32_t audioBytes = 0;
    uint16_t audioRate = 0;
    int16_t walkStop = 0;         // 0, or the error the play meets where the records end
    std::string walkStopMessage;  // the player's message for it
    PlayEnd looping;              // the play until a key
    PlayEnd once;                 // /N=1

    // The pace as zantor plays it (FLC: the field read as milliseconds,
    // the nearest of the player's steps), and, for FLC, as ZANTOR.EXE
    // reads the field (field - 50 steps).
    uint32_t steps = 0;           // the player's steps of 65/256 BIOS tick a frame
    double frameMs = 0;           // the wait between frames
    double passMs = 0;            // framesPerPass frames
    uint32_t dosSteps = 0;        // FLC only
    double dosFrameMs = 0, dosPassMs = 0;

    uint32_t largestFrameBytes = 0;   // a whole frame record, its header included
    uint16_t largestFrame = 0;        // its number, from 1
    std::map<uint16_t, uint32_t> chunks;  // chunk type -> chunks of it in all frame records
    std::vector<Oddity> oddities;

    // The screen the player sets for the file (its own mode choice) and
    // what each card answers.
    std::string modeKind;   // "256 colours", "HiColor" or "direct colour"
    int modeIndex = 0;      // the player's mode number (FLC: from the height; FLH: 2; deep colour: the VESA mode)
    std::string screen;     // as the first card that shows it set it
    // Deep-colour files: that card's VESA mode and its pixels (RGB555,
    // RGB565, BGR24, BGR32).
    uint16_t directMode = 0;
    std::string screenPixels;
    std::vector<CardAnswer> cards;
};

// The facts of the file the player would open for this argument (a name
// as the player takes it: drive C: is the current folder, host paths get
// a drive of their own, .FLI is added to a name without a dot).  bytes,
// when given, is the file's content read from a pipe (path is then how it
// is shown).
Facts describe(const std::string& path, std::shared_ptr<const std::vector<uint8_t>> bytes = nullptr);

// The name of a chunk type: COLOR_256, BYTE_RUN, ...; "type N" for others.
std::string chunkName(uint16_t type);

// The facts as text, a paragraph a file.
std::string asText(const Facts& f);
// The facts of all files as one JSON document: {"files": [...]}, fields
// as the manual page gives them.
std::string asJson(const std::vector<Facts>& files);
// s as a JSON string of valid UTF-8: each byte that is not part of a UTF-8
// sequence becomes U+FFFD.
std::string jsonString(const std::string& s);

}  // namespace info
