// Our FLI / FLC / FLH encoder.
//
// Host C++17 (it uses the standard library freely); nothing here is part of
// the player.  Three layers:
//
//   1. Low-level builders: a file header, a chunk from a type and payload,
//      a frame record from chunks, an FLH chunk record.  Every size and
//      magic field can be overridden so tests can write damaged files on
//      purpose (and a file is a plain byte vector: cut it to truncate).
//   2. Payload encoders: BYTE_RUN, DELTA_FLI, DELTA_FLC, palette packets,
//      FLH_BYTE_RUN and FLH_DELTA, each from a previous and a new picture.
//   3. Whole files: encodeFlic() for FLI/FLC, encodeFlh() for FLH, which
//      choose the chunk types frame by frame (or obey a per-frame plan) and
//      append the ring frame.
//
// Pictures are row-major, width x height, with no padding.
//
// How the chooser works (FLI/FLC):
//   - Frame 1: BLACK when every pixel is 0 and the picture lies in the
//     320x200 window (FLI only); otherwise the smaller of BYTE_RUN and
//     FLI_COPY (FLI_COPY only for FLI); when neither fits in a frame body
//     (FlicOptions::maxFrameBodyBytes, 65,533 bytes by default), DELTA_FLC
//     chunks that paint the picture over a black screen (the mode set
//     leaves video memory cleared).
//   - Later frames and the ring frame: the palette chunk only when entries
//     changed, with one packet per changed range; then the smallest of the
//     delta (DELTA_FLI in FLI files, DELTA_FLC in FLC files), a full
//     BYTE_RUN and, in FLI files, FLI_COPY or (for an all-zero picture)
//     BLACK.  A frame where nothing changed is an empty frame record (16
//     bytes).
//   - DELTA_FLC is cut into bands of lines, one chunk each, whenever a chunk
//     would pass FlicOptions::maxChunkBytes.  With the default body limit
//     of 65,533 bytes, less than one chunk may be, this only matters with a
//     smaller chunk limit; a frame whose chunks together pass the body
//     limit is refused with an error naming the frame.
//   - Odd widths in DELTA_FLC: the last pixel of a line (x = width - 1) is
//     carried by a word 0x8000 | value before the line's packet count
//     whenever it changed, and the packets then cover only x < width - 1.
//     With FlicOptions::lastPixelWord off, the packets cover the last pixel
//     themselves where a pair can end there, and otherwise by a pair that
//     spills one pixel past the line end (outside the animation).
//
// How the chooser works (FLH):
//   - Pixel (x, y) lies at byte y * pitch + 2 * x of video memory, and every
//     pixel chunk record addresses one 64 KB bank.
//   - Frame 1: one FLH_BYTE_RUN record per bank.  A bank whose first byte
//     lies in the pitch gap beside a line (the record could only reach the
//     next line by writing off the picture) or whose record would pass the
//     record limit is written as FLH_DELTA over the black screen instead.
//   - Later frames: for each bank that changed, the smaller of FLH_BYTE_RUN
//     and FLH_DELTA (skip records for moves of more than 255 pixels, across
//     line ends).  A bank's FLH_DELTA is split into several records when one
//     would pass the record limit (65,500 data bytes); each starts again at
//     the bank's first byte.  A frame where nothing changed is empty.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace enc {

using Bytes = std::vector<uint8_t>;

// File and chunk constants.
enum : uint16_t {
    kMagicFli = 0xAF11,
    kMagicFlc = 0xAF12,
    kMagicFlh = 0xAF44,
    kMagicFrame = 0xF1FA,
};
enum : uint16_t {
    kColor256 = 4,
    kDeltaFlc = 7,
    kColor64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kFliCopy = 16,
    kFlhByteRun = 25,
    kFlhCopy = 26,
    kFlhDelta = 27,
};
constexpr uint32_t kMaxChunkBytes = 65535;      // FLI/FLC chunk, header included
constexpr uint32_t kMaxFrameBodyBytes = 65533;  // FLI/FLC frame body
constexpr uint32_t kMaxFlhRecordData = 65500;   // FLH chunk record data bytes

