// PATTERN <mode>: sets 256-colour mode <mode> the way the player does
// (chipset detection, the chip's BIOS mode, its bank routine), draws the
// test pattern through the player's bank switching and loads the test
// palette, then ends with the picture on the screen for DUMP to read.
// Prints "mode=<set> w=<width> h=<height> pitch=<bytes per line>".
//   pixel (x, y) = x + 7y + 13(y / 32), low 8 bits
//   DAC entry i  = (i / 4, 5i mod 64, 63 - i / 4)
#include "platform/dos/dos_start.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "svga/mode256.h"
#include "svga/video_state.h"

namespace {

char* arguments[DOS_MAX_ARGS + 2];
uint8_t line[2048];

}  // namespace

extern "C" int __dos_main() {
    int argc = dosCommandLine(arguments);
    int16_t asked = argc == 2 ? int16_t(arguments[1][0] - '0') : 2;
    int16_t mode = setMode256(asked);
    const VideoState& v = videoState;
    printText("mode=%d w=%u h=%u pitch=%u\n", int(mode), unsigned(v.screenWidth), unsigned(v.screenHeight),
              unsigned(v.bytesPerLine));
    if (mode < 0 || v.bytesPerLine > sizeof line || v.granularityKB == 0) return 1;

    uint32_t lastBank = 0xFFFFFFFFu;
    for (uint16_t y = 0; y < v.screenHeight; ++y) {
        for (uint16_t x = 0; x < v.screenWidth; ++x) line[x] = uint8_t(x + 7 * y + 13 * (y / 32));
        uint32_t address = uint32_t(y) * v.bytesPerLine;
        uint16_t done = 0;
        while (done < v.screenWidth) {
            uint32_t bank = address >> 16;
            uint16_t off = uint16_t(address);
            uint32_t room = 0x10000u - off;
            uint16_t n = uint16_t(v.screenWidth - done);
            if (n > room) n = uint16_t(room);
            if (bank != lastBank) {
                BankSwitch(uint16_t(bank * 64 / v.granularityKB));
                lastBank = bank;
            }
            blockCopy(makeFar(0xA000, off), nearToFar(line + done, n), n);
            done = uint16_t(done + n);
            address += n;
        }
    }
    portOut(0x3C8, 0);
    for (uint16_t i = 0; i < 256; ++i) {
        portOut(0x3C9, uint8_t(i / 4));
        portOut(0x3C9, uint8_t((i * 5) & 63));
        portOut(0x3C9, uint8_t(63 - i / 4));
    }
    return 0;
}
