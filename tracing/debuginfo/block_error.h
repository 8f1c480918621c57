// The error of a damaged library data block, shared by the block reader and
// the lookup index of its debug part.
#pragma once

#include "tracing/options/byte_stream.h"

namespace tracing {

// A damaged block (bad sizes, truncated parts, a bad zlib stream).
class EDataBlockError : public EOptionsStreamError {
public:
    using EOptionsStreamError::EOptionsStreamError;
};

}  // namespace tracing
