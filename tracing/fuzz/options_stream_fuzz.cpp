// Fuzzes the options-stream reader at every data version it knows, and the
// reader of an appended data block. The first input byte picks the version;
// the rest is the stream. Any exception other than the reader's own error is a
// finding, as is any crash, leak or read past the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracing/options/appended_block.h"
#include "tracing/options/module_options.h"

namespace {
// Versions at which the stream's layout changes, and neighbours.
constexpr std::uint16_t kVersions[] = {0,   400, 401, 402, 403, 419, 420, 421, 422, 449, 450,
                                       499, 500, 501, 5000, 5999, 6000, 6105, 6200, 65535};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint16_t version = kVersions[data[0] % (sizeof kVersions / sizeof kVersions[0])];
    tracing::TTelvanModuleOptions options;
    tracing::SetDataVersionInForce(version);
    try {
        tracing::ByteReader in(data + 1, size - 1);
        options.LoadFromStream(in);
        tracing::ByteWriter out;
        options.SaveToStream(out);
    } catch (const tracing::EOptionsStreamError&) {
    }
    try {
        const std::vector<std::uint8_t> file(data + 1, data + size);
        tracing::ReadAppendedBlock(file, options);
    } catch (const tracing::EOptionsStreamError&) {
    }
    return 0;
}
