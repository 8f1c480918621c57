// The appended form of the library data block: a module file that ends with
// the block, its 4-byte length and the 4-byte magic. The block holds a 2-byte
// version, the 8-byte build date and time, the options stream uncompressed and
// the debug data (4-byte length D, then D bytes). Appending an options-only
// block (D = 0) configures a program without the build tool that writes the
// full block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracing/options/module_options.h"

namespace tracing {

inline constexpr std::uint32_t kVnDataMagic = 0x100FAB10u;

// The block with its trailing length and magic, ready to be appended.
std::vector<std::uint8_t> BuildAppendedBlock(const TTelvanModuleOptions& options, double buildTime,
                                             std::uint16_t version = kLibraryVersion,
                                             const std::vector<std::uint8_t>& debugData = {});

// The length of the file content before an appended block (the whole size when
// there is none). A trailer whose length does not fit the file is an error.
std::size_t ContentSizeBeforeAppendedBlock(const std::vector<std::uint8_t>& file);

struct AppendedBlock {
    std::uint16_t version = 0;
    double buildTime = 0;
    std::vector<std::uint8_t> debugData;
};
// Reads the appended block of a file's bytes into options (read at the block's
// version); nullopt when the file carries none. A damaged block raises
// EOptionsStreamError.
std::optional<AppendedBlock> ReadAppendedBlock(const std::vector<std::uint8_t>& file, TTelvanModuleOptions& options);

// Appends an options-only block to a file, replacing a block appended before,
// through a temporary file and a rename; the file keeps its permissions.
void AppendOptionsBlock(const std::string& path, const TTelvanModuleOptions& options, double buildTime);

}  // namespace tracing