// ---------------------------------------------------------------- speed
// One speed step is 65 units of 1/256 BIOS tick: about 13.95 ms.
// FLI and FLH headers hold speed steps; FLC headers hold steps + 50.
uint16_t stepsForMilliseconds(uint32_t ms);        // rounded to the nearest step
uint32_t millisecondsForSteps(uint16_t steps);     // rounded to the nearest millisecond
uint32_t speedFieldForSteps(uint16_t magic, uint16_t steps);

// ---------------------------------------------------------------- level 1
// Little-endian writers.
void put8(Bytes& b, uint8_t v);
void put16(Bytes& b, uint16_t v);
void put32(Bytes& b, uint32_t v);
void append(Bytes& b, const Bytes& more);

// Writes bytes to a file; false when it cannot be written completely.
bool saveFile(const std::string& path, const Bytes& bytes);

struct HeaderFields {
    uint32_t size = 0;       // 0: filled in by the file writers with the file length
    uint16_t magic = kMagicFli;
    uint16_t frames = 0;
    uint16_t width = 320;
    uint16_t height = 200;
    int16_t depth = 8;
    uint16_t flags = 0;
    uint32_t speed = 0;      // FLC writes all 4 bytes; FLI/FLH write the low 2 bytes
    uint32_t frame1Offset = 0;  // FLC only (offsets 80 and 84); 0 leaves them 0
    uint32_t frame2Offset = 0;
};
Bytes headerBytes(const HeaderFields& h);  // exactly 128 bytes

// One FLI/FLC chunk: 6-byte header and payload.  sizeField overrides the
// size written (otherwise 6 + payload length).
Bytes chunk(uint16_t type, const Bytes& payload);
Bytes chunkWithSize(uint16_t type, const Bytes& payload, uint32_t sizeField);

// One frame record from already built chunks (or FLH records).
struct FrameFields {
    int32_t sizeField = -1;    // -1: 16 + body length
    uint16_t magic = kMagicFrame;
    int32_t chunkField = -1;   // -1: the number of chunks given
};
Bytes frameRecord(const std::vector<Bytes>& chunks, const FrameFields& f = FrameFields());

// One FLH chunk record: length (data bytes after the 6-byte header), type,
// then the count word and the payload.  lengthField overrides the length.
Bytes flhRecord(uint16_t type, uint16_t count, const Bytes& payload);
Bytes flhRecordWithLength(uint16_t type, uint16_t count, const Bytes& payload, uint32_t lengthField);

// ---------------------------------------------------------------- level 2
// A palette: 256 entries of red, green, blue.
using Palette = std::array<uint8_t, 768>;

// Palette packets (COLOR_256 / COLOR_64 payload) for the entries of `now`
// that differ from `before`, one packet per changed range; `before` null
// means every entry.  Components are written as given.
Bytes palettePayload(const Palette* before, const Palette& now);

// BYTE_RUN payload: every line of the picture, packets covering the width.
// countZero: every line's packet count byte is 0 and a line may hold any
// number of packets.
Bytes byteRunPayload(const uint8_t* pixels, int width, int height, bool countZero = false);

// DELTA_FLI payload from `before` to `now`; empty result when nothing
// changed (no chunk should then be written).
Bytes deltaFliPayload(const uint8_t* before, const uint8_t* now, int width, int height);

// DELTA_FLC payloads from `before` to `now`, one per band so that no chunk
// (6 + payload) passes maxChunk.  No payload when nothing changed.
// lastPixelWord: see the top of this file (only matters for odd widths).
std::vector<Bytes> deltaFlcPayloads(const uint8_t* before, const uint8_t* now, int width, int height,
                                    bool lastPixelWord = true, uint32_t maxChunk = kMaxChunkBytes);

// ---------------------------------------------------------------- level 3: FLI/FLC
enum class PalettePlan : uint8_t {
    Auto,      // a chunk of the file's own palette type when entries changed
    None,      // no palette chunk in this frame (the player keeps the old palette)
    Color256,  // a COLOR_256 chunk of the changed entries (packet count 0 when none changed)
    Color64,   // a COLOR_64 chunk of the changed entries
    Color256Full,  // a COLOR_256 chunk of all 256 entries
    Color64Full,   // a COLOR_64 chunk of all 256 entries
};

