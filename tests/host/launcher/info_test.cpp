// The probe (zantor --info) on the real binary: the JSON of the demos, of
// files of every shape our encoder writes and of files that are no
// animation, validated against the schema we install, with the facts the
// encoder knows of what it wrote (frames, records, chunks, the largest
// frame) and the player's own answers (the cards that show a file are the
// cards on which it plays).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <fstream>
#include <vector>

#include "encoder/encoder.h"
#include "support/pad_files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using ztest::shellQuoted;

// The demos are read from the build folder and not made here, so they have to be built before
// these tests run.
const fs::path kDemo = fs::path(ZANTOR_BUILD_DIR) / "demo";
const fs::path kSchema = fs::path(ZANTOR_SOURCE_DIR) / "host/share/zantor-info.schema.json";

// Tries the system's Python before the one on the PATH, and takes the first that can import
// jsonschema: the shell's status is 0 only if the import worked. An empty result makes SetUp skip
// the test.
std::string pythonWithJsonschema() {
    for (const char* p : {"/usr/bin/python3", "python3"})
        if (std::system((std::string(p) + " -c 'import jsonschema' >/dev/null 2>&1").c_str()) == 0) return p;
    return "";
}

// The value of "name": in a piece of the JSON text (numbers, true/false,
// null or a string without its quotes), "" when it is not there.
std::string value(const std::string& json, const std::string& name) {
    // The first match in the text wins, so callers pass the piece that holds the field they mean.
    // The name goes into the pattern as it is and must hold no regex signs, and the pattern wants
    // exactly one space after the colon.
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + name + "\": (\"([^\"]*)\"|[^,}\\]\\n]+)"))) return "";
    // Group 2 takes part only for a quoted value: "kind": "FLI" gives FLI from group 2, while
    // "width": 320 gives 320 from group 1. An empty string and a missing field both come back as
    // "".
    return m[2].matched ? m[2].str() : m[1].str();
}

// The text of the file entry whose path ends with name.
std::string entryOf(const std::string& json, const std::string& name) {
    // The quote and comma after the name tie the match to the end of a path. The first such path
    // is taken, so no file in a call should have a name that ends in the name of another.
    size_t at = json.find(name + "\",");
    if (at == std::string::npos) return "";
    // The entry ends at the first closing brace indented by four spaces; braces nested inside it
    // must be indented otherwise. The piece returned starts at the name, so nothing written before
    // the path is in it.
    size_t end = json.find("\n    }", at);
    return json.substr(at, end - at);
}

// Collects the codes as a set: order and repeats are lost, which lets the tests compare with a
// plain list of what they expect.
std::set<std::string> oddityCodes(const std::string& entry) {
    std::set<std::string> codes;
    // The pattern needs a name of its own, because the iterators keep a pointer to it for the
    // whole loop.
    std::regex code("\"code\": \"([a-z_0-9]+)\"");
    for (auto it = std::sregex_iterator(entry.begin(), entry.end(), code); it != std::sregex_iterator(); ++it)
        codes.insert((*it)[1]);
    return codes;
}

// A file of the encoder's, in a shape, with what it wrote.
struct Shaped {
    const char* name;
    enc::Encoded encoded;
    // The complete set of codes expected, not a selection: an empty list means that --info must
    // find nothing odd.
    std::vector<const char*> oddities;
};

// With ring set the encoder writes one more frame record than frames, the one that leads back to
// the first: fliOf(3, true) has 4 records and a header count of 3.
enc::Encoded fliOf(int frames, bool ring, uint32_t speed = 5) {
    enc::FlicOptions o;
    o.speed = speed;
    o.ringFrame = ring;
    std::vector<enc::Frame> f(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        f[size_t(i)].pixels.assign(320 * 200, uint8_t(i * 3 + 1));
        // A patterned block of 40 rows moves down one row a frame over a plain ground, so every
        // frame differs from the one before. The block ends at 12,800 + i * 320, which stays
        // inside the 64,000 pixels up to i = 160, so frames may be at most 161.
        for (int x = 0; x < 320 * 40; ++x) f[size_t(i)].pixels[size_t(x + i * 320)] = uint8_t(x * 7 + i);
        for (int c = 0; c < 768; ++c) f[size_t(i)].palette[size_t(c)] = uint8_t(c + i);
    }
    return enc::encodeFlic(o, f);
}

