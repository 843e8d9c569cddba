// The sound of a file with audio records, played on a Sound Blaster.
//
// An audio record (kind AAAAh) stands before a frame record: its 32-bit
// size counts only the sound bytes that follow its 16-byte header (the
// words 0, the sample rate, 1, 10, 0 after the kind), unsigned 8-bit mono
// samples.  The card is found from the BLASTER variable of the environment
// (A port, I interrupt, D 8-bit DMA channel), answers the DSP reset with
// AAh, gives its version and raises its interrupt once when asked (F2h);
// without such a card the records are stepped over and the play is silent.
//
// Each record's samples are played by one single-cycle DMA transfer from
// one of two buffers: while one plays, the next record (read ahead of its
// frame) waits in the other, and is started when the interrupt of the one
// before it comes.  The interrupt line is masked at the interrupt
// controller for the play and read in its request register: no handler.
// A frame whose sound is queued is shown when its sound begins, so the
// sound's clock paces the frames.
#pragma once

#include <stdint.h>

#include "anim/records.h"

constexpr uint16_t MAGIC_AUDIO = kAudioRecord;
constexpr uint32_t kAudioHeader = kAudioRecordHeader;

#pragma pack(push, 1)
struct AudioHeader {
    uint32_t size;  // the samples only
    uint16_t magic;
    uint16_t zero;
    uint16_t rate;
    uint16_t one, ten, zero2;
};
#pragma pack(pop)
static_assert(sizeof(AudioHeader) == 16, "AudioHeader is 16 bytes");

// The audio record whose header was just read in place of a frame
// header: its samples are read (into a free buffer) and played, at once
// when nothing plays, else queued.  The read position ends after the
// record.  AE_OK, or AE_TOO_SHORT when the file ends inside it.
int16_t soundRecord(uint16_t handle, uint32_t size, uint16_t rate);
// Before the wait for the next frame: an audio record that stands at the
// read position is read (and queued) ahead of its frame.
void soundAhead(uint16_t handle);
// Asked while the loop waits for the next frame, with the frame clock: 1
// when the sound before that frame has ended (the queued one then starts),
// 0 while it plays, -1 when nothing plays (the frame's time is the file's
// speed).
int16_t soundDue(uint32_t now);
// Before a pass: the record read ahead of a frame the play did not show
// (the ring frame after the pass before) is dropped and the sound that
// plays is let end, so that frame 1 is shown when its own sound begins.
void soundDrain();
// The end of a play: finish lets the sound that plays end first, as
// soundDrain; then the card is quiet and the interrupt line as it was.
void soundEnd(bool finish);
void resetSound();
