// The text form-file encoding: lexer, parser and printer. The printer's layout
// is the canonical one: one property per line, two blanks per nesting level,
// so a form written by the layer reads and writes back to the same text.
#include "platform/objects/formvalue.h"

#include "platform/base/text.h"
#include "platform/objects/object.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

namespace ui::form {

namespace {

// Words with a meaning of their own, such as inline, item, True or nil, arrive as plain Ident
// tokens; the parser gives them that meaning by where they stand.
enum class Tok { End, Ident, Integer, Float, String, Hex, Res, Punct };

// The kind decides which fields count: integer and hex for Integer, real for Float, text for the
// other kinds except End. The line is the one the token starts on, even when binary data runs over
// several lines.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, decoded string, hex bytes, resource path, punctuation
    std::int64_t integer = 0;
    bool hex = false;
    long double real = 0;
    int line = 1;
};

// Does not return, so code after a failed check may rely on the condition, and a function may end
// in an error without a return value.
[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
    throw EReadError(file + ":" + std::to_string(line) + ": " + message);
}

// Plain ASCII ranges, independent of the locale. Bytes of a UTF-8 sequence are not letters, so
// they can stand in strings and comments but not in names.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The value 0 to 15, or -1 for a character that is no hexadecimal digit, so callers use it both as
// test and as conversion.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Makes one token per call of Next, moving i_ forward only. It keeps a view of the text and a
// reference to the file name, so the caller must keep both alive while it is in use.
class Lexer {
public:
    Lexer(std::string_view text, const std::string& file) : s_(text), file_(file) {}

    // The next token; an End token at the end of the text, and again at every call after it.
    Token Next() {
        SkipBlanks();
        Token t;
        // Set after the blanks are skipped, so that the token gets its own line and not that of
        // the token before it.
        t.line = line_;
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        if (IsLetter(c)) {
            std::size_t start = i_;
            while (i_ < s_.size() && (IsLetter(s_[i_]) || IsDigit(s_[i_]))) ++i_;
            t.text = std::string(s_.substr(start, i_ - start));
            // The quote must touch the prefix: x"41" is binary data, while x "41" gives the
            // identifier x and then a string. Other words before a quote stay identifiers.
            if (i_ < s_.size() && s_[i_] == '"' && (t.text == "x" || t.text == "res")) {
                bool hex = t.text == "x";
                ++i_;
                t.kind = hex ? Tok::Hex : Tok::Res;
                t.text = hex ? HexData() : RawString();
                return t;
            }
            t.kind = Tok::Ident;
            return t;
        }
        // A minus belongs to the number and needs a digit right after it. A lone minus is not in
        // the punctuation list below and ends as an invalid character.
        if (IsDigit(c) || (c == '-' && i_ + 1 < s_.size() && IsDigit(s_[i_ + 1]))) return Number(t);
        if (c == '"') {
            ++i_;
            t.kind = Tok::String;
            t.text = StringBody();
            return t;
        }
        static const std::string_view punct = "{}=.[],()<>+";
        if (punct.find(c) != std::string_view::npos) {
            ++i_;
            t.kind = Tok::Punct;
            t.text = std::string(1, c);
            return t;
        }
        // The casts matter where char is signed: a byte such as 0xC3 would otherwise be negative.
        // Control and non-ASCII bytes are named by code to keep the message printable.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            Error("Invalid character (code " + std::to_string(static_cast<unsigned char>(c)) + ")");
        Error(std::string("Invalid character '") + c + "'");
    }

private:
    [[noreturn]] void Error(const std::string& message) const { Fail(file_, line_, message); }

