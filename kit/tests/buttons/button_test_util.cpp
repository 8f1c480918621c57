// Helpers of the button tests: see button_test_util.h.
#include "kit/tests/buttons/button_test_util.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace kit::test {

ui::TForm* ShownForm(ui::test::AppHarness& h) {
    auto* form = ui::Application().CreateForm<ui::TForm>();
    form->SetBorderStyle(ui::bsNone);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    h.Drain();
    return form;
}

namespace {
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    Put32(out, std::uint32_t(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, Crc32(typed.data(), typed.size()));
}

std::vector<std::uint8_t> EncodePng(const gdi::Surface& s) {
    const int w = s.Width(), h = s.Height();
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            gdi::COLORREF c = s.Get(x, y);  // 0x00BBGGRR
            raw.push_back(std::uint8_t(c));
            raw.push_back(std::uint8_t(c >> 8));
            raw.push_back(std::uint8_t(c >> 16));
        }
    }
    // zlib stream of stored blocks.
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, std::uint32_t(w));
    Put32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}
}  // namespace

std::string WriteReviewSnapshot(const std::string& name, const std::vector<gdi::Surface>& shots) {
    int w = 0, h = 0;
    for (const auto& s : shots) {
        w += s.Width() + 2;
        h = std::max(h, s.Height());
    }
    gdi::Surface all(std::max(w - 2, 1), std::max(h, 1));
    for (int y = 0; y < all.Height(); ++y)
        for (int x = 0; x < all.Width(); ++x) all.Set(x, y, 0xFFFFFF);
    int left = 0;
    for (const auto& s : shots) {
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) all.Set(left + x, y, s.Get(x, y));
        left += s.Width() + 2;
    }
    // Scaled by 3 (nearest neighbour) so single pixels can be reviewed by eye.
    gdi::Surface big(all.Width() * 3, all.Height() * 3);
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x) big.Set(x, y, all.Get(x / 3, y / 3));
    std::filesystem::create_directories("kit_snapshots");
    std::string path = "kit_snapshots/" + name + ".png";
    auto bytes = EncodePng(big);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::filesystem::absolute(path).string();
}

}  // namespace kit::test
