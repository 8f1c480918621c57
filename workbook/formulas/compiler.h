// The formula compiler: formula text (8-bit text in the library code page, as
// cells keep it) to BIFF8 parsed-expression bytes. TRPNParser cuts the text
// into tokens and orders them in reverse Polish notation, asking its owner to
// classify each token; TXLSFormulaParser supplies the operators and functions,
// resolves references in the workbook's link table and emits the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/formulas/link_table.h"

namespace xls {

struct TXLSFunctionRec {
    const char* Name;
    std::uint16_t Number;
    int MinArgs;
    int MaxArgs;
};

// The built-in functions of the file format's function table; "<UDF>" (255)
// stands for add-in and user-defined calls.
const std::vector<TXLSFunctionRec>& XLSFunctionTable();
const TXLSFunctionRec* FindXLSFunctionByName(std::string_view upperName);
const TXLSFunctionRec* FindXLSFunctionByNumber(std::uint16_t number);

enum TTokenKind : std::uint8_t { tkOperator = 0, tkFunction = 1, tkOperand = 2, tkSeparator = 3 };

enum TOperandType : int {
    otNone = 0,
    otNumber = 1,
    otCell = 2,
    otArea = 3,
    otString = 4,
    otCell3D = 5,
    otArea3D = 6,
    otBoolean = 7,
    otDefinedName = 8,
    otExternName = 9,
    otExternCell3D = 10,
    otExternArea3D = 11,
    otMissingArg = 12,
    otCell3DRange = 13,
    otError = 14,
};

struct TToken {
    std::uint8_t Kind = tkOperator;
    int OperandType = otNone;
    std::string Text;
    int Priority = 0;
    int Count = 0;   // operator: 1 unary; function: separators met at its level
    int Depth = 0;   // function: parentheses open inside the call
    bool HasArgs = false;
    bool RefClass = false;
    int SubtreeSize = 1;
    bool IsParen = false;  // a "(" or ")" kept as a parenthesis token
    bool BeforeParen = false;  // a "(" follows it in the text
    double Number = 0;
    std::uint8_t Boolean = 0;  // also the code of an error constant
    std::unique_ptr<TXLSLinkParameters> Link;
    std::string Bytes;
};

class TRPNParser {
public:
    std::function<void(TToken&)> OnToken;

    void Parse(std::string_view text, const std::vector<std::string>& tokenizerOperators, char quote,
               char separator);
    void Clear();
    int TokenCount() const { return static_cast<int>(postfix_.size()); }
    TToken& GetToken(int index) { return *postfix_.at(static_cast<std::size_t>(index)); }

private:
    void Tokenize();
    void Emit(std::string& current, bool unary);
    void ToPostfix();
    void ComputeSubtrees();
    bool IsOperatorChar(char c) const;
    bool IsOperator(std::string_view s) const;

    std::string text_;
    const std::vector<std::string>* operators_ = nullptr;
    char quote_ = '"';
    char separator_ = ',';
    bool beforeParen_ = false;
    std::vector<std::unique_ptr<TToken>> infix_;
    std::vector<std::unique_ptr<TToken>> postfix_;
};

class TXLSFormulaParser {
public:
    explicit TXLSFormulaParser(TXLSLinkTable& links);

    // Token bytes of a formula; EXLSError 8 with the text for any failure.
    std::string Compile(std::string_view formula);
    // As Compile, with references relative to (row, col) where they are
    // written without "$" (data-validation formulas).
    std::string CompileAt(std::string_view formula, std::uint16_t row, std::uint8_t col);
    // As Compile, for a text in UTF-16: string constants and names keep every
    // character, in the code page or not.
    std::string CompileWide(std::u16string_view formula);

    TRPNParser& Parser() { return parser_; }
    // The sheet the next formulas stand on: a name they use is looked up among
    // that sheet's own names first. kNoIndex (the start) for workbook-wide ones.
    void SetScopeSheet(std::uint16_t sheet) { scopeSheet_ = sheet; }

private:
    std::string DoCompile(std::string_view formula);
    void ClassifyToken(TToken& token);
    void TokenBytes(TToken& token);

    TXLSLinkTable& links_;
    std::uint16_t baseRow_ = 0;
    std::uint8_t baseCol_ = 0;
    bool relative_ = false;
    std::uint16_t scopeSheet_ = kNoIndex;
    bool utf8_ = false;  // the text being compiled is UTF-8, not the code page
    // The fewest bytes the operands met so far take: past the longest token string
    // the text is refused at once, before more references are resolved.
    std::size_t operandBytes_ = 0;
    char separator_ = ',';
    std::vector<std::string> fullOperators_;
    std::vector<std::string> tokenizerOperators_;
    TRPNParser parser_;
};

}  // namespace xls