enum class PixelPlan : uint8_t {
    Auto,
    None,      // no pixel chunk (the picture is left as the previous frame made it)
    ByteRun,
    DeltaFli,
    DeltaFlc,  // with line skips; an empty DELTA_FLC (line count 0) when nothing changed
    Black,     // BLACK, followed by a delta to the picture if it is not all 0
    FliCopy,   // FLI_COPY of the picture, laid out as FlicOptions::copyLayout says
    FlhCopy,   // the same with chunk type 26
};

// Chunks of any type with given payload bytes, written as they are.
struct RawChunk {
    uint16_t type = 0;
    Bytes payload;
};

struct FramePlan {
    PalettePlan palette = PalettePlan::Auto;
    PixelPlan pixels = PixelPlan::Auto;
    std::vector<RawChunk> before;  // written before the palette chunk
    std::vector<RawChunk> after;   // written after the pixel chunks
};

struct Frame {
    std::vector<uint8_t> pixels;  // width x height palette indices
    Palette palette{};
    FramePlan plan;
};

struct FlicOptions {
    uint16_t magic = kMagicFli;   // kMagicFli or kMagicFlc
    uint16_t width = 320;
    uint16_t height = 200;
    bool sixBitPalette = false;   // frame palettes hold 0..63 (COLOR_64) instead of 0..255 (COLOR_256)
    uint32_t speed = 0;           // the raw header field; see speedFieldForSteps
    bool ringFrame = true;        // append frame N -> frame 1
    FramePlan ringPlan;           // plan for the ring frame
    bool lastPixelWord = true;    // odd-width DELTA_FLC: carry the last pixel in its own word
    uint32_t maxChunkBytes = kMaxChunkBytes;
    // Line pitch of the 64 KB window that BLACK and FLI_COPY act on, used to
    // lay out FLI_COPY payloads and to know what BLACK clears.  0: 320 for
    // FLI; the width for FLC.
    uint16_t windowPitch = 0;
    // How FLI_COPY payloads are laid out: the 64000-byte window at
    // windowPitch, of which the first copyBytes are written (0: all; fewer
    // leave the rest of the picture as it was, as some games' files hold
    // 63,998); or rows of the width, width x height bytes; or rows padded
    // to a multiple of 4 bytes, align4(width) x height.
    enum class CopyLayout : uint8_t { Window, Rows, PaddedRows };
    CopyLayout copyLayout = CopyLayout::Window;
    uint32_t copyBytes = 0;
    // The largest frame body written.  The default keeps every frame within
    // one 64 KB buffer; raised, a frame may be as large as its pictures need
    // (a noisy or rendered picture at 640x480 takes far more than 64 KB),
    // and its chunks as large as the body (maxChunkBytes then also counts).
    uint32_t maxFrameBodyBytes = kMaxFrameBodyBytes;
    // A prefix record (magic 0xF100, a settings sub-chunk) between the header
    // and frame 1, as some animation programs write them; the header's
    // frame-1 and frame-2 offsets point past it.
    bool prefixChunk = false;
    // BYTE_RUN lines with a packet count of 0, as writers leave it when the
    // count is not to be relied on; lines may then hold more than 255 packets.
    bool byteRunCountZero = false;
    std::function<void(size_t framesDone)> progress;  // after each frame, when set
};

// The prefix record encodeFlic writes with FlicOptions::prefixChunk.
constexpr uint16_t kMagicPrefix = 0xF100;
Bytes prefixRecord();

// What was written for one frame record (frames 1..N, then the ring frame).
struct FrameInfo {
    std::vector<uint16_t> chunkTypes;
    uint32_t offset = 0;  // where the frame record starts in the file
    uint32_t size = 0;    // the frame record size, header included
};

struct Encoded {
    bool ok = false;
    std::string error;
    Bytes file;
    std::vector<FrameInfo> frames;
};

