// The stored-block PNG codec of the kit's tests: see stored_png_codec.h.
#include "kit/test_support/stored_png_codec.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace kit::test {

namespace {

// The table is built once, on the first call, for the reflected polynomial, so each byte goes in
// lowest bit first and the register shifts right. The register starts as all ones and is inverted
// at the end, as the PNG chunk checksum requires.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Here b adds up the successive values of a, so the order of the bytes counts too. Reducing at
// every step keeps both sums within 16 bits, so they pack without overlap: the single byte 1 gives
// a = 2, b = 2 and the result 0x00020002.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Highest byte first, the order PNG uses for its integers and zlib for its checksum: 0x01020304
// goes out as 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return (std::uint32_t(in[at]) << 24) | (std::uint32_t(in[at + 1]) << 16) | (std::uint32_t(in[at + 2]) << 8) |
           std::uint32_t(in[at + 3]);
}

// The length counts the body alone, while the CRC covers the tag and the body; hence the joined
// copy.
void Chunk(std::vector<std::uint8_t>& png, const char* tag, const std::vector<std::uint8_t>& body) {
    Put32(png, static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(tag, tag + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    Put32(png, Crc32(typed.data(), typed.size()));
}

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// Gathers the compressed data from the chunks, unpacks the stored blocks into rows, then converts
// the pixels. The surface is handed over only at the end, so a false return leaves out as it was.
bool StoredPngCodec::Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) {
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<std::uint8_t> zdata;
    // The 12 is a chunk's fixed part: 4 bytes of length, 4 of tag and 4 of CRC.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        std::uint32_t len = Get32(bytes, at);
        if (at + 12 + len > bytes.size()) return false;
        std::string tag(bytes.begin() + long(at + 4), bytes.begin() + long(at + 8));
        auto body = bytes.begin() + long(at + 8);
        if (tag == "IHDR") {
            std::vector<std::uint8_t> h(body, body + 13);
            width = Get32(h, 0);
            height = Get32(h, 4);
            // Bit depth 8 without interlacing; below, colour type 2 is RGB and 6 is RGBA.
            if (h[8] != 8 || h[12] != 0) return false;
            channels = h[9] == 2 ? 3 : h[9] == 6 ? 4 : 0;
            if (channels == 0) return false;
        } else if (tag == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at any byte, so the pieces are
            // joined before any block is read.
            zdata.insert(zdata.end(), body, body + len);
        }
        at += 12 + len;
    }
    if (width == 0 || height == 0 || zdata.size() < 2) return false;
    std::vector<std::uint8_t> raw;
    // Skips the two-byte zlib header.
    std::size_t at = 2;
    for (bool last = false; !last;) {
        if (at >= zdata.size()) return false;
        std::uint8_t header = zdata[at++];
        last = header & 1;
        if (((header >> 1) & 3) != 0 || at + 4 > zdata.size()) return false;  // stored blocks only
        std::size_t len = zdata[at] | (zdata[at + 1] << 8);
        // Steps over the length and its complement, two bytes each.
        at += 4;
        if (at + len > zdata.size()) return false;
        raw.insert(raw.end(), zdata.begin() + long(at), zdata.begin() + long(at + len));
        at += len;
    }
    // Each row is led by its filter byte: 16 RGBA pixels take 1 + 16 * 4 = 65 bytes.
    std::size_t stride = 1 + std::size_t(width) * channels;
    if (raw.size() < stride * height) return false;
    gdi::Surface s{int(width), int(height)};
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &raw[y * stride];
        if (row[0] != 0) return false;  // no row filters
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + 1 + x * channels;
            int r = p[0], g = p[1], b = p[2];
            if (channels == 4) {  // over white
                int a = p[3];
                // Black at alpha 128 becomes 255 * 127 / 255 = 127.
                r = (r * a + 255 * (255 - a)) / 255;
                g = (g * a + 255 * (255 - a)) / 255;
                b = (b * a + 255 * (255 - a)) / 255;
            }
            s.Set(int(x), int(y), gdi::RGB(r, g, b));
        }
    }
    out = std::move(s);
    return true;
}

// The format argument is ignored: the result is an RGB PNG whatever is asked for.
std::vector<std::uint8_t> StoredPngCodec::Encode(const gdi::Surface& surface, gdi::ImageFormat) {
    int w = surface.Width(), h = surface.Height();
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            gdi::COLORREF c = surface.Get(x, y);
            // A COLORREF holds red in its lowest byte, so this writes red, green, blue.
            raw.push_back(std::uint8_t(c & 0xFF));
            raw.push_back(std::uint8_t((c >> 8) & 0xFF));
            raw.push_back(std::uint8_t((c >> 16) & 0xFF));
        }
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465. The at
    // == 0 test lets empty data still produce one final block of length 0.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        std::size_t len = std::min<std::size_t>(65535, raw.size() - at);
        bool last = at + len >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(len & 0xFF));
        z.push_back(std::uint8_t(len >> 8));
        // The complement of the length follows it, both low byte first, unlike the integers
        // written by Put32.
        z.push_back(std::uint8_t(~len & 0xFF));
        z.push_back(std::uint8_t((~len >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + len));
        at += len;
        if (last) break;
    }
    Put32(z, Adler32(raw));
    std::vector<std::uint8_t> png(kSignature, kSignature + 8);
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, std::uint32_t(w));
    Put32(ihdr, std::uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    return png;
}

ScopedStoredPngCodec::ScopedStoredPngCodec() {
    if (gdi::CurrentImageCodec() == nullptr) {
        gdi::SetImageCodec(std::make_shared<StoredPngCodec>());
        installed_ = true;
    }
}

ScopedStoredPngCodec::~ScopedStoredPngCodec() {
    // The codec was installed only where there was none, so null is the previous state.
    if (installed_) gdi::SetImageCodec(nullptr);
}

std::string WriteSnapshot(const gdi::Surface& surface, const std::string& name) {
    // Beside the test executable, in the build tree.
    const std::filesystem::path file =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kit_snapshots" / (name + ".png");
    // Made from the full file path, so a folder within name is created as well.
    std::filesystem::create_directories(file.parent_path());
    const std::string path = file.string();
    StoredPngCodec codec;
    std::vector<std::uint8_t> bytes = codec.Encode(surface, gdi::ImageFormat::Png);
    // The temporary stream closes at the end of this statement, before the path is returned to the
    // caller.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return path;
}

}  // namespace kit::test
