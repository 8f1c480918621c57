/*
 * Turns the token bytes of a formula back into the text that the compiler would read.
 * DecodeFormula first settles which bytes to decode, since a cell may only point to a shared or
 * array formula held in TXLSSharedFormulas. ReadTokens then makes a flat list of tokens with their
 * texts, asking the link table for names and sheets, and BuildText runs that list through an
 * operand stack, adding parentheses where priorities call for them. The stack holds node numbers
 * of a TextTree rather than strings, and the tree is written out once at the end. Bytes that
 * cannot be read give -1, while readable tokens that do not form one expression raise EXLSError.
 * The base cell and the extra data are parser state, so they must be set before the tokens are
 * read.
 */
#include "workbook/formulas/decoder.h"

#include <algorithm>
#include <charconv>

#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"
#include "workbook/common/errors.h"
#include "workbook/common/library_settings.h"
#include "workbook/common/rectangles.h"
#include "workbook/common/strings.h"
#include "platform/base/text.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/tokens.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// Priorities of the compiler; an atom (operand, call, parenthesis) binds tightest.
constexpr int kAtom = 100;
// The sign binds tighter than "^" and "%". So "-5%" is the percent of -5 and needs no parentheses,
// while the negative of 5% has to be written "-(5%)".
constexpr int kUnary = 60;
constexpr int kPercent = 58;
constexpr int kUnion = 5;

// A larger number binds tighter: in 1+2*3 the product has 45 against 40 for the sum, so it stands
// without parentheses. The signs, percent and parenthesis tokens have their own branches in
// BuildText and do not come here.
int BinaryPriority(std::uint8_t token) {
    switch (token) {
        case 0x10: return kUnion;
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: return 35;
        case 0x11: return 36;
        case 0x0F: return 37;
        case 0x03: case 0x04: case 0x08: return 40;
        case 0x05: return 45;
        case 0x06: return 50;
        case 0x07: return 55;
        default: return 0;
    }
}

// Covers the binary operators, the two signs and percent. A null result tells ReadTokens that the
// token is of another sort, so a token added here is taken as an operator at once.
const char* OperatorText(std::uint8_t token) {
    switch (token) {
        case 0x03: return "+";
        case 0x04: return "-";
        case 0x05: return "*";
        case 0x06: return "/";
        case 0x07: return "^";
        case 0x08: return "&";
        case 0x09: return "<";
        case 0x0A: return "<=";
        case 0x0B: return "=";
        case 0x0C: return ">=";
        case 0x0D: return ">";
        case 0x0E: return "<>";
        case 0x0F: return " ";
        case 0x10: return ",";
        case 0x11: return ":";
        case 0x12: return "+";
        case 0x13: return "-";
        case 0x14: return "%";
        default: return nullptr;
    }
}

// ReadTokens catches this code and turns it into the result -1. Helpers called while tokens are
// read can therefore give up at any depth.
[[noreturn]] void Unreadable() { throw EXLSError(xeFormulaNotRecognized); }

// Shortest text that the compiler reads back as the same double: the general
// 15-digit form where it is exact, else the shortest round-trip digits.
std::string NumberText(double v) {
    std::string s = plat::FloatToStr(v);  // raises for NaN and infinities
    // The 15-digit text is tried first because it is the shorter one. The sum 0.1+0.2 gives "0.3",
    // which reads back as another double, so it goes on to the round-trip digits,
    // 0.30000000000000004.
    auto back = plat::TryStrToFloat(s);
    if (back && *back == v) return s;
    char buf[64];
    // Without a format or precision, to_chars gives the shortest digits that restore the value, at
    // most 24 characters for a double, so the buffer cannot run out.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string t;
    for (char* p = buf; p < res.ptr; ++p) {
        char c = *p;
        if (c == '.') c = plat::DecimalSeparator();
        if (c == 'e') c = 'E';
        // The plus of an exponent is dropped, so 1e+300 becomes 1E300.
        if (c == '+') continue;
        t += c;
    }
    return t;
}

// Latin-1 codes equal the first 256 Unicode code points, so widening is enough. The loop variable
// must be unsigned: with a signed char, 0xE9 would become 0xFFE9 instead of 0x00E9.
std::u16string Latin1Wide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

// A string constant in double quotes, a quote inside it doubled; UTF-8.
std::string QuotedText(std::u16string_view chars) {
    // Working on UTF-8 bytes is sound here, since the byte of a quote never occurs inside a
    // multi-byte character. The text a"b comes out as "a""b".
    std::string out = "\"";
    for (char c : plat::Utf16ToUtf8(chars)) {
        out += c;
        if (c == '"') out += c;
    }
    out += '"';
    return out;
}