// Completes r: the header h with its size set to the whole file's, then the
// frame records in order; each frame's offset in the file, and r.ok.
void assembleFile(HeaderFields h, const std::vector<Bytes>& records, Encoded& r);

// Every frame through a FlicStream or an FlhStream, then its ring frame
// (kept when ringFrame): the records appended to records, their facts to
// r.frames, and the file assembled; false, with r.error, when a record
// cannot be made.  encodeFlic and encodeFlh are this over their lists.
template <class Stream, class Frames>
bool encodeThrough(Stream& stream, const Frames& frames, bool ringFrame, std::vector<Bytes>& records, Encoded& r) {
    for (const auto& f : frames) {
        Bytes rec;
        FrameInfo info;
        if (!stream.add(f, rec, info, r.error)) return false;
        records.push_back(std::move(rec));
        r.frames.push_back(info);
    }
    Bytes ring;
    FrameInfo info;
    if (!stream.finish(ring, info, r.error)) return false;
    if (ringFrame) {
        records.push_back(std::move(ring));
        r.frames.push_back(info);
    }
    assembleFile(stream.header(), records, r);
    return true;
}

Encoded encodeFlic(const FlicOptions& options, const std::vector<Frame>& frames);

// A file made one frame at a time, for inputs of any length: each frame's
// record is handed back as soon as it is made, the ring frame at the end,
// and the header last (it holds the frame count).  The file is the header,
// prefix(), the frame records in order and the ring frame.  encodeFlic is
// this over a list of frames.
class FlicStream {
public:
    explicit FlicStream(const FlicOptions& options);
    ~FlicStream();
    FlicStream(const FlicStream&) = delete;
    FlicStream& operator=(const FlicStream&) = delete;

