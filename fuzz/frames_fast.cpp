// Fuzz target: the input is one byte choosing the card (fuzzpc::kCards)
// followed by an animation file, whose frames are decoded on an emulated PC
// of that card that lives for the whole fuzzing session.  The display mode is set only when the kind
// or the mode index of the input differs from the last one, so most inputs
// cost their frames alone and the frame dispatch and decoders see many more
// inputs than the whole-program target can give them.  The picture an input
// leaves stays in video memory for the next one, as it would between frames.
//
// After each input: nothing ended the program, every file is closed, every
// extended-memory block and frame buffer given back, the memory chain
// intact.
#include "anim/deep_colour.h"
#include "anim/source.h"
#include "fuzz/fuzz_pc.h"
#include "hicolor/direct_colour.h"
#include "play/dispatch.h"
#include "svga/mode256.h"

namespace {

char gName[] = "F.ANI";
// The frames decoded per input at most (frames 1..N and the ring frame).
constexpr int kMaxFrames = 24;

struct Session {
    fuzzpc::Machine machine;
    uint16_t freeParagraphs = 0;
    int32_t mode = -1;  // magic << 8 | mode index of the mode set now
    bool modeSet = false;
};

// One PC per card, made when first chosen, with the card's usual video
// memory.  The player's video modules hold what they found on the card of
// the last input: another card means detecting and setting the mode anew.
Session& session(int card) {
    static Session* sessions[fuzzpc::kCardCount] = {};
    if (!sessions[card]) {
        const fuzzpc::FuzzCard& c = fuzzpc::kCards[card];
        auto* n = new Session;
        n->machine = fuzzpc::makeMachine(c.card, 15360, c.granularityKB, c.hicolorDac);
        n->freeParagraphs = fuzzpc::largestFreeParagraphs(*n->machine.pc);
        sessions[card] = n;
    }
    return *sessions[card];
}
int gLastCard = -1;

// Sets the display mode the player would choose for the header; false when
// the card cannot show it.
bool setModeFor(uint16_t magic, uint16_t width, uint16_t height, uint8_t deep) {
    if (deep != PF_INDEXED) return setDirectColourMode(deep, width, height) != 0;
    if (magic == MAGIC_FLI) return setMode256(0) == 0 && (setVga320x200(), true);
    if (magic == MAGIC_FLC) {
        int16_t index = modeIndexForHeight(int16_t(width), int16_t(height));
        return setMode256(index) == index;
    }
    return setHiColorMode(2, true) != 0;
}

// Which mode an input needs: the kind and its mode index, or for deep
// colour the pixels and the steps of width and height the mode must hold.
int32_t modeKey(uint16_t magic, uint16_t width, uint16_t height, uint8_t deep) {
    if (deep == PF_INDEXED)
        return int32_t(magic) << 8 | (magic == MAGIC_FLC ? modeIndexForHeight(int16_t(width), int16_t(height)) : 0);
    const int across = width > 1024 ? 4 : width > 800 ? 3 : width > 640 ? 2 : width > 320 ? 1 : 0;
    const int down = height > 768 ? 4 : height > 600 ? 3 : height > 480 ? 2 : height > 200 ? 1 : 0;
    return 0x10000 | deep << 12 | across << 4 | down;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    if (inputSize < 129 || inputSize > (1u << 20) + 1) return 0;
    const int card = fuzzpc::cardIndex(input[0]);
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    Session& s = session(card);
    if (card != gLastCard) s.mode = -1;
    emu::Pc& pc = *s.machine.pc;
    emu::setCurrent(&pc);
    fuzzpc::writeFile(gName, data, size);
    s.machine.console->clear();

    const uint16_t magic = uint16_t(data[4] | data[5] << 8);
    const uint16_t width = uint16_t(data[8] | data[9] << 8);
    const uint16_t height = uint16_t(data[10] | data[11] << 8);
    const uint16_t frames = uint16_t(data[6] | data[7] << 8);
    if (magic != MAGIC_FLI && magic != MAGIC_FLC && magic != MAGIC_FLH) return 0;

    int code = hostrun::runGuarded(pc, [&] {
        int16_t handle = openAnimation(nearToFar(gName, sizeof gName), nearToFar(&animHeader, sizeof animHeader));
        if (handle <= 0) fuzzpc::finding("an animation file was refused", std::to_string(handle));
        // A deep-colour file: its direct colour mode, of the size that holds it.
        const uint8_t deep = detectDeepColour(uint16_t(handle), animHeader);
        const int32_t key = modeKey(magic, width, height, deep);
        if (key != s.mode) {
            resetVideoState();
            resetChipsetDetection();
            resetHiColor();
            resetDirectColour();
            s.mode = key;
            gLastCard = card;
            s.modeSet = setModeFor(magic, width, height, deep);
        }
        deepColourFile = deep;
        if (!s.modeSet) {
            closeAnimation(uint16_t(handle));
            return;
        }
        int count = frames < kMaxFrames ? frames + 1 : kMaxFrames;
        for (int i = 0; i < count; ++i) {
            int16_t status = showNextFrame(uint16_t(handle));
            if (status < 0) {
                if (status != AE_NO_MEMORY && status != AE_DAMAGED && status != AE_TOO_SHORT)
                    fuzzpc::finding("a frame failed with an unknown code", std::to_string(status));
                break;
            }
        }
        closeAnimation(uint16_t(handle));
    });
    if (code != -1) fuzzpc::finding("decoding frames ended the program", *s.machine.console);
    if (!s.machine.console->empty()) fuzzpc::finding("decoding frames printed something", *s.machine.console);
    fuzzpc::checkReleased(s.machine, s.freeParagraphs);
    return 0;
}
