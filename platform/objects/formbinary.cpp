// The binary form encoding: the value codes of the run time's form streams
// (list $01 … end of list $00, integers of 8/16/32/64 bits, 10-byte extended
// floats, strings, identifiers, sets, binary data, collections) and, around
// them, objects as class name, component name, properties and children. Every
// length is checked against the bytes that are left before anything is allocated.
#include "platform/objects/formvalue.h"

#include "platform/objects/object.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ui::form {

namespace {

// Each value starts with one of these code bytes. vaNull has no case in ReadValue, so a zero byte
// can close a list or collection without being mistaken for an item. The numbers are part of the
// stored format and match TValueType in filer.h.
enum Code : std::uint8_t {
    vaNull = 0x00, vaList = 0x01, vaInt8 = 0x02, vaInt16 = 0x03, vaInt32 = 0x04, vaExtended = 0x05,
    vaString = 0x06, vaIdent = 0x07, vaFalse = 0x08, vaTrue = 0x09, vaBinary = 0x0A, vaSet = 0x0B,
    vaLString = 0x0C, vaNil = 0x0D, vaCollection = 0x0E, vaInt64 = 0x13, vaUTF8String = 0x14,
};
// It shares its position with a class name's length byte: 0xF1 is 241, above the 200 that
// PutObject allows, so one peeked byte tells the two apart.
constexpr std::uint8_t kInlineFlag = 0xF1;  // before the class name of an inline object
constexpr std::size_t kMaxClassName = 200;  // so that a class name's length byte never reads as the flag
const char kSignature[] = "KVF0";

// A forward-only cursor over the encoded bytes. Reads check the remaining length before they
// advance, so pos_ stays at or below the size, and a failure leaves by an EReadError exception
// rather than a partial result.
class BinaryReader {
public:
    BinaryReader(std::string_view bytes, const std::string& file) : b_(bytes), file_(file) {}