    // A comment is skipped up to its line break, not past it, so the next round of the loop counts
    // that line. A single slash stops the skipping and is refused by Next.
    void SkipBlanks() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '\n') {
                ++line_;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    // Takes the token by value to keep the line already set in it. The hexadecimal form is tried
    // first and has no sign: in -0x10 the decimal path reads -0, meets the x and refuses the
    // number.
    Token Number(Token t) {
        std::size_t start = i_;
        if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
            i_ += 2;
            std::uint64_t v = 0;
            std::size_t digits = 0;
            while (i_ < s_.size() && HexDigit(s_[i_]) >= 0) {
                // Tested before the multiplication: a value above the maximum shifted right by 4
                // would lose its top bits when multiplied by 16, and the loss could not be seen
                // afterwards.
                if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) Error("Integer out of range");
                v = v * 16 + static_cast<std::uint64_t>(HexDigit(s_[i_++]));
                ++digits;
            }
            if (digits == 0) Error("Invalid hexadecimal number");
            // The digits are collected unsigned, but the token is signed, so 0x7FFFFFFFFFFFFFFF is
            // the largest hexadecimal number accepted.
            if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) Error("Integer out of range");
            if (i_ < s_.size() && (IsLetter(s_[i_]) || IsDigit(s_[i_]))) Error("Invalid number");
            t.kind = Tok::Integer;
            t.integer = static_cast<std::int64_t>(v);
            t.hex = true;
            return t;
        }
        if (s_[i_] == '-') ++i_;
        while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
        bool isFloat = false;
        if (i_ < s_.size() && s_[i_] == '.') {
            // A point needs a digit after it, so "1." is refused and not read as 1 followed by a
            // punctuation token.
            if (i_ + 1 >= s_.size() || !IsDigit(s_[i_ + 1])) Error("Invalid number");
            isFloat = true;
            ++i_;
            while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            isFloat = true;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size() || !IsDigit(s_[i_])) Error("Invalid number");
            while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
        }
        // Refuses a number that runs into a word, such as 12ab, which would otherwise split
        // silently into two tokens.
        if (i_ < s_.size() && (IsLetter(s_[i_]) || IsDigit(s_[i_]))) Error("Invalid number");
        std::string_view number = s_.substr(start, i_ - start);
        if (isFloat) {
            long double v = 0;
            // Reads the number without regard to the C locale. The limit is that of double
            // although the value is kept as long double, so 1e400 is refused even where long
            // double could hold it.
            auto r = std::from_chars(number.data(), number.data() + number.size(), v);
            if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<double>::max())
                Error("Float out of range");
            t.kind = Tok::Float;
            t.real = v;
            return t;
        }
        std::int64_t v = 0;
        // The minus is part of the converted text, so the lowest 64-bit value is accepted too;
        // converting the digits alone and negating afterwards would overflow on it.
        auto r = std::from_chars(number.data(), number.data() + number.size(), v);
        if (r.ec != std::errc()) Error("Integer out of range");
        t.kind = Tok::Integer;
        t.integer = v;
        return t;
    }

    // The text of a string literal after its opening quote, escapes decoded.
    std::string StringBody() {
        std::string out;
        for (;;) {
            // A literal must close on its own line. A forgotten quote is therefore reported where
            // it happened, and line_ needs no counting here.
            if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r') Error("Unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) Error("Unterminated string");
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (i_ >= s_.size() || s_[i_] != '{') Error("Invalid escape in string");
                ++i_;
                std::uint32_t cp = 0;
                int digits = 0;
                // Takes at most six digits, enough for the highest code point, so cp cannot
                // overflow. A seventh digit is found where the closing brace should be and is
                // refused.
                while (i_ < s_.size() && HexDigit(s_[i_]) >= 0 && digits < 6) {
                    cp = cp * 16 + static_cast<std::uint32_t>(HexDigit(s_[i_++]));
                    ++digits;
                }
                if (digits == 0 || i_ >= s_.size() || s_[i_] != '}' || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    Error("Invalid escape in string");
                ++i_;
                plat::AppendUtf8(out, static_cast<char32_t>(cp));
                break;
            }
            default: Error("Invalid escape in string");
            }
        }
    }

    // Knows no escapes: a backslash is kept as it stands and the first quote ends the text.
    std::string RawString() {
        std::string out;
        for (;;) {
            if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r') Error("Unterminated string");
            char c = s_[i_++];
            if (c == '"') return out;
            out += c;
        }
    }

    // Unlike a string, binary data may run over several lines, so line breaks are counted here to
    // keep later line numbers right.
    std::string HexData() {
        std::string out;
        // The high digit waiting for its partner, or -1. It outlives blanks and line breaks, so
        // x"4 1" is the single byte 0x41.
        int pending = -1;
        for (;;) {
            if (i_ >= s_.size()) Error("Unterminated binary data");
            char c = s_[i_++];
            if (c == '"') break;
            if (c == '\n') {
                ++line_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') continue;
            int d = HexDigit(c);
            if (d < 0) Error("Invalid character in binary data");
            if (pending < 0) {
                pending = d;
            } else {
                out += static_cast<char>(pending * 16 + d);
                pending = -1;
            }
        }
        // Checked for each literal on its own: two literals joined by + cannot share a byte
        // between them.
        if (pending >= 0) Error("Odd number of hexadecimal digits in binary data");
        return out;
    }

    std::string_view s_;
    const std::string& file_;
    std::size_t i_ = 0;
    int line_ = 1;
};