// The speed is in milliseconds here, unlike fliOf's, which counts steps. big asks for frames
// larger than 64 KB, and prefix for a prefix record before frame 1.
enc::Encoded flcOf(int frames, uint16_t w, uint16_t h, bool big, bool prefix, uint32_t speedMs = 70) {
    enc::FlicOptions o;
    o.magic = enc::kMagicFlc;
    o.width = w;
    o.height = h;
    o.speed = speedMs;
    o.prefixChunk = prefix;
    // Lifts the encoder's limit on the size of a frame; the noise below is there to make frames
    // that need it.
    if (big) o.maxFrameBodyBytes = 0xFFFFFFFF;
    std::vector<enc::Frame> f(static_cast<size_t>(frames));
    // A fixed start gives the same noise in every run. It is not reset between frames, so each
    // frame gets different noise.
    uint32_t seed = 7;
    for (int i = 0; i < frames; ++i) {
        f[size_t(i)].pixels.resize(size_t(w) * h);
        // Noise where big frames are wanted (no run is long), bands otherwise.
        for (size_t p = 0; p < f[size_t(i)].pixels.size(); ++p) {
            // Unsigned arithmetic wraps at 32 bits by definition. The pixel takes the top byte,
            // since the low bits of such a generator repeat after very few steps.
            seed = seed * 1103515245u + 12345u;
            // Without noise the colour is the row plus three per frame, divided by 8: bands eight
            // rows high that move up three rows a frame. Row 7 is colour 0 in frame 0 and (7 + 3)
            // / 8 = 1 in frame 1.
            f[size_t(i)].pixels[p] = big ? uint8_t(seed >> 24) : uint8_t((p / w + size_t(i) * 3) / 8);
        }
        for (int c = 0; c < 768; ++c) f[size_t(i)].palette[size_t(c)] = uint8_t(c);
    }
    return enc::encodeFlic(o, f);
}

// Takes the file by value, so the caller's own copy keeps its shape. A refused shape is recorded
// as a failure and the function still returns, since ASSERT cannot be used where a value is
// returned.
enc::Encoded reshaped(enc::Encoded e, enc::FileShape s) {
    std::string error;
    EXPECT_TRUE(enc::reshapeFile(e, s, error)) << error;
    return e;
}

// A deep-colour file of two frames with the speed field given.
enc::Encoded deepOf(uint32_t speed) {
    enc::DeepOptions o;
    o.width = 64;
    o.height = 40;
    o.speed = speed;
    std::vector<enc::DeepFrame> frames(2);
    frames[0].pixels.assign(64 * 40, 0x1234);
    frames[1].pixels.assign(64 * 40, 0x4321);
    return enc::encodeDeep(o, frames);
}

class InfoTest : public ::testing::Test {
protected:
    // extra is put in unquoted, so that "" simply vanishes and the text form is printed in place
    // of the JSON. The cd lets a test pass bare names, which then appear as bare names in the path
    // field.
    ztest::RunResult info(const std::vector<fs::path>& files, const char* extra = "--json") {
        std::string cmd = "cd " + shellQuoted(dir.path.string()) + " && " + shellQuoted(ZANTOR_BIN) + " --info " + extra;
        for (const fs::path& f : files) cmd += " " + shellQuoted(f.string());
        return ztest::runCaptured(cmd, dir);
    }
    // Validates a JSON document against the schema; the validator's words when it is not valid.
    std::string invalid(const std::string& json) {
        fs::path doc = dir / "doc.json";
        // The temporary stream is closed at the end of this statement, so the document is complete
        // on disk before the validator opens it. Each call overwrites the one before.
        std::ofstream(doc) << json;
        ztest::RunResult v = ztest::runCaptured(
            py + " " + shellQuoted((fs::path(ZANTOR_SOURCE_DIR) / "tests/support/validate_json.py").string()) + " " +
                shellQuoted(kSchema.string()) + " " + shellQuoted(doc.string()),
            dir);
        // Callers compare the result with "", so a failed check prints the reason the validator
        // gave.
        return v.code == 0 ? "" : v.out + v.err;
    }
    // Skipping in SetUp keeps the body from running, so each test may count on py being a working
    // interpreter.
    void SetUp() override {
        py = pythonWithJsonschema();
        if (py.empty()) GTEST_SKIP() << "python3 with jsonschema (python3-jsonschema) is not installed";
    }
    std::string py;
    ztest::ScratchDir dir{"zantor-info"};
};

