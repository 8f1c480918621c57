// The formula decoder: BIFF8 parsed-expression bytes (FORMULA, SHRFMLA, ARRAY,
// NAME and DV records) back to formula text in the notation the compiler
// reads: A1 references, sheet prefixes in apostrophes where a name needs them,
// the library's argument separator, no leading "=" and no blanks but the one
// of an intersection. The text is parenthesised wherever the compiler's
// priorities would otherwise group it differently, so that a formula read and
// saved again computes the same thing. Unions, intersections, array constants
// and #REF! references on a sheet are shown but not compiled: a formula read
// from a file keeps its tokens, and they are what is saved while its text stays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/formulas/link_table.h"

namespace xls {

struct TXLSSharedFormula {
    std::uint16_t Sheet = 0;
    std::uint16_t FirstRow = 0;
    std::uint16_t LastRow = 0;
    std::uint8_t FirstCol = 0;
    std::uint8_t LastCol = 0;
    std::string Tokens;
    std::string Extra;       // the data after the tokens (array constants)
    bool Array = false;      // an ARRAY record: its tokens are the cells' own, not relative
    std::string Body;        // the ARRAY record's body
};

class TXLSSharedFormulas {
public:
    // SHRFMLA body: rows at 0 and 2, columns at 4 and 5, tokens from 10.
    // EXLSError 13 for a body too short to hold that.
    void Add(std::uint16_t sheet, std::string_view body);
    // ARRAY body: rows at 0 and 2, columns at 4 and 5, token size at 12, tokens from 14.
    void AddArray(std::uint16_t sheet, std::string_view body);
    std::string Find(std::uint16_t sheet, std::uint16_t row, std::uint16_t col) const;
    // The shared formula whose range starts at the anchor cell; false when none.
    bool FindAnchor(std::uint16_t sheet, std::uint16_t row, std::uint16_t col, std::string& tokens) const;
    const TXLSSharedFormula* FindAnchor(std::uint16_t sheet, std::uint16_t row, std::uint16_t col) const;
    const TXLSSharedFormula* FindAt(std::uint16_t sheet, std::uint16_t row, std::uint16_t col) const;
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<TXLSSharedFormula> items_;
};

enum TPtgKind : std::uint8_t { pkOperator = 0, pkFunction = 1, pkAddInFunction = 2, pkOperand = 3 };

struct TPtgToken {
    std::uint8_t Kind = pkOperand;
    std::uint8_t Token = 0;
    std::string Data;
    std::string Text;
    int ArgCount = 0;
    bool Skip = false;
};

class TPtgParser {
public:
    explicit TPtgParser(TXLSLinkTable& links);

    // 0 with the text in ResultText(), or -1 when a token was not readable
    // (unknown, truncated, or a reference outside the sheet); the text is then
    // empty. A token string that is not one expression, or a link-table
    // index outside the lists, raises EXLSError.
    // `extra` is the data that follows the tokens in their record (the values
    // of array constants).
    int DecodeFormula(std::uint16_t sheet, std::uint16_t row, std::string_view tokens, std::uint8_t options,
                      std::uint8_t col, std::string_view extra = {});
    // Decodes or raises: EXLSError 13 for unreadable tokens.
    std::string Decode(std::string_view tokens, std::uint16_t row = 0, std::uint8_t col = 0);

    // The text in the library code page.
    const std::string& ResultText() const { return result_; }
    // The same text in UTF-16, characters the code page lacks included.
    std::u16string ResultWide() const;
    // True when the 8-bit text lost characters the code page lacks.
    bool ResultLossy() const { return lossy_; }
    int ErrorCode() const { return error_; }
    TXLSSharedFormulas& SharedFormulas() { return shared_; }
    const std::vector<TPtgToken>& Tokens() const { return tokens_; }

    std::function<void(const TPtgToken&)> OnToken;

private:
    bool ReadTokens(std::string_view bytes);
    void BuildText();
    std::string CellText(std::uint16_t row, std::uint8_t col, std::uint8_t flags, bool relative) const;
    std::string SheetPrefix(std::uint16_t externSheet) const;

    TXLSLinkTable& links_;
    int error_ = 0;
    std::uint16_t baseRow_ = 0;
    std::uint8_t baseCol_ = 0;
    std::string result_;
    std::string utf8_;
    std::u16string wide_;
    bool lossy_ = false;
    std::string_view extra_;
    std::vector<TPtgToken> tokens_;
    TXLSSharedFormulas shared_;
};

}  // namespace xls