// Reads the tokens as it goes, holding only the few it looks ahead at: a form's text has a token for
// every three or four characters, and a list of them all would be many times the size of the text.
class Parser {
public:
    Parser(Lexer& lexer, const std::string& file) : lexer_(lexer), file_(file) {}

    // A text holds exactly one root object; only blanks and comments may follow its closing brace.
    Object Form() {
        Object root = ParseObject(0);
        if (Peek().kind != Tok::End) Error(Peek(), "Text after the end of the form");
        return root;
    }

private:
    [[noreturn]] void Error(const Token& at, const std::string& message) const { Fail(file_, at.line, message); }
    // The token AHEAD places after the current one (the End token past the end). The reference stays
    // valid until that token is taken: the deque keeps its elements in place as it grows at the back.
    const Token& Peek(std::size_t ahead = 0) {
        // Nothing is read past the End token, so End, once there, is the last element. Asking
        // further ahead gives End again: with an identifier and End in the queue, Peek(2) returns
        // End.
        while (ahead_.size() <= ahead && (ahead_.empty() || ahead_.back().kind != Tok::End))
            ahead_.push_back(lexer_.Next());
        return ahead_[std::min(ahead, ahead_.size() - 1)];
    }
    // The current token, then the next one is current; the End token stays current. The reference
    // stays valid until the next call.
    const Token& Take() {
        const Token& t = Peek();
        if (t.kind == Tok::End) return t;
        // Moved out before the pop destroys the element. From here on a reference obtained from
        // Peek to this token is dead, so callers copy what they need before they call Take.
        taken_ = std::move(ahead_.front());
        ahead_.pop_front();
        return taken_;
    }
    static bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.text[0] == c; }
    void Expect(char c) {
        if (!IsPunct(Peek(), c)) Error(Peek(), std::string("'") + c + "' expected");
        Take();
    }
    std::string ExpectIdent(const char* what) {
        if (Peek().kind != Tok::Ident) Error(Peek(), std::string(what) + " expected");
        return Take().text;
    }
    // Called on entry to each object and value. It bounds the recursion, so deeply nested input
    // ends in an error and not in an exhausted stack. Depths 0 to 63 pass.
    void Deeper(int depth, const Token& at) const {
        if (depth >= kMaxNesting) Error(at, "Nesting too deep");
    }

    Object ParseObject(int depth) {
        Deeper(depth, Peek());
        Object o;
        o.line = Peek().line;
        // Needs three identifiers in a row, because inline is no reserved word: "inline TFrame F"
        // marks an inline object, while "inline F {" is an object whose class is named inline.
        if (Peek().kind == Tok::Ident && Peek().text == "inline" && Peek(1).kind == Tok::Ident &&
            Peek(2).kind == Tok::Ident) {
            Take();
            o.isInline = true;
        }
        o.className = ExpectIdent("Class name");
        o.name = ExpectIdent("Component name");
        Expect('{');
        for (;;) {
            const Token& t = Peek();
            if (IsPunct(t, '}')) {
                Take();
                return o;
            }
            if (t.kind != Tok::Ident) Error(t, "Property or object expected");
            // One token of look-ahead decides: "Width =" and "Font.Size" begin a property, "TPanel
            // P" a child object. Both may be mixed in the text, but they go into separate lists,
            // so their relative order is not kept.
            const Token& next = Peek(1);
            if (IsPunct(next, '=') || IsPunct(next, '.')) {
                o.properties.push_back(ParseProperty(depth));
            } else if (next.kind == Tok::Ident) {
                o.children.push_back(ParseObject(depth + 1));
            } else {
                Error(next, "'=' expected");
            }
        }
    }

    Property ParseProperty(int depth) {
        Property p;
        p.line = Peek().line;
        p.name = ExpectIdent("Property name");
        // The path is joined from tokens, so "Font . Size" with blanks gives the same name as
        // "Font.Size".
        while (IsPunct(Peek(), '.')) {
            Take();
            p.name += '.';
            p.name += ExpectIdent("Property name");
        }
        Expect('=');
        // The value counts as one level deeper than its owner, so objects, lists and collections
        // all draw on the same nesting limit.
        p.value = ParseValue(depth + 1);
        return p;
    }

    Value ParseValue(int depth) {
        Deeper(depth, Peek());
        // Valid only until the first Take below, so each case reads what it needs from t
        // beforehand and uses v or Peek afterwards.
        const Token& t = Peek();
        Value v;
        v.line = t.line;
        switch (t.kind) {
        case Tok::Integer:
            v.kind = ValueKind::Integer;
            v.integer = t.integer;
            v.hex = t.hex;
            Take();
            return v;
        case Tok::Float:
            v.kind = ValueKind::Float;
            v.real = t.real;
            Take();
            return v;
        case Tok::String:
            v.kind = ValueKind::String;
            v.text = Take().text;
            // Joins the pieces into one value, so a long text can be spread over several lines.
            // "a" + "b" gives ab, and the split is not remembered.
            while (IsPunct(Peek(), '+')) {
                Take();
                if (Peek().kind != Tok::String) Error(Peek(), "String expected after '+'");
                v.text += Take().text;
            }
            return v;
        case Tok::Hex:
            v.kind = ValueKind::Binary;
            v.text = Take().text;
            while (IsPunct(Peek(), '+')) {
                Take();
                if (Peek().kind != Tok::Hex) Error(Peek(), "Binary data expected after '+'");
                v.text += Take().text;
            }
            return v;
        case Tok::Res:
            v.kind = ValueKind::Binary;
            v.resource = Take().text;
            // An empty name must not get through: an empty resource field is how PrintValue
            // recognises a value that carries its own bytes.
            if (v.resource.empty()) Fail(file_, v.line, "Empty resource name");
            return v;
        case Tok::Ident: {
            std::string id = Take().text;
            if (plat::SameText(id, "True")) v.kind = ValueKind::True;
            else if (plat::SameText(id, "False")) v.kind = ValueKind::False;
            else if (plat::SameText(id, "nil")) v.kind = ValueKind::Nil;
            else {
                v.kind = ValueKind::Ident;
                v.text = std::move(id);
            }
            return v;
        }
        case Tok::Punct:
            if (IsPunct(t, '[')) {
                Take();
                v.kind = ValueKind::Set;
                // The empty set is settled here, so the loop below can demand a member after each
                // comma and refuses [a,].
                if (IsPunct(Peek(), ']')) {
                    Take();
                    return v;
                }
                for (;;) {
                    v.members.push_back(ExpectIdent("Set member"));
                    if (IsPunct(Peek(), ']')) {
                        Take();
                        return v;
                    }
                    Expect(',');
                }
            }
            if (IsPunct(t, '(')) {
                Take();
                v.kind = ValueKind::List;
                // Items follow one another without commas: (1 2.5e3) has two. Strings joined by +
                // count as one item, so ("a" + "b" "c") has two as well.
                while (!IsPunct(Peek(), ')')) {
                    if (Peek().kind == Tok::End) Error(Peek(), "')' expected");
                    v.items.push_back(ParseValue(depth + 1));
                }
                Take();
                return v;
            }
            if (IsPunct(t, '<')) {
                Take();
                v.kind = ValueKind::Collection;
                // Needs no test of its own for the end of the text: End is no identifier, so it
                // fails the check for item.
                while (!IsPunct(Peek(), '>')) {
                    if (Peek().kind != Tok::Ident || !plat::SameText(Peek().text, "item")) Error(Peek(), "'item' expected");
                    Item item;
                    item.line = Take().line;
                    Expect('{');
                    while (!IsPunct(Peek(), '}')) {
                        if (Peek().kind != Tok::Ident) Error(Peek(), "Property name expected");
                        // An item holds properties only, no child objects. Its values lie two
                        // levels below the collection, one for the item and one for the property.
                        item.properties.push_back(ParseProperty(depth + 1));
                    }
                    Take();
                    v.collection.push_back(std::move(item));
                }
                Take();
                return v;
            }
            break;
        case Tok::End: Error(t, "Value expected at the end of the file");
        }
        Error(t, "Value expected");
    }

    Lexer& lexer_;
    // Tokens read but not yet taken, the current one in front. The grammar looks at most two past
    // the current token, so the queue stays short.
    std::deque<Token> ahead_;
    Token taken_;
    const std::string& file_;
};

