// The Qt image codec against PNG and BMP bytes written by tools/oracles/image_write.py.
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/qt/tests/qt_test_util.h"

using namespace gdi;
using namespace kvtest;

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageCodec, DecodesOutsidePngAndBmp) {
    std::string dir = std::filesystem::temp_directory_path().string();
    for (const char* kind : {"png", "bmp"}) {
        std::string file = dir + "/oracle." + kind;
        RunOracle("image_write.py", std::string(kind) + " " + file);
        Surface s;
        ASSERT_TRUE(CurrentImageCodec()->Decode(ReadFile(file), s)) << kind;
        ASSERT_EQ(s.Width(), 3);
        ASSERT_EQ(s.Height(), 2);
        EXPECT_EQ(s.Get(0, 0), RGB(255, 0, 0)) << kind;
        EXPECT_EQ(s.Get(1, 0), RGB(0, 255, 0)) << kind;
        EXPECT_EQ(s.Get(2, 0), RGB(0, 0, 255)) << kind;
        EXPECT_EQ(s.Get(0, 1), RGB(10, 20, 30)) << kind;
        // Transparency is composited over white (PNG); the BMP has white and black there.
        EXPECT_EQ(s.Get(1, 1), RGB(255, 255, 255)) << kind;
        if (std::string(kind) == "png") {
            EXPECT_NEAR(GetRValue(s.Get(2, 1)), 127, 1);
            EXPECT_EQ(GetRValue(s.Get(2, 1)), GetBValue(s.Get(2, 1)));
        } else {
            EXPECT_EQ(s.Get(2, 1), RGB(0, 0, 0));
        }
    }
}

TEST(ImageCodec, RoundTripsAndRefusesGarbage) {
    Surface s(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) s.Set(x, y, RGB(x * 60, y * 100, 7));
    for (ImageFormat f : {ImageFormat::Png, ImageFormat::Bmp}) {
        Surface back;
        ASSERT_TRUE(CurrentImageCodec()->Decode(CurrentImageCodec()->Encode(s, f), back));
        ASSERT_EQ(back.Width(), 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(back.Get(x, y), s.Get(x, y));
    }
    Surface mono(2, 1, true);
    mono.MonoRow(0)[0] = 0;
    Surface back;
    ASSERT_TRUE(CurrentImageCodec()->Decode(CurrentImageCodec()->Encode(mono, ImageFormat::Png), back));
    EXPECT_EQ(back.Get(0, 0), 0u);
    EXPECT_EQ(back.Get(1, 0), 0xFFFFFFu);
    Surface untouched(1, 1);
    EXPECT_FALSE(CurrentImageCodec()->Decode({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, untouched));
    EXPECT_FALSE(CurrentImageCodec()->Decode({}, untouched));
    EXPECT_EQ(untouched.Width(), 1);
}

}  // namespace

namespace {

int ImageFormatPluginsLoaded() {
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/")) ++*static_cast<int*>(data);
            return 0;
        },
        &count);
    return count;
}

// PNG and BMP bytes are read by Qt's own readers, named by their signature: no image-format plug-in is
// loaded to ask whether it reads them (checked in a fresh process of this test). A PNG signature before
// bytes that are no PNG is refused, not handed to another reader.
TEST(ImageCodec, PngAndBmpLoadNoPlugin) {
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (const char* kind : {"png", "bmp"})
        RunOracle("image_write.py", std::string(kind) + " " + dir + "/plugin_check." + kind);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Surface back;
            const bool png = CurrentImageCodec()->Decode(ReadFile(dir + "/plugin_check.png"), back);
            const bool bmp = CurrentImageCodec()->Decode(ReadFile(dir + "/plugin_check.bmp"), back);
            std::vector<std::uint8_t> damaged = ReadFile(dir + "/plugin_check.png");
            damaged.resize(12);
            const bool cut = CurrentImageCodec()->Decode(damaged, back);
            std::fprintf(stderr, "png %d bmp %d cut %d plugins %d\n", png, bmp, cut, ImageFormatPluginsLoaded());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "png 1 bmp 1 cut 0 plugins 0");
}

}  // namespace
