/*
 * Converts date serials to day counts and back, and reads a value's payload as a number or text.
 */
#include "workbook/model/cell_value.h"

#include "workbook/common/strings.h"

namespace xls {

double DateSerialToDate(double serial, bool date1904) {
    if (date1904) return serial + kDate1904Offset;
    // Serials 60 and 61 both give 61 (1 March 1900), so 60 comes back from ExcelDateSerial as 61.
    return serial < 61 ? serial + 1 : serial;
}

double ExcelDateSerial(double date, bool date1904) {
    if (date1904) return date - kDate1904Offset;
    return date < 61 ? date - 1 : date;
}

double TCellValue::OtherAsDouble() const {
    if (type_ == varError) return 0.0;  // the payload is the error's code, not a number
    if (const auto* i = std::get_if<std::int64_t>(&data_)) {
        // Currency is held scaled: 12345 reads as 1.2345.
        return type_ == varCurrency ? static_cast<double>(*i) / 10000.0 : static_cast<double>(*i);
    }
    if (const auto* b = std::get_if<bool>(&data_)) return *b ? -1.0 : 0.0;  // OLE true is -1
    return 0.0;
}

std::u16string TCellValue::AsWide() const {
    if (const auto* w = std::get_if<std::u16string>(&data_)) return *w;
    if (const auto* a = std::get_if<std::string>(&data_)) return AnsiToWideCP(*a);
    return {};
}

}  // namespace xls
