// Hyperlinks of cells: the data of the HLINK record both ways.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

enum THyperlinkKind : std::uint8_t { hkAuto = 0, hkURL = 1, hkFile = 2, hkUNC = 3, hkLocation = 4 };

// The kind a target gets when none is given (kind 0).
std::uint8_t HyperlinkKindOfTarget(std::u16string_view target);

// The HLINK body after the cell range, for a target of a kind (0: decided
// from the target); empty for a kind outside 0..4 with nothing to write.
std::string BuildHyperlinkData(std::u16string_view target, std::uint8_t kind);

struct THyperlinkRecord {
    std::uint16_t FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
    std::uint8_t Kind = 0;
    std::u16string Target;
};

// A whole HLINK body; EXLSError 16 for a body shorter than it announces or a
// moniker other than the URL and file monikers.
THyperlinkRecord ParseHyperlinkRecord(std::string_view body);

}  // namespace xls
