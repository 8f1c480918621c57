/*
 * Turns numeric error codes into the texts that EXLSError carries. The three ways of building the
 * exception start from the same table lookup and differ only in what they do with a "%s" or with
 * added text.
 */
#include "workbook/common/errors.h"

#include <array>

namespace xls {

namespace {
// The position in the array is the error code, so the order must follow XLSErrorCode; the last
// index, 17, is xeWorkbookStream.
constexpr std::array<std::string_view, 18> kMessages = {
    "",
    "Buffer size is too small.",
    "Stream not found: %s. File format is not Excel 97 or higher.",
    "Invalid cell value or type.",
    "Invalid cell property value.",
    "Invalid row or column number.",
    "Invalid or duplicated sheet name.",
    "Sheet name must have a length 1..255.",
    "Invalid formula.",
    "Invalid function in formula: %s.",
    "String constants in formula must have a length 0..255.",
    "Invalid range name: %s.",
    "There are no sheets in the workbook.",
    "Formula not recognized.",
    "Invalid data. Error in link table.",
    "Invalid data. Error in drawing stream.",
    "Invalid data. Error in hyperlink.",
    "Invalid data. Error in workbook stream.",
};
}  // namespace

std::string_view XLSErrorMessage(std::uint8_t code) {
    return code < kMessages.size() ? kMessages[code] : std::string_view{};
}

EXLSError::EXLSError(std::uint8_t code) : EXLSError(code, std::string(XLSErrorMessage(code))) {}

EXLSError EXLSError::Formatted(std::uint8_t code, std::initializer_list<std::string_view> args) {
    std::string_view pattern = XLSErrorMessage(code);
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            // A placeholder with no argument left vanishes, and surplus arguments are ignored.
            // Code 9 with "FOO" gives "Invalid function in formula: FOO."
            if (arg != args.end()) out += *arg++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return EXLSError(code, out);
}

EXLSError EXLSError::WithText(std::uint8_t code, std::string_view text) {
    std::string out(XLSErrorMessage(code));
    out += ' ';
    out += text;
    return EXLSError(code, out);
}

}  // namespace xls
