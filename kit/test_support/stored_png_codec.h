// An image codec for the kit's headless tests, which run without the Qt codec: it writes PNG files with
// stored (uncompressed) deflate blocks, which any PNG reader opens, and reads the 8-bit RGB and RGBA
// PNGs whose data are stored blocks without row filters, as the kit's own glyph files are made. Any
// other file is "no image". It lets the spin glyphs load and the snapshots be written for review.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"

namespace kit::test {

class StoredPngCodec : public gdi::ImageCodec {
public:
    bool Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) override;
    std::vector<std::uint8_t> Encode(const gdi::Surface& surface, gdi::ImageFormat format) override;
};

// Installs the codec for the scope when no codec is installed (restores the previous state after).
class ScopedStoredPngCodec {
public:
    ScopedStoredPngCodec();
    ~ScopedStoredPngCodec();
    ScopedStoredPngCodec(const ScopedStoredPngCodec&) = delete;
    ScopedStoredPngCodec& operator=(const ScopedStoredPngCodec&) = delete;

private:
    bool installed_ = false;
};

// Writes the surface as kit_snapshots/<name>.png beside the test executable (in the build tree) for
// review; name may hold a folder ("flat/flat_controls"). Returns the path.
std::string WriteSnapshot(const gdi::Surface& surface, const std::string& name);

}  // namespace kit::test
