// The program driver: the command line, the text screen, the fatal exit
// and the entry of the player.
#pragma once

#include <stdint.h>

// Everything the command line sets.  Filled once by parseCommandLine; only
// speedOverride is changed afterwards (by the digit keys during a play).
struct PlayOptions {
    char fileName[128];     // upper-cased, with the default extension
    int16_t speedOverride;  // -1: the speed stored in the file; else 0..1000
    int16_t modeOverride;   // -1: chosen from the animation; else 0..3
    int16_t repeatCount;    // 0: until a key; n > 0: n passes
    bool restoreText;       // off with /STAY
    int16_t stopKey;        // 0: any key but 1..9; else that character code
    bool checkCard;         // off with /FORCE
    bool reportTime;        // on with /TIME
    bool debugReport;       // on with /DEBUG
};

extern PlayOptions playOptions;

// Puts playOptions back to the defaults of a program start (tests).
void resetPlayOptions();

// Puts every program-wide record of the player back to its program-start
// state, as a new run of the program finds them: each module's reset in
// one call (tests, fuzz targets, benchmarks).
void resetPlayer();

// Fills playOptions from the arguments; returns only when they ask for a
// play.  Otherwise ends the program: usage line, help screen or the
// message of a bad option value.
void parseCommandLine(int argc, char** argv);

// Copies text into dst (size bytes, zero-terminated) with a..z in capitals.
// Returns the length of the copy.
uint16_t upperCopy(char* dst, uint16_t size, const char* text);
// Copies at most length characters of text, beginning at position start
// (counted from 1), into dst (size bytes, zero-terminated).  A start
// beyond the end of the text gives the empty text.
uint16_t substring(char* dst, uint16_t size, const char* text, uint16_t start, uint16_t length);
// Copies name into dst with ext appended when name holds no '.' anywhere.
// Returns false, leaving dst empty, when the result does not fit in size - 1
// characters.
bool addDefaultExtension(char* dst, uint16_t size, const char* name, const char* ext);
// The number at the head of value: blanks skipped, one sign, decimal
// digits up to the first other character (none: 0); the low 16 bits.
int16_t optionNumber(const char* value);

// The program's title and the one-text usage line.
extern const char usageLine[];
void printBanner();

// Restores the text screen, prints the banner and message, closes every
// file and ends the program with exit code 1.
[[noreturn]] void fatalExit(const char* message);
[[noreturn]] void showUsage();
// Clears the screen, prints the banner and the help text, exit code 0.
[[noreturn]] void showHelp();

// The text mode found at start-up: bits 0-7 the BIOS mode number, bit 8 set
// when the screen had more than 25 rows.
extern uint16_t savedTextMode;
void saveTextMode();
void restoreTextMode();
void setTextMode(uint16_t mode);
uint16_t textRows();
// savedTextMode back to 80x25 colour text (tests).
void resetTextScreen();

// The whole run for the one animation named on the command line.
void playSequence();
// Sets the display mode for the kind of animation; ends the run when it
// cannot be set as asked.
void setDisplayMode(uint16_t magic);
// The 256-colour mode index for an FLC animation: only the height counts.
int16_t modeIndexForHeight(int16_t width, int16_t height);

namespace zantor {
int main(int argc, char** argv);
}
