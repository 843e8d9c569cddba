// The PNG capture of a picture, read back with libpng.  The capture is part
// of the zantor program, not of the machine library, so it is compiled in
// here.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/capture.cpp"

namespace {

// Checks the PNG writer by a round trip: writePng saves an emu::Picture, readPng loads it through
// libpng's simplified API, and the test compares the two. Read starts with ok false and gets it
// set only after the header and the pixels have both been read, so a test must check ok before it
// looks at rgb. Pixels are packed as 0xRRGGBB, the form emu::Picture uses here, so the vectors
// compare directly. The second test covers pictures and paths that writePng must refuse.
struct Read {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int colourType = -1, depth = 0;
    std::vector<uint32_t> rgb;
};

Read readPng(const std::string& path) {
    Read r;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return r;
    r.width = img.width;
    r.height = img.height;
    // Taken before img.format is overwritten with the layout wanted for the buffer; read
    // afterwards it would be RGB for every file.
    r.colourType = int(img.format);
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) return r;
    for (size_t i = 0; i + 2 < buf.size(); i += 3)
        r.rgb.push_back((uint32_t(buf[i]) << 16) | (uint32_t(buf[i + 1]) << 8) | buf[i + 2]);
    r.ok = true;
    return r;
}

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("zantor-capture-") + name)).string();
}

TEST(Capture, WritesEveryPixelAsRgb) {
    emu::Picture p;
    p.width = 3;
    p.height = 2;
    p.graphics = true;
    p.rgb = {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFFFFFF, 0x000000};
    const std::string path = tempPath("rgb.png");
    ASSERT_TRUE(writePng(path, p));
    Read r = readPng(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    EXPECT_EQ(r.colourType, int(PNG_FORMAT_RGB));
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
    emu::Picture fine;
    fine.width = fine.height = 1;
    fine.rgb = {0};
    EXPECT_FALSE(writePng("/nonexistent-folder/zantor/frame.png", fine));
}

}  // namespace
