// A test image codec for the headless kit tests (the Qt codec needs Qt): it reads the 8-bit RGB and RGBA
// PNG files written with stored deflate blocks and unfiltered rows — the form of the kit's own glyph
// drawings — and writes that form. Installed for a scope when no codec is present.
#pragma once

#include <memory>

#include "platform/gdi/image_codec.h"

namespace kit::test {

class StoredPngCodec : public gdi::ImageCodec {
public:
    bool Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) override;
    std::vector<std::uint8_t> Encode(const gdi::Surface& surface, gdi::ImageFormat format) override;
};

class ScopedStoredPngCodec {
public:
    ScopedStoredPngCodec();
    ~ScopedStoredPngCodec();
    ScopedStoredPngCodec(const ScopedStoredPngCodec&) = delete;
    ScopedStoredPngCodec& operator=(const ScopedStoredPngCodec&) = delete;

private:
    bool installed_ = false;
};

// PNG bytes of a surface (8-bit RGB, stored deflate blocks).
std::vector<std::uint8_t> EncodeStoredPng(const gdi::Surface& s);

}  // namespace kit::test
