// The climate of a line route and the reliability coefficients of its loads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/text_file.h"

namespace core {

// Normative climate values: ice wall (mm), wind speeds (m/s), temperatures (°C).
class TKlimat {
public:
    TKlimat() { SetDefaults(); }

    void SetDefaults();
    void Assign(const TKlimat& source) { *this = source; }
    bool Equals(const TKlimat& other) const;
    // Eight lines: TempIce, TempIceWind, TempMax, TempMin, IceThickness,
    // TempAverage, WindMax, WindIce.
    void ReadFromText(plat::TextFileReader& file);
    void WriteToText(plat::TextFileWriter& file) const;

    double IceThickness = 5;
    double WindMax = 0;
    double WindIce = 0;
    double TempMin = -55;
    double TempMax = 40;
    double TempIce = -5;
    double TempIceWind = 0;
    double TempAverage = 0;
};

// Reliability coefficients of the wind and ice loads, reduced heights and the
// terrain type (1, 2, 3 for A, B, C).
class TKlimatKoef {
public:
    TKlimatKoef() { SetDefaults(); }

    void SetDefaults();
    void Assign(const TKlimatKoef& source) { *this = source; }
    bool Equals(const TKlimatKoef& other) const;
    // True when neither the wind factor nor the ice factor is below 1.
    bool CoefficientsNotBelowOne() const;
    double WindFactor() const { return WindResponsibility * WindRegional * WindReliability; }
    double IceFactor() const { return IceResponsibility * IceRegional * IceReliability * IceWorkConditions; }
    // "A", "B", "C" for terrain 1, 2, 3; "" otherwise.
    std::string TerrainLetter() const;
    // The seven coefficients; when withHeights is exactly 1 also the height line
    // and the terrain line, else both heights become 15 and the terrain 1.
    void ReadFromText(plat::TextFileReader& file, int withHeights);
    // The seven coefficients, the height line ("%d;%d" or height 1 alone) and the terrain.
    void WriteToText(plat::TextFileWriter& file, bool twoHeights) const;

    double WindResponsibility = 1.0;
    double WindRegional = 1.0;
    double WindReliability = 1.0;
    double IceResponsibility = 1.0;
    double IceRegional = 1.0;
    double IceReliability = 1.0;
    double IceWorkConditions = 1.0;
    std::int32_t Height1 = 15;
    std::int32_t Height2 = 15;
    std::int32_t Terrain = 1;
};

}  // namespace core
