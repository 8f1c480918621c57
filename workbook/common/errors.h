// The workbook library's exception: a numeric code and a fixed message per code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/base/exceptions.h"

namespace xls {

// Error codes of EXLSError; each has one fixed message (see XLSErrorMessage).
enum XLSErrorCode : std::uint8_t {
    xeBufferTooSmall = 1,
    xeStreamNotFound = 2,          // "%s" = the stream name
    xeInvalidCellValue = 3,
    xeInvalidCellProperty = 4,
    xeInvalidRowOrColumn = 5,
    xeInvalidSheetName = 6,
    xeSheetNameLength = 7,
    xeInvalidFormula = 8,
    xeInvalidFunction = 9,         // "%s" = the function name
    xeFormulaStringTooLong = 10,
    xeInvalidRangeName = 11,       // "%s" = the range name
    xeNoSheets = 12,
    xeFormulaNotRecognized = 13,
    xeLinkTable = 14,
    xeDrawingStream = 15,
    xeHyperlink = 16,
    // The record stream itself is damaged: it does not begin with the
    // workbook globals, ends inside a part, or a record is cut short.
    xeWorkbookStream = 17,
};

// The fixed message of a code; empty for 0 and for codes outside the table.
std::string_view XLSErrorMessage(std::uint8_t code);

class EXLSError : public plat::Exception {
public:
    // The table text unchanged.
    explicit EXLSError(std::uint8_t code);

    // The table text with each "%s" replaced by the next argument, in order.
    static EXLSError Formatted(std::uint8_t code, std::initializer_list<std::string_view> args);
    // The table text, one blank, then `text`.
    static EXLSError WithText(std::uint8_t code, std::string_view text);

    std::uint8_t Code() const { return code_; }

private:
    EXLSError(std::uint8_t code, const std::string& message) : plat::Exception(message), code_(code) {}
    std::uint8_t code_;
};

}  // namespace xls
