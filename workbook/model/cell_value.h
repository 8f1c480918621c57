// The value of a cell: a tagged value whose type codes are those of OLE
// variants, so that the reader, the writer and callers agree on the kinds a
// cell can hold.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace xls {

// The error values a cell can hold, by their codes in the file format.
enum TCellError : std::uint8_t {
    ceNull = 0x00,   // #NULL!
    ceDiv0 = 0x07,   // #DIV/0!
    ceValue = 0x0F,  // #VALUE!
    ceRef = 0x17,    // #REF!
    ceName = 0x1D,   // #NAME?
    ceNum = 0x24,    // #NUM!
    ceNA = 0x2A,     // #N/A
};
inline bool IsCellErrorCode(std::int64_t code) {
    return code == ceNull || code == ceDiv0 || code == ceValue || code == ceRef || code == ceName || code == ceNum ||
           code == ceNA;
}

// Type codes of a cell value (OLE VARIANT codes, plus the two string kinds of
// the run time's own variant).
enum TVarType : std::uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,   // 16-bit integer
    varInteger = 3,    // 32-bit integer
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,   // fixed point, 4 decimals, held as the scaled integer
    varDate = 7,       // days since 30 Dec 1899, time as fraction
    varOleStr = 8,     // UTF-16 string
    varDispatch = 9,
    varError = 10,
    varBoolean = 11,
    varVariant = 12,
    varUnknown = 13,
    varShortInt = 16,  // 8-bit signed
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 256,   // 8-bit string in the library code page
    varUString = 258,  // UTF-16 string
};

// The number kinds: integers of every width, floats and currency. A date is
// a number of its own kind, and a Boolean is not a number.
inline bool IsNumberKind(std::uint16_t kind) {
    return (kind >= varSmallint && kind <= varCurrency) || kind == varShortInt || (kind >= varByte && kind <= varInt64);
}

// The date value (days since 30 December 1899) of a date serial of the file
// format (day 1 is 1 January 1900; the format counts a 29 February 1900, whose
// serial 60 and its times are read as 1 March), and back. In the 1904 date
// system day 0 is 1 January 1904, and there is no 29 February 1900 to count.
// Neither is exact for every serial (adding days drops low bits of a time):
// a cell keeps the serial it was read with (TCell::SetDateFromFile).
double DateSerialToDate(double serial, bool date1904 = false);
double ExcelDateSerial(double date, bool date1904 = false);
// Days from the 1900 system's day 0 (30 December 1899) to 1 January 1904.
inline constexpr double kDate1904Offset = 1462;

class TCellValue {
public:
    using Payload = std::variant<std::monostate, std::int64_t, double, bool, std::string, std::u16string>;

    TCellValue() = default;  // empty
    TCellValue(double v) : data_(v), type_(varDouble) {}
    TCellValue(int v) : data_(std::int64_t{v}), type_(varInteger) {}
    TCellValue(std::int64_t v) : data_(v), type_(varInt64) {}
    TCellValue(bool v) : data_(v), type_(varBoolean) {}
    TCellValue(std::u16string v) : data_(std::move(v)), type_(varUString) {}
    TCellValue(const char16_t* v) : TCellValue(std::u16string(v)) {}

    static TCellValue Null() { return TCellValue(varNull, std::monostate{}); }
    static TCellValue Date(double days) { return TCellValue(varDate, days); }
    static TCellValue Currency(std::int64_t scaled) { return TCellValue(varCurrency, scaled); }
    static TCellValue OleStr(std::u16string text) { return TCellValue(varOleStr, std::move(text)); }
    static TCellValue AnsiString(std::string text) { return TCellValue(varString, std::move(text)); }
    // An error value (#NULL!, #DIV/0!, ...) by its code in the file format.
    static TCellValue Error(std::uint8_t code) { return TCellValue(varError, std::int64_t{code}); }
    // Any type code with any payload; used for kinds a cell does not accept.
    static TCellValue OfType(std::uint16_t type, Payload data) { return TCellValue(type, std::move(data)); }

    std::uint16_t VarType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsString() const { return type_ == varOleStr || type_ == varString || type_ == varUString; }
    bool IsError() const { return type_ == varError; }
    // The format's code of an error value; 0 for other kinds.
    std::uint8_t ErrorCode() const {
        const auto* code = std::get_if<std::int64_t>(&data_);
        return type_ == varError && code ? static_cast<std::uint8_t>(*code) : 0;
    }
    const Payload& Data() const { return data_; }

    // Numeric value of a number, date, currency or Boolean kind (currency
    // unscaled); 0 for other kinds.
    double AsDouble() const {
        if (const auto* d = std::get_if<double>(&data_)) return *d;  // the common case, kept inline
        return OtherAsDouble();
    }
    // Text of a UTF-16 string kind, or of an 8-bit string converted with the
    // library code page; empty for other kinds.
    std::u16string AsWide() const;

    bool operator==(const TCellValue&) const = default;

private:
    double OtherAsDouble() const;
    TCellValue(std::uint16_t type, Payload data) : data_(std::move(data)), type_(type) {}

    // The type code after the payload fills the payload's tail padding: a
    // sheet holds very many values.
    [[no_unique_address]] Payload data_;
    std::uint16_t type_ = varEmpty;
};

}  // namespace xls