// Serves both error tokens and errors inside array constants. An unknown code makes the whole
// formula unreadable rather than showing a made-up error.
std::string ErrorText(std::uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        default: Unreadable();
    }
}

// The values of an array constant, columns parted by the argument separator
// and rows by ";" ("," and ";" where the separator is ";").
std::string ArrayText(std::string_view data) {
    // Both counts are stored less one, so the bytes 02 01 00 mean 3 columns and 2 rows, and an
    // array has at least one value.
    ByteReader r(data, xeFormulaNotRecognized);
    const unsigned cols = r.U8() + 1u;
    const unsigned rows = r.U16() + 1u;
    const char colSep = ArgumentSeparator() == ';' ? ',' : ArgumentSeparator();
    std::string out = "{";
    for (unsigned y = 0; y < rows; ++y) {
        if (y > 0) out += ';';
        for (unsigned x = 0; x < cols; ++x) {
            if (x > 0) out += colSep;
            // Each value is a kind byte followed by 8 bytes, except a string, whose length varies.
            // The short kinds must skip their filling, or the next kind byte would be read from
            // the wrong place.
            const std::uint8_t kind = r.U8();
            if (kind == 0x01) {
                try {
                    out += NumberText(r.Double());
                } catch (const plat::EMathError&) {
                    // NumberText raises another exception type for NaN and infinities. ReadTokens
                    // catches only EXLSError, so the error is translated here.
                    Unreadable();
                }
            } else if (kind == 0x02) {
                const std::uint16_t n = r.U16();
                // The count is in characters, and bit 0 of the flag byte tells whether each takes
                // two bytes or one.
                const bool wide = (r.U8() & 1) != 0;
                out += QuotedText(wide ? RawBytesToWide(r.Bytes(2u * n)) : Latin1Wide(r.Bytes(n)));
            } else if (kind == 0x04) {
                out += r.U8() != 0 ? "TRUE" : "FALSE";
                r.Skip(7);
            } else if (kind == 0x10) {
                out += ErrorText(r.U8());
                r.Skip(7);
            } else {
                // A value of another kind adds no text, so only the separators around it show that
                // its place exists.
                r.Skip(8);
            }
        }
    }
    return out + "}";
}

// A sheet name goes in apostrophes unless it is a plain word that cannot be
// read as anything else (a cell, a number).
bool NeedsQuotes(std::u16string_view name) {
    if (name.empty()) return true;
    if (name[0] >= u'0' && name[0] <= u'9') return true;
    for (char16_t c : name) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'_' || c == u'.' || c >= 0x80;
        if (!plain) return true;
    }
    // Letters then digits would read as a cell; R1C1-like names as well.
    std::size_t i = 0;
    while (i < name.size() && ((name[i] >= u'A' && name[i] <= u'Z') || (name[i] >= u'a' && name[i] <= u'z'))) ++i;
    // One to three letters followed by digits up to the end look like a cell: "Q1" and "ABC12" are
    // quoted. "Data1" has four letters and "A1B" ends in a letter, so neither is caught here.
    if (i > 0 && i <= 3 && i < name.size()) {
        std::size_t j = i;
        while (j < name.size() && name[j] >= u'0' && name[j] <= u'9') ++j;
        if (j == name.size()) return true;
    }
    const char16_t first = name[0] | 0x20;
    if ((first == u'r' || first == u'c') && name.size() <= 1) return true;
    return false;
}

bool StartsWithSign(const std::string& s) { return !s.empty() && (s[0] == '-' || s[0] == '+'); }

// The text of a formula is built bottom-up from its tokens. Copying each
// operand's text into its parent would cost time quadratic in the formula's
// length (a long chain of "1+1+..." or deeply nested parentheses), so every
// expression is a node that refers to its operands, and the whole text is
// written once at the end without recursion.
struct TextPart {
    std::string literal;
    int node = -1;  // when not -1, the text of that node
};

// What BuildText knows of a finished piece of text. Priority and the end characters are enough to
// decide on parentheses, so the text itself need not be put together first. Several places fill
// the leading fields by position, so their order must stay.
struct Entry {
    int node = -1;
    int priority = kAtom;
    char first = 0;  // first and last characters of its text (0 when empty)
    char last = 0;
    bool missing = false;  // a missing argument: only a call may take it
    bool name = false;     // a defined or external name: what an add-in call is named by
};

