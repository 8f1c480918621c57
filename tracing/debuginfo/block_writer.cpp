// The encoder side of the data block; its reader is data_block.cpp and line_table.cpp.
#include "tracing/debuginfo/block_writer.h"

#include <zlib.h>

#include <cstring>

#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_index.h"
#include "tracing/options/appended_block.h"
#include "tracing/util/codecs.h"

namespace tracing {

// Chains 8-byte blocks: each is XORed with the previous output before enciphering, the first with
// 0xFF bytes. The key is not a parameter, so SetCipherKeyFromText must have run before. The output
// is as long as the input.
std::vector<std::uint8_t> EncryptBuffer(const void* data, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> out(size);
    std::uint8_t chain[8];
    std::memset(chain, 0xFF, 8);
    std::size_t done = 0;
    for (; size - done >= 8; done += 8) {
        std::uint8_t block[8];
        for (int i = 0; i < 8; ++i) block[i] = in[done + i] ^ chain[i];
        EncipherBlock(block, chain);
        std::memcpy(out.data() + done, chain, 8);
    }
    // A short tail is XORed with the enciphered chain instead of being padded, which keeps the
    // length; input under 8 bytes takes only this path.
    if (done < size) {
        EncipherBlock(chain, chain);
        for (std::size_t i = 0; done + i < size; ++i) out[done + i] = in[done + i] ^ chain[i];
    }
    return out;
}

namespace {

// Bits 0, 1 and 3 mark the 32-bit form, bit 2 a procedure start; the line field takes bits 4 to 19
// and the address field the top 12. An address step of 200 with a line step of 50 gives fields 199
// and 49, so 0x0C70031B.
void Record32(ByteWriter& out, bool procedureStart, std::uint32_t addressField, std::uint16_t lineField) {
    const std::uint32_t r = 0x0Bu | (procedureStart ? 4u : 0u) | (std::uint32_t(lineField) << 4) | (addressField << 20);
    out.U32(r);
}

}  // namespace

// Picks the shortest form that holds both steps. Fields store the step minus one, and the low bits
// tell the forms apart: bit 0 clear, then 01, then 011 with bit 3 clear or set.
void EncodeLineSteps(ByteWriter& out, std::int64_t lineStep, std::uint64_t addressStep, bool procedureStart) {
    // Steps too large for one record go first as records of their own, the
    // procedure mark only on the last. The code passed over still belongs to
    // the line before the move, so the address moves before the line does.
    const bool lineFits = lineStep >= -32768 && lineStep <= 32767;
    // For a line step of 40000 and an address step of 10, this writes the 10 alone, the next loop
    // a line step of 32767, and the last record the remaining 7233. The cap of 65536 is the
    // largest step whose value minus one fits 16 bits.
    while (addressStep > 65536 || (!lineFits && addressStep > 0)) {
        const std::uint64_t part = std::min<std::uint64_t>(addressStep, 65536);
        EncodeLineSteps(out, 0, part, false);
        addressStep -= part;
    }
    while (lineStep > 32767 || lineStep < -32768) {
        const std::int64_t part = lineStep > 0 ? 32767 : -32768;
        Record32(out, false, 0xFFF, static_cast<std::uint16_t>(part - 1));
        lineStep -= part;
    }
    const auto dl = lineStep;
    const auto da = addressStep;
    // A zero address step has no minus-one value, so the address field 0xFFF, which no real step
    // up to 4095 produces, stands for it.
    if (da == 0) {
        Record32(out, procedureStart, 0xFFF, static_cast<std::uint16_t>(dl - 1));
    } else if (!procedureStart && da <= 32 && dl >= 1 && dl <= 4) {
        // Five bits of address and two of line: steps 5 and 2 give 0x48.
        out.U8(static_cast<std::uint8_t>(((da - 1) << 1) | ((dl - 1) << 6)));
    } else if (procedureStart && da <= 8 && dl >= 1 && dl <= 8) {
        out.U8(static_cast<std::uint8_t>(1 | ((da - 1) << 2) | ((dl - 1) << 5)));
    } else if (da <= 128 && dl >= 1 && dl <= 32) {
        // Seven bits of address and five of line: steps 100 and 10 without a procedure give
        // 0x4E33.
        out.U16(static_cast<std::uint16_t>(3 | (procedureStart ? 4 : 0) | ((da - 1) << 4) | ((dl - 1) << 11)));
    } else if (da <= 4095 && !(da == 4095 && dl == -1)) {
        // (4095, -1) would read as the escape of the extended form.
        Record32(out, procedureStart, static_cast<std::uint32_t>(da - 1), static_cast<std::uint16_t>(dl - 1));
    } else {
        // The escape record carries the procedure mark; the two 16-bit fields after it hold the
        // real steps, line first.
        Record32(out, procedureStart, 0xFFE, 0xFFFE);
        out.U16(static_cast<std::uint16_t>(dl - 1));
        out.U16(static_cast<std::uint16_t>(da - 1));
    }
}

// Cuts only at dots, and the dot at a cut is not written. A single token over 127 bytes loses its
// front when keepTail is set, otherwise its end. An empty name still yields one part, a lone zero
// byte.
void EncodeDebugName(ByteWriter& out, const std::string& name, bool keepTail) {
    // Split at "." into parts of at most 127 bytes.
    std::vector<std::string> tokens;
    std::size_t from = 0;
    for (;;) {
        const auto dot = name.find('.', from);
        tokens.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    std::vector<std::string> parts;
    for (auto& token : tokens) {
        if (token.size() > 127) token = keepTail ? token.substr(token.size() - 127) : token.substr(0, 127);
        // Joins neighbouring tokens again while they fit, so that few length bytes are spent.
        if (!parts.empty() && parts.back().size() + 1 + token.size() <= 127) parts.back() += "." + token;
        else parts.push_back(token);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool more = i + 1 < parts.size();
        const auto bytes = EncryptBuffer(parts[i].data(), parts[i].size());
        // The length needs seven bits, which is why parts stop at 127; the top bit says another
        // part follows. Tokens of 100 and 50 bytes give lengths 0xE4 and 0x32.
        out.U8(static_cast<std::uint8_t>(bytes.size() | (more ? 0x80 : 0)));
        out.Write(bytes.data(), bytes.size());
    }
}

// Sets the key first, because the names are enciphered as they are written; the line records
// themselves are not.
std::vector<std::uint8_t> EncodeDebugData(const std::vector<DebugUnit>& units, const std::string& password) {
    SetCipherKeyFromText(password);
    ByteWriter out;
    out.U32(static_cast<std::uint32_t>(units.size()));
    for (const auto& unit : units) {
        EncodeDebugName(out, unit.name, true);
        out.I32(unit.firstLine);
        out.U32(unit.start);
        out.U32(unit.size);
        // Collected apart because their byte count is written ahead of them.
        ByteWriter records;
        std::int64_t line = unit.firstLine;
        std::uint64_t offset = unit.start;
        for (const auto& row : unit.rows) {
            // Such a row changes nothing. A procedure start is kept even without a step, since its
            // name must be recorded.
            if (row.offset == offset && row.line == line && !row.procedureStart) continue;
            // Rows must come in ascending offset order, none before unit.start: the address step
            // is unsigned and would wrap to a huge value.
            EncodeLineSteps(records, std::int64_t(row.line) - line, row.offset - offset, row.procedureStart);
            if (row.procedureStart) EncodeDebugName(records, row.procedure, false);
            line = row.line;
            offset = row.offset;
        }
        out.U32(static_cast<std::uint32_t>(records.Bytes().size()));
        out.Write(records.Bytes().data(), records.Bytes().size());
    }
    return out.Take();
}

std::vector<std::uint8_t> DeflateBuffer(const std::vector<std::uint8_t>& data) {
    // compressBound gives the worst case; compress2 then replaces size with the length really
    // used, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw EDataBlockError("The data block cannot be compressed.");
    out.resize(size);
    return out;
}

// Writes the parts in a fixed order, each variable one behind its byte length except the debug
// part, which runs to the end. debugData is only compressed here, so its names must already be
// enciphered.
std::vector<std::uint8_t> BuildSectionBlock(const TTelvanModuleOptions& options, double buildTime,
                                            const std::vector<DataSymbol>& symbols,
                                            const std::vector<std::uint8_t>& debugData, const std::string& password,
                                            std::uint8_t leakByte1, std::uint8_t leakByte2,
                                            std::vector<std::uint8_t>* debugIndex) {
    ByteWriter out;
    out.U32(kVnDataMagic);
    out.U16(kLibraryVersion);
    out.F64(buildTime);
    out.U8(leakByte1);
    out.U8(leakByte2);
    // A length in bytes, not a count: one id byte and two 32-bit numbers make 9 per symbol.
    out.U32(static_cast<std::uint32_t>(symbols.size() * 9));
    for (const auto& s : symbols) {
        out.U8(s.id);
        out.U32(s.offset);
        out.U32(s.size);
    }
    ByteWriter optionStream;
    options.SaveToStream(optionStream);
    const auto compressed = DeflateBuffer(optionStream.Bytes());
    out.U32(static_cast<std::uint32_t>(compressed.size()));
    out.Write(compressed.data(), compressed.size());
    // EncryptBuffer works with the key set last, so the password is set again before the check
    // bytes are made.
    SetCipherKeyFromText(password);
    std::uint8_t magic[4] = {0x10, 0xAB, 0x0F, 0x10};
    const auto check = EncryptBuffer(magic, 4);
    out.Write(check.data(), 4);
    // A block the reader would refuse must not be written: the program would lose its line lookups unseen.
    if (debugData.size() > kMaxInflatedSize - 4)
        throw EDataBlockError("The debug data of " + std::to_string(debugData.size()) +
                              " bytes is more than a data block may hold (" + std::to_string(kMaxInflatedSize - 4) +
                              ").");
    if (debugIndex != nullptr) {
        // The current size is where the packed part will begin in the block, so everything before
        // it must already be written.
        PackedDebugPart part = PackDebugPart(debugData, static_cast<std::uint32_t>(out.Bytes().size()));
        out.Write(part.packed.data(), part.packed.size());
        *debugIndex = std::move(part.index);
        return out.Take();
    }
    // The size prefix is compressed together with the data, which is why the limit above leaves 4
    // bytes for it.
    ByteWriter debugBlock;
    debugBlock.U32(static_cast<std::uint32_t>(debugData.size()));
    debugBlock.Write(debugData.data(), debugData.size());
    const auto packed = DeflateBuffer(debugBlock.Bytes());
    out.Write(packed.data(), packed.size());
    return out.Take();
}

}  // namespace tracing
