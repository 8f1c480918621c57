// A small PNG codec for the kit's snapshot tests, which run without the Qt codec: it writes 8-bit RGB
// PNG files with stored (uncompressed) deflate blocks and reads back exactly that form (filter 0, stored
// blocks); any other PNG reads as "no image". Snapshot files written with it are ordinary PNG files.
#pragma once

#include <memory>

#include "platform/gdi/image_codec.h"

namespace kit::test {

class StoredPngCodec : public gdi::ImageCodec {
public:
    bool Decode(const std::vector<std::uint8_t>& bytes, gdi::Surface& out) override;
    std::vector<std::uint8_t> Encode(const gdi::Surface& surface, gdi::ImageFormat format) override;
};

// Installs the codec for a scope when the process has none, and takes it away again.
class ScopedSnapshotCodec {
public:
    ScopedSnapshotCodec();
    ~ScopedSnapshotCodec();
    ScopedSnapshotCodec(const ScopedSnapshotCodec&) = delete;
    ScopedSnapshotCodec& operator=(const ScopedSnapshotCodec&) = delete;

private:
    bool installed_ = false;
};

}  // namespace kit::test
