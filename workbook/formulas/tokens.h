// The layout of parsed-expression tokens: how many bytes each takes, where its
// link-table indexes sit, and the rewrites a kept token string needs when it
// is written into another file (new EXTERNSHEET and NAME positions) or moved
// out of a shared formula into its cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace xls {

// A formula as a file held it: its tokens, the data that follows them in
// the record (array constants), and the text they were shown as. It is
// written back as it was as long as its text is still that one.
struct TKeptFormula {
    std::string Tokens;
    std::string Extra;
    std::string Text;
    bool Empty() const { return Tokens.empty(); }
    bool Holds(std::string_view text) const { return !Tokens.empty() && Text == text; }
};

// The token id with its class bits folded (tRefV, tRefA -> tRef); ids below
// 0x20 are returned as they are.
inline std::uint8_t PtgBase(std::uint8_t id) {
    return (id >= 0x20 && id < 0x80) ? static_cast<std::uint8_t>((id & 0x1F) | 0x20) : id;
}

// Bytes the token at `at` takes, its id included; false for an id the format
// does not define or a token cut short.
bool PtgLength(std::string_view rgce, std::size_t at, std::size_t& length);

// Bytes the extra data of a tArray (base 0x20) or tMemArea (0x26) takes at
// `at` of the data that follows the tokens; false when cut short.
bool PtgExtraLength(std::uint8_t base, std::string_view extra, std::size_t at, std::size_t& length);

// New positions of the indexes a token string holds. ExternSheet gets an
// EXTERNSHEET index and gives the new one, or -1 when its sheet is gone (the
// reference then becomes a #REF! reference). Name gets the 1-based position of
// a NAME record and gives the new one, or -1 when the name is gone. OwnNames
// tells whether an EXTERNSHEET index stands for the workbook itself: an
// external name through such an entry is one of the workbook's own names, by
// the position of its NAME record, and moves with it as Name says.
struct TPtgRemap {
    std::function<int(std::uint16_t)> ExternSheet;
    std::function<int(std::uint16_t)> Name;
    std::function<bool(std::uint16_t)> OwnNames;
};

// Rewrites the indexes in place; false (the bytes then unchanged) for an
// unknown token or a name that is gone.
bool RemapPtgIndexes(std::string& rgce, const TPtgRemap& remap);

// The tokens of a shared formula as its cell at (row, col) holds them on its
// own: the relative tRefN/tAreaN become tRef/tArea of that cell; false for an
// unknown token.
bool SharedTokensForCell(std::string& rgce, std::uint16_t row, std::uint8_t col);

}  // namespace xls