    // The offset is where the cursor stands now, which is often past the faulty item: an unknown
    // value code at offset 10 is reported as offset 11, because Byte has already consumed it.
    [[noreturn]] void Error(const std::string& message) const {
        throw EReadError(file_ + ":offset " + std::to_string(pos_) + ": " + message);
    }
    bool AtEnd() const { return pos_ >= b_.size(); }
    std::size_t Pos() const { return pos_; }
    void Need(std::size_t n) const {
        // Comparing with the bytes left, rather than testing pos_ + n, avoids overflow for a huge
        // n. The subtraction can't wrap because pos_ doesn't pass the size.
        if (n > b_.size() - pos_) Error("Unexpected end of the form data");
    }
    std::uint8_t Byte() {
        Need(1);
        return static_cast<std::uint8_t>(b_[pos_++]);
    }
    std::uint8_t PeekByte() const {
        Need(1);
        return static_cast<std::uint8_t>(b_[pos_]);
    }
    std::uint64_t Unsigned(int size) {
        Need(static_cast<std::size_t>(size));
        std::uint64_t v = 0;
        // The lowest byte comes first: 0x34 0x12 gives 0x1234. The cast to an unsigned byte comes
        // before widening, since a signed char of 0x80 or more would otherwise fill the upper bits
        // with ones.
        for (int i = 0; i < size; ++i) v |= std::uint64_t{static_cast<std::uint8_t>(b_[pos_ + static_cast<std::size_t>(i)])} << (8 * i);
        pos_ += static_cast<std::size_t>(size);
        return v;
    }
    // Takes the count as 64 bits so that a length read from the data is compared in full before it
    // is narrowed or any string is allocated.
    std::string Bytes(std::uint64_t n, const char* what) {
        if (n > b_.size() - pos_) Error(std::string(what) + " longer than the file");
        std::string s(b_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }
    std::string ShortString() { return Bytes(Byte(), "String"); }

    // Decodes one value, calling itself for list items and, through ReadProperties, for the
    // properties of collection items. The depth limit bounds that recursion, so deeply nested
    // input ends in an error instead of exhausting the stack.
    Value ReadValue(int depth) {
        if (depth >= kMaxNesting) Error("Nesting too deep");
        Value v;
        // Binary data has no lines, so the line field carries the byte offset of the value's code,
        // capped at the largest int.
        v.line = static_cast<int>(std::min<std::size_t>(pos_, std::numeric_limits<int>::max()));
        std::uint8_t code = Byte();
        switch (code) {
        case vaInt8:
            v.kind = ValueKind::Integer;
            // The cast to the signed type of the same width restores the sign: byte 0xFF is read
            // as 255 and becomes -1. The wider cases work the same way.
            v.integer = static_cast<std::int8_t>(Unsigned(1));
            return v;
        case vaInt16:
            v.kind = ValueKind::Integer;
            v.integer = static_cast<std::int16_t>(Unsigned(2));
            return v;
        case vaInt32:
            v.kind = ValueKind::Integer;
            v.integer = static_cast<std::int32_t>(Unsigned(4));
            return v;
        case vaInt64:
            v.kind = ValueKind::Integer;
            v.integer = static_cast<std::int64_t>(Unsigned(8));
            return v;
        case vaExtended: {
            // Eight mantissa bytes come first, then two bytes with the sign in the top bit and the
            // exponent in the other 15. Separate statements fix the order of the two reads.
            std::uint64_t mantissa = Unsigned(8);
            auto se = static_cast<std::uint16_t>(Unsigned(2));
            int exponent = se & 0x7FFF;
            bool negative = (se & 0x8000) != 0;
            // An exponent with all bits set marks infinity or NaN in the extended format.
            if (exponent == 0x7FFF) Error("Invalid float value");
            // The mantissa holds its leading bit explicitly, so it is scaled down by 63 bits
            // besides the bias of 16383. For 1.0 the mantissa is 2^63 and the exponent 16383,
            // giving 2^63 · 2^-63.
            long double x = mantissa == 0 ? 0.0L : std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
            // The sign is applied only afterwards, so x is not negative here and one upper bound
            // is enough. Values beyond the range of double are refused even where long double
            // could hold them.
            if (!std::isfinite(x) || x > std::numeric_limits<double>::max()) Error("Float out of range");
            v.kind = ValueKind::Float;
            v.real = negative ? -x : x;
            return v;
        }
        case vaString:
            v.kind = ValueKind::String;
            v.text = ShortString();
            return v;
        case vaLString:
        // Both long forms give the same String value, so the original code is not kept; PutValue
        // picks one again from the length.
        case vaUTF8String:
            v.kind = ValueKind::String;
            v.text = Bytes(Unsigned(4), "String");
            return v;
        case vaIdent:
            v.kind = ValueKind::Ident;
            v.text = ShortString();
            if (!IsValidIdent(v.text)) Error("Invalid identifier");
            return v;
        case vaFalse: v.kind = ValueKind::False; return v;
        case vaTrue: v.kind = ValueKind::True; return v;
        case vaNil: v.kind = ValueKind::Nil; return v;
        case vaBinary:
            v.kind = ValueKind::Binary;
            v.text = Bytes(Unsigned(4), "Binary property");
            return v;
        case vaSet:
            v.kind = ValueKind::Set;
            for (;;) {
                std::string member = ShortString();
                // A zero length byte, read as an empty name, ends the set.
                if (member.empty()) return v;
                if (!IsValidIdent(member)) Error("Invalid set member");
                v.members.push_back(std::move(member));
            }
        case vaList:
            v.kind = ValueKind::List;
            while (PeekByte() != vaNull) v.items.push_back(ReadValue(depth + 1));
            // Steps over the end mark that the loop only peeked at. If the data runs out before
            // the mark, PeekByte raises the error.
            ++pos_;
            return v;
        case vaCollection:
            v.kind = ValueKind::Collection;
            while (PeekByte() != vaNull) {
                Item item;
                item.line = static_cast<int>(std::min<std::size_t>(pos_, std::numeric_limits<int>::max()));
                // An item opens with vaList but has no end mark of its own beyond the empty name
                // that closes its properties. The next byte is therefore another vaList or the end
                // of the collection.
                if (Byte() != vaList) Error("Collection item expected");
                ReadProperties(item.properties, depth + 1);
                v.collection.push_back(std::move(item));
            }
            ++pos_;
            return v;
        default: Error("Invalid value code " + std::to_string(code));
        }
    }

    // Reads name and value pairs until an empty name, whose zero length byte is the end mark.
    // Objects and collection items share this layout.
    void ReadProperties(std::vector<Property>& out, int depth) {
        for (;;) {
            std::size_t at = pos_;
            std::string name = ShortString();
            if (name.empty()) return;
            Property p;
            p.line = static_cast<int>(std::min<std::size_t>(at, std::numeric_limits<int>::max()));
            // Dotted paths: identifiers joined by ".".
            std::size_t start = 0;
            for (;;) {
                auto dot = name.find('.', start);
                // Checks the path part by part: for "Font.Name" it tests "Font" from 0 to the dot
                // at 4, then "Name" from 5 to the end.
                if (!IsValidIdent(std::string_view(name).substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
                    Error("Invalid property name");
                if (dot == std::string::npos) break;
                start = dot + 1;
            }
            p.name = std::move(name);
            p.value = ReadValue(depth + 1);
            out.push_back(std::move(p));
        }
    }

    // Reads the class name, component name, properties and children, in the order PutObject writes
    // them. Objects and the values inside them count against the same nesting limit.
    Object ReadObject(int depth) {
        if (depth >= kMaxNesting) Error("Nesting too deep");
        Object o;
        o.line = static_cast<int>(std::min<std::size_t>(pos_, std::numeric_limits<int>::max()));
        if (PeekByte() == kInlineFlag) {
            ++pos_;
            o.isInline = true;
        }
        o.className = ShortString();
        if (!IsValidIdent(o.className)) Error("Invalid class name");
        o.name = ShortString();
        if (!IsValidIdent(o.name)) Error("Invalid component name");
        ReadProperties(o.properties, depth);
        while (PeekByte() != vaNull) o.children.push_back(ReadObject(depth + 1));
        // Consumes the zero byte that closes the children. It can't be the start of a child, which
        // begins with the inline flag or a non-zero class name length.
        ++pos_;
        return o;
    }

private:
    std::string_view b_;
    // Held by reference, as the bytes are held by view, so both must outlive the reader.
    const std::string& file_;
    std::size_t pos_ = 0;
};

// Writes the low bytes of v, lowest first, as BinaryReader::Unsigned expects. Negative numbers
// arrive in two's complement: -300 in two bytes is 0xD4 0xFE.
void PutUnsigned(std::string& out, std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutShortString(std::string& out, const std::string& s) {
    // The length is a single byte, so 255 is the most it can state.
    if (s.size() > 255) throw EWriteError("Identifier too long for the binary form: " + s.substr(0, 40));
    out += static_cast<char>(s.size());
    out += s;
}

// Declared ahead because PutValue and PutProperties call each other for collections.
void PutValue(std::string& out, const Value& v);

void PutProperties(std::string& out, const std::vector<Property>& properties) {
    for (const Property& p : properties) {
        PutShortString(out, p.name);
        PutValue(out, p.value);
    }
    // The same byte as the length of an empty name, which is how ReadProperties recognises the
    // end.
    out += static_cast<char>(vaNull);
}

void PutValue(std::string& out, const Value& v) {
    switch (v.kind) {
    case ValueKind::Integer: {
        // The smallest encoding that holds the value.
        std::int64_t n = v.integer;
        // Tested from the narrowest range up. 200 doesn't fit a signed byte, so it takes vaInt16
        // and the bytes 0xC8 0x00.
        if (n >= -128 && n <= 127) {
            out += static_cast<char>(vaInt8);
            PutUnsigned(out, static_cast<std::uint64_t>(n), 1);
        } else if (n >= -32768 && n <= 32767) {
            out += static_cast<char>(vaInt16);
            PutUnsigned(out, static_cast<std::uint64_t>(n), 2);
        } else if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
            out += static_cast<char>(vaInt32);
            PutUnsigned(out, static_cast<std::uint64_t>(n), 4);
        } else {
            out += static_cast<char>(vaInt64);
            PutUnsigned(out, static_cast<std::uint64_t>(n), 8);
        }
        return;
    }
    case ValueKind::Float: {
        out += static_cast<char>(vaExtended);
        long double x = v.real;
        // signbit also sees the sign of -0.0, which a comparison with zero would lose.
        bool negative = std::signbit(x);
        x = std::fabs(x);
        std::uint64_t mantissa = 0;
        int exponent = 0;
        if (x != 0) {
            int e = 0;
            long double m = std::frexp(x, &e);  // x = m · 2^e, 0.5 <= m < 1
            // m · 2^64 lies from 2^63 up to but below 2^64, so it fits 64 bits with the top bit
            // set. For 1.0, frexp gives m = 0.5 and e = 1, hence mantissa 2^63 and exponent 16383.
            mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
            exponent = e - 1 + 16383;
        }
        PutUnsigned(out, mantissa, 8);
        PutUnsigned(out, static_cast<std::uint64_t>(exponent) | (negative ? 0x8000u : 0u), 2);
        return;
    }
    case ValueKind::String:
        if (v.text.size() <= 255) {
            out += static_cast<char>(vaString);
            PutShortString(out, v.text);
        } else {
            out += static_cast<char>(vaLString);
            PutUnsigned(out, v.text.size(), 4);
            out += v.text;
        }
        return;
    case ValueKind::Ident:
        out += static_cast<char>(vaIdent);
        PutShortString(out, v.text);
        return;
    case ValueKind::False: out += static_cast<char>(vaFalse); return;
    case ValueKind::True: out += static_cast<char>(vaTrue); return;
    case ValueKind::Nil: out += static_cast<char>(vaNil); return;
    case ValueKind::Set:
        out += static_cast<char>(vaSet);
        for (const auto& m : v.members) PutShortString(out, m);
        out += '\0';
        return;
    case ValueKind::List:
        out += static_cast<char>(vaList);
        for (const auto& item : v.items) PutValue(out, item);
        out += static_cast<char>(vaNull);
        return;
    case ValueKind::Collection:
        out += static_cast<char>(vaCollection);
        for (const auto& item : v.collection) {
            out += static_cast<char>(vaList);
            PutProperties(out, item.properties);
        }
        out += static_cast<char>(vaNull);
        return;
    case ValueKind::Binary:
        // The length field has four bytes; a larger size would be cut off and the data after it
        // misread.
        if (v.text.size() > 0xFFFFFFFFu) throw EWriteError("Binary property too large");
        out += static_cast<char>(vaBinary);
        PutUnsigned(out, v.text.size(), 4);
        out += v.text;
        return;
    }
}

void PutObject(std::string& out, const Object& o) {
    if (o.className.size() > kMaxClassName) throw EWriteError("Class name too long: " + o.className.substr(0, 40));
    if (o.isInline) out += static_cast<char>(kInlineFlag);
    PutShortString(out, o.className);
    PutShortString(out, o.name);
    PutProperties(out, o.properties);
    for (const Object& c : o.children) PutObject(out, c);
    out += static_cast<char>(vaNull);
}

}  // namespace

Object ParseBinary(std::string_view bytes, const std::string& fileName) {
    BinaryReader r(bytes, fileName);
    // substr shortens its result for input under four bytes, so short data fails this comparison
    // too. Nothing has been consumed yet, and the error names offset 0.
    if (bytes.substr(0, 4) != std::string_view(kSignature, 4)) r.Error("Not a binary form (signature missing)");
    r.Bytes(4, "Signature");
    Object root = r.ReadObject(0);
    // The root must use up the input exactly; leftover bytes are an error rather than being
    // ignored.
    if (!r.AtEnd()) r.Error("Data after the end of the form");
    return root;
}

std::string PrintBinary(const Object& object) {
    // The explicit count of 4 leaves out the literal's terminating zero.
    std::string out(kSignature, 4);
    PutObject(out, object);
    return out;
}

// Decodes a lone value with no signature or object around it, the counterpart of PrintBinaryValue.
// Errors count offsets from the start of these bytes.
Value ParseBinaryValue(std::string_view bytes, const std::string& fileName) {
    BinaryReader r(bytes, fileName);
    Value v = r.ReadValue(0);
    if (!r.AtEnd()) r.Error("Data after the end of the value");
    return v;
}

std::string PrintBinaryValue(const Value& value) {
    std::string out;
    PutValue(out, value);
    return out;
}

}  // namespace ui::form
