/*
 * Splits strings, builds paths, reads numbers from text files line by line, and picks contact
 * texts and the help document by language. The numeric readers share one error helper, so a bad
 * line is reported with its number and content. The functions keep no state here, but they depend
 * on the process-wide language, and on the reader's position, which each read moves forward.
 */
#include "core/shared_utils.h"

#include <optional>

#include "core/localization.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/number_text.h"
#include "platform/base/services.h"

namespace core {

// No element of the result is ever empty. With ';' as separator, ";;a;;b;" gives "a" and "b",
// while an empty text or one made only of separators gives an empty list.
TStrArray SplitString(const std::string& text, char separator) {
    TStrArray result(1);
    std::size_t i = 0;
    while (i < text.size() && text[i] == separator) ++i;
    for (; i < text.size(); ++i) {
        if (text[i] != separator) {
            result.back() += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == separator) {
            // Part of a run: only its last separator starts a new element.
        } else {
            result.emplace_back();
        }
    }
    // The last element is empty after a trailing separator, or when nothing was collected at all.
    if (result.back().empty()) result.pop_back();
    return result;
}

std::string GetSpecialFolderPath(int folder) {
    if (folder == CSIDL_COMMON_APPDATA) return plat::CommonAppDataFolder();
    return {};
}

std::string GetCommonAppDataFolder() { return GetSpecialFolderPath(CSIDL_COMMON_APPDATA); }

// The closing slash lets callers append a file name directly.
std::string GetFamilyDataFolder() { return GetCommonAppDataFolder() + "/Orvane/Morvel/"; }

std::string ContactDevelopersText() {
    if (IsEnglish())
        return "\r\n\r\nPlease report this to the developers of the program, describing what you were doing "
               "when it happened:\r\nOrvane, e-mail: support@orvane.example";
    return "\r\n\r\nПожалуйста, сообщите об этом разработчикам программы и опишите, что вы делали, "
           "когда это случилось:\r\nOrvane, e-mail: support@orvane.example";
}

std::string DeveloperContacts(int variant) {
    if (variant != 0) {
        if (IsEnglish()) return "Orvane\r\nE-mail: support@orvane.example\r\nWeb: https://orvane.example";
        return "Orvane\r\nЭл. почта: support@orvane.example\r\nСайт: https://orvane.example";
    }
    if (IsEnglish()) return "Developed by Orvane.\r\nQuestions and suggestions: support@orvane.example";
    return "Разработка: Orvane.\r\nВопросы и предложения: support@orvane.example";
}

std::string FileNameWithoutExt(const std::string& path) {
    if (path.empty()) return {};
    std::size_t start = path.find_last_of("\\/:");
    std::string name = start == std::string::npos ? path : path.substr(start + 1);
    // The search is for the first point, so "plan.v2.txt" gives "plan", and a name that begins
    // with a point gives "".
    std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void SetPointDecimalSeparator() { plat::SetDecimalSeparator('.'); }

std::string ReadLine(plat::TextFileReader& file) { return file.ReadLine(); }

// The text is not checked to be a number; ReadFloat does that.
std::string ReadFloatText(plat::TextFileReader& file) {
    std::string line = ReadLine(file);
    for (char& c : line)
        if (c == ',') c = '.';
    return line;
}

namespace {

// The conversion error of a line that should hold a number: names the line and
// says what was found, so the user can mend the file.
[[noreturn]] void ThrowNotANumber(int lineNumber, bool atEnd, const std::string& line, const char* what) {
    std::string where = "Line " + std::to_string(lineNumber);
    // The end of the file is tested first, because a line read there is also empty and would be
    // reported as an empty line.
    if (atEnd) throw plat::EConvertError("The file ends before line " + std::to_string(lineNumber) + ", where " +
                                         what + " is expected.");
    if (line.empty()) throw plat::EConvertError(where + " is empty, where " + what + " is expected.");
    throw plat::EConvertError(where + ": '" + line + "' is not " + what + ".");
}

}  // namespace

std::int32_t ReadInt(plat::TextFileReader& file) {
    // Position and end-of-file state are taken before the read, which changes both.
    int lineNumber = file.LineNumber() + 1;
    bool atEnd = file.Eof();
    std::string line = ReadLine(file);
    std::optional<int> value = plat::TryStrToInt(line);
    if (!value) ThrowNotANumber(lineNumber, atEnd, line, "a whole number");
    return *value;
}

double ReadFloat(plat::TextFileReader& file) {
    int lineNumber = file.LineNumber() + 1;
    bool atEnd = file.Eof();
    std::string line = ReadLine(file);
    // Commas are replaced in a copy, so an error message quotes the line as the file has it. "3,5"
    // is read as 3.5.
    std::string text = line;
    for (char& c : text)
        if (c == ',') c = '.';
    std::optional<double> value = plat::TryStrToFloat(text);
    if (!value) ThrowNotANumber(lineNumber, atEnd, line, "a number");
    return *value;
}

void OpenHelpPdf(const std::string& folder, const std::string& baseName) {
    std::string name = baseName + (IsEnglish() ? "_en.pdf" : "_ru.pdf");
    // With no folder, the bare file name is passed on.
    plat::Shell().Open(folder.empty() ? name : plat::JoinPath(folder, name));
}

}  // namespace core
