// Helpers of the button tests: see button_test_util.h.
#include "kit/tests/buttons/button_test_util.h"

#include "kit/tests/buttons/stored_png_codec.h"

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

}  // namespace

std::vector<std::uint8_t> EncodeStoredPng(const gdi::Surface& s) {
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
    auto bytes = EncodeStoredPng(big);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::filesystem::absolute(path).string();
}


// ---- the stored-block PNG codec ----------------------------------------------------------------------

namespace {
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
}  // namespace

bool StoredPngCodec::Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    std::size_t at = 8;
    int w = 0, h = 0, channels = 0;
    std::vector<std::uint8_t> z;
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = Get32(bytes, at);
        if (length > bytes.size() - at - 12) return false;
        const std::string type(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8));
        const std::size_t body = at + 8;
        if (type == "IHDR") {
            if (length < 13) return false;
            w = int(Get32(bytes, body));
            h = int(Get32(bytes, body + 4));
            if (bytes[body + 8] != 8 || bytes[body + 12] != 0) return false;
            channels = bytes[body + 9] == 2 ? 3 : bytes[body + 9] == 6 ? 4 : 0;
            if (channels == 0 || w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
        } else if (type == "IDAT") {
            z.insert(z.end(), bytes.begin() + std::ptrdiff_t(body), bytes.begin() + std::ptrdiff_t(body + length));
        }
        at = body + length + 4;
    }
    // The zlib header, then stored blocks only.
    std::vector<std::uint8_t> raw;
    std::size_t p = 2;
    for (bool last = false; !last;) {
        if (p + 5 > z.size() || (z[p] & 0x06) != 0) return false;
        last = (z[p] & 1) != 0;
        const std::size_t n = std::size_t(z[p + 1]) | std::size_t(z[p + 2]) << 8;
        p += 5;
        if (p + n > z.size()) return false;
        raw.insert(raw.end(), z.begin() + std::ptrdiff_t(p), z.begin() + std::ptrdiff_t(p + n));
        p += n;
    }
    const std::size_t stride = std::size_t(w) * std::size_t(channels) + 1;
    if (w == 0 || raw.size() < stride * std::size_t(h)) return false;
    gdi::Surface s(w, h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = raw.data() + stride * std::size_t(y);
        if (row[0] != 0) return false;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = row + 1 + std::size_t(x) * std::size_t(channels);
            s.Set(x, y, gdi::COLORREF(px[0]) | gdi::COLORREF(px[1]) << 8 | gdi::COLORREF(px[2]) << 16);
        }
    }
    out = std::move(s);
    return true;
}

std::vector<std::uint8_t> StoredPngCodec::Encode(const gdi::Surface& surface, gdi::ImageFormat) {
    return EncodeStoredPng(surface);
}

ScopedStoredPngCodec::ScopedStoredPngCodec() {
    if (gdi::CurrentImageCodec() != nullptr) return;
    gdi::SetImageCodec(std::make_shared<StoredPngCodec>());
    installed_ = true;
}

ScopedStoredPngCodec::~ScopedStoredPngCodec() {
    if (installed_) gdi::SetImageCodec(nullptr);
}

}  // namespace kit::test
