// Builds "Workbook" streams record by record for the file-layer tests: the
// cases no other program writes (odd CONTINUE splits, chart substreams,
// damaged streams), wrapped in a compound document held in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/container/cfile.h"

namespace xls::ftest {

class RecordBuilder {
public:
    // A body built from little-endian pieces.
    class Body {
    public:
        Body& u8(unsigned v) { bytes_.push_back(static_cast<char>(v)); return *this; }
        Body& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
        Body& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
        Body& f64(double d) {
            char b[8];
            std::memcpy(b, &d, 8);
            bytes_.append(b, 8);
            return *this;
        }
        Body& raw(std::string_view s) { bytes_ += s; return *this; }
        // UTF-16LE characters.
        Body& wide(std::u16string_view s) {
            for (char16_t c : s) u16(c);
            return *this;
        }
        // Count (u16), flag 1, UTF-16LE.
        Body& str16(std::u16string_view s) { return u16(static_cast<unsigned>(s.size())).u8(1).wide(s); }
        const std::string& bytes() const { return bytes_; }

    private:
        std::string bytes_;
    };

    RecordBuilder& rec(unsigned type, const std::string& body) {
        stream_.push_back(static_cast<char>(type & 0xFF));
        stream_.push_back(static_cast<char>(type >> 8));
        stream_.push_back(static_cast<char>(body.size() & 0xFF));
        stream_.push_back(static_cast<char>(body.size() >> 8));
        stream_ += body;
        return *this;
    }
    RecordBuilder& rec(unsigned type, const Body& body) { return rec(type, body.bytes()); }
    RecordBuilder& bof(unsigned kind) {
        return rec(0x0809, Body().u16(0x0600).u16(kind).u16(0x1846).u16(0x07CD).u32(0x40C1).u32(0x106));
    }
    RecordBuilder& eof() { return rec(0x000A, std::string()); }
    RecordBuilder& boundSheet(std::u16string_view name, unsigned options = 0) {
        return rec(0x0085, Body().u32(0).u16(options).u8(static_cast<unsigned>(name.size())).u8(1).wide(name));
    }
    const std::string& stream() const { return stream_; }
    std::string& stream() { return stream_; }

    // A compound document holding the stream under `name`.
    std::vector<std::uint8_t> Document(const std::string& name = "Workbook") const {
        TCFile doc("", cfmCreateInMemory);
        TCFileStream& s = doc.Root().AddStream(name);
        s.Write(stream_.data(), static_cast<std::int32_t>(stream_.size()));
        doc.Commit();
        return doc.LockBytes();
    }

private:
    std::string stream_;
};

}  // namespace xls::ftest