// Nodes are only added, never changed or removed, so a number returned by Add stays valid. A node
// can refer only to nodes added before it, which rules out cycles.
class TextTree {
public:
    int Add(std::vector<TextPart> parts) {
        nodes_.push_back(std::move(parts));
        return static_cast<int>(nodes_.size()) - 1;
    }
    // Each stack item is a node and the index of its next part. For the parts {node 0, "+", node
    // 1} it writes node 0 to its end, comes back for the plus, then goes into node 1.
    std::string Text(int root) const {
        std::string out;
        std::vector<std::pair<int, std::size_t>> stack{{root, 0}};
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const auto& parts = nodes_[static_cast<std::size_t>(node)];
            if (next == parts.size()) {
                stack.pop_back();
                continue;
            }
            // The index must move on before anything is pushed: emplace_back may move the stack's
            // storage, after which `node` and `next` refer to nothing. `p` lies in nodes_, which
            // does not change here.
            const TextPart& p = parts[next++];
            if (p.node >= 0)
                stack.emplace_back(p.node, 0);
            else
                out += p.literal;
        }
        return out;
    }

private:
    std::vector<std::vector<TextPart>> nodes_;
};

}  // namespace

// ---- TXLSSharedFormulas ----------------------------------------------------

// A shared (SHRFMLA) or array (ARRAY) formula record: the range, then at
// `tokensAt` - 2 the size of the tokens, the tokens and the data after them.
static TXLSSharedFormula RangeFormula(std::uint16_t sheet, std::string_view body, std::size_t tokensAt) {
    // This one check covers all the fixed fields, as they lie below `tokensAt`. Callers must pass
    // at least 8, so that the size field comes after the columns.
    if (body.size() < tokensAt) throw EXLSError(xeFormulaNotRecognized);
    TXLSSharedFormula f;
    f.Sheet = sheet;
    f.FirstRow = GetU16(body, 0);
    f.LastRow = GetU16(body, 2);
    f.FirstCol = static_cast<std::uint8_t>(body[4]);
    f.LastCol = static_cast<std::uint8_t>(body[5]);
    // A stated size larger than what is left is cut to it. With a 30-byte body, tokens from 10 and
    // a stated size of 50, the tokens take 20 bytes and the extra data is empty.
    const std::size_t size = std::min<std::size_t>(GetU16(body, tokensAt - 2), body.size() - tokensAt);
    f.Tokens = std::string(body.substr(tokensAt, size));
    f.Extra = std::string(body.substr(tokensAt + size));
    return f;
}

void TXLSSharedFormulas::Add(std::uint16_t sheet, std::string_view body) {
    items_.push_back(RangeFormula(sheet, body, 10));
}

// The whole body is copied as well as its parts, so the entry does not depend on the caller's
// buffer.
void TXLSSharedFormulas::AddArray(std::uint16_t sheet, std::string_view body) {
    TXLSSharedFormula f = RangeFormula(sheet, body, 14);
    f.Array = true;
    f.Body = std::string(body);
    items_.push_back(std::move(f));
}

// Bounds are inclusive and the first entry added wins where ranges overlap. SHRFMLA and ARRAY
// entries are searched alike. The pointer goes into a vector, so a later Add or AddArray may make
// it invalid.
const TXLSSharedFormula* TXLSSharedFormulas::FindAt(std::uint16_t sheet, std::uint16_t row,
                                                    std::uint16_t col) const {
    for (const auto& f : items_)
        if (f.Sheet == sheet && row >= f.FirstRow && row <= f.LastRow && col >= f.FirstCol && col <= f.LastCol)
            return &f;
    return nullptr;
}

// An empty string means that no range holds the cell; DecodeFormula relies on that to keep the
// cell's own tokens.
std::string TXLSSharedFormulas::Find(std::uint16_t sheet, std::uint16_t row, std::uint16_t col) const {
    const TXLSSharedFormula* f = FindAt(sheet, row, col);
    return f ? f->Tokens : std::string();
}

// Only the top left cell of a range matches. The pointer has the same short life as the one from
// FindAt.
const TXLSSharedFormula* TXLSSharedFormulas::FindAnchor(std::uint16_t sheet, std::uint16_t row,
                                                        std::uint16_t col) const {
    for (const auto& f : items_)
        if (f.Sheet == sheet && f.FirstRow == row && f.FirstCol == col) return &f;
    return nullptr;
}