// ---- printing ----

void Indent(std::string& out, int n) { out.append(static_cast<std::size_t>(n), ' '); }

// Escapes quotes, backslashes and control characters, which keeps the literal on one line as
// StringBody requires. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable.
void PrintString(std::string& out, const std::string& s) {
    out += '"';
    // Unsigned, so that the bytes of a UTF-8 sequence do not compare as below 0x20 and get escaped
    // one by one.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%X}", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void PrintHex(std::string& out, std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// Declared ahead because values and properties print each other: a collection value contains
// properties.
void PrintValue(std::string& out, const Value& v, int indent);

void PrintProperty(std::string& out, const Property& p, int indent) {
    Indent(out, indent);
    out += p.name;
    out += " = ";
    PrintValue(out, p.value, indent);
    out += '\n';
}

void PrintValue(std::string& out, const Value& v, int indent) {
    switch (v.kind) {
    case ValueKind::Integer:
        // A negative number is written in decimal even when marked hex, since the lexer accepts no
        // sign before 0x. Otherwise at least eight digits are written: 0x10 becomes 0x00000010.
        if (v.hex && v.integer >= 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v.integer));
            out += buf;
        } else {
            out += std::to_string(v.integer);
        }
        return;
    // A whole number prints without a point, so a float of 2 reads back as an Integer; that prints
    // as 2 again and the text stays the same.
    case ValueKind::Float: out += FloatText(v.real); return;
    case ValueKind::String: PrintString(out, v.text); return;
    case ValueKind::Ident: out += v.text; return;
    case ValueKind::False: out += "False"; return;
    case ValueKind::True: out += "True"; return;
    case ValueKind::Nil: out += "nil"; return;
    case ValueKind::Set:
        out += '[';
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            if (i > 0) out += ", ";
            out += v.members[i];
        }
        out += ']';
        return;
    case ValueKind::List:
        out += '(';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            if (i > 0) out += ' ';
            PrintValue(out, v.items[i], indent);
        }
        out += ')';
        return;
    case ValueKind::Collection:
        if (v.collection.empty()) {
            out += "<>";
            return;
        }
        out += "<\n";
        for (const Item& item : v.collection) {
            Indent(out, indent + 2);
            out += "item {\n";
            for (const Property& p : item.properties) PrintProperty(out, p, indent + 4);
            Indent(out, indent + 2);
            out += "}\n";
        }
        // The closing bracket lines up with the property that owns the collection. No line break
        // follows, because PrintProperty adds it.
        Indent(out, indent);
        out += '>';
        return;
    case ValueKind::Binary:
        if (!v.resource.empty()) {
            out += "res";
            PrintString(out, v.resource);
            return;
        }
        // Lines of 32 bytes joined by "+".
        for (std::size_t start = 0; start == 0 || start < v.text.size(); start += 32) {
            // The loop's start == 0 test forces one round for empty data, so it is written as x""
            // and not left out. With 33 bytes there are two rounds, the second holding a single
            // byte.
            if (start > 0) {
                out += '\n';
                Indent(out, indent + 2);
                out += "+ ";
            }
            out += "x\"";
            PrintHex(out, std::string_view(v.text).substr(start, 32));
            out += '"';
        }
        return;
    }
}

