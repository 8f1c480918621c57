// PNG files checked by pngcheck, a chunk walker and Pillow (pixel-exact
// against the source picture when it has at most 256 colours).
#include "reporting/png/png_encoder.h"

#include "tools/testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace reporting {
namespace {

// Saves the picture, writes its pixels beside it as raw RGB and lets the script compare the two.
// The script's output is returned so that each test can look up its own lines.
std::string Check(const kvtest::TempDir& dir, const TRgbImage& image, const std::string& name) {
    const std::string png = dir.File(name + ".png");
    EXPECT_TRUE(SaveScreenshotPng(image, png));
    std::string raw;
    for (std::uint32_t p : image.Pixels) {
        // Pixels are 0xRRGGBB, and each cast keeps the low 8 bits: 0x2040F0 gives the bytes 20 40
        // F0.
        raw += static_cast<char>(p >> 16);
        raw += static_cast<char>(p >> 8);
        raw += static_cast<char>(p);
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the script opens it.
    std::ofstream(dir.File(name + ".raw"), std::ios::binary) << raw;
    // Raw pixels carry no header, so width and height are passed along.
    const kvtest::ProcessResult r = kvtest::RunOracle(
        "png_check.py", {png, dir.File(name + ".raw"), std::to_string(image.Width), std::to_string(image.Height)});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    if (kvtest::HaveOracle(kvtest::ProgramAvailable("pngcheck"), "the program pngcheck")) {
        const kvtest::ProcessResult c = kvtest::RunProcess({"pngcheck", "-v", png});
        EXPECT_EQ(c.exitCode, 0) << c.out;
        EXPECT_NE(c.out.find("No errors detected"), std::string::npos) << c.out;
    }
    return r.out;
}

TEST(PngEncoder, FewColoursArePixelExactWithAFullPalette) {
    KV_REQUIRE_PYTHON_MODULE("PIL");
    kvtest::TempDir dir;
    TRgbImage image{1001, 37, {}};
    // Seven colours in all: a red border two pixels wide at the left and top, then bars of 100
    // columns in white and 0x2040F0, each in three shades because y % 3 alters the lowest bits of
    // blue.
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            image.Pixels.push_back(x < 2 || y < 2 ? 0xFF0000u : (x / 100 % 2 ? 0x2040F0u : 0xFFFFFFu) ^ (y % 3));
    const std::string out = Check(dir, image, "few");
    // After width and height come bit depth 8 and colour type 3, which is a palette picture.
    EXPECT_NE(out.find("ihdr 1001 37 8 3\n"), std::string::npos) << out;
    // The palette is written with all 256 entries although seven would do.
    EXPECT_NE(out.find("plte 256\n"), std::string::npos);
    EXPECT_NE(out.find("zlib 3\n"), std::string::npos);
    EXPECT_NE(out.find("pixels EQUAL 0"), std::string::npos) << out;
    // Entries beyond the colours found are black.
    const TPalettedImage paletted = ReduceToPalette(image);
    // The set drops repeated colours, so its size is the index of the first unused entry, here 7.
    std::set<std::uint32_t> colours(image.Pixels.begin(), image.Pixels.end());
    for (std::size_t i = colours.size(); i < 256; ++i) EXPECT_EQ(paletted.Palette[i], 0u);
}

TEST(PngEncoder, LargeDataSplitsIntoIdatChunksOfExactly0x3FFFFBytes) {
    KV_REQUIRE_PYTHON_MODULE("PIL");
    kvtest::TempDir dir;
    // The fixed seed gives the same picture on each run.
    std::mt19937 random(11);
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 256; ++i) colours.push_back(static_cast<std::uint32_t>(random() & 0xFFFFFF));
    TRgbImage image{700, 600, {}};
    // 420,000 random picks from up to 256 colours hardly compress, so the data stays well above
    // one chunk of 262,143 bytes, while the palette can still hold each colour exactly.
    for (int i = 0; i < image.Width * image.Height; ++i) image.Pixels.push_back(colours[random() % 256]);
    const std::string out = Check(dir, image, "noise");
    // 262143 is 0x3FFFF. The second IDAT in the search text proves that a full chunk is followed
    // by another.
    EXPECT_NE(out.find("IDAT:262143 IDAT:"), std::string::npos) << out;
    EXPECT_NE(out.find("pixels EQUAL 0"), std::string::npos) << out;
}

TEST(PngEncoder, ManyColoursReduceToAValidPictureOfAtMost256) {
    KV_REQUIRE_PYTHON_MODULE("PIL");
    kvtest::TempDir dir;
    // Red follows x and green follows y, so all 256 * 64 = 16,384 pixels differ. A palette cannot
    // hold them, so equal pixels are not asked for.
    TRgbImage image{256, 64, {}};
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            image.Pixels.push_back(static_cast<std::uint32_t>((x << 16) | ((y * 4) << 8) | ((x + y) & 0xFF)));
    const std::string out = Check(dir, image, "many");
    EXPECT_NE(out.find("ihdr 256 64 8 3"), std::string::npos);
    // A uniform picture of many pixels keeps its exact colour (64-bit sums).
    TRgbImage big{4000, 4500, std::vector<std::uint32_t>(4000u * 4500u, 0xFFFFFFu)};
    // 18,000,000 pixels of 255 add up to 4,590,000,000 per channel, past the 4,294,967,295 of 32
    // bits; a wrapped sum would give a wrong average.
    EXPECT_EQ(ReduceToPalette(big).Palette[0], 0xFFFFFFu);
}

// A screen picture is the user's only, whatever the umask, also over an older file of the name.
TEST(PngEncoder, SavedScreenshotIsPrivate) {
    kvtest::TempDir dir;
    const TRgbImage image{2, 1, {0xFF0000u, 0x00FF00u}};
    const std::string path = dir.File("Screenshot.png");
    std::ofstream(path) << "older";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // Under this mask a file created with the usual 0666 would be readable by all, so 0600 has to
    // come from the save itself.
    const mode_t before = umask(022);
    const bool saved = SaveScreenshotPng(image, path);
    // The mask belongs to the whole process, so it is put back before the ASSERT, which could
    // leave the test early.
    umask(before);
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The size equals that of the encoded picture, so nothing of the older file is left behind it.
    EXPECT_EQ(bytes.size(), EncodePng(image).size());
}

TEST(PngEncoder, Crc32OfTheStandard) {
    const std::string text = "IEND";
    // An IEND chunk has no data and its CRC covers the type alone, so this is the value at the end
    // of PNG files.
    EXPECT_EQ(PngCrc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xAE426082u);
    const std::string check = "123456789";
    // The usual check value of CRC-32 over the nine digits.
    EXPECT_EQ(PngCrc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

}  // namespace
}  // namespace reporting
