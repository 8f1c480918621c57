/*
 * Keeps the normative climate and the load coefficients as plain values and moves them to and from
 * text, line by line. No value is labelled in the text, so the order of reads has to mirror the
 * matching writer. TProject in core/crossing.cpp drives both types: the climate is read before the
 * crossings, the coefficients after them, with a flag that tells whether heights and terrain
 * follow. Fields are assigned one by one, so an exception leaves the earlier ones already changed.
 */
#include "core/climate.h"
#include "platform/base/text.h"

#include <optional>

#include "core/line_readers.h"
#include "core/localization.h"
#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"

namespace core {

// The constructor runs this after the member initializers, so a new object starts with these
// values.
void TKlimat::SetDefaults() {
    IceThickness = 5;
    WindMax = 0;
    WindIce = 0;
    TempMin = -55;
    TempMax = 40;
    TempIce = -5;
    TempIceWind = 0;
    TempAverage = 0;
}

// Compares doubles exactly, without a tolerance: 5 and 5.0000001 differ, and a NaN makes an object
// unequal even to itself.
bool TKlimat::Equals(const TKlimat& other) const {
    return IceThickness == other.IceThickness && WindMax == other.WindMax && WindIce == other.WindIce &&
           TempMin == other.TempMin && TempMax == other.TempMax && TempIce == other.TempIce &&
           TempIceWind == other.TempIceWind && TempAverage == other.TempAverage;
}

void TKlimat::ReadFromText(plat::TextFileReader& file) {
    TempIce = ReadFloat(file);
    TempIceWind = ReadFloat(file);
    TempMax = ReadFloat(file);
    TempMin = ReadFloat(file);
    IceThickness = ReadFloat(file);
    TempAverage = ReadFloat(file);
    WindMax = ReadFloat(file);
    WindIce = ReadFloat(file);
}

void TKlimat::WriteToText(plat::TextFileWriter& file) const {
    for (double value : {TempIce, TempIceWind, TempMax, TempMin, IceThickness, TempAverage, WindMax, WindIce})
        WriteFloatLine(file, value);
}

void TKlimatKoef::SetDefaults() {
    // 1 is neutral in the products of WindFactor and IceFactor, so the defaults pass
    // CoefficientsNotBelowOne.
    WindResponsibility = WindRegional = WindReliability = 1.0;
    IceResponsibility = IceRegional = IceReliability = IceWorkConditions = 1.0;
    Height1 = Height2 = 15;
    Terrain = 1;
}

bool TKlimatKoef::Equals(const TKlimatKoef& other) const {
    return WindResponsibility == other.WindResponsibility && WindRegional == other.WindRegional &&
           WindReliability == other.WindReliability && IceResponsibility == other.IceResponsibility &&
           IceRegional == other.IceRegional && IceReliability == other.IceReliability &&
           IceWorkConditions == other.IceWorkConditions && Height1 == other.Height1 && Height2 == other.Height2 &&
           Terrain == other.Terrain;
}

// Tests the products, not the single coefficients: wind values of 0.8, 1.5 and 1 give 1.2 and
// pass.
bool TKlimatKoef::CoefficientsNotBelowOne() const { return WindFactor() >= 1 && IceFactor() >= 1; }

std::string TKlimatKoef::TerrainLetter() const {
    switch (Terrain) {
        case 1: return "A";
        case 2: return "B";
        case 3: return "C";
        // ReadFromText stores the terrain without a range check of its own, so other numbers can
        // get here.
        default: return {};
    }
}

namespace {

// A height of the height line: 15 when the text is empty.
std::int32_t HeightFromText(const std::string& text, int lineNumber) {
    if (text.empty()) return 15;
    std::optional<int> value = plat::TryStrToInt(text);
    if (!value)
        throw plat::EConvertError(FormatText("Line %1: '%2' is not a valid height (a whole number of metres).;"
                                             "Строка %1: ожидается высота (целое число метров), а записано '%2'.",
                                             {std::to_string(lineNumber), plat::Displayable(text)}));
    return *value;
}

}  // namespace

void TKlimatKoef::ReadFromText(plat::TextFileReader& file, int withHeights) {
    WindResponsibility = ReadFloat(file);
    WindRegional = ReadFloat(file);
    WindReliability = ReadFloat(file);
    IceResponsibility = ReadFloat(file);
    IceRegional = ReadFloat(file);
    IceReliability = ReadFloat(file);
    IceWorkConditions = ReadFloat(file);
    // Without the flag nothing is read past the seven coefficients, and heights held before the
    // call are replaced too.
    if (withHeights != 1) {
        Height1 = Height2 = 15;
        Terrain = 1;
        return;
    }
    // Text before the first ";" is height 1; everything after it, with every
    // further ";" dropped, is height 2.
    std::string line = ReadLine(file);
    // Taken after the read, so that an error message names the height line itself.
    int lineNumber = file.LineNumber();
    std::string first, second;
    int separators = 0;
    // "20;1;5" gives "20" and "15"; a plain "20" leaves the second part empty, which
    // HeightFromText turns into 15.
    for (char c : line) {
        if (c == ';')
            ++separators;
        else
            (separators == 0 ? first : second) += c;
    }
    Height1 = HeightFromText(first, lineNumber);
    Height2 = HeightFromText(second, lineNumber);
    Terrain = ReadInt(file);
}

void TKlimatKoef::WriteToText(plat::TextFileWriter& file, bool twoHeights) const {
    for (double value : {WindResponsibility, WindRegional, WindReliability, IceResponsibility, IceRegional,
                         IceReliability, IceWorkConditions})
        WriteFloatLine(file, value);
    file.WriteLine(twoHeights ? plat::IntToStr(Height1) + ";" + plat::IntToStr(Height2) : plat::IntToStr(Height1));
    // Written whether one height or two precede it, since the reader takes a terrain line after
    // the height line.
    file.WriteLine(plat::IntToStr(Terrain));
}

}  // namespace core
