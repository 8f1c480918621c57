// The error of a damaged library data block and the bound on what it may
// unpack to, shared by the block reader and the lookup index of its debug part.
#pragma once

#include <cstddef>

#include "tracing/options/byte_stream.h"

namespace tracing {

// The most bytes an inflated part of a block may take: a damaged or hostile
// stream is refused instead of exhausting memory. Tarvel's debug part is
// about 62 MB, 102 MB in a sanitized build; the writer refuses a block the
// reader would refuse (a refused block takes the program's options with it).
inline constexpr std::size_t kMaxInflatedSize = 512u << 20;

// A damaged block (bad sizes, truncated parts, a bad zlib stream).
class EDataBlockError : public EOptionsStreamError {
public:
    using EOptionsStreamError::EOptionsStreamError;
};

}  // namespace tracing
