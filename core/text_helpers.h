// Text helpers shared by both programs: the string splitter of the settings
// and project files, file names without extension, and the decimal point of
// number conversions.
#pragma once

#include <string>
#include <vector>

namespace core {

using TStrArray = std::vector<std::string>;

// Splits text at one separator character: leading separators are skipped, a
// run of separators starts one new element, a trailing empty element is dropped.
TStrArray SplitString(const std::string& text, char separator);

// The name part of a path cut before its first point ("" for "").
std::string FileNameWithoutExt(const std::string& path);
// Makes "." the decimal separator of every number conversion of the process.
void SetPointDecimalSeparator();

}  // namespace core
