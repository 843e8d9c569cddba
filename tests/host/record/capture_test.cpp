// The PNG capture of a picture, read back with libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/record/capture.h"
#include "support/png_read.h"

namespace {

// The path depends only on the name, so a second call finds the same file, and tests need
// different names to keep apart.
std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("zantor-capture-") + name)).string();
}

TEST(Capture, WritesEveryPixelAsRgb) {
    emu::Picture p;
    p.width = 3;
    p.height = 2;
    p.graphics = true;
    // Row by row as 0xRRGGBB; pure red, green and blue and the uneven 0x010203 would show swapped
    // channels.
    p.rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFFFFFF, 0x000000};
    const std::string path = tempPath("rgb.png");
    ASSERT_TRUE(writePng(path, p));
    ztest::PngPicture r;
    ASSERT_TRUE(ztest::readPng(path, r));
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    // Equal pixels alone would not tell whether the file itself holds plain RGB, without alpha or
    // a palette.
    EXPECT_EQ(r.storedFormat, int(PNG_FORMAT_RGB));
    EXPECT_EQ(r.rgb, p.rgb);
    std::remove(path.c_str());
}

TEST(Capture, RefusesWhatCannotBeWritten) {
    emu::Picture empty;
    EXPECT_FALSE(writePng(tempPath("empty.png"), empty));
    EXPECT_FALSE(std::filesystem::exists(tempPath("empty.png")));
    emu::Picture shortRows;
    shortRows.width = 4;
    shortRows.height = 4;
    // One pixel short of the 4 x 4 = 16 that the size calls for.
    shortRows.rgb.assign(15, 0);
    EXPECT_FALSE(writePng(tempPath("short.png"), shortRows));
    // A complete 1 x 1 picture, so only the missing folder can make the write fail.
    emu::Picture fine;
    fine.width = fine.height = 1;
    fine.rgb = {0};
    EXPECT_FALSE(writePng("/nonexistent-folder/zantor/frame.png", fine));
}

}  // namespace
