// Writing the library data block: the debug data (units, line records, names
// enciphered under a password), the section form with its symbol table,
// compressed options and password check. Used by the build tool that turns a
// program's DWARF into the block, and by tests that build blocks by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracing/options/byte_stream.h"
#include "tracing/options/module_options.h"

namespace tracing {

// A row of a unit: from its offset up to the next row's offset (or the unit's
// end) the code belongs to its line; a row that starts a procedure names it.
struct DebugLineRow {
    std::uint32_t offset = 0;
    std::int32_t line = 0;
    bool procedureStart = false;
    std::string procedure;  // "Class.Name" or "Name"
};
struct DebugUnit {
    std::string name;
    std::int32_t firstLine = 0;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::vector<DebugLineRow> rows;  // sorted by offset, all within the unit
};

// Cipher-block chaining from an all-0xFF start block, the inverse of DecryptBuffer.
std::vector<std::uint8_t> EncryptBuffer(const void* data, std::size_t size);

// Writes one line record moving by the steps, in the shortest form that holds
// them (records are split when a step needs more than one).
void EncodeLineSteps(ByteWriter& out, std::int64_t lineStep, std::uint64_t addressStep, bool procedureStart);
// A debug name at version 502 and later, enciphered under the current cipher
// key: parts of at most 127 bytes joined at "."; a longer part is cut (from
// the left when keepTail, so that a path keeps its file name).
void EncodeDebugName(ByteWriter& out, const std::string& name, bool keepTail);
// The debug data (without its 4-byte length) under the password.
std::vector<std::uint8_t> EncodeDebugData(const std::vector<DebugUnit>& units, const std::string& password);

struct DataSymbol {
    std::uint8_t id = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
// The section form at the library's version. With debugIndex the debug part is packed in pieces and
// debugIndex gets its lookup index (tracing/debuginfo/debug_index.h).
std::vector<std::uint8_t> BuildSectionBlock(const TTelvanModuleOptions& options, double buildTime,
                                            const std::vector<DataSymbol>& symbols,
                                            const std::vector<std::uint8_t>& debugData, const std::string& password,
                                            std::uint8_t leakByte1 = 0, std::uint8_t leakByte2 = 0,
                                            std::vector<std::uint8_t>* debugIndex = nullptr);
// zlib at level 9.
std::vector<std::uint8_t> DeflateBuffer(const std::vector<std::uint8_t>& data);

}  // namespace tracing
