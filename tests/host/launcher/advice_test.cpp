// What the launcher adds on standard error after the player's failure
// messages, and host paths that reach the player with its own name rules,
// on the real zantor binary: both streams and the exit code of each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/demo.h"
#include "encoder/encoder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Result = ztest::RunResult;
using ztest::shellQuoted;

// Standard output is compared whole, so each expected text starts from this banner, blank lines
// included. kUsage is built from it at start-up, and constants of one file are initialised in the
// order they are defined, so this one has to stay above kUsage.
const std::string kBanner = "\nZANTOR  FLI/FLC/FLH animation player  version 0.1\n\n";
const std::string kUsage = kBanner +
                           "Usage:  ZANTOR [?] filespec.{FLI,FLH} /mode=0,1,.. /speed=n /n=n /stay\n"
                           "        /key=c /force /time /debug\n";

class Advice : public ::testing::Test {
protected:
    // A fatal failure here, or inside a save() called from here, makes GoogleTest skip the test
    // body, so no case runs on a half-filled folder.
    void SetUp() override {
        fs::create_directories(dir / "work");
        // The picture sizes decide which --vram value the advice names. At one byte a pixel
        // 640x480 takes 307,200 bytes, too many for 256 KB (262,144) but not for 512 KB; 1024x768
        // takes 786,432, too many for 512 KB but not for 1024 KB.
        save("a.flc", flc(640, 480));
        save("big.flc", flc(1024, 768));
        // One HiColor frame is enough. At two bytes a pixel it takes 614,400 bytes, which is why
        // the 512 KB VESA case fails and is told --vram=1024.
        std::vector<enc::FlhFrame> hi = enc::demo::balls(640, 480, 1);
        enc::FlhOptions h;
        h.width = 640;
        h.height = 480;
        enc::Encoded e = enc::encodeFlh(h, hi);
        ASSERT_TRUE(e.ok) << e.error;
        save("b.flh", e.file);
        // A deep-colour file of 24-bit pixels at 640x480.
        enc::DeepOptions d;
        // Three bytes a pixel make 921,600 bytes, again past 512 KB and within 1024 KB.
        d.depth = 24;
        d.width = 640;
        d.height = 480;
        enc::Encoded deep = enc::encodeDeep(d, {{std::vector<uint32_t>(640 * 480, 0x336699)}});
        ASSERT_TRUE(deep.ok) << deep.error;
        save("c.dta", deep.file);
        // The temporary stream creates the file and closes it at the end of the statement, leaving
        // it with no bytes.
        std::ofstream(dir / "empty.flc", std::ios::binary);
        // The loop doubles these 42 characters to 84, 168 and 336. Bytes 4 and 5 are the space
        // (20h) and the "s" (73h) of "some", which read low byte first give the 7320h of the
        // expected advice.
        std::string notes = "Just some notes, and no animation at all.\n";
        while (notes.size() < 200) notes += notes;
        save("notes.flc", enc::Bytes(notes.begin(), notes.end()));
        fs::create_directories(dir / "folder.flc");
        // The argument "clips" has no dot, so it is looked up as CLIPS.FLI and fails; the advice
        // then mentions this folder, spelled as it is on disk.
        fs::create_directories(dir / "Clips");
    }

    // A one-frame FLC of a single colour, index 1. The check is EXPECT and not ASSERT because
    // ASSERT returns without a value, which a function returning bytes cannot do.
    static enc::Bytes flc(int w, int h) {
        enc::FlicOptions o;
        o.magic = enc::kMagicFlc;
        o.width = uint16_t(w);
        o.height = uint16_t(h);
        std::vector<enc::Frame> frames(1);
        frames[0].pixels.assign(size_t(w) * h, 1);
        frames[0].palette[3] = 255;
        enc::Encoded e = enc::encodeFlic(o, frames);
        EXPECT_TRUE(e.ok) << e.error;
        return e.file;
    }

    // The ASSERT leaves save() alone, not its caller: a test body that calls it runs on with the
    // failure recorded.
    void save(const std::string& name, const enc::Bytes& bytes) {
        ASSERT_TRUE(enc::saveFile((dir / name).string(), bytes));
    }

