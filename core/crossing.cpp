/*
 * Copies, compares, reads and writes a crossing project as a tree: the project owns its crossings,
 * and each crossing owns its towers. Reading and writing go down that tree in the same fixed
 * order, with a count line ahead of each list, so a field added to one side has to be added at the
 * same place on the other. A conversion error in the climate or the crossings travels up to
 * TProject::ReadFromText, which puts the project file lead before its message. A failed
 * coefficient block at the end is replaced by defaults instead.
 */
#include "core/crossing.h"
#include "platform/base/text.h"

#include <cstddef>
#include <optional>

#include "core/line_readers.h"
#include "core/localization.h"
#include "core/text_helpers.h"
#include "platform/base/number_text.h"

namespace core {

namespace {

// Compared with the whole first line of a file. If this text changes, files that begin with the
// present one are read as old files, with their first line taken as the project name.
constexpr const char* kVersionLine = "version 3.4";

// A stress and a tension on one line, "stress;tension"; the tension is optional.
struct StressPair {
    double stress = 0;
    // Stays empty when the line holds a stress alone; the caller then stores 0.
    std::optional<double> tension;
};

// Reads one line and splits it at ";": "9;800" gives stress 9 and tension 800, "9" gives the
// stress only. Parts after the second are ignored.
StressPair ReadStressPair(plat::TextFileReader& file) {
    // The line number and the end-of-file state are taken before the read, which moves the reader
    // on; hence the + 1 to name the line about to be read.
    int lineNumber = file.LineNumber() + 1;
    bool atEnd = file.Eof();
    std::string line = ReadFloatText(file);
    TStrArray parts = SplitString(line, ';');
    // Checked ahead of the empty line, so that a file that has ended is reported as such.
    if (atEnd)
        throw plat::EConvertError(FormatText("The file ends before line %1, where a permissible stress and tension "
                                             "are expected.;Файл кончается перед строкой %1, где ожидаются "
                                             "допускаемые напряжение и тяжение.",
                                             {std::to_string(lineNumber)}));
    if (parts.empty())
        throw plat::EConvertError(FormatText("Line %1 is empty, where a permissible stress and tension are expected.;"
                                             "Строка %1 пуста, а ожидаются допускаемые напряжение и тяжение.",
                                             {std::to_string(lineNumber)}));
    StressPair pair;
    for (std::size_t i = 0; i < parts.size() && i < 2; ++i) {
        std::optional<double> value = plat::TryStrToFloat(parts[i]);
        if (!value)
            throw plat::EConvertError(FormatText("Line %1: '%2' is not a number (a permissible stress and tension "
                                                 "are expected).;Строка %1: ожидается число (допускаемые напряжение "
                                                 "и тяжение), а записано '%2'.",
                                                 {std::to_string(lineNumber), plat::Displayable(parts[i])}));
        if (i == 0)
            pair.stress = *value;
        else
            pair.tension = *value;
    }
    return pair;
}

}  // namespace

// Copies field by field because a plain assignment would overwrite the calculated results too. A
// new input has to be added here and in Equals, ReadFromText and WriteToText.
void TTower::Assign(const TTower& source) {
    Name = source.Name;
    Elevation = source.Elevation;
    RequiredClearance = source.RequiredClearance;
    AmbientTemp = source.AmbientTemp;
    Distance = source.Distance;
    RequiredBreakdownClearance = source.RequiredBreakdownClearance;
}

bool TTower::Equals(const TTower& other) const {
    return Name == other.Name && Elevation == other.Elevation && RequiredClearance == other.RequiredClearance &&
           AmbientTemp == other.AmbientTemp && Distance == other.Distance &&
           RequiredBreakdownClearance == other.RequiredBreakdownClearance;
}

void TTower::ReadFromText(plat::TextFileReader& file) {
    Name = ReadLine(file);
    Elevation = ReadFloat(file);
    RequiredClearance = ReadFloat(file);
    AmbientTemp = ReadFloat(file);
    Distance = ReadFloat(file);
    RequiredBreakdownClearance = ReadFloat(file);
}

void TTower::WriteToText(plat::TextFileWriter& file) const {
    file.WriteLine(Name);
    for (double value : {Elevation, RequiredClearance, AmbientTemp, Distance, RequiredBreakdownClearance})
        WriteFloatLine(file, value);
}

// Towers has no copy assignment, so the crossing cannot be assigned as a whole and each input is
// listed. A field left out here would silently keep its old value in the target.
void TIntersect::Assign(const TIntersect& source) {
    if (&source == this) return;
    Name = source.Name;
    WireMark = source.WireMark;
    MaxStress = source.MaxStress;
    MeanStress = source.MeanStress;
    MaxTension = source.MaxTension;
    MeanTension = source.MeanTension;
    UseTensions = source.UseTensions;
    Mode = source.Mode;
    Kind = source.Kind;
    InsulatorWeight = source.InsulatorWeight;
    InsulatorLength = source.InsulatorLength;
    SpanNumber = source.SpanNumber;
    GroundLeft = source.GroundLeft;
    GroundRight = source.GroundRight;
    AttachLeft = source.AttachLeft;
    AttachRight = source.AttachRight;
    CrossingSpan = source.CrossingSpan;
    EquivalentSpan = source.EquivalentSpan;
    Material = source.Material;
    // Replaces the tower objects themselves, so references to the target's former towers are no
    // longer valid.
    Towers.Assign(source.Towers);
}

// Doubles are compared exactly, and towers by position: the same towers in another order make the
// crossings unequal.
bool TIntersect::Equals(const TIntersect& other) const {
    return Name == other.Name && WireMark == other.WireMark && MaxStress == other.MaxStress &&
           MeanStress == other.MeanStress && MaxTension == other.MaxTension && MeanTension == other.MeanTension &&
           UseTensions == other.UseTensions && Mode == other.Mode && Kind == other.Kind &&
           InsulatorWeight == other.InsulatorWeight && InsulatorLength == other.InsulatorLength &&
           SpanNumber == other.SpanNumber && GroundLeft == other.GroundLeft && GroundRight == other.GroundRight &&
           AttachLeft == other.AttachLeft && AttachRight == other.AttachRight && CrossingSpan == other.CrossingSpan &&
           EquivalentSpan == other.EquivalentSpan && Material == other.Material && Towers.Equals(other.Towers);
}

void TIntersect::IncrementName() {
    std::string prefix, digits, suffix;
    for (char c : Name) {
        if (c >= '0' && c <= '9')
            digits += c;
        else
            (digits.empty() ? prefix : suffix) += c;
    }
    // A name without digits stays as it is.
    if (digits.empty()) return;
    std::optional<int> number = plat::TryStrToInt(digits);
    // The largest 32-bit value parses but has no successor; adding 1 to it would overflow, so it
    // is refused together with numbers that do not parse.
    if (!number || *number == 2147483647)
        throw plat::EConvertError(FormatText("The number %1 in the crossing name '%2' is too large to be incremented.;"
                                             "Число %1 в названии пересечения '%2' слишком велико, чтобы его "
                                             "увеличить.",
                                             {digits, Name}));
    // "12-3" has an empty prefix, digits "123" and suffix "-", and becomes "124-".
    Name = prefix + plat::IntToStr(*number + 1) + suffix;
}

void TIntersect::ReadFromText(plat::TextFileReader& file) {
    // The name is text and is kept as written ("Road 1,5" stays so).
    Name = ReadLine(file);
    WireMark = ReadLine(file);
    StressPair max = ReadStressPair(file);
    MaxStress = max.stress;
    MaxTension = max.tension.value_or(0);
    // The choice between stresses and tensions has no line of its own in the file; a positive
    // maximum tension decides it. "9;800" selects tensions, "9;0" and "9" select stresses. The
    // mean pair below has no say in it.
    UseTensions = max.tension && *max.tension > 0 ? 1 : 0;
    StressPair mean = ReadStressPair(file);
    MeanStress = mean.stress;
    MeanTension = mean.tension.value_or(0);
    // The cast keeps the low 8 bits, so 257 becomes 1, and a number that matches no enumerator,
    // such as 7, is stored as it is.
    Mode = static_cast<TCrossingMode>(static_cast<std::uint8_t>(ReadInt(file)));
    Kind = static_cast<TCrossingKind>(static_cast<std::uint8_t>(ReadInt(file)));
    InsulatorWeight = ReadFloat(file);
    InsulatorLength = ReadFloat(file);
    SpanNumber = ReadInt(file);
    GroundLeft = ReadFloat(file);
    GroundRight = ReadFloat(file);
    AttachLeft = ReadFloat(file);
    AttachRight = ReadFloat(file);
    CrossingSpan = ReadFloat(file);
    EquivalentSpan = ReadFloat(file);
    // Kept to 16 bits without a check against the enumerators; SupportCompliance in
    // core/crossing_calc.cpp throws for a material it does not know.
    Material = static_cast<TSupportMaterial>(static_cast<std::uint16_t>(ReadInt(file)));
    int count = ReadInt(file);
    // The old towers go only once the count has been read. A count of zero or less leaves the list
    // empty.
    Towers.Clear();
    for (int i = 0; i < count; ++i) {
        auto tower = std::make_unique<TTower>();
        tower->ReadFromText(file);
        // Added only after a complete read, so a failure part way leaves no half-filled tower in
        // the list.
        Towers.Add(std::move(tower));
    }
}

void TIntersect::WriteToText(plat::TextFileWriter& file) {
    // The reader infers UseTensions from the maximum tension, so an unused one must not reach the
    // file: with UseTensions 0, a leftover MaxTension of 800 would read back as UseTensions 1. The
    // zeros are set in the object itself, which is why this method is not const.
    if (UseTensions != 0) {
        MaxStress = 0;
        MeanStress = 0;
    } else {
        MaxTension = 0;
        MeanTension = 0;
    }
    file.WriteLine(Name);
    file.WriteLine(WireMark);
    WritePairLine(file, MaxStress, MaxTension);
    WritePairLine(file, MeanStress, MeanTension);
    WriteIntLine(file, static_cast<int>(Mode));
    WriteIntLine(file, static_cast<int>(Kind));
    WriteFloatLine(file, InsulatorWeight);
    WriteFloatLine(file, InsulatorLength);
    WriteIntLine(file, SpanNumber);
    for (double value : {GroundLeft, GroundRight, AttachLeft, AttachRight, CrossingSpan, EquivalentSpan})
        WriteFloatLine(file, value);
    WriteIntLine(file, static_cast<int>(Material));
    WriteIntLine(file, Towers.Count());
    for (int i = 0; i < Towers.Count(); ++i) Towers.GetItem(i).WriteToText(file);
}

// Also run by the constructor. The values left by the last calculation are not reset.
void TProject::Clear() {
    Name.clear();
    Klimat.SetDefaults();
    KlimatKoef.SetDefaults();
    Crossings.Clear();
}

void TProject::Assign(const TProject& source) {
    if (&source == this) return;
    Name = source.Name;
    Klimat.Assign(source.Klimat);
    KlimatKoef.Assign(source.KlimatKoef);
    Crossings.Assign(source.Crossings);
}

bool TProject::Equals(const TProject& other) const {
    return Name == other.Name && Klimat.Equals(other.Klimat) && KlimatKoef.Equals(other.KlimatKoef) &&
           Crossings.Equals(other.Crossings);
}

// Fills the project in place with no rollback: after an exception it holds whatever was read up to
// the bad line.
void TProject::ReadFromText(plat::TextFileReader& file) {
    try {
        Crossings.Clear();
        std::string first = ReadLine(file);
        bool withHeights = first == kVersionLine;
        // In an old file the line already read is the name, so a second read here would swallow
        // the first climate value.
        Name = withHeights ? ReadLine(file) : first;
        Klimat.ReadFromText(file);
        int count = ReadInt(file);
        for (int i = 0; i < count; ++i) {
            auto crossing = std::make_unique<TIntersect>();
            crossing->ReadFromText(file);
            Crossings.Add(std::move(crossing));
        }
        // Only the coefficients are guarded here; an error in the climate or a crossing has to
        // reach the outer handler. Defaults replace the whole block, so coefficients read before
        // the failure are dropped too.
        try {
            KlimatKoef.ReadFromText(file, withHeights ? 1 : 0);
        } catch (const plat::Exception&) {
            // Files that end after the crossings, or whose coefficients cannot
            // be read, get the default coefficients.
            KlimatKoef.SetDefaults();
        }
    } catch (const plat::EConvertError& e) {
        // Other exception types pass through without the lead.
        throw plat::EConvertError(TextOf(kProjectFileLead) + std::string(e.what()));
    }
}

// Not const, because writing a crossing zeroes its unused pair.
void TProject::WriteToText(plat::TextFileWriter& file) {
    file.WriteLine(kVersionLine);
    file.WriteLine(Name);
    Klimat.WriteToText(file);
    WriteIntLine(file, Crossings.Count());
    for (int i = 0; i < Crossings.Count(); ++i) Crossings.GetItem(i).WriteToText(file);
    // Last in the file, where the reader can do without them. The false writes the first height
    // alone.
    KlimatKoef.WriteToText(file, false);
}

}  // namespace core