    Bytes prefix() const;  // the prefix record, when asked for
    // False with a message when the options or the size cannot make a file
    // (asked by add() too; a caller can know it before reading its frames).
    bool check(std::string& error);
    // The record of the next frame; false with a message when it cannot be made.
    bool add(const Frame& f, Bytes& record, FrameInfo& info, std::string& error);
    // The ring frame's record (empty without one).
    bool finish(Bytes& record, FrameInfo& info, std::string& error);
    size_t frames() const;
    // The header's fields, all but the file size.
    HeaderFields header() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- file shapes
// Files as other programs write them, made from an encoded file.
struct FileShape {
    // The last record's size and the header's file size count one byte
    // more than is written (the pad byte after an odd last chunk, never
    // written, as some editors leave their files).
    bool shortLastRecord = false;
    // The header's frame count as written; -1: the number of frames.
    int32_t frameCount = -1;
    // Non-frame records (magic F100h prefix, F1E0h script, F1FBh segment
    // table, F1FCh Huffman table, or any other) before frame record N, counted
    // from 1 over frames 1..N and the ring frame; one more than the records:
    // after the last one.  In the order given.
    struct Record {
        uint16_t type = 0;
        uint32_t beforeFrame = 1;
    };
    std::vector<Record> records;
    // The last chunk of the last frame record has an odd content: its size
    // field, the record's size and the header's file size count the pad
    // byte after it, which is not written (the chunk's size even, its
    // content odd, the file one byte short of what the record says).
    // Refused when the last record is no frame, or its last chunk's content
    // is even.
    bool shortLastChunk = false;
    // Sound: an audio record before every frame record (the ring frame's
    // too), the first one right after the header: its size counts only the
    // sound bytes (not its own 16 header bytes), type AAAAh, the words 0,
    // the sample rate, 1, 10, 0, then perFrame unsigned 8-bit mono samples,
    // the next ones of samples (silence, 80h, past their end).  Off while
    // rate is 0.
    struct Sound {
        uint16_t rate = 0;
        uint32_t perFrame = 0;
        std::vector<uint8_t> samples;
    };
    Sound sound;
    // The type word of every frame record (F5FAh, as some files mark them).
    uint16_t frameMagic = kMagicFrame;
    // A 12-byte header in place of the 128-byte one (file size, magic,
    // frames, width, height; no speed), frame 1 at offset 12, and the
    // palette chunks typed COLOR_256 while they hold 6-bit values: the
    // file's COLOR_64 chunks (encode it with sixBitPalette) retyped, as one
    // game's files have them.
    bool shortHeader = false;
    // The header's width and height as written; -1: the frames'.
    int32_t headerWidth = -1;
    int32_t headerHeight = -1;
};

// The bytes of the file header as shape s writes it (128, or 12 with
// shortHeader), with its width and height as s says.
Bytes shapedHeader(HeaderFields h, const FileShape& s);
inline size_t headerLength(const FileShape& s) { return s.shortHeader ? 12 : 128; }
// A frame record as shape s has it: its type word, and COLOR_64 chunks
// typed COLOR_256 with shortHeader.
void shapeFrameRecord(Bytes& record, const FileShape& s);

// Where the last chunk of the frame record at `record` of file starts, for
// FileShape::shortLastChunk: its content must be odd and end where the
// record ends.  FLI and FLC chunk sizes count their 6-byte header, FLH
// record lengths do not (flh: AF44h, whose deep-colour files' chunks count
// it again, taken so when the FLH walk does not end with the record).
// False, with error set, when it cannot be so.
bool lastChunkForPad(const Bytes& file, size_t record, bool flh, size_t& chunk, std::string& error);

constexpr uint16_t kMagicAudio = 0xAAAA;
constexpr size_t kAudioRecordHeader = 16;
// The audio record before frame record index (from 0) of s.
Bytes audioRecord(const FileShape::Sound& s, size_t index);
// Reads a PCM WAV file as unsigned 8-bit mono samples (16-bit samples keep
// their high byte, channels are averaged); false with error set when it is
// not such a file.
bool readWav(const std::string& path, FileShape::Sound& s, std::string& error);

// A non-frame record of the type: the prefix record for F100h, otherwise a
// 6-byte header (size, type) and 9 bytes of data (an odd size below a
// frame header's 16 bytes).
Bytes nonFrameRecord(uint16_t type);

// Reshapes r.file (and r.frames' offsets, and an FLC header's frame 1 and 2
// offsets) as s says.  False, with error set, for a record placed beyond
// the end or a last chunk that cannot be given a missing pad byte.
bool reshapeFile(Encoded& r, const FileShape& s, std::string& error);

// ---------------------------------------------------------------- FLH
// 15-bit pixels: blue bits 0-4, green 5-9, red 10-14.
inline uint16_t rgb15(int r5, int g5, int b5) { return uint16_t((r5 & 31) << 10 | (g5 & 31) << 5 | (b5 & 31)); }

struct FlhRaw {
    uint16_t type = 0;
    uint16_t count = 0;
    Bytes payload;
};

enum class FlhPlan : uint8_t {
    Auto,     // first frame FLH_BYTE_RUN; later, per changed bank, the smaller of the two
    ByteRun,  // FLH_BYTE_RUN for every bank (FLH_DELTA where a bank cannot take it)
    Delta,    // FLH_DELTA only (over a black screen for the first frame)
    None,     // no pixel records
};

struct FlhFrame {
    std::vector<uint16_t> pixels;   // width x height
    FlhPlan plan = FlhPlan::Auto;
    std::vector<FlhRaw> before;      // records written before the pixel records
    std::vector<FlhRaw> after;
};

struct FlhOptions {
    uint16_t width = 640;
    uint16_t height = 480;
    uint32_t pitch = 0;          // bytes per screen line; 0: 1280 up to width 640, else 2 x width
    uint32_t speed = 0;          // speed steps
    bool ringFrame = true;
    uint32_t maxRecordData = kMaxFlhRecordData;
    std::function<void(size_t framesDone)> progress;  // after each frame, when set
};

Encoded encodeFlh(const FlhOptions& options, const std::vector<FlhFrame>& frames);

// FLH frame by frame, as FlicStream.
class FlhStream {
public:
    explicit FlhStream(const FlhOptions& options);
    ~FlhStream();
    FlhStream(const FlhStream&) = delete;
    FlhStream& operator=(const FlhStream&) = delete;

