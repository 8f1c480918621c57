/*
 * Converts between numbers and text lines, one line per call, so calls must follow the order of
 * the values in the file. The readers remember where they stand before taking a line, and a failed
 * conversion raises an error with that position and the text found. The writers reserve room in
 * the text writer's buffer, format there and pass the end of the text to EndLine.
 */
#include "core/line_readers.h"
#include "platform/base/text.h"

#include <charconv>
#include <optional>

#include "core/localization.h"
#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"

namespace core {

std::string ReadLine(plat::TextFileReader& file) { return file.ReadLine(); }

std::string ReadFloatText(plat::TextFileReader& file) {
    std::string line = ReadLine(file);
    // Every comma is replaced and nothing is checked: "1,5" becomes "1.5", but "1,2,3" becomes
    // "1.2.3".
    for (char& c : line)
        if (c == ',') c = '.';
    return line;
}

namespace {

// The conversion error of a line that should hold a number: names the line and
// says what was found, so the user can mend the file.
// `what` is "English;Russian" (the Russian part in the nominative).
[[noreturn]] void ThrowNotANumber(int lineNumber, bool atEnd, const std::string& line, const char* what) {
    // The expected kind is reduced to the current language first, because FormatText inserts its
    // arguments unchanged.
    const std::string number = std::to_string(lineNumber), expected = TextOf(what);
    // Tested before the empty line, since a read at the end also gives "" and would be reported as
    // an empty line.
    if (atEnd)
        throw plat::EConvertError(FormatText("The file ends before line %1, where %2 is expected.;"
                                             "Файл кончается перед строкой %1, где ожидается %2.",
                                             {number, expected}));
    if (line.empty())
        throw plat::EConvertError(
            FormatText("Line %1 is empty, where %2 is expected.;Строка %1 пуста, а ожидается %2.", {number, expected}));
    // The quoted line may itself contain ";" or "%1": FormatText splits and scans only the
    // template, not what it inserts.
    throw plat::EConvertError(FormatText("Line %1: '%3' is not %2.;Строка %1: ожидается %2, а записано '%3'.",
                                         {number, expected, plat::Displayable(line)}));
}

}  // namespace

std::int32_t ReadInt(plat::TextFileReader& file) {
    // Position and end state are taken before the read, which changes them. After nine lines read,
    // the number is 10, the line about to be taken.
    int lineNumber = file.LineNumber() + 1;
    bool atEnd = file.Eof();
    std::string line = ReadLine(file);
    std::optional<int> value = plat::TryStrToInt(line);
    if (!value) ThrowNotANumber(lineNumber, atEnd, line, "a whole number;целое число");
    return *value;
}

double ReadFloat(plat::TextFileReader& file) {
    int lineNumber = file.LineNumber() + 1;
    bool atEnd = file.Eof();
    std::string line = ReadLine(file);
    // The comma is replaced in a copy, so an error quotes the line as it stands in the file.
    std::string text = line;
    for (char& c : text)
        if (c == ',') c = '.';
    std::optional<double> value = plat::TryStrToFloat(text);
    if (!value) ThrowNotANumber(lineNumber, atEnd, line, "a number;число");
    return *value;
}

void WriteFloatLine(plat::TextFileWriter& file, double value) {
    char* out = file.LineRoom(plat::kFloatTextBytes);
    file.EndLine(plat::FloatToChars(out, value));
}

void WritePairLine(plat::TextFileWriter& file, double first, double second) {
    // Room for two numbers and the semicolon between them.
    char* out = file.LineRoom(2 * plat::kFloatTextBytes + 1);
    out = plat::FloatToChars(out, first);
    *out++ = ';';
    file.EndLine(plat::FloatToChars(out, second));
}

void WriteIntLine(plat::TextFileWriter& file, long long value) {
    // The longest value, -9223372036854775808, has exactly 20 characters and to_chars adds no
    // terminator, so the conversion cannot run out of room.
    char* out = file.LineRoom(20);
    file.EndLine(std::to_chars(out, out + 20, value).ptr);
}

}  // namespace core
