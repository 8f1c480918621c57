// The ImageCodec interface: PNG and BMP files to surfaces and back. The Qt side implements it
// (platform/qt); programs and Qt test executables install it at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/surface.h"

namespace gdi {

enum class ImageFormat { Png, Bmp };

class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // Reads a PNG or BMP file's bytes into a 32-bit surface; false (out untouched) when the bytes are no
    // image. Partly transparent pixels are composited over white.
    virtual bool Decode(const std::vector<std::uint8_t>& bytes, Surface& out) = 0;
    // A monochrome surface is written as black and white.
    virtual std::vector<std::uint8_t> Encode(const Surface& surface, ImageFormat format) = 0;
    // With transparency (image-list strips): `opaque` (monochrome, same size) gets 1 where alpha is at
    // least 128, and the colour of a transparent pixel is kept as stored. The default has no alpha.
    virtual bool DecodeMasked(const std::vector<std::uint8_t>& bytes, Surface& out, Surface& opaque) {
        if (!Decode(bytes, out)) return false;
        opaque = Surface(out.Width(), out.Height(), true);
        return true;
    }
    // A PNG whose pixels with `opaque` 0 have alpha 0. The default writes no alpha.
    virtual std::vector<std::uint8_t> EncodeMasked(const Surface& surface, const Surface& /*opaque*/) {
        return Encode(surface, ImageFormat::Png);
    }
};

// The process-wide codec; null until one is installed.
void SetImageCodec(std::shared_ptr<ImageCodec> codec);
ImageCodec* CurrentImageCodec();

}  // namespace gdi