TEST_F(InfoTest, DemosAreDescribedAsTheSchemaSays) {
    ztest::RunResult r = info({kDemo / "demo.fli", kDemo / "demo.flc", kDemo / "demo.flh", kDemo / "render.flc"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "") << r.out;
    // The expected values are strings, compared with the JSON text as printed, so the number of
    // decimals counts too. One step is about 13.946 ms: 5 steps give 69.73 and 4 give 55.784.
    struct Case {
        const char* name;
        const char* kind;
        const char* width;
        const char* screen;
        const char* steps;
        const char* frameMs;
    } cases[] = {
        {"demo.fli", "FLI", "320", "320x200", "5", "69.73"},
        {"demo.flc", "FLC", "640", "640x480", "4", "55.784"},  // 56 ms, the nearest of the player's steps
        {"demo.flh", "FLH", "640", "640x480x32k", "5", "69.73"},
        {"render.flc", "FLC", "640", "640x480", "4", "55.784"},
    };
    for (const Case& c : cases) {
        std::string e = entryOf(r.out, c.name);
        ASSERT_FALSE(e.empty()) << c.name;
        EXPECT_EQ(value(e, "kind"), c.kind) << c.name;
        EXPECT_EQ(value(e, "width"), c.width) << c.name;
        EXPECT_EQ(value(e, "screen"), c.screen) << c.name;
        EXPECT_EQ(value(e, "steps"), c.steps) << c.name;
        EXPECT_EQ(value(e, "frame_ms"), c.frameMs) << c.name;
        EXPECT_EQ(value(e, "ring_frame"), "true") << c.name;
        // Files of our own making must raise no oddity, or the codes would say little about other
        // files.
        EXPECT_TRUE(oddityCodes(e).empty()) << c.name;
    }
    // render.flc's frames are far larger than 64 KB.
    EXPECT_GT(std::stoul(value(entryOf(r.out, "render.flc"), "bytes")), 65536u);
}

TEST_F(InfoTest, EveryShapeOfTheEncoderIsCountedAsWritten) {
    std::vector<Shaped> shapes;
    // The first files are the plain ones: with and without a ring frame, neither of them odd. The
    // later ones each change one thing and list the codes that this must raise.
    shapes.push_back({"plain.fli", fliOf(4, true), {}});
    shapes.push_back({"ringless.fli", fliOf(4, false), {}});
    shapes.push_back({"big.flc", flcOf(3, 640, 480, true, false), {}});
    shapes.push_back({"prefix.flc", flcOf(3, 320, 200, false, true), {"prefix"}});
    {
        enc::FileShape s;
        // A header count of 0 gives no length for a pass, so the checks below expect per_pass to
        // be the 4 records found and no ring frame to be claimed.
        s.frameCount = 0;
        shapes.push_back({"count0.fli", reshaped(fliOf(4, false), s), {"frame_count_zero"}});
    }
    {
        enc::FileShape s;
        s.shortLastRecord = true;
        shapes.push_back({"short.fli", reshaped(fliOf(4, true), s), {"short_last_record"}});
    }
    {
        // An audio record before every frame record: stepped over by its
        // size and its header, the chunks of every frame counted.
        enc::FileShape s;
        // Sound records stand between the frame records and must not be counted as such: "records"
        // is still compared with the encoder's own number of frames.
        s.sound.rate = 11025;
        s.sound.perFrame = 300;
        shapes.push_back({"sound.fli", reshaped(fliOf(3, true), s), {"audio_records"}});
    }
    {
        // The pad byte of the ring frame's last chunk is missing: its packets end in the file.
        padfiles::PadFile pad = padfiles::lastChunkOf(enc::kMagicFli, 320, 200, 3, enc::kDeltaFli);
        shapes.push_back({"pad.fli", pad.encoded, {"short_last_record"}});
    }
    {
        enc::Encoded cut = fliOf(4, true);  // the end of the file inside the ring frame's chunks
        // The list of frames in cut is left as it was written. The last frame's header is still in
        // the file, so its size field can be read below although the chunks it promises are cut
        // off.
        cut.file.resize(cut.file.size() - 50);
        shapes.push_back({"cut.fli", cut, {"short_last_record", "last_chunk_cut"}});
    }
    {
        enc::FileShape s;
        // The header claims 9 frames where the file has 4 records, 3 frames and the ring frame.
        // per_pass follows the header, and the ring frame no longer counts as one, because 4 is
        // not more than 9.
        s.frameCount = 9;
        shapes.push_back({"count9.fli", reshaped(fliOf(3, true), s), {"count_differs"}});
    }
    {
        enc::FileShape s;
        s.records = {{0xF1E0, 2}, {0xF1FB, 4}};
        shapes.push_back({"records.flc", reshaped(flcOf(3, 320, 200, false, false), s), {"other_records"}});
    }
    std::vector<fs::path> paths;
    for (const Shaped& s : shapes) {
        ASSERT_TRUE(s.encoded.ok) << s.name << ": " << s.encoded.error;
        paths.push_back(dir / s.name);
        ASSERT_TRUE(enc::saveFile(paths.back().string(), s.encoded.file));
    }
    // One call describes all the shapes. It exits with 0 only when every file is an animation, so
    // the damaged ones among them have to be accepted as well.
    ztest::RunResult r = info(paths);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "") << r.out;

    for (const Shaped& s : shapes) {
        SCOPED_TRACE(s.name);
        std::string e = entryOf(r.out, s.name);
        ASSERT_FALSE(e.empty());
        const auto& frames = s.encoded.frames;
        EXPECT_EQ(value(e, "records"), std::to_string(frames.size()));
        // Read from bytes 6 and 7 of the file, low byte first, and not from the options, so that a
        // count changed by a shape is the one compared.
        uint16_t headerCount = uint16_t(s.encoded.file[6] | s.encoded.file[7] << 8);
        EXPECT_EQ(value(e, "header"), std::to_string(headerCount));
        // A ring frame shows as more records than the header counts: plain.fli has 5 against 4,
        // ringless.fli 4 against 4. A count of 0 never claims one.
        EXPECT_EQ(value(e, "ring_frame"), headerCount && frames.size() > headerCount ? "true" : "false");
        EXPECT_EQ(value(e, "per_pass"), std::to_string(headerCount ? headerCount : frames.size()));
        // The chunk types the encoder wrote, and its largest frame record.
        std::map<uint16_t, int> written;
        uint32_t largest = 0;  // the size fields as written (a short last record's counts its pad byte)
        const enc::Bytes& b = s.encoded.file;
        for (const auto& f : frames) {
            for (uint16_t t : f.chunkTypes) ++written[t];
            // A frame record starts with its size, four bytes with the lowest first. The top byte
            // is made unsigned before the shift, because 128 or more shifted by 24 does not fit a
            // signed int.
            largest = std::max(largest, uint32_t(b[f.offset] | b[f.offset + 1] << 8 | b[f.offset + 2] << 16) |
                                            uint32_t(b[f.offset + 3]) << 24);
        }
        // The pattern wants type, name and count side by side in this order, which ties the count
        // to its own chunk type.
        for (const auto& w : written) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(e, m, std::regex("\"type\": " + std::to_string(w.first) +
                                                            ", \"name\": \"[A-Z_0-9]+\", \"count\": ([0-9]+)")))
                << w.first;
            EXPECT_EQ(m[1].str(), std::to_string(w.second)) << "chunk type " << w.first;
        }
        // Cut to start at "largest_frame", because value() takes the first "bytes" it meets and
        // the entry can hold others, such as those of the sound.
        EXPECT_EQ(value(e.substr(e.find("\"largest_frame\"")), "bytes"), std::to_string(largest));
        std::set<std::string> expected(s.oddities.begin(), s.oddities.end());
        // Sets are compared for equality, so a code too many fails just as a missing one does.
        EXPECT_EQ(oddityCodes(e), expected);
    }
    EXPECT_GT(std::stoul(value(entryOf(r.out, "big.flc"), "bytes")), 65533u + 16);
    EXPECT_EQ(value(entryOf(r.out, "prefix.flc"), "prefix"), "1");
    // Counts the two records of other kinds put into records.flc; sound records are left out of
    // this number, as TheSoundOfAudioRecords checks.
    EXPECT_EQ(value(entryOf(r.out, "records.flc"), "other"), "2");
}