// `tokens` is left as it was when nothing is found.
bool TXLSSharedFormulas::FindAnchor(std::uint16_t sheet, std::uint16_t row, std::uint16_t col,
                                    std::string& tokens) const {
    const TXLSSharedFormula* f = FindAnchor(sheet, row, col);
    if (f) tokens = f->Tokens;
    return f != nullptr;
}

// ---- TPtgParser ------------------------------------------------------------

TPtgParser::TPtgParser(TXLSLinkTable& links) : links_(links) {}

// In the relative form a coordinate whose flag is set is an offset from the base cell, and the
// cast makes it wrap. With base row 4 and column 2, a stored row FFFF and column FF give row 3 and
// column 1, shown as B4. A coordinate without its flag is absolute and gets a "$".
std::string TPtgParser::CellText(std::uint16_t row, std::uint8_t col, std::uint8_t flags, bool relative) const {
    bool rowRel = (flags & 0x80) != 0;
    bool colRel = (flags & 0x40) != 0;
    if (!relative && (flags & 0x3F) != 0) Unreadable();  // a column beyond IV
    if (relative) {
        if (rowRel) row = static_cast<std::uint16_t>(baseRow_ + row);
        if (colRel) col = static_cast<std::uint8_t>(baseCol_ + col);
    }
    std::string s;
    if (!colRel) s += '$';
    s += ColIndexToLetters(col);
    if (!rowRel) s += '$';
    // Rows are stored from 0 and shown from 1. The sum is made in a wider type, so the last row,
    // 65535, shows as 65536 and does not wrap to 0.
    s += std::to_string(static_cast<unsigned>(row) + 1);
    return s;
}

// The result has no "!"; the caller adds it. Both indexes are checked before use, and one out of
// range makes the formula unreadable.
std::string TPtgParser::SheetPrefix(std::uint16_t externSheet) const {
    if (externSheet >= links_.ExternSheetCount()) Unreadable();
    const TXLSExternSheet& e = links_.GetExternSheet(externSheet);
    if (e.Document >= links_.DocumentCount()) Unreadable();
    const TXLSLinkDocument& doc = links_.GetDocument(e.Document);
    if (e.FirstSheet >= doc.SheetCount() || e.LastSheet >= doc.SheetCount()) {
        // A sheet deleted since the formula was written.
        if (e.FirstSheet >= kNameSheet || e.LastSheet >= kNameSheet) return "#REF";
        Unreadable();
    }
    if (doc.OwnWorkbook) {
        const std::u16string& first = doc.GetSheetName(e.FirstSheet);
        const std::u16string& last = doc.GetSheetName(e.LastSheet);
        // A reference over several sheets has one pair of apostrophes around both names, and
        // either name can call for it: "Q1" and "Data" give 'Q1:Data'. Apostrophes inside the
        // names are doubled before the outer ones are added.
        std::u16string text = e.FirstSheet == e.LastSheet ? first : first + u":" + last;
        if (NeedsQuotes(first) || NeedsQuotes(last)) text = u"'" + WideReplaceAll(text, u"'", u"''") + u"'";
        return plat::Utf16ToUtf8(text);
    }
    TXLSLinkParameters p;
    p.Kind = rkSheetPrefix;
    p.ExternSheet = externSheet;
    std::u16string text = links_.ReferenceText(p);
    // For another document the link table writes the prefix. An empty one would leave a bare "!"
    // in the formula.
    if (text.empty()) Unreadable();
    return plat::Utf16ToUtf8(text);
}

