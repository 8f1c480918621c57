// What a record of a BIFF8 workbook stream may look like, by its number:
// whether the number is one the format defines, and which body lengths a
// record of that kind can have. A reader that walks the stream by the record
// lengths checks each length against these rules, so that a damaged length
// is found where it lies instead of misleading the rest of the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// The largest record body the format allows; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordBody = 8224;

// Whether `type` is a record number of the format (the workbook globals,
// sheets, charts, pivot tables and the later additions).
bool IsKnownRecordType(std::uint16_t type);

// Whether a record of `type` can have a body of `size` bytes, judged by its
// kind alone: a number cell is 14 bytes, a row 16, a list of areas a count and
// whole entries ... A number the format does not define fits any length up to
// the format's largest body.
bool RecordSizeFits(std::uint16_t type, std::size_t size);

// Whether a record of `type` can have a body of `size` bytes as some writer
// may make it: at least what its kind needs, at most the format's largest
// body (writers differ in the padding and the optional fields they add).
bool RecordSizeAllowed(std::uint16_t type, std::size_t size);

// Whether `body` is as long as its own fields say, for the records whose
// content gives their length (a text cell's characters, a sheet's name, a
// font's name, a formula's tokens ...); true for the others. The body is
// complete: these records are never continued.
bool RecordBodyFits(std::uint16_t type, std::string_view body);

// Whether RecordBodyFits looks at the body of a record of `type`.
bool RecordLengthInBody(std::uint16_t type);

// What the CONTINUE records after a text object's record (TXO) hold: its
// characters, every piece with its option byte, then its formatting runs.
struct TTextPieces {
    std::size_t chars = 0;     // characters not yet met
    std::size_t runBytes = 0;  // bytes of formatting runs not yet met
    bool Pending() const { return chars > 0 || runBytes > 0; }
};
// What the TXO record `txo` says follows it.
TTextPieces TextPiecesOf(std::string_view txo);
// Whether `body`, a CONTINUE record after the TXO, is as long as what is left
// of its text says: the rest of the characters (or a full record of them),
// else the rest of the runs.
bool TextPieceFits(const TTextPieces& left, std::string_view body);
// What is left after the CONTINUE record `body`.
void TakeTextPiece(TTextPieces& left, std::string_view body);

// Words for a warning: the record's number and, where the reader knows it,
// what it holds ("record 0203 (a number cell)").
std::string DescribeRecord(std::uint16_t type);

}  // namespace xls
