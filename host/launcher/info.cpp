/*
 * Finds out what the player does with an animation file by running the player's own code on
 * emulated PCs. describe opens the file on a PC without a card, where openAndScan scans the
 * records, walks the plays and takes the chunk census; askTheCards then tries the file's screen
 * mode on fresh PCs, card by card. The player keeps its state in globals such as animHeader and
 * deepColourFile, so a guarded run begins with resetPlayer and sets what the player's code is to
 * find there. The remaining functions turn these results into Facts fields and oddities, and
 * depend on the order in which describe fills them.
 */
#include "host/launcher/info.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "anim/deep_colour.h"
#include "anim/dosmem.h"
#include "anim/family.h"
#include "anim/format.h"
#include "anim/records.h"
#include "anim/source.h"
#include "anim/walk.h"
#include "driver/driver.h"
#include "emu/cards/registry.h"
#include "emu/host_run.h"
#include "emu/pc.h"
#include "emu/vga/vga_card.h"
#include "hicolor/direct_colour.h"
#include "hicolor/hicolor.h"
#include "host/launcher/host_names.h"
#include "host/launcher/info_words.h"
#include "host/launcher/player_args.h"
#include "platform/platform.h"
#include "play/dispatch.h"
#include "play/flh_frame.h"
#include "play/playback.h"
#include "play/speed.h"