    // zantor --display=none --clock=virtual, then args, in folder cwd.
    Result run(const std::vector<std::string>& args, const fs::path& cwd) {
        // Names are looked up from cwd, hence the cd. The two display variables are removed so
        // that the desktop of the machine cannot play a part, and a player that hangs is ended
        // after 60 seconds with timeout's own exit code, 124, which no case expects.
        std::string cmd = "cd " + shellQuoted(cwd.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 " +
                          shellQuoted(ZANTOR_BIN) + " --display=none --clock=virtual";
        for (const std::string& a : args) cmd += " " + shellQuoted(a);
        return ztest::runCaptured(cmd, dir);
    }

    ztest::ScratchDir dir{"zantor-advice"};
};

TEST_F(Advice, FailureMessagesGetALineOfWhatTheLauncherKnows) {
    const std::string d = dir.path.string();
    const std::string cantOpen = kBanner + "Can't open animation, or unrecognized type.\n";
    const std::string options = "; its options are /MODE=n /SPEED=n /N=n /STAY /KEY=c /FORCE /TIME /DEBUG";
    // The two options that run() puts in front belong to the launcher and are not counted: the
    // list of ten is reported as 10, and the 130 characters as argument 1. In the list that ends
    // in /KEY the advice names /KEY, so /n=1, /stay and /Debugx before it have to be accepted.
    const struct {
        std::vector<std::string> args;
        std::string out, err;  // err without "zantor: " and the newline; empty: nothing
    } kCases[] = {
        {{"missing"}, cantOpen,
         "there is no file " + d + "/MISSING.FLI (the name is matched in any case; .FLI is added to a name without a dot)"},
        {{"missing.flc"}, cantOpen, "there is no file " + d + "/MISSING.FLC (the name is matched in any case)"},
        {{"sub/missing.flc"}, cantOpen, "there is no folder " + d + "/SUB"},
        {{"FOLDER.FLC"}, cantOpen, d + "/folder.flc is a folder, not an animation file"},
        {{"clips"}, cantOpen,
         "there is no file " + d + "/CLIPS.FLI (the name is matched in any case; .FLI is added to a name without a "
         "dot; " + d + "/Clips is a folder)"},
        {{"empty.flc"}, cantOpen, d + "/empty.flc is empty"},
        {{"notes.flc"}, cantOpen,
         d + "/notes.flc is not an FLI, FLC or FLH file: bytes 4-5 hold 7320h, not AF11h, AF12h or AF44h "
             "(it begins \"Just som\")"},
        {{"/N=1"}, cantOpen, "no animation file was named"},
        {{"/SPED=3", "a.flc"}, kUsage, "the player has no option \"/SPED=3\"" + options},
        {{"a.flc", "/n=1", "/stay", "/Debugx", "/KEY"}, kUsage, "the player has no option \"/KEY\"" + options},
        {{"a.flc", "big.flc"}, kUsage, "the player takes one file name, and \"a.flc\" and \"big.flc\" are two"},
        {{"a.flc", "/N=1", "/N=1", "/N=1", "/N=1", "/N=1", "/N=1", "/N=1", "/N=1", "/N=1"}, kUsage,
         "the player takes at most nine arguments, not 10"},
        {{std::string(130, 'x')}, kUsage, "argument 1 has 130 characters; the player takes at most 127"},
        {{"/SPEED=2000", "a.flc"}, kBanner + "Invalid /SPEED=n option.\n", ""},
        {{}, kUsage, ""},
        {{"--card=vga", "a.flc", "/N=1"}, kBanner + "Can't set VGA/SuperVGA mode!\n",
         "the card vga with 256 KB cannot set 640x480 in 256 colours: --card=vesa shows it"},
        {{"--card=vesa", "--vram=256", "a.flc", "/N=1"}, kBanner + "Can't set VGA/SuperVGA mode!\n",
         "the card vesa with 256 KB cannot set 640x480 in 256 colours: --vram=512 shows it"},
        {{"--card=tseng4000", "--vram=512", "big.flc", "/N=1"}, kBanner + "Can't set VGA/SuperVGA mode!\n",
         "the card tseng4000 with 512 KB cannot set 1024x768 in 256 colours: --vram=1024 or --card=vesa shows it"},
        {{"--card=tseng3000", "big.flc", "/N=1"}, kBanner + "Can't set VGA/SuperVGA mode!\n",
         "the card tseng3000 with 512 KB cannot set 1024x768 in 256 colours: --card=vesa shows it"},
        {{"--card=none", "a.flc", "/MODE=0", "/N=1"}, kBanner + "Can't set VGA/SuperVGA mode!\n",
         "the card none cannot set 320x200 in 256 colours: --card=vesa shows it"},
        {{"--card=tseng4000", "b.flh", "/N=1"},
         kBanner + "Can't set HiColor mode!  Card detected: Unknown, mode Unknown.\n",
         "the card tseng4000 with 1024 KB cannot set HiColor mode 2: --hicolor-dac or --card=vesa shows it"},
        {{"--card=paradise", "b.flh", "/N=1"},
         kBanner + "Can't set HiColor mode!  Card detected: Unknown, mode Unknown.\n",
         "the card paradise with 512 KB cannot set HiColor mode 2: --card=vesa shows it"},
        {{"--card=vesa", "--vram=512", "b.flh", "/N=1"},
         kBanner + "Can't set HiColor mode!  Card detected: VESA, mode 640x480x32k.\n",
         "the card vesa with 512 KB cannot set HiColor mode 2: --vram=1024 shows it"},
        {{"--card=paradise", "c.dta", "/N=1"}, kBanner + "Can't set direct colour mode!  24-bit pixels at 640x480.\n",
         "the card paradise with 512 KB has no direct colour mode for 24-bit pixels at 640x480: --card=vesa shows it"},
        {{"--card=vesa", "--vram=512", "c.dta", "/N=1"},
         kBanner + "Can't set direct colour mode!  24-bit pixels at 640x480.\n",
         "the card vesa with 512 KB has no direct colour mode for 24-bit pixels at 640x480: --vram=1024 shows it"},
        {{"a.flc", "/N=1"}, "", ""},
        {{"c.dta", "/N=1"}, "", ""},
    };
    for (const auto& c : kCases) {
        std::string trace;
        for (const std::string& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        Result r = run(c.args, dir);
        // An empty expected output stands for a play that ran, so the exit code follows from it
        // and needs no column of its own.
        EXPECT_EQ(r.code, c.out.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.out);
        // An empty err demands silence, also for failures: a bad /SPEED and a call without
        // arguments exit with 1 while the launcher adds nothing.
        EXPECT_EQ(r.err, c.err.empty() ? "" : "zantor: " + c.err + "\n");
    }
}

// Relative and absolute paths, each in several spellings, have to reach files whose names mix
// upper and lower case. The cases that fail check that the advice gives the full path with "../"
// resolved.
TEST_F(Advice, HostPathsTakeTheNameRulesOfTheCurrentFolder) {
    fs::create_directories(dir / "Anims");
    enc::FlicOptions o;
    enc::Encoded e = enc::encodeFlic(o, enc::demo::plasma(320, 200, 2));
    ASSERT_TRUE(e.ok) << e.error;
    save("Anims/Demo.FLI", e.file);
    // One name has a space and the next a letter outside ASCII. The arguments vary the case of the
    // ASCII letters but keep the "Ä" as it is.
    fs::copy_file(dir / "Anims" / "Demo.FLI", dir / "my anim.fli");
    fs::copy_file(dir / "Anims" / "Demo.FLI", dir / "Äpfel.fli");
    // This copy lies in the folder the player runs in, for the arguments "./here" and "HERE".
    fs::copy_file(dir / "Anims" / "Demo.FLI", dir / "work" / "Here.fli");
    const std::string d = dir.path.string();
    const struct {
        std::string arg;
        std::string err;  // empty: the play ran
    } kCases[] = {
        {"../anims/demo", ""},
        {"../ANIMS/DEMO.FLI", ""},
        {"../Anims/Demo.fli", ""},
        {d + "/anims/demo", ""},
        {d + "/Anims/DEMO", ""},
        {d + "/../" + dir.path.filename().string() + "/anims/demo.fli", ""},
        {"../my anim", ""},
        {d + "/MY ANIM.FLI", ""},
        {"../Äpfel", ""},
        {d + "/Äpfel.FLI", ""},
        {"./here", ""},
        {"HERE", ""},
        {"../missing", "there is no file " + d +
                           "/MISSING.FLI (the name is matched in any case; .FLI is added to a name without a dot)"},
        {d + "/nowhere/demo", "there is no folder " + d + "/nowhere"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arg);
        // Run from dir/work, so that "../" leads back to the scratch folder. /N=1 is the same for
        // each case, since only the name is under test.
        Result r = run({c.arg, "/N=1"}, dir / "work");
        EXPECT_EQ(r.code, c.err.empty() ? 0 : 1) << r.out;
        EXPECT_EQ(r.out, c.err.empty() ? "" : kBanner + "Can't open animation, or unrecognized type.\n");
        EXPECT_EQ(r.err, c.err.empty() ? "" : "zantor: " + c.err + "\n");
    }
}

}  // namespace
