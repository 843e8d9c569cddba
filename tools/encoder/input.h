// Where the frames of real input come from: a folder of PNG files, a
// printf pattern of numbered PNG files, or a video file (decoded through
// FFmpeg's libraries, opened on first use).  A source hands out one frame
// at a time and can start again from the first (for a second pass), so an
// input of any length takes the memory of a frame or two.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "encoder/quantize.h"

namespace enc {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The next frame; false at the end (error left empty) or when the
    // frame cannot be read (error says why).
    virtual bool next(RgbPicture& out, std::string& error) = 0;
    // Back to the first frame.
    virtual bool rewind(std::string& error) = 0;
    // The number of frames when known before reading them, else -1.
    virtual long count() const = 0;
    // The frames a second the input says it holds (a video), 0 when it
    // says nothing (pictures).
    virtual double rate() const { return 0; }
    // After a pass: where the input stopped short of what it holds (a video
    // cut or damaged, a numbered file missing before others), in words;
    // empty when it was read whole.
    virtual std::string shortfall() const { return ""; }
};

// `from`: a folder (its PNG files, numbered names in numeric order), a
// pattern with one %d, %Nd or %0Nd ("f%04d.png": the files from the first
// of the numbers 0 to 4 that exists up to the first number missing), or a
// video file.  Null with a message when it cannot be opened.
std::unique_ptr<FrameSource> openFrames(const std::string& from, std::string& error);

// Names in numeric order: runs of digits compared as numbers (f2 before
// f10), the rest as text.
bool numericLess(const std::string& a, const std::string& b);

// One PNG file as 24-bit pixels; false with a message.
bool readPng(const std::string& path, RgbPicture& out, std::string& error);
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error);

// The video source (input_video.cpp); null with a message.
std::unique_ptr<FrameSource> openVideo(const std::string& path, std::string& error);
// FFmpeg's own messages on standard error (off unless asked for: what goes
// wrong is said in the source's own words).
void showVideoLibraryLog(bool on);

}  // namespace enc