namespace info {

namespace {

// A frame record's size counts this header, so 16 is taken off it to get the bytes its chunks may
// fill.
constexpr uint32_t kFrameHeader = 16;
constexpr uint32_t kChunkHeader = 6;
// The drive for a file handed over as bytes, under the fixed name STDIN.FLC.
constexpr char kPipeDrive = 'Z';

// Low byte first, put together from single bytes, so neither the host's byte order nor the
// alignment of p matters: 12h, AFh gives AF12h.
uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t dword(const uint8_t* p) { return uint32_t(word(p)) | uint32_t(word(p + 2)) << 16; }

// Milliseconds of a wait of so many of the player's steps, as the playback
// loop waits them, to the thousandth.
double msOfSteps(uint32_t steps) { return std::round(speed::waitMsOfSteps(steps) * 1000.0) / 1000.0; }

// The census of chunk types, the largest frame, and what is odd inside the
// frames, on the PC that has the file open: the records as the play's walk
// steps over them, the chunks of each frame record as the dispatch meets
// them (anim/walk.h), reading only their headers.  lastFrame: what the play
// meets at a last frame record that ends early.  The oddities go to odd.
void countChunks(uint16_t handle, int16_t lastFrame, Facts& f, std::vector<Oddity>& odd) {
    // The two kinds count a chunk's length differently: without its 6-byte header in an FLH file,
    // with it in the others. Hence the two loops below.
    const bool flh = !stepsOverRecords();
    const uint32_t length = animationLength(handle);
    const uint32_t first = firstRecordOffset();
    // A failure here, or no memory for the buffer, leaves the census empty without an error; the
    // facts from the scan still stand.
    if (length == kSourceFailed || seekAnimation(handle, first) != first) return;
    FarPtr buffer = farAlloc(uint16_t(kLookAhead + 2));
    if (farIsNull(buffer)) return;
    RecordWalk records;
    startRecords(records, handle, !flh, first);
    uint16_t frame = 0;
    uint32_t past = 0, fewer = 0, tooLong = 0, tiny = 0;
    std::string firstPast, firstFewer, firstTooLong, firstTiny;
    for (;;) {
        const int16_t status = nextRecord(records);
        // Counts the prefixes ahead of frame 1, as frame is raised further down. It comes before
        // the test that ends the loop, so prefixes met on the way to a bad record count too.
        if (frame == 0) f.prefixRecords = uint16_t(f.prefixRecords + records.prefixes);
        const FrameHeader& record = records.record;
        // The size is tested before kFrameHeader is taken off it below: a size under 16 would wrap
        // to a huge payload.
        if (status != AE_OK || !isFrameRecord(record.magic) || record.size < sizeof record) break;
        ++frame;
        if (record.magic == MAGIC_FRAME_F5) ++f.f5Frames;
        if (record.size > f.largestFrameBytes) {
            f.largestFrameBytes = record.size;
            f.largestFrame = frame;
        }
        const std::string at = "frame " + std::to_string(frame);
        const uint32_t stated = record.size - kFrameHeader;
        // The payload bytes the file really holds. A record of size 500 at offset 1000 in a file
        // of 1300 bytes states 484 but has 284.
        const uint32_t have = std::min(stated, length - records.at - kFrameHeader);
        FrameWindow window;
        windowFromSource(window, buffer, kLookAhead, have, handle, records.at + kFrameHeader);
        // The window was made for the bytes in the file; the length the record claims is handed on
        // separately, as the two differ in a record that is cut.
        window.stated = stated;
        int16_t found = 0;
        bool stopped = false;  // at a chunk that ends the count
        uint32_t end = 0;      // where the chunks met end
        if (flh) {
            // An FLH record's length counts its data only.
            Reader body = readerOf(window);
            while (found < record.chunks && body.has(kChunkHeader)) {
                const uint32_t start = body.position();
                const uint32_t n = body.dword();
                ++found;
                ++f.chunks[body.word()];
                if (n > kFlhRecordMax && !tooLong++) firstTooLong = at;
                // The sum is made in 64 bits, as a length near 4 GB would wrap in 32 and seem to
                // fit. With 100 bytes stated and the chunk at 0, a length of 94 just fits and 95
                // ends the count.
                if (uint64_t(n) + kChunkHeader > stated - start) {
                    // The counter is 0 only at the first such frame, so firstPast keeps the
                    // earliest one; the break keeps a frame from being counted twice.
                    if (!past++) firstPast = at;
                    stopped = true;
                    break;
                }
                // Moves on from the chunk's start, not from where reading stopped, as just the
                // length and the type were read.
                body.seek(start + n + kChunkHeader);
            }
            end = body.position();
        } else {
            ChunkWalk chunks(window, record.chunks);
            uint16_t type;
            Reader payload;
            while (chunks.next(type, payload)) {
                ++found;
                ++f.chunks[type];
                // Such a size does not even reach past the chunk's own header, so no next chunk
                // can be found from it.
                if (chunks.size < kChunkHeader) {
                    if (!tiny++) firstTiny = at;
                    stopped = true;
                    break;
                }
                // The size includes the header here, so nothing is added: a chunk at 90 of 100
                // stated bytes may have a size of 10 at most.
                if (chunks.size > stated - chunks.start) {
                    if (!past++) firstPast = at;
                    stopped = true;
                    break;
                }
            }
            end = chunks.start;
        }
        // A cut record that the play can still show (lastFrame is AE_OK) gets no entry here;
        // noteScan reports the short record itself.
        if (stated > have && lastFrame != AE_OK)
            odd.push_back({"last_chunk_cut", "the end of the file cuts a chunk of " + at +
                                                 ": a play that reaches it ends with \"" + errorMessage(lastFrame) + "\""});
        // Counts a frame whose stated bytes leave no room for another chunk header. With 3 chunks
        // promised, 40 bytes stated and 2 chunks ending at 36, 36 + 6 is past 40. Frames stopped
        // at a bad chunk are left out, as past or tiny has them; fewer++ stands last so that it
        // runs only when the other tests hold.
        if (!stopped && found < record.chunks && uint64_t(end) + kChunkHeader > stated && !fewer++) firstFewer = at;
        if (stated > have || !passRecord(records)) break;  // the file ends inside this record
    }
    // The loop above is left by break alone, so its ways out all come through here and give the
    // buffer back.
    farFree(buffer);
    // A count of 0 adds nothing, so the calls below need no tests of their own.
    auto note = [&odd](const char* code, uint32_t n, const std::string& first, const std::string& what) {
        if (n) odd.push_back({code, plural(n, "frame", "frames") + " (the first: " + first + ") " + what});
    };
    note("chunk_past_frame", past, firstPast, "hold a chunk that runs past the end of its frame");
    note("fewer_chunks", fewer, firstFewer, "hold fewer chunks than their frame header says");
    note("chunk_size_below_header", tiny, firstTiny, "hold a chunk whose size is below its own 6-byte header");
    note("flh_record_too_long", tooLong, firstTooLong,
         "hold an FLH record of more than 65,500 bytes, which the player refuses");
}

// The player's first open and its walk over the record headers, on the PC
// that has the file: the header, the scan, or the open's error.  A last
// frame record that ends early is read as the play reads it (its chunks
// read through, nothing drawn): lastFrame is what the play meets there.
// deep: the pixel format of a deep-colour file (PF_INDEXED for others).
// The plays, until a key and /N=1, are walked by the player's own frame
// reads (walkPlay) on the same PC, and then the census (countChunks, its
// oddities in census).  family: the AnimFamily bits of the open.
int16_t openAndScan(emu::Pc& pc, const std::string& dosName, AnimHeader& header, RecordScan& scan,
                    uint8_t& deep, uint8_t& family, Facts& f, std::vector<Oddity>& census) {
    // Stays a failure if the guarded code ends before the open has given its result.
    int16_t handle = AE_NOT_FOUND;
    hostrun::runGuarded(pc, [&] {
        resetPlayer();
        char name[128] = {};
        std::snprintf(name, sizeof name, "%s", dosName.c_str());
        handle = openAnimation(nearToFar(name, sizeof name), nearToFar(&header, sizeof header));
        if (handle < 0) return;
        // Copied out here because the player's state is reset before this function returns.
        family = animFamily;
        // Kept twice: in the global for the player's code that runs next, and in deep for the
        // caller, who needs it after the reset.
        deep = deepColourFile = detectDeepColour(uint16_t(handle), header);
        scanRecords(uint16_t(handle), header, scan);
        int16_t lastFrame = AE_OK;
        if (scan.oddities & RO_SHORT_LAST_RECORD) {
            animHeader = header;
            // Goes to the last frame record the scan found, so that showNextFrame reads that one
            // rather than the first.
            seekAnimation(uint16_t(handle), scan.lastFrame);
            lastFrame = showNextFrame(uint16_t(handle), false);
        }
        // The walks below start from the header and records as scanned, whether or not a last
        // frame was tried above.
        animHeader = header;
        animRecords = scan;
        for (PlayEnd* play : {&f.looping, &f.once}) {
            play->error = walkPlay(uint16_t(handle), header, play == &f.once, play->framesShown);
            // A play until a key ends by itself only through an error; a play of one pass ends
            // either way.
            play->ends = play->error != AE_OK || play == &f.once;
            if (play->error) play->message = errorMessage(play->error);
        }
        // Needs the file still open, but not at any given place: countChunks seeks to the first
        // record itself.
        countChunks(uint16_t(handle), lastFrame, f, census);
        closeAnimation(uint16_t(handle));
    });
    // Stands outside the guarded code, so it also runs when the player ended in the middle of it,
    // and the next PC does not meet this file's state.
    resetPlayer();
    return handle;
}

// The size word of a direct colour screen: 32K, 64K or 16.8M colours.
const char* colourCount(uint8_t format) {
    return format == PF_RGB555 ? "x32k" : format == PF_RGB565 ? "x64k" : "x16m";
}

// The default also names the format of a DirectMode nothing was put into, which is how files
// without direct colour come out as "indexed".
const char* formatName(uint8_t format) {
    switch (format) {
        case PF_RGB555: return "RGB555";
        case PF_RGB565: return "RGB565";
        case PF_BGR24: return "BGR24";
        case PF_BGR32: return "BGR32";
        default: return "indexed";
    }
}

// A direct colour mode set by screenSet: its VESA number and pixel format.
struct DirectMode {
    uint16_t number = 0;
    uint8_t format = PF_INDEXED;
};

// The player's mode set for the header on a fresh PC with a card of these
// options: the screen it set ("" when it ended with its message); for a
// deep-colour file (deep, its pixel format) the mode in direct.
std::string screenSet(const emu::PcOptions& options, const AnimHeader& header, const RecordScan& scan, uint8_t deep,
                      DirectMode* direct = nullptr) {
    // A PC that cannot be made gives the same answer as a card that cannot show the file.
    std::unique_ptr<emu::Pc> pc = emu::makePc(options);
    if (!pc) return "";
    // Drops what the player prints, so that trying one card after another puts no messages on the
    // host's output.
    pc->consoleOut = [](const char*, size_t) {};
    bool set = false;
    hostrun::runGuarded(*pc, [&] {
        resetPlayer();
        animHeader = header;
        animRecords = scan;
        deepColourFile = deep;
        setDisplayMode(header.magic);
        // Reached only when setDisplayMode comes back. If the player ends in there with its
        // message, set stays false and the answer is empty.
        set = true;
    });
    std::string screen;
    if (set && pc->card()) {
        // The size is taken from the card's own state after the mode set, not from what the file
        // asked for.
        emu::Picture p = pc->card()->shape();
        if (p.graphics) {
            screen = std::to_string(p.width) + "x" + std::to_string(p.height);
            // The mode globals are read here, before the resetPlayer below. A 640x480 screen in
            // RGB565 becomes "640x480x64k".
            if (deep != PF_INDEXED) {
                screen += colourCount(directColourScreen);
                if (direct) *direct = DirectMode{directColourMode, directColourScreen};
            } else if (header.magic == MAGIC_FLH) {
                // Replaces the measured size: a HiColor screen goes by the player's own name for
                // mode 2 of the card it found.
                screen = hiColorModeName(HiColorCard, 2);
            }
        }
    }
    resetPlayer();
    return screen;
}

// Each card as the launcher builds it; one that does not show the file is
// asked again with a HiColor DAC (an FLH file) and with more video memory.
void askTheCards(const AnimHeader& header, const RecordScan& scan, uint8_t deep, Facts& f) {
    for (const std::string& name : emu::cardNames()) {
        CardAnswer a;
        a.card = name;
        emu::PcOptions o;
        o.card = name;
        o.xmsKB = 0;
        DirectMode direct;
        a.screen = screenSet(o, header, scan, deep, &direct);
        // Deep-colour files are left out, as they take a direct colour mode instead. For the same
        // reason direct is not passed on: screenSet fills it for deep-colour files alone.
        if (a.screen.empty() && header.magic == MAGIC_FLH && deep == PF_INDEXED) {
            emu::PcOptions dac = o;
            dac.hicolorDac = true;
            a.screen = screenSet(dac, header, scan, deep);
            if (!a.screen.empty()) a.needs = "--hicolor-dac";
        }
        uint32_t usualKB = 0;
        if (a.screen.empty()) {
            std::unique_ptr<emu::Card> card = emu::makeCard(name, emu::CardOptions{});
            // A card that is no VgaCard leaves usualKB at 0, and the loop below then does not run
            // for it.
            if (auto* vga = dynamic_cast<emu::VgaCard*>(card.get())) usualKB = uint32_t(vga->vram.size() / 1024);
        }
        // Goes up through 512, 1024, 2048 and 4096 KB and stops at the first that works, so needs
        // names the least of these that is enough. A card with 1024 KB is asked again with 2048
        // and 4096. The HiColor DAC is not part of these trials, as they start from o.
        for (uint32_t kb = 512; a.screen.empty() && usualKB && kb <= 4096; kb *= 2) {
            if (kb <= usualKB) continue;
            emu::PcOptions more = o;
            more.vramKB = int(kb);
            a.screen = screenSet(more, header, scan, deep, &direct);
            if (!a.screen.empty()) a.needs = "--vram=" + std::to_string(kb);
        }
        a.shows = !a.screen.empty();
        // The first card in the order of cardNames that shows the file settles the screen for the
        // whole report; later cards add just their own answers.
        if (a.shows && f.screen.empty()) {
            f.screen = a.screen;
            f.directMode = direct.number;
            f.screenPixels = formatName(direct.format);
        }
        f.cards.push_back(a);
    }
}

// The bits are tested one by one, so a file can get several entries, in this order.
void noteScan(const AnimHeader& header, const RecordScan& scan, Facts& f) {
    const uint16_t bits = scan.oddities;
    if (bits & RO_NO_FRAME_COUNT)
        f.oddities.push_back({"frame_count_zero", "the header's frame count is 0: the " +
                                                      plural(scan.frames, "frame record is", "frame records are") +
                                                      " played as the frames of a pass, without a ring frame"});
    // With 10 frames in the header, 10 records agree and so do 11, the last being the ring frame;
    // 9 or 12 differ.
    if (bits & RO_COUNT_DIFFERS)
        f.oddities.push_back({"count_differs", "the header says " + plural(header.frames, "frame", "frames") +
                                                   ", but " + plural(scan.frames, "frame record", "frame records") +
                                                   " follow (neither that many nor one more, the ring frame)"});
    if (bits & RO_SHORT_LAST_RECORD)
        f.oddities.push_back({"short_last_record", "the last frame record ends " +
                                                       plural(scan.missingBytes, "byte", "bytes") +
                                                       " before its size says (it is shown when what its chunks hold ends within the file)"});
    if (bits & RO_PREFIX)
        f.oddities.push_back({"prefix", "a prefix record (F100h) stands before frame 1; the player passes over it"});
    if (bits & RO_OTHER_RECORDS)
        f.oddities.push_back({"other_records", "records of other kinds (prefix F100h, script F1E0h, segment table "
                                               "F1FBh, Huffman table F1FCh) stand among the frames; the player passes "
                                               "over them"});
    if (bits & RO_BAD_RECORD)
        f.oddities.push_back({"bad_record", "the records end at one the player cannot pass: a play meets \"" +
                                                std::string(errorMessage(scan.stop)) + "\" there"});
    if (bits & RO_TRAILING_BYTES)
        f.oddities.push_back({"trailing_bytes", "fewer bytes than a record header follow the last record"});
}

// The families the file belongs to, and what the player reads otherwise
// than its header says.
void noteFamilies(const RecordScan& scan, uint8_t family, Facts& f) {
    // Tells a file with the 12-byte header, whose missing speed field settlePace makes up for with
    // the same kShortHeaderSteps.
    if (family & AF_SHORT_HEADER) {
        f.families.push_back("Magic Carpet");
        f.oddities.push_back({"short_header", "a 12-byte header (size, magic, frames, width, height) with frame 1 at "
                                              "offset 12, as the Magic Carpet files have it: its COLOR_256 chunks are "
                                              "read as 6-bit values, and with no speed field it plays " +
                                              plural(uint32_t(kShortHeaderSteps), "step", "steps") + " a frame (5/70 s)"});
    }
    // This count comes from the census, not the scan, so it stays 0 when countChunks could not
    // start.
    if (f.f5Frames) {
        f.families.push_back("F5FAh frames");
        f.oddities.push_back({"f5fa_frames", plural(f.f5Frames, "frame record is", "frame records are") +
                                                 " marked F5FAh: played as frames, as F1FAh ones"});
    }
    if (scan.audioRecords) {
        f.families.push_back("Terror from the Deep");
        f.oddities.push_back({"audio_records", plural(scan.audioRecords, "audio record", "audio records") +
                                                   " (AAAAh) stand among the frames: stepped over by their size and "
                                                   "16, never frames (their sound: see sound)"});
    }
    // The header sizes are the raw words of the file and width and height are what the open made
    // of them, so describe must have filled all four by now.
    if (family & AF_ZERO_SIZE)
        f.oddities.push_back({"zero_size", "the header's size is " + std::to_string(f.headerWidth) + "x" +
                                               std::to_string(f.headerHeight) + ": read as " +
                                               std::to_string(f.width) + "x" + std::to_string(f.height) +
                                               (f.magic == MAGIC_FLC ? " (an FLC; an FLI as 320x200)"
                                                                     : " (an FLI; an FLC as 640x480)")});
}

// Works out the pace twice where the two players can differ: steps, frameMs and passMs for zantor,
// the dos fields for ZANTOR.EXE. In the last branch the dos fields are left as they were.
// speedField, hasSpeedField and framesPerPass must be set before.
void settlePace(Facts& f) {
    if (!f.hasSpeedField) {
        f.steps = f.dosSteps = uint32_t(kShortHeaderSteps);
        f.dosFrameMs = msOfSteps(f.dosSteps);
        // The pass is built on the frame time already rounded, then rounded again to drop
        // floating-point remains: 10 frames of 71.429 ms make 714.29 ms.
        f.dosPassMs = std::round(f.dosFrameMs * f.framesPerPass * 1000.0) / 1000.0;
    } else if (speedInMilliseconds(f)) {
        // zantor reads the field as milliseconds, played at the nearest
        // step (launcher::speedOptionForMilliseconds gives /SPEED=, the
        // player takes 50 off an FLC's); ZANTOR.EXE takes 50 off the low 16
        // bits of an FLC's and reads an AF44h file's as steps.
        f.steps = uint32_t(launcher::speedOptionForMilliseconds(f.speedField) - speed::kFlcBias);
        // The low 16 bits are taken as a signed number: 70000 becomes 4464, and 40000 becomes
        // -25536. A negative number of steps is held at 0, since it would turn into a huge one as
        // uint32_t.
        f.dosSteps = uint32_t(std::max<int16_t>(0, speed::stepsOfSpeed(f.magic, int16_t(uint16_t(f.speedField)))));
        f.dosFrameMs = msOfSteps(f.dosSteps);
        f.dosPassMs = std::round(f.dosFrameMs * f.framesPerPass * 1000.0) / 1000.0;
    } else {
        // Read as signed here too, so a field of 65535 is -1 and gives 0 steps, as zero itself
        // does.
        int16_t field = int16_t(uint16_t(f.speedField));
        f.steps = field > 0 ? uint32_t(field) : 0;
    }
    // Done once for the three branches, as each has set steps by now.
    f.frameMs = msOfSteps(f.steps);
    f.passMs = std::round(f.frameMs * f.framesPerPass * 1000.0) / 1000.0;
}

// What modeIndex means depends on modeKind: a VESA mode number for direct colour, the fixed 2 for
// HiColor, and the player's own index for 256 colours, where an FLI file has 0.
void noteScreen(Facts& f) {
    if (f.deepFormat != PF_INDEXED) {
        f.modeKind = "direct colour";
        f.modeIndex = f.directMode;
    } else if (f.magic == MAGIC_FLH) {
        f.modeKind = "HiColor";
        f.modeIndex = 2;
    } else {
        f.modeKind = "256 colours";
        f.modeIndex = f.magic == MAGIC_FLC ? modeIndexForHeight(int16_t(f.width), int16_t(f.height)) : 0;
    }
    // With no card that shows the file there is no screen to compare with; the kind and index
    // above are set all the same.
    if (f.screen.empty()) return;
    // "WxH"
    char* end = nullptr;
    // strtoul stops at the first character that is no digit, so "640x480x64k" gives 640 and then
    // 480. A screen name that does not begin with a number gives sw 0, which turns off the size
    // comparison below.
    unsigned sw = unsigned(std::strtoul(f.screen.c_str(), &end, 10)), sh = 0;
    if (*end == 'x') sh = unsigned(std::strtoul(end + 1, nullptr, 10));
    if (f.magic == MAGIC_FLI && (f.width != 320 || f.height != 200))
        f.oddities.push_back({"fli_not_320x200", "an FLI header of " + std::to_string(f.width) + "x" +
                                                     std::to_string(f.height) + ": FLI frames are 320x200"});
    // One side is enough: 640x400 on a 640x350 screen counts as larger. FLI files are left to the
    // test before this one.
    if (f.magic != MAGIC_FLI && sw && (f.width > sw || f.height > sh))
        f.oddities.push_back({"larger_than_screen", std::to_string(f.width) + "x" + std::to_string(f.height) +
                                                        " is larger than its " + f.screen +
                                                        " screen: the top left part is shown"});
}
}  // namespace

// With bytes given, they are the file's contents and path is just the name to report; without them
// path is looked up on the host. A file that cannot be opened comes back with error set and the
// facts about its contents not filled in.
Facts describe(const std::string& path, std::shared_ptr<const std::vector<uint8_t>> bytes) {
    Facts f;
    f.path = path;
    emu::PcOptions o;
    // Nothing is drawn on this PC, so it needs no card; askTheCards makes others for the question
    // of screens.
    o.card = "none";
    o.xmsKB = 0;
    std::vector<std::string> args{path};
    if (bytes) {
        o.memoryFiles[kPipeDrive] = {"STDIN.FLC", bytes};
        args = {std::string(1, kPipeDrive) + ":\\STDIN.FLC"};
    } else if (!launcher::takeHostFile(args, o.hostFiles)) {
        // Comes second because takeHostFile has already rewritten args when it succeeds; mapping
        // is for names that match no host file exactly.
        args = launcher::mapHostPaths(args, o.drives);
    }
    std::unique_ptr<emu::Pc> pc = emu::makePc(o);
    launcher::AnimationFile file = launcher::findAnimation(*pc, args);
    // The search saw only the name on the pipe drive. The caller's name is put in before
    // fileAdvice gets the file below.
    if (bytes) file.hostPath = path == "-" ? "standard input" : path;
    f.sizeBytes = file.size;

    AnimHeader header = {};
    RecordScan scan = {};
    uint8_t deep = PF_INDEXED, family = 0;
    std::vector<Oddity> census;
    // A file the search could not open is not tried again; its handle is set to a failure, so both
    // cases leave through the branch below.
    int16_t handle =
        file.dosError == 0 ? openAndScan(*pc, file.dosName, header, scan, deep, family, f, census) : AE_NOT_FOUND;
    if (handle < 0) {
        f.error = file.argIndex < 0 ? "there is no file " + path : launcher::fileAdvice(file);
        // Falls back on the player's own message when there is no advice for this file, so that
        // error is not left empty.
        if (f.error.empty()) f.error = std::string("the player cannot open it: ") + errorMessage(handle);
        return f;
    }
    f.isAnimation = true;
    f.magic = header.magic;
    f.kind = header.magic == MAGIC_FLI ? "FLI" : header.magic == MAGIC_FLC ? "FLC" : "FLH";
    f.deepFormat = deep;
    // Overrides the kind just set: deep-colour files share their magic with the plain kinds, and
    // only the detected pixel format tells an FLX from an FLC.
    if (deep != PF_INDEXED) {
        f.kind = header.magic == MAGIC_FLC ? "FLX" : "DTA";
        f.filePixels = formatName(deep);
    }
    f.width = header.width;
    f.height = header.height;
    f.depth = header.depth;
    f.flags = header.flags;
    // Taken from the file's first bytes because header.width and header.height may have been
    // replaced by the open, as for a size of zero.
    f.headerWidth = word(&file.head[8]);
    f.headerHeight = word(&file.head[10]);
    f.hasSpeedField = !(family & AF_SHORT_HEADER);
    // FLC and deep-colour files have the full 32 bits at offset 16, the others the 16-bit field.
    // Bytes 46h, 00h, 01h, 00h are 65606 read the first way and 70 the second.
    f.speedField = !f.hasSpeedField ? 0 : header.magic == MAGIC_FLC || deep != PF_INDEXED ? dword(&file.head[16]) : uint16_t(header.speed);
    f.headerFrames = header.frames;
    f.frameRecords = scan.frames;
    f.framesPerPass = framesPerPass(header, scan);
    f.ringFrame = scan.ringFrame;
    f.otherRecords = scan.otherRecords;
    f.audioRecords = scan.audioRecords;
    f.audioBytes = scan.audioBytes;
    f.audioRate = scan.audioRate;
    f.walkStop = scan.stop;
    if (scan.stop) f.walkStopMessage = errorMessage(scan.stop);

    noteScan(header, scan, f);
    // The census was taken during the open but is added here, so that the oddities of the records
    // come before those inside the frames.
    f.oddities.insert(f.oddities.end(), census.begin(), census.end());
    noteFamilies(scan, family, f);
    // Takes off the prefixes ahead of frame 1, which prefixRecords reports by itself: 3 other
    // records with 1 such prefix leave 2. The smaller of the two is subtracted, so the unsigned
    // count cannot wrap.
    f.otherRecords = uint16_t(f.otherRecords - std::min(f.otherRecords, f.prefixRecords));
    settlePace(f);
    // Must come before noteScreen, which reads the screen and the direct colour mode the cards
    // answered with.
    askTheCards(header, scan, deep, f);
    noteScreen(f);
    return f;
}

}  // namespace info
