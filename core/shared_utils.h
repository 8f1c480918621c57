// Small services shared by both programs: the string splitter, the data folder,
// the one-value-per-line readers of the project file, the help opener and the
// developers' contact texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/text_file.h"

namespace core {

using TStrArray = std::vector<std::string>;

// Splits text at one separator character: leading separators are skipped, a
// run of separators starts one new element, a trailing empty element is dropped.
TStrArray SplitString(const std::string& text, char separator);

// Folder ids understood by GetSpecialFolderPath.
inline constexpr int CSIDL_COMMON_APPDATA = 35;
// The path of a system folder; "" when the folder is unknown or unavailable.
std::string GetSpecialFolderPath(int folder);
std::string GetCommonAppDataFolder();
// The folder of the wire catalogue: common application data + "/Orvane/Morvel/".
std::string GetFamilyDataFolder();

// Appended to the start-up failure message: begins with two line breaks.
std::string ContactDevelopersText();
// The contact block of the About box; a zero and a non-zero variant differ.
std::string DeveloperContacts(int variant);

// The name part of a path cut before its first point ("" for "").
std::string FileNameWithoutExt(const std::string& path);
// Makes "." the decimal separator of every number conversion of the process.
void SetPointDecimalSeparator();

// Readers of one value per line. A line that is not a number raises
// plat::EConvertError naming the line; at the end of the file a line reads as "".
std::string ReadLine(plat::TextFileReader& file);
std::string ReadFloatText(plat::TextFileReader& file);  // "," replaced by "."
std::int32_t ReadInt(plat::TextFileReader& file);
double ReadFloat(plat::TextFileReader& file);

// Opens folder/<baseName>_en.pdf or _ru.pdf (by the current language) with the
// desktop's default program; a failure to start it is ignored.
void OpenHelpPdf(const std::string& folder, const std::string& baseName);

}  // namespace core