// A file that is no animation makes the exit code 1 but must not stop the rest: demo.fli comes
// after five of them and still has to be described.
TEST_F(InfoTest, FilesThatAreNoAnimationGiveTheAdviceAndExit1) {
    fs::create_directory(dir / "folder.flc");
    std::ofstream(dir / "empty.fli").close();
    // At 300 bytes the text is longer than the 128-byte header, so it is judged by its magic,
    // where two "x" (78h) read as 7878h. The five bytes of short.fli are too few for that and get
    // another message.
    std::ofstream(dir / "text.flc") << std::string(300, 'x');
    std::ofstream(dir / "short.fli") << "hello";
    enc::Encoded damaged = fliOf(3, true);
    // The first record begins at 128, right after the header, with a size of four bytes and then
    // the magic, low byte first. Byte 5 of the record is the F1h, so clearing it turns F1FAh into
    // 00FAh.
    damaged.file[128 + 5] = 0;  // frame 1's magic, F1FAh
    ASSERT_TRUE(enc::saveFile((dir / "damaged.fli").string(), damaged.file));
    ztest::RunResult r = info({dir / "empty.fli", dir / "text.flc", dir / "short.fli", dir / "folder.flc",
                               dir / "missing.flc", kDemo / "demo.fli", dir / "damaged.fli"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(invalid(r.out), "") << r.out;
    struct Case {
        const char* name;
        const char* said;  // in the entry's error and on standard error
    } cases[] = {
        {"empty.fli", "empty.fli is empty"},
        {"text.flc", "text.flc is not an FLI, FLC or FLH file: bytes 4-5 hold 7878h"},
        {"short.fli", "short.fli holds 5 bytes, fewer than the 128-byte header"},
        {"folder.flc", "folder.flc is a folder, not an animation file"},
        {"missing.flc", "there is no file"},
    };
    for (const Case& c : cases) {
        std::string e = entryOf(r.out, c.name);
        EXPECT_EQ(value(e, "animation"), "false") << c.name;
        // The same words are looked for in the JSON and on standard error, so both have to carry
        // the advice.
        EXPECT_NE(value(e, "error").find(c.said), std::string::npos) << e;
        EXPECT_NE(r.err.find(std::string("zantor: ")), std::string::npos);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(value(entryOf(r.out, "demo.fli"), "animation"), "true");
    // A damaged first frame is still an animation; the walk says where it stops.
    std::string d = entryOf(r.out, "damaged.fli");
    EXPECT_EQ(value(d, "stop"), "File internally damaged");
    // The walk stops at the first record, so the frames it counted fall short of the header's 3;
    // that is why count_differs comes with bad_record.
    EXPECT_EQ(oddityCodes(d), (std::set<std::string>{"bad_record", "count_differs"}));
}

// Both readings of an FLC header's speed, and the pass's time.
TEST_F(InfoTest, SpeedFieldsInMilliseconds) {
    // Milliseconds go to the nearest step of about 13.946 ms: 70 / 13.946 is 5.02, so 5 steps or
    // 69.73 ms, and 40 / 13.946 is 2.87, so 3 steps or 41.838 ms. For speed 600 the product is
    // 39,000, which is above 32,767 and so negative in 16 signed bits.
    struct Case {
        const char* name;
        enc::Encoded file;
        const char* steps;
        const char* frameMs;
        const char* dosSteps;  // "" for FLI
        const char* dosFrameMs;
    } cases[] = {
        {"s70.flc", flcOf(2, 320, 200, false, false, 70), "5", "69.73", "20", "278.918"},
        {"s40.flc", flcOf(2, 320, 200, false, false, 40), "3", "41.838", "0", "0"},
        {"s5.fli", fliOf(2, true, 5), "5", "69.73", "", ""},
        {"s0.fli", fliOf(2, true, 0), "0", "0", "", ""},
        {"s600.fli", fliOf(2, true, 600), "600", "0", "", ""},  // 600 x 65 wraps negative: no wait
        // A deep-colour file of AF44h holds milliseconds too; ZANTOR.EXE reads steps there.
        {"s70.dta", deepOf(70), "5", "69.73", "70", "976.213"},
    };
    std::vector<fs::path> paths;
    for (const Case& c : cases) {
        paths.push_back(dir / c.name);
        ASSERT_TRUE(enc::saveFile(paths.back().string(), c.file.file));
    }
    ztest::RunResult r = info(paths);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "");
    for (const Case& c : cases) {
        std::string e = entryOf(r.out, c.name);
        EXPECT_EQ(value(e, "steps"), c.steps) << c.name;
        EXPECT_EQ(value(e, "frame_ms"), c.frameMs) << c.name;
        // An FLI has one reading of its speed, so the dos fields are expected to be absent, which
        // value() returns as "".
        EXPECT_EQ(value(e, "dos_steps"), c.dosSteps) << c.name;
        EXPECT_EQ(value(e, "dos_frame_ms"), c.dosFrameMs) << c.name;
        double pass = std::stod(value(e, "pass_ms")), frame = std::stod(c.frameMs);
        // Both files and passes have two frames. frame_ms is rounded to three decimals, so
        // doubling it can be off by 0.001 and the rounding of pass_ms adds 0.0005, just inside the
        // tolerance.
        EXPECT_NEAR(pass, frame * 2, 0.002) << c.name;
    }
}

// The cards --info names as showing a file are those on which it plays,
// each with the option it names; the others refuse it.
TEST_F(InfoTest, TheCardsThatShowAFileAreThoseItPlaysOn) {
    enc::Encoded e = flcOf(2, 800, 600, false, false);
    ASSERT_TRUE(enc::saveFile((dir / "svga.flc").string(), e.file));
    enc::DeepOptions o;
    o.width = 640;
    o.height = 480;
    enc::Encoded deep = enc::encodeDeep(o, {{std::vector<uint32_t>(640 * 480, 0xF81F)}});
    ASSERT_TRUE(deep.ok) << deep.error;
    ASSERT_TRUE(enc::saveFile((dir / "deep.dta").string(), deep.file));
    // One file for each way of showing: 256 colours, HiColor and direct colour, since a card may
    // manage one and not another.
    for (const fs::path& file : {dir / "svga.flc", kDemo / "demo.flh", dir / "deep.dta"}) {
        ztest::RunResult r = info({file});
        ASSERT_EQ(r.code, 0) << r.err;
        // Group 1 is the card, group 2 the answer, and group 4 the option without its quotes,
        // which matches only if "needs" is not null.
        std::regex card("\\{\"card\": \"([a-z0-9]+)\", \"shows\": (true|false), \"needs\": (null|\"([^\"]+)\")");
        int cards = 0, shown = 0;
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), card); it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            // The option goes in as --info printed it, so the test also proves that it is spelled
            // as the launcher accepts it. With null the card runs on its defaults.
            std::string cmd = shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual --card=" + m[1].str() + " " +
                              (m[4].matched ? m[4].str() : "") + " " + shellQuoted(file.string()) + " /N=1";
            ztest::RunResult play = ztest::runCaptured(cmd, dir);
            // Works in both directions: a card said to show the file must play it, and one said
            // not to must refuse with 1.
            EXPECT_EQ(play.code, m[2] == "true" ? 0 : 1) << cmd << "\n" << play.out;
            ++cards;
            shown += m[2] == "true";
        }
        // The number of cards has to be raised when the launcher learns a new one. It also catches
        // a change of the JSON that the pattern no longer matches, where the loop would check
        // nothing.
        EXPECT_EQ(cards, 21) << r.out;
        // Each file must be shown by some cards and refused by others, so that both answers are
        // put to the test.
        EXPECT_GT(shown, 0);
        EXPECT_LT(shown, cards);
    }
    ztest::RunResult flh = info({kDemo / "demo.flh"});
    EXPECT_NE(flh.out.find("{\"card\": \"tseng4000\", \"shows\": true, \"needs\": \"--hicolor-dac\""), std::string::npos);
}

