// Fuzz target: the input is one byte choosing the card (fuzzpc::kCards)
// followed by an animation file, played by the whole player on that card.
//
// Each input is played three times: with /N=1 from the extended-memory copy
// and from the disk, which must show the same pictures and palettes frame
// by frame and end alike, and looping from the disk until a key typed after
// a few passes stops it.  Every play must end (the fuzzer's timeout catches
// a hang) with exit code 0 or 1, a known message on an error, the text mode
// back, every file closed and all memory given back with the DOS memory
// chain intact.
#include <algorithm>

#include "emu/vga/vga_card.h"
#include "fuzz/fuzz_pc.h"

namespace {

const char* const kMessages[] = {
    "Can't open animation, or unrecognized type.",
    "Can't set VGA mode!",
    "Can't set VGA/SuperVGA mode!",
    "Can't set HiColor mode!",
    "Can't set direct colour mode!",
    "Unknown animation type.",
    "Out of memory",
    "File internally damaged",
    "File too short",
};

bool knownFailure(const std::string& console) {
    for (const char* m : kMessages)
        if (console.find(m) != std::string::npos) return true;
    return false;
}

// Eight bytes a step, and no coverage counters in the loop: it runs over
// all of video memory after every frame.
__attribute__((no_sanitize("coverage"))) uint64_t hashOf(const uint8_t* p, size_t n, uint64_t h) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// What the screen held after each frame: video memory and the palette.
uint64_t screenHash(emu::Pc& pc) {
    auto* card = dynamic_cast<emu::VgaCard*>(pc.card());
    if (!card) return 0;
    uint64_t h = hashOf(card->vram.data(), card->vram.size(), 0xCBF29CE484222325ull);
    return hashOf(&card->dac.rgb[0][0], sizeof card->dac.rgb, h);
}

struct Play {
    int code = 0;
    std::string console;
    std::vector<uint64_t> frames;
};

Play playOnce(const fuzzpc::FuzzCard& card, const uint8_t* data, size_t size, bool looping, int xmsKB) {
    fuzzpc::Machine m = fuzzpc::makeMachine(card.card, xmsKB, card.granularityKB, card.hicolorDac, card.playVramKB);
    const uint16_t freeBefore = fuzzpc::largestFreeParagraphs(*m.pc);

    // The looping play is stopped by a key once two passes (at most 40
    // frames) have been shown; a file of no frames is stopped after its
    // first frame.
    const uint16_t frames = size >= 8 ? uint16_t(data[6] | data[7] << 8) : 0;
    const uint32_t stopAfter = frames == 0 ? 1 : std::min<uint32_t>(2u * frames + 2u, 40u);
    uint32_t shown = 0;
    emu::Pc* pc = m.pc.get();
    Play play;
    hostrun::FrameWatch watch = hostrun::watchFrames([&shown, &play, stopAfter, looping, pc] {
        if (looping && ++shown == stopAfter) pc->keyboard.push(0x3920);
        if (!looping) play.frames.push_back(screenHash(*pc));
    });
    // The looping play also prints the diagnostic report of the file, which
    // waits for the key typed here.
    std::vector<std::string> args = {"ZANTOR", "F.ANI", looping ? "/N=0" : "/N=1"};
    if (looping) {
        args.push_back("/DEBUG");
        m.pc->keyboard.push(0x1C0D);
    }
    int code = hostrun::runPlayer(*m.pc, args);
    watch.reset();

    if (code != 0 && code != 1) fuzzpc::finding("exit code", std::to_string(code));
    if (code == 1 && !knownFailure(*m.console)) fuzzpc::finding("an error without its message", *m.console);
    if (code == 0 && !looping && !m.console->empty()) fuzzpc::finding("a normal run printed something", *m.console);
    if (fuzzpc::biosMode(*m.pc) != 3) fuzzpc::finding("the text mode was not restored", std::to_string(fuzzpc::biosMode(*m.pc)));
    // A fatal exit leaves what the program held to DOS; a play that ended
    // by itself must have given everything back.
    fuzzpc::checkReleased(m, freeBefore, code == 0);
    play.code = code;
    play.console = *m.console;
    return play;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    if (inputSize < 1 || inputSize > (1u << 20) + 1) return 0;
    const fuzzpc::FuzzCard& card = fuzzpc::kCards[fuzzpc::cardIndex(input[0])];
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    fuzzpc::writeFile("F.ANI", data, size);
    Play copy = playOnce(card, data, size, false, 15360);
    Play disk = playOnce(card, data, size, false, 0);
    if (copy.code != disk.code || copy.console != disk.console)
        fuzzpc::finding("the play from extended memory ended unlike the play from the disk",
                        "copy: " + copy.console + "\ndisk: " + disk.console);
    if (copy.frames != disk.frames)
        fuzzpc::finding("the play from extended memory showed other pictures than the play from the disk",
                        std::to_string(copy.frames.size()) + " and " + std::to_string(disk.frames.size()) + " frames");
    playOnce(card, data, size, true, 0);
    return 0;
}