// Reads the tokens in stored order, operands before their operator, and appends them to tokens_,
// which the caller must have cleared. After a failure the tokens read so far are still there, so
// the caller clears them again.
bool TPtgParser::ReadTokens(std::string_view bytes) {
    ByteReader r(bytes, xeFormulaNotRecognized);
    std::size_t extraAt = 0;  // where the next tArray's or tMemArea's data starts
    try {
        while (!r.AtEnd()) {
            TPtgToken t;
            t.Token = r.U8();
            const std::uint8_t base = PtgBase(t.Token);
            // Tokens from 0x20 to 0x7F come in three classes of the same 32 tokens, and the switch
            // below works on the folded number. Tokens from 0x80 up go into the other branch and
            // end as unreadable.
            const bool classForm = t.Token >= 0x20 && t.Token < 0x80;
            if (!classForm) {
                if (const char* op = OperatorText(t.Token)) {
                    t.Kind = pkOperator;
                    t.Text = op;
                    // The union sign has to follow the library's separator, like the one between
                    // arguments.
                    if (t.Token == 0x10) t.Text = std::string(1, ArgumentSeparator());
                } else if (t.Token == 0x15) {
                    t.Kind = pkOperator;
                    t.Text = "()";
                } else if (t.Token == 0x16) {
                    // A missing argument keeps an empty text; BuildText knows it by its token
                    // number.
                    t.Kind = pkOperand;
                } else if (t.Token == 0x17) {
                    std::uint8_t n = r.U8();
                    std::uint8_t opt = r.U8();
                    // 8-bit characters are Latin-1; the text is kept as UTF-8 until the end.
                    std::u16string chars =
                        (opt & 1) ? RawBytesToWide(r.Bytes(2u * n)) : Latin1Wide(r.Bytes(n));
                    t.Kind = pkOperand;
                    t.Text = QuotedText(chars);
                } else if (t.Token == 0x19) {
                    // One option byte and a 16-bit word, whose meaning depends on the option.
                    t.Data = r.Bytes(3);
                    auto opt = static_cast<std::uint8_t>(t.Data[0]);
                    // The table has one 16-bit entry more than the word says: a word of 3 means 4
                    // entries, 8 bytes. They must be passed over, or they would be read as tokens.
                    if (opt & 0x04) r.Skip(2u * (GetU16(t.Data, 1) + 1u));  // tAttrChoose's jump table
                    // SUM of a single argument is stored as an attribute instead of a function
                    // call. It is tested first because it is the one option here that adds text.
                    if (opt & 0x10) {
                        t.Kind = pkFunction;
                        t.Text = "SUM";
                        t.ArgCount = 1;
                    } else if (opt & (0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x40)) {
                        // volatile, IF and CHOOSE jumps, GOTO, assignment, blanks: no text of their own
                        t.Skip = true;
                    } else {
                        Unreadable();
                    }
                } else if (t.Token == 0x1C) {
                    t.Kind = pkOperand;
                    t.Text = ErrorText(r.U8());
                } else if (t.Token == 0x1D) {
                    t.Kind = pkOperand;
                    t.Text = r.U8() == 1 ? "TRUE" : "FALSE";
                } else if (t.Token == 0x1E) {
                    t.Kind = pkOperand;
                    t.Text = std::to_string(r.U16());
                } else if (t.Token == 0x1F) {
                    t.Kind = pkOperand;
                    double v = r.Double();
                    try {
                        t.Text = NumberText(v);
                    } catch (const plat::EMathError&) {
                        Unreadable();
                    }
                } else {
                    Unreadable();
                }
            } else {
                switch (base) {
                    case 0x20: {
                        // The token itself holds only filler; the values lie in the extra data.
                        // That data has no index, so each token that owns some must move `extraAt`
                        // past it, in token order, for the next one to find its own.
                        r.Skip(7);
                        std::size_t n = 0;
                        if (!PtgExtraLength(base, extra_, extraAt, n)) Unreadable();
                        t.Kind = pkOperand;
                        t.Text = ArrayText(extra_.substr(extraAt, n));
                        extraAt += n;
                        break;
                    }
                    case 0x21: {
                        const auto* f = FindXLSFunctionByNumber(r.U16());
                        // This token stores no argument count, so the function table must give a
                        // single possible number.
                        if (!f || f->MinArgs != f->MaxArgs) Unreadable();
                        t.Kind = pkFunction;
                        t.Text = f->Name;
                        t.ArgCount = f->MinArgs;
                        break;
                    }
                    case 0x22: {
                        t.ArgCount = r.U8() & 0x7F;  // bit 7: a prompt for the user (macro sheets)
                        const auto* f = FindXLSFunctionByNumber(r.U16() & 0x7FFF);
                        if (!f) Unreadable();
                        // For function 255 the name to show is the first argument on the stack, so
                        // BuildText does not use the table's name for this kind.
                        t.Kind = f->Number == 255 ? pkAddInFunction : pkFunction;
                        t.Text = f->Name;
                        break;
                    }
                    case 0x23: {
                        TXLSLinkParameters p;
                        p.Kind = rkDefinedName;
                        // Name indexes are stored from 1 and the link table counts from 0. A
                        // stored 0 wraps to 65535.
                        p.NameIndex = static_cast<std::uint16_t>(r.U16() - 1);
                        r.Skip(2);
                        t.Kind = pkOperand;
                        t.Text = plat::Utf16ToUtf8(links_.ReferenceText(p));
                        break;
                    }
                    case 0x24:
                    case 0x2C: {
                        std::uint16_t row = r.U16();
                        std::uint8_t col = r.U8();
                        std::uint8_t flags = r.U8();
                        t.Kind = pkOperand;
                        t.Text = CellText(row, col, flags, base == 0x2C);
                        break;
                    }
                    case 0x25:
                    case 0x2D: {
                        // Both rows come before both columns. The reads stand in declarations
                        // because those run left to right, while the order of reads inside the
                        // arguments of one call would not be fixed.
                        std::uint16_t r1 = r.U16(), r2 = r.U16();
                        std::uint8_t c1 = r.U8(), f1 = r.U8(), c2 = r.U8(), f2 = r.U8();
                        bool rel = base == 0x2D;
                        t.Kind = pkOperand;
                        t.Text = CellText(r1, c1, f1, rel) + ":" + CellText(r2, c2, f2, rel);
                        break;
                    }
                    case 0x2A:
                    case 0x2B:
                        // A lost reference still takes the room of a cell (4 bytes) or an area (8
                        // bytes).
                        r.Skip(base == 0x2A ? 4 : 8);
                        t.Kind = pkOperand;
                        t.Text = "#REF!";
                        break;
                    case 0x26:
                    case 0x27:
                    case 0x28: {
                        // The value of the sub-expression that follows, kept for recalculation.
                        r.Skip(6);
                        // Of these three only 0x26 has extra data. It is not shown, but it must be
                        // measured and passed over so that a later array constant finds its
                        // values.
                        if (base == 0x26) {
                            std::size_t n = 0;
                            if (!PtgExtraLength(base, extra_, extraAt, n)) Unreadable();
                            extraAt += n;
                        }
                        t.Skip = true;
                        break;
                    }
                    case 0x29:
                    case 0x2E:
                    case 0x2F:
                        r.Skip(2);
                        t.Skip = true;
                        break;
                    case 0x39: {
                        TXLSLinkParameters p;
                        p.Kind = rkExternName;
                        p.ExternSheet = r.U16();
                        p.NameIndex = static_cast<std::uint16_t>(r.U16() - 1);
                        r.Skip(2);
                        t.Kind = pkOperand;
                        t.Text = plat::Utf16ToUtf8(links_.ReferenceText(p));
                        break;
                    }
                    case 0x3A:
                    case 0x3C: {
                        std::uint16_t ext = r.U16(), row = r.U16();
                        std::uint8_t col = r.U8(), flags = r.U8();
                        t.Kind = pkOperand;
                        // The fields are read even for a lost reference, whose text is the sheet
                        // and then #REF!, because the next token starts after them.
                        t.Text = SheetPrefix(ext) + "!" +
                                 (base == 0x3C ? std::string("#REF!") : CellText(row, col, flags, false));
                        break;
                    }
                    case 0x3B:
                    case 0x3D: {
                        std::uint16_t ext = r.U16(), r1 = r.U16(), r2 = r.U16();
                        std::uint8_t c1 = r.U8(), f1 = r.U8(), c2 = r.U8(), f2 = r.U8();
                        t.Kind = pkOperand;
                        // The sheet stands once, before the first corner, as in Sheet1!A1:B2.
                        t.Text = SheetPrefix(ext) + "!" +
                                 (base == 0x3D ? std::string("#REF!")
                                               : CellText(r1, c1, f1, false) + ":" + CellText(r2, c2, f2, false));
                        break;
                    }
                    default:
                        Unreadable();
                }
            }
            // The callback also sees the tokens that are left out of tokens_, and it must run
            // before the token is moved away. It runs inside the try, so an xeFormulaNotRecognized
            // raised by it ends the decoding with -1.
            if (OnToken) OnToken(t);
            if (!t.Skip) tokens_.push_back(std::move(t));
        }
    } catch (const EXLSError& e) {
        // Other error codes go on to the caller.
        if (e.Code() != xeFormulaNotRecognized) throw;
        error_ = -1;
        return false;
    }
    return true;
}