TEST_F(InfoTest, StandardInputIsDescribedAsTheFile) {
    ztest::RunResult file = info({kDemo / "demo.flc"});
    // The status of a pipeline is that of its last command, so pipe.code is zantor's and not
    // cat's.
    ztest::RunResult pipe = ztest::runCaptured(
        "{ cat " + shellQuoted((kDemo / "demo.flc").string()) + " | " + shellQuoted(ZANTOR_BIN) + " --info --json -; }",
        dir);
    ASSERT_EQ(pipe.code, 0) << pipe.err;
    EXPECT_EQ(invalid(pipe.out), "");
    std::string a = file.out, b = pipe.out;
    // The path is the one difference allowed: with it replaced by "-", the two documents must
    // agree in every byte, file size and counts included.
    a.replace(a.find(value(a, "path")), value(a, "path").size(), "-");
    EXPECT_EQ(a, b);
}

// Names of any bytes: path is valid UTF-8 (a stray byte as U+FFFD) and
// path_bytes holds the exact bytes of a name that is not UTF-8, for an
// animation and for a file that is none.  Read by a strict parser.
TEST_F(InfoTest, AnyNameGivesValidUtf8) {
    // The name mixes a byte that can never occur in UTF-8 with a valid two-byte letter, so the
    // test sees that only the stray byte is replaced and the letter after it is kept.
    const std::string ff = std::string("clip\xFF") + "\xC3\xA9.flc";  // FFh, then an e with acute accent
    const std::string utf8 = "\xC3\xA9t\xC3\xA9.flc";
    const std::string cut = "bad\xC3.txt";  // a sequence cut short, and no animation
    fs::copy_file(kDemo / "demo.flc", dir / ff);
    fs::copy_file(kDemo / "demo.flc", dir / utf8);
    std::ofstream(dir / cut) << "not an animation";
    ztest::RunResult r = info({ff, utf8, cut});
    // The exit code is 1 because of the third file, which is no animation; the other two are still
    // described.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(invalid(r.out), "");
    fs::path doc = dir / "names.json";
    std::ofstream(doc, std::ios::binary) << r.out;
    // The strict decoding raises an error on any invalid byte, so nothing would be printed.
    // ascii() writes other letters as escapes, which makes the output independent of the locale,
    // and "-" stands for an entry without path_bytes.
    ztest::RunResult parsed = ztest::runCaptured(
        py + " -c " +
            shellQuoted("import json, sys\n"
                        "for f in json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))['files']:\n"
                        "    print(ascii(f['path']), f.get('path_bytes', '-'), f['animation'])") +
            " " + shellQuoted(doc.string()),
        dir);
    EXPECT_EQ(parsed.out,
              "'clip\\ufffd\\xe9.flc' 636c6970ffc3a92e666c63 True\n"
              "'\\xe9t\\xe9.flc' - True\n"
              "'bad\\ufffd.txt' 626164c32e747874 False\n")
        << parsed.err;
}

