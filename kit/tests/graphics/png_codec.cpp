// Stored-block PNG writing and reading for the kit's snapshot tests.
#include "kit/tests/graphics/png_codec.h"

#include <array>
#include <cstring>
#include <string>

namespace kit::test {

namespace {

// Turns a surface into PNG bytes and back, and puts this codec in place for a scope when the
// process has none. Encode flattens the pixels into filtered rows, wraps them in a zlib stream and
// passes that to Chunk, which frames and checksums each piece; Decode walks the chunks, unwraps
// the stream and rebuilds the rows. Crc32 returns the running register without the final
// inversion, so Chunk applies it.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Reducing at each step keeps both sums below 65521, so b fits the upper 16 bits. Bytes {1, 2}
// give a = 4 and b = 6, hence 0x00060004; empty input gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// Most significant byte first, the order PNG fields and the zlib trailer both use.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The caller must have checked that four bytes are readable at p.
std::uint32_t Get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

// The format argument is ignored; the result is PNG whatever is asked for.
std::vector<std::uint8_t> StoredPngCodec::Encode(const gdi::Surface& s, gdi::ImageFormat) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < s.Height(); ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < s.Width(); ++x) {
            const gdi::COLORREF c = s.Get(x, y);
            raw.push_back(static_cast<std::uint8_t>(gdi::GetRValue(c)));
            raw.push_back(static_cast<std::uint8_t>(gdi::GetGValue(c)));
            raw.push_back(static_cast<std::uint8_t>(gdi::GetBValue(c)));
        }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    // The body runs at least once, so empty pixel data still yields a final block. 70000 bytes
    // become a block of 65535 flagged 0 and one of 4465 flagged 1.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is repeated as its ones' complement, as stored blocks require: 4465 is
        // written 71 11 8E EE.
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    Put32(z, Adler32(raw));
    std::vector<std::uint8_t> out(kSignature, kSignature + 8);
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, static_cast<std::uint32_t>(s.Width()));
    Put32(ihdr, static_cast<std::uint32_t>(s.Height()));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter method, no interlace
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

bool StoredPngCodec::Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
    std::size_t p = 8;
    int width = 0, height = 0;
    std::vector<std::uint8_t> z;
    while (p + 12 <= bytes.size()) {
        const std::uint32_t len = Get32(&bytes[p]);
        // The loop condition guarantees p + 12 fits, so this subtraction cannot wrap, whereas
        // adding a huge len to p might.
        if (len > bytes.size() - p - 12) return false;
        const std::string type(reinterpret_cast<const char*>(&bytes[p + 4]), 4);
        const std::uint8_t* data = &bytes[p + 8];
        if (type == "IHDR") {
            // The length test comes first so that data[8] to data[12] are read only when present.
            if (len != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
            width = static_cast<int>(Get32(data));
            height = static_cast<int>(Get32(data + 4));
        } else if (type == "IDAT") {
            // Appended because one zlib stream may be split over several IDAT chunks.
            z.insert(z.end(), data, data + len);
        }
        p += 12 + len;
    }
    if (width <= 0 || height <= 0 || z.size() < 2) return false;
    std::vector<std::uint8_t> raw;
    std::size_t q = 2;
    for (bool last = false; !last;) {
        if (q + 5 > z.size() || (z[q] & 0x06) != 0) return false;  // stored blocks only
        last = z[q] & 1;
        const std::size_t n = z[q + 1] | (z[q + 2] << 8);
        q += 5;
        if (n > z.size() - q) return false;
        raw.insert(raw.end(), z.begin() + static_cast<std::ptrdiff_t>(q), z.begin() + static_cast<std::ptrdiff_t>(q + n));
        q += n;
    }
    // One filter byte plus three per pixel: width 2 gives 7, so height 3 needs exactly 21 bytes.
    const std::size_t stride = 1 + 3 * static_cast<std::size_t>(width);
    if (raw.size() != stride * static_cast<std::size_t>(height)) return false;
    gdi::Surface s(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &raw[stride * static_cast<std::size_t>(y)];
        if (row[0] != 0) return false;
        for (int x = 0; x < width; ++x) s.Set(x, y, gdi::RGB(row[1 + 3 * x], row[2 + 3 * x], row[3 + 3 * x]));
    }
    // Assigned only after every row has passed, so a failed decode leaves the caller's surface
    // untouched.
    out = std::move(s);
    return true;
}

ScopedSnapshotCodec::ScopedSnapshotCodec() {
    if (gdi::CurrentImageCodec() == nullptr) {
        gdi::SetImageCodec(std::make_shared<StoredPngCodec>());
        installed_ = true;
    }
}

ScopedSnapshotCodec::~ScopedSnapshotCodec() {
    // A scope that found a codec already set leaves it alone, so an inner scope does not remove
    // the outer one's.
    if (installed_) gdi::SetImageCodec(nullptr);
}

}  // namespace kit::test