    bool check(std::string& error);  // as FlicStream's
    bool add(const FlhFrame& f, Bytes& record, FrameInfo& info, std::string& error);
    bool finish(Bytes& record, FrameInfo& info, std::string& error);
    size_t frames() const;
    HeaderFields header() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// FLH records for one 64 KB bank of the screen (pixel (x, y) lies at byte
// y * pitch + 2 * x of video memory; bank b holds bytes b * 65536 up to
// b * 65536 + 65535).  Each record is (type, count, payload) with the bank
// byte first in the payload.  Used by encodeFlh; exposed for tests.
int flhBankCount(int width, int height, uint32_t pitch);

// FLH_BYTE_RUN of every picture line in the bank: its first line record
// starts at the bank's first byte, a line cut by the bank's end ends the
// record list and the next bank opens with the rest of it.  False when the
// bank cannot be written this way: its first byte lies inside the pitch gap
// after a line's pixels (the record would have to write off the picture to
// reach the next line), or the record would pass maxData.
bool flhByteRunBank(const uint16_t* pixels, int width, int height, uint32_t pitch, int bank, uint32_t maxData,
                    FlhRaw& out);

// FLH_DELTA records that change the bank from `before` (null: a black
// screen) to `now`, as few records as maxData allows (each further record of
// the same bank starts again at the bank's first byte).  Empty when nothing
// changed in the bank.
std::vector<FlhRaw> flhDeltaBank(const uint16_t* before, const uint16_t* now, int width, int height,
                                 uint32_t pitch, int bank, uint32_t maxData);

// ---------------------------------------------------------------- deep colour
// Deep-colour files: magic AF44h with depth 15, 16 or 24, or AF12h with
// depth 16 (whose pixels are RGB555).  Their frames hold FLC-style chunks
// (each size counting its 6-byte header) of pixels:
//   25 byte run of pixels, 26 copy of pixels, 27 line delta of pixels, and
//   15 (a byte run over the line's bytes at 15 and 16 bits, of pixels at
//   24), 16 (copy) and 7 (line delta) at the file's depth, 13 black.
// Pixels are given in the file's format: RGB555 or RGB565 words, or
// 0xRRGGBB for depth 24 (written blue, green, red).
enum class DeepPlan : uint8_t {
    Auto,      // frame 1: type 25; later frames and the ring frame: type 27 (none when nothing changed)
    ByteRun,   // 25
    ByteRun15, // 15
    Copy,      // 26
    Copy16,    // 16
    Delta,     // 27
    Delta7,    // 7
    Black,     // 13, then a type 27 delta from black when the picture is not all black
    None,      // no pixel chunk
};
struct DeepFrame {
    std::vector<uint32_t> pixels;  // width x height in the file's format
    DeepPlan plan = DeepPlan::Auto;
    std::vector<RawChunk> after;   // written after the pixel chunk
};
struct DeepOptions {
    uint16_t magic = kMagicFlh;  // kMagicFlh (AF44h) or kMagicFlc (AF12h, depth 16 only)
    int16_t depth = 16;          // 15, 16 or 24
    uint16_t width = 320;
    uint16_t height = 200;
    uint32_t speed = 0;          // the raw header field
    bool ringFrame = true;
    DeepPlan ringPlan = DeepPlan::Auto;
};
// The bytes a pixel of the depth takes in the file.
inline int deepPixelBytes(int depth) { return depth == 24 ? 3 : 2; }
// Payloads of the pixel chunks, exported for tests.
Bytes deepByteRunPayload(const std::vector<uint32_t>& pixels, int width, int height, int depth, bool ofBytes);
Bytes deepCopyPayload(const std::vector<uint32_t>& pixels, int depth);
// Empty when nothing changed.
Bytes deepDeltaPayload(const std::vector<uint32_t>& before, const std::vector<uint32_t>& now, int width, int height,
                       int depth);
Encoded encodeDeep(const DeepOptions& options, const std::vector<DeepFrame>& frames);

}  // namespace enc