// Writes the properties before the child objects, whatever their order in the text that was read;
// this is part of what makes the layout canonical.
void PrintObject(std::string& out, const Object& o, int indent) {
    Indent(out, indent);
    if (o.isInline) out += "inline ";
    out += o.className;
    out += ' ';
    out += o.name;
    out += " {\n";
    for (const Property& p : o.properties) PrintProperty(out, p, indent + 2);
    for (const Object& c : o.children) PrintObject(out, c, indent + 2);
    Indent(out, indent);
    out += "}\n";
}

}  // namespace

Object ParseText(std::string_view text, const std::string& fileName) {
    // A byte-order mark is allowed at the start of a UTF-8 file.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Lexer and parser only refer to the text, the file name and each other, so they must not
    // outlive this call. The returned tree owns copies of its strings.
    Lexer lexer(text, fileName);
    Parser parser(lexer, fileName);
    return parser.Form();
}

std::string PrintText(const Object& object) {
    std::string out;
    PrintObject(out, object, 0);
    return out;
}

// The value is laid out as if its property began in the first column, and no line break follows
// it.
std::string PrintValueText(const Value& value) {
    std::string out;
    PrintValue(out, value, 0);
    return out;
}

std::string FloatText(long double value) {
    // The text form has no spelling for infinity or NaN, and the search for the exponent below
    // relies on a finite number.
    if (!std::isfinite(value)) throw plat::EInvalidOp();
    // Also covers negative zero, which would otherwise come out as -0.
    if (value == 0) return "0";
    // 15 significant digits, then the layout of the run time's general format.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14Le", value);
    std::string s(buf);
    auto e = s.find('e');
    // Taken from the rounded text and not computed from the value, since rounding can carry:
    // 9.9999999999999999 prints as 1.00000000000000e+01 and so gives 10.
    int exponent = std::stoi(s.substr(e + 1));
    std::string mantissa = s.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)  // whatever the C locale's decimal point, only the digits count
        if (IsDigit(c)) digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    // Plain notation covers exponents -5 to 14: 0.00001 is written out but 0.000001 becomes 1E-6,
    // and 1E15 is the first large value with an exponent.
    if (exponent < -5 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += "0.";
        // The first digit stands at place -exponent after the point, so one zero fewer goes before
        // it: 0.05 has exponent -2 and gets one zero.
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // The number of digits before the point. For 1500 the digits are 15 and four are needed,
        // so two zeros are added; for 1.5 one is needed and the 5 goes after the point.
        auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits;
            out.append(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits);
            out += '.';
            out += digits.substr(intDigits);
        }
    }
    return out;
}

}  // namespace ui::form
