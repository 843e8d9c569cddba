// The observers of the frames shown: their order, a gate, removal while a
// frame is told, and a run ended from an observer.
#include <string>

#include <gtest/gtest.h>

#include "emu/card.h"
#include "emu/host_run.h"
#include "emu/pc.h"
#include "platform/platform.h"

namespace {

using hostrun::Stage;

// Registers callbacks with watchFrames and checks which of them hear each frameShown(), and in
// what order. Gates come first, then the plain observers in order of registration, then the After
// stage; a gate that returns false keeps the frame from the rest. The FrameWatch handle keeps an
// observer registered until reset(), which may also be called while a frame is being told. Within
// runGuarded an observer can end the whole run with endRun.
TEST(FrameWatch, StagesInOrderAndAGateKeepsTheFrameFromTheRest) {
    std::string heard;
    bool open = true;
    hostrun::FrameWatch a = hostrun::watchFrames([&] { heard += 'a'; });
    hostrun::FrameWatch after = hostrun::watchFrames(Stage::After, [&] {
        heard += 'z';
        return true;
    });
    hostrun::FrameWatch gate = hostrun::watchFrames(Stage::Gate, [&] {
        heard += 'g';
        return open;
    });
    hostrun::FrameWatch b = hostrun::watchFrames([&] { heard += 'b'; });
    frameShown();
    EXPECT_EQ(heard, "gabz");
    open = false;
    heard.clear();
    frameShown();
    EXPECT_EQ(heard, "g");
    gate.reset();
    b.reset();
    heard.clear();
    frameShown();
    EXPECT_EQ(heard, "az");
}

TEST(FrameWatch, AnObserverRemovedWhileAFrameIsToldIsNotCalledAgain) {
    std::string heard;
    // Declared before first so that its callback can capture it; it is filled in before any frame
    // is shown.
    hostrun::FrameWatch second;
    hostrun::FrameWatch first = hostrun::watchFrames([&] {
        heard += '1';
        first.reset();   // itself, while running
        second.reset();  // one not reached yet
    });
    second = hostrun::watchFrames([&] { heard += '2'; });
    hostrun::FrameWatch third = hostrun::watchFrames([&] { heard += '3'; });
    frameShown();
    frameShown();
    // The first frame gives "13", as second is gone before its turn; the next gives just "3".
    EXPECT_EQ(heard, "133");
}

TEST(FrameWatch, EndRunFromAnObserverEndsTheRunAndTheNextFramesAreToldAgain) {
    emu::PcOptions o;
    o.card = "vga";
    std::unique_ptr<emu::Pc> pc = emu::makePc(o);
    ASSERT_TRUE(pc);
    int told = 0, later = 0;
    const emu::Picture* pictures[2] = {};
    hostrun::FrameWatch ender = hostrun::watchFrames([&] {
        pictures[0] = &hostrun::shownPicture();
        // The second of the five frames ends the run, so the loop below never gets to its third.
        if (++told == 2) hostrun::endRun(7);
    });
    hostrun::FrameWatch after = hostrun::watchFrames([&] {
        pictures[1] = &hostrun::shownPicture();
        ++later;
    });
    int code = hostrun::runGuarded(*pc, [] {
        for (int i = 0; i < 5; ++i) frameShown();
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(later, 1) << "the observer after the one that ended the run hears nothing of that frame";
    // One picture for all the observers of a frame, the card's.
    EXPECT_EQ(pictures[0], pictures[1]);
    // Read after the run has ended, so the picture must outlive the frame it was shown for.
    EXPECT_EQ(pictures[0]->width, pc->card()->scanout().width);
    ender.reset();
    frameShown();
    // Ending the run leaves the remaining observer registered: one more frame takes later from 1
    // to 2.
    EXPECT_EQ(later, 2);
}

}  // namespace
