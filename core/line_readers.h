// Readers and writers of the project and climate files, which hold one value per line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/text_file.h"

namespace core {

// A line that is not a number raises plat::EConvertError naming the line; at
// the end of the file a line reads as "".
std::string ReadLine(plat::TextFileReader& file);
std::string ReadFloatText(plat::TextFileReader& file);  // "," replaced by "."
std::int32_t ReadInt(plat::TextFileReader& file);
double ReadFloat(plat::TextFileReader& file);

// A number line as FloatToStr writes it, and a "stress;tension" pair line. A project
// holds millions of these: they are made in place in the writer's buffer.
void WriteFloatLine(plat::TextFileWriter& file, double value);
void WritePairLine(plat::TextFileWriter& file, double first, double second);
void WriteIntLine(plat::TextFileWriter& file, long long value);  // as IntToStr writes it

}  // namespace core