TEST_F(InfoTest, TheTextFormHasEveryFact) {
    enc::Encoded e = flcOf(3, 640, 480, false, true);
    ASSERT_TRUE(enc::saveFile((dir / "text.flc").string(), e.file));
    ztest::RunResult r = info({dir / "text.flc"}, "");
    ASSERT_EQ(r.code, 0) << r.err;
    uint32_t largest = 0;
    // The frame sizes the encoder kept give the expected number, so it follows the encoder if its
    // output changes.
    for (const auto& f : e.frames) largest = std::max(largest, f.size);
    // The lines are looked for one by one, spaces included, so the columns of the labels are fixed
    // too. One pass is three frames: 3 x 69.73 ms is 0.21 s, and 3 x 278.918 ms is 0.84 s.
    for (std::string line :
         {"  size        " + std::to_string(e.file.size()) + " bytes",
          std::string("  kind        FLC (magic AF12h), 640x480, depth 8, flags 0000h"),
          std::string("  frames      3 in the header, 4 frame records (the last a ring frame); a pass plays 3"),
          std::string("  speed       field 70: 70 ms a frame, played as 5 steps of 13.95 ms, 69.73 ms; ZANTOR.EXE "
                      "(--flc-speed=steps): 20 steps, 278.918 ms"),
          std::string("  one pass    0.21 s (ZANTOR.EXE: 0.84 s)"),
          std::string("  records     1 prefix record, 0 other non-frame records"),
          "  largest     frame 1, " + std::to_string(largest) + " bytes",
          std::string("  oddities    a prefix record (F100h) stands before frame 1; the player passes over it"),
          std::string("  mode        640x480 (256 colours, mode 2)"), std::string("  shown by    vesa, "),
          std::string("  not by      vga, none, ")})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST_F(InfoTest, TheSoundOfAudioRecords) {
    // 3 frames and the ring frame, a record of 100 ms at 22,050 Hz before each.
    enc::FileShape s;
    s.sound.rate = 22050;
    // 2,205 samples at 22,050 a second last 100 ms. The ring frame gets a record as well, so four
    // records of one byte a sample make 8,820 bytes and 400 ms.
    s.sound.perFrame = 2205;
    enc::Encoded e = reshaped(flcOf(3, 320, 200, false, false), s);
    ASSERT_TRUE(enc::saveFile((dir / "sound.flc").string(), e.file));
    ASSERT_TRUE(enc::saveFile((dir / "silent.flc").string(), flcOf(3, 320, 200, false, false).file));
    ztest::RunResult r = info({dir / "sound.flc", dir / "silent.flc"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "") << r.out;
    EXPECT_NE(entryOf(r.out, "sound.flc").find("\"sound\": {\"records\": 4, \"rate\": 22050, \"channels\": 1, "
                                                "\"bits\": 8, \"bytes\": 8820, \"duration_ms\": 400}"),
              std::string::npos)
        << r.out;
    // A file without sound has the field with null, not an object of zeros.
    EXPECT_NE(entryOf(r.out, "silent.flc").find("\"sound\": null"), std::string::npos) << r.out;
    EXPECT_EQ(value(entryOf(r.out, "sound.flc"), "other"), "0");  // not records of other kinds
    ztest::RunResult t = info({dir / "sound.flc"}, "");
    EXPECT_NE(t.out.find("  sound       22050 Hz, 1 channel, unsigned 8-bit, 8820 bytes in 4 audio records, 0.40 s; it "
                         "paces the frames\n"),
              std::string::npos)
        << t.out;
}

// The game families and a header of size 0: --info names each, with what
// the player reads otherwise than the header says, and counts their frames.
TEST_F(InfoTest, GameFamiliesAndZeroSizesAreNamed) {
    // Reshapes a file, saves it and returns its path, so that the list of paths below can be
    // written in one piece. The check on e.ok comes after reshaping, and a failure does not stop
    // the test.
    auto shaped = [&](const char* name, enc::Encoded e, const enc::FileShape& s) {
        e = reshaped(e, s);
        EXPECT_TRUE(e.ok) << e.error;
        EXPECT_TRUE(enc::saveFile((dir / name).string(), e.file));
        return dir / name;
    };
    enc::FileShape carpet, f5, sound, zero;
    carpet.shortHeader = true;
    f5.frameMagic = 0xF5FA;
    sound.sound.rate = 22050;
    sound.sound.perFrame = 2205;
    // Both sides are 0 in the header only; the pictures are encoded at full size, which is what
    // the player has to assume from the kind of file: 640x480 for an FLC, 320x200 for an FLI.
    zero.headerWidth = zero.headerHeight = 0;
    enc::Encoded ringless = flcOf(3, 640, 480, false, false);
    {
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = 640;
        o.height = 480;
        o.ringFrame = false;
        o.sixBitPalette = true;
        std::vector<enc::Frame> frames(3);
        for (int i = 0; i < 3; ++i) {
            frames[size_t(i)].pixels.assign(640 * 480, uint8_t(i + 1));
            // The mask keeps each colour value within 0 to 63, the range of the six-bit palette
            // asked for above.
            for (int c = 0; c < 768; ++c) frames[size_t(i)].palette[size_t(c)] = uint8_t((c + i) & 63);
        }
        ringless = enc::encodeFlic(o, frames);
    }
    const std::vector<fs::path> paths = {
        shaped("carpet.flc", ringless, carpet), shaped("f5.fli", fliOf(3, true), f5),
        shaped("sound.fli", fliOf(3, true), sound), shaped("zero.flc", flcOf(2, 640, 480, false, false, 0), zero),
        shaped("zero.fli", fliOf(2, true, 0), zero)};
    ztest::RunResult r = info(paths);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "") << r.out;
    const struct {
        const char* name;
        const char* families;
        std::set<std::string> oddities;
        const char* records;
        const char* size;
        const char* steps;
    } cases[] = {
        {"carpet.flc", "[\"Magic Carpet\"]", {"short_header"}, "3", "640x480", "5"},
        {"f5.fli", "[\"F5FAh frames\"]", {"f5fa_frames"}, "4", "320x200", "5"},
        {"sound.fli", "[\"Terror from the Deep\"]", {"audio_records"}, "4", "320x200", "5"},
        {"zero.flc", "[]", {"zero_size"}, "3", "640x480", "0"},
        {"zero.fli", "[]", {"zero_size"}, "3", "320x200", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = entryOf(r.out, c.name);
        ASSERT_FALSE(e.empty());
        std::smatch m;
        // value() ends an unquoted value at a comma or a bracket and would cut a list short, so
        // the list is matched here from "[" to "]".
        ASSERT_TRUE(std::regex_search(e, m, std::regex("\"families\": (\\[[^\\]]*\\])")));
        EXPECT_EQ(m[1].str(), c.families);
        EXPECT_EQ(oddityCodes(e), c.oddities);
        EXPECT_EQ(value(e, "records"), c.records);
        EXPECT_EQ(value(e, "width") + "x" + value(e, "height"), c.size);
        EXPECT_EQ(value(e, "steps"), c.steps);
    }
    // The short header has no room for a speed, so the field is null although the entry still
    // gives 5 steps, the speed the player falls back on.
    EXPECT_EQ(value(entryOf(r.out, "carpet.flc"), "field"), "null");

    ztest::RunResult text = info(paths, "");
    ASSERT_EQ(text.code, 0) << text.err;
    for (const char* line :
         {"  family      Magic Carpet\n", "  speed       no field (a 12-byte header): 5 steps of 13.95 ms, 69.73 ms a frame",
          "4 frame records are marked F5FAh", "4 audio records (AAAAh) stand among the frames",
          "  speed       field 0: no wait\n  one pass    no wait",
          "the header's size is 0x0: read as 640x480", "the header's size is 0x0: read as 320x200"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

}  // namespace

namespace {

// Deep-colour files: the family, the file's pixels and those of the mode
// that shows them, in both forms; the cards that show one are those it
// plays on.
TEST_F(InfoTest, DeepColourFilesSayTheirFamilyAndPixels) {
    // Writes two frames that differ in one pixel. The second is asked for as a whole copy, which
    // is why the text form is expected to count one FLH_COPY chunk.
    auto deep = [&](const char* name, uint16_t magic, int depth, int w, int h) {
        enc::DeepOptions o;
        o.magic = magic;
        o.depth = int16_t(depth);
        o.width = uint16_t(w);
        o.height = uint16_t(h);
        std::vector<enc::DeepFrame> frames(2);
        frames[0].pixels.assign(size_t(w) * h, 0x1234);
        frames[1].pixels = frames[0].pixels;
        frames[1].pixels[7] = 0x4321;
        frames[1].plan = enc::DeepPlan::Copy;
        enc::Encoded e = enc::encodeDeep(o, frames);
        EXPECT_TRUE(e.ok) << e.error;
        EXPECT_TRUE(enc::saveFile((dir / name).string(), e.file));
        return dir / name;
    };
    // Magic and depth together decide the family and the pixels: at 16 bits AF44h gives DTA with
    // RGB565, while AF12h gives FLX with RGB555.
    const fs::path d16 = deep("d16.dta", enc::kMagicFlh, 16, 320, 200);
    const fs::path d24 = deep("d24.dta", enc::kMagicFlh, 24, 1024, 768);
    const fs::path flx = deep("a.flx", enc::kMagicFlc, 16, 640, 480);
    ztest::RunResult r = info({d16, d24, flx, kDemo / "demo.flh"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(invalid(r.out), "") << r.out;
    // index is the VESA mode number in decimal: 270 is 10Eh, 279 is 117h and 272 is 110h. The text
    // form prints the same number in hex.
    const struct {
        const char* name;
        const char* kind;
        const char* pixels;
        const char* shown;
        const char* screen;
        const char* index;
    } cases[] = {
        {"d16.dta", "DTA", "RGB565", "RGB565", "320x200x64k", "270"},
        // 2.25 MB of 24-bit pixels do not fit the VESA card's 2 MB: 16-bit.
        {"d24.dta", "DTA", "BGR24", "RGB565", "1024x768x64k", "279"},
        {"a.flx", "FLX", "RGB555", "RGB555", "640x480x32k", "272"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = entryOf(r.out, c.name);
        ASSERT_FALSE(e.empty());
        EXPECT_EQ(value(e, "kind"), c.kind);
        EXPECT_EQ(value(e, "family"), c.kind);
        EXPECT_EQ(value(e, "pixels"), c.pixels);
        // The pixels of the file and those of the screen are separate facts: d24.dta holds BGR24
        // but is shown as RGB565, which at 1024x768 takes 1.5 MB.
        EXPECT_EQ(value(e, "screen_pixels"), c.shown);
        EXPECT_EQ(value(e, "screen"), c.screen);
        EXPECT_EQ(value(e, "colours"), "direct colour");
        EXPECT_EQ(value(e, "index"), c.index);
        EXPECT_TRUE(oddityCodes(e).empty());
    }
    const std::string flh = entryOf(r.out, "demo.flh");
    EXPECT_EQ(value(flh, "kind"), "FLH");
    // An FLH shares the magic AF44h with the DTA files but is no deep-colour file, so the field
    // has to be null.
    EXPECT_EQ(value(flh, "deep_colour"), "null");

    ztest::RunResult text = info({d24}, "");
    ASSERT_EQ(text.code, 0) << text.err;
    for (const char* line : {"  kind        DTA (magic AF44h), 1024x768, depth 24, flags 0000h",
                             "  colour      deep colour (DTA): BGR24 pixels, shown converted to RGB565",
                             "  mode        1024x768x64k (direct colour, VESA mode 0117h)", "  chunks      FLH_BYTE_RUN 1, FLH_COPY 1, FLH_DELTA 1"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

    // Only the VESA card has direct colour modes (each card's answer is
    // checked against a play in TheCardsThatShowAFileAreThoseItPlaysOn).
    const std::string e = entryOf(r.out, "d16.dta");
    EXPECT_NE(e.find("{\"card\": \"vesa\", \"shows\": true, \"needs\": null"), std::string::npos) << e;
    const std::regex shows("\"shows\": true");
    // Counts the cards that show the file. Together with the check above, exactly one match means
    // that it is the VESA card and no other.
    EXPECT_EQ(std::distance(std::sregex_iterator(e.begin(), e.end(), shows), std::sregex_iterator()), 1) << e;
}

}  // namespace