// An operand is pushed, and an operator or function replaces its arguments with one new entry. For
// 1 2 + 3 * the sum has priority 40, below the 45 of the product, so the text is (1+2)*3. Errors
// here are raised, not returned, because this runs after the try of ReadTokens.
void TPtgParser::BuildText() {
    TextTree tree;
    std::vector<Entry> stack;
    auto pop = [&]() {
        if (stack.empty()) throw EXLSError(xeFormulaNotRecognized);
        Entry e = stack.back();
        stack.pop_back();
        return e;
    };
    // An operand of an operator or a parenthesis: a missing argument there has no text
    // (16 16 06 would read as "/").
    auto popOperand = [&]() {
        Entry e = pop();
        if (e.missing) throw EXLSError(xeFormulaNotRecognized);
        return e;
    };
    auto isSign = [](char c) { return c == '-' || c == '+'; };
    // The parts of an operand, in parentheses or not.
    auto operand = [](std::vector<TextPart>& parts, const Entry& e, bool wrap) {
        if (wrap) parts.push_back({"(", -1});
        parts.push_back({{}, e.node});
        if (wrap) parts.push_back({")", -1});
    };
    const std::string sep(1, ArgumentSeparator());
    for (const TPtgToken& t : tokens_) {
        if (t.Kind == pkOperand) {
            Entry e;
            e.node = tree.Add({{t.Text, -1}});
            // A negative constant reads like a unary minus.
            e.priority = StartsWithSign(t.Text) ? kUnary : kAtom;
            e.first = t.Text.empty() ? 0 : t.Text.front();
            e.last = t.Text.empty() ? 0 : t.Text.back();
            e.missing = t.Token == 0x16;
            // Folds the three classes into one without touching the low tokens: 0x43 and 0x63 both
            // become 0x23.
            const int base = t.Token >= 0x20 ? ((t.Token & 0x1F) | 0x20) : t.Token;
            e.name = base == 0x23 || base == 0x39;
            stack.push_back(e);
        } else if (t.Kind == pkOperator && t.Token == 0x15) {
            // Parentheses stored in the formula are kept, and the result counts as an atom, so no
            // second pair is put around it.
            Entry x = popOperand();
            std::vector<TextPart> parts;
            operand(parts, x, true);
            stack.push_back({tree.Add(std::move(parts)), kAtom, '(', ')'});
        } else if (t.Kind == pkOperator && (t.Token == 0x12 || t.Token == 0x13)) {
            Entry x = popOperand();
            // Everything but an atom is wrapped, which also keeps two signs apart: a minus before
            // the constant -5 gives -(-5).
            bool wrap = x.priority <= kUnary || isSign(x.first);
            std::vector<TextPart> parts{{t.Text, -1}};
            operand(parts, x, wrap);
            stack.push_back({tree.Add(std::move(parts)), kUnary, t.Text[0], wrap ? ')' : x.last});
        } else if (t.Kind == pkOperator && t.Token == 0x14) {
            Entry x = popOperand();
            // A signed operand (60) or another percent (58) stays bare, while a sum (40) becomes
            // (1+2)%.
            bool wrap = x.priority < kPercent;
            std::vector<TextPart> parts;
            operand(parts, x, wrap);
            parts.push_back({"%", -1});
            stack.push_back({tree.Add(std::move(parts)), kPercent, wrap ? '(' : x.first, '%'});
        } else if (t.Kind == pkOperator) {
            // The right operand was pushed last, so it comes off first.
            Entry right = popOperand();
            Entry left = popOperand();
            int p = BinaryPriority(t.Token);
            // Operators of equal priority group from the left, so an equal one needs parentheses
            // only on the right: (1-2)-3 is written 1-2-3, but 1-(2-3) keeps its pair. The product
            // of 2 and -3 becomes 2*(-3), although the sign binds tighter than "*".
            bool wrapLeft = left.priority < p;
            // A sign right after an operator would read as a binary operator.
            bool wrapRight = right.priority <= p || isSign(right.first);
            // A range operator right after a reference would join it into one
            // token: keep its left side closed by a parenthesis.
            if (t.Token == 0x11 && !wrapLeft && left.last != ')') wrapLeft = true;
            // For the range of A1 and B1 the left side is an atom ending in "1", so the text is
            // (A1):B1.
            std::vector<TextPart> parts;
            operand(parts, left, wrapLeft);
            parts.push_back({t.Text, -1});
            operand(parts, right, wrapRight);
            stack.push_back({tree.Add(std::move(parts)), p, wrapLeft ? '(' : left.first, wrapRight ? ')' : right.last});
        } else {
            // A count larger than the stack would make the index below wrap around.
            if (t.ArgCount < 0 || static_cast<std::size_t>(t.ArgCount) > stack.size())
                throw EXLSError(xeFormulaNotRecognized);
            // The arguments lie on the stack in written order from this index. With none it equals
            // the stack's size, and the call gets empty parentheses.
            const std::size_t first = stack.size() - static_cast<std::size_t>(t.ArgCount);
            std::vector<TextPart> parts;
            std::size_t from = first;
            char firstChar = t.Text.empty() ? 0 : t.Text.front();
            if (t.Kind == pkAddInFunction) {
                // The first argument is the add-in's name.
                if (t.ArgCount == 0 || !stack[first].name) throw EXLSError(xeFormulaNotRecognized);
                // With an argument count of 3 and the entries MyFunc, 1 and 2, the text is
                // MyFunc(1,2) where the separator is a comma.
                parts.push_back({{}, stack[first].node});
                firstChar = stack[first].first;
                ++from;
            } else {
                parts.push_back({t.Text, -1});
            }
            parts.push_back({"(", -1});
            // Missing arguments are allowed here and write nothing, which gives texts such as
            // IF(A1,,2).
            for (std::size_t i = from; i < stack.size(); ++i) {
                if (i > from) parts.push_back({sep, -1});
                // A union as one argument keeps its parentheses: SUM((A1,B1)).
                operand(parts, stack[i], stack[i].priority == kUnion);
            }
            parts.push_back({")", -1});
            stack.resize(first);
            stack.push_back({tree.Add(std::move(parts)), kAtom, firstChar, ')'});
        }
    }
    // Exactly one expression may be left, and it must have text. An empty token list is accepted
    // and gives an empty text.
    if (stack.size() > 1 || (stack.size() == 1 && stack.front().missing)) throw EXLSError(xeFormulaNotRecognized);
    utf8_ = stack.empty() ? std::string() : tree.Text(stack.front().node);
}

int TPtgParser::DecodeFormula(std::uint16_t sheet, std::uint16_t row, std::string_view tokens,
                              std::uint8_t options, std::uint8_t col, std::string_view extra) {
    // Results of an earlier call are cleared first, so a call that fails or raises does not leave
    // old text behind.
    error_ = 0;
    result_.clear();
    wide_.clear();
    lossy_ = false;
    baseRow_ = row;
    baseCol_ = col;
    std::string bytes(tokens);
    // Only a view is kept, so the caller's bytes must last until this call returns.
    extra_ = extra;
    // A cell of a shared formula holds one token, 01 with the row and column
    // of the formula's anchor: ranges of shared formulas may overlap, so the
    // anchor, not the position, tells which one is the cell's.
    std::string shared;
    // Five bytes are the token and two 16-bit numbers. This does not depend on `options`; only
    // when no anchor matches does bit 0x08 lead to a search by position.
    if (tokens.size() >= 5 && static_cast<std::uint8_t>(tokens[0]) == 0x01 &&
        shared_.FindAnchor(sheet, GetU16(tokens, 1), GetU16(tokens, 3), shared)) {
        bytes = std::move(shared);
    } else if (options & 0x08) {
        shared = shared_.Find(sheet, row, col);
        if (!shared.empty()) bytes = std::move(shared);
    }
    // Cleared before the length check, so Tokens() does not show the previous formula after a
    // refusal.
    tokens_.clear();
    // The format gives a parsed expression a 16-bit size: a longer one is no formula
    // of a workbook (and bounds the work and memory of a caller's bytes).
    if (bytes.size() > kMaxFormulaBytes) {
        error_ = -1;
        return error_;
    }
    if (!ReadTokens(bytes)) {
        tokens_.clear();
        return error_;
    }
    // If this raises, the result texts are empty but tokens_ keeps what was read.
    BuildText();
    // The text is built as UTF-8; callers of the 8-bit text get it in the code page.
    bool ascii = true;
    for (char c : utf8_)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // ASCII text is the same in both encodings, so wide_ stays empty, and ResultWide takes that as
    // the sign to convert result_ instead.
    if (ascii) {
        result_ = utf8_;
    } else {
        wide_ = plat::Utf8ToUtf16(utf8_);
        result_ = RawUtf16ToAnsi(WideToRawBytes(wide_));
        // The loss is found by converting back: a character that the code page lacks does not
        // return as itself.
        lossy_ = AnsiToWideCP(result_) != wide_;
    }
    return 0;
}

std::u16string TPtgParser::ResultWide() const { return wide_.empty() ? AnsiToWideCP(result_) : wide_; }

// Uses sheet 0 and no options, so there is no search by position, though a leading 01 token is
// still looked up by its anchor on sheet 0.
std::string TPtgParser::Decode(std::string_view tokens, std::uint16_t row, std::uint8_t col) {
    if (DecodeFormula(0, row, tokens, 0, col) != 0) throw EXLSError(xeFormulaNotRecognized);
    return result_;
}

}  // namespace xls
