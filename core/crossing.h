// The crossing project: the climate, the reliability coefficients and the
// crossings, each with the structures and obstacles in its span, and their
// line-oriented text form (the "kvr" project file). Calculated results live in
// the same objects but take no part in copying, comparison or the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/climate.h"
#include "platform/base/exceptions.h"
#include "platform/base/text_file.h"

namespace core {

// The lead of the message of a project file that cannot be read, "English;Russian"; the reader's
// message about the line follows it. Both parts begin with the words naming the file, after which a
// caller may put the file's name.
inline constexpr const char* kProjectFileLead = "The project file cannot be read. ;Файл проекта не удаётся прочитать. ";
inline constexpr const char* kProjectFileNamed = "The project file ;Файл проекта ";

enum class TCrossingMode : std::uint8_t { cmNormal = 0, cmNormalAndBreakdown = 1, cmNormalWithInsulators = 2 };
enum class TCrossingKind : std::uint8_t { ckOvercrossing = 0, ckUndercrossing = 1 };
enum class TSupportMaterial : std::uint16_t { smConcrete = 0, smMetal = 1, smWood = 2, smWoodConcrete = 3 };

// A structure or obstacle in the crossing span.
class TTower {
public:
    // Copies the name and the five inputs; results stay as they are.
    void Assign(const TTower& source);
    bool Equals(const TTower& other) const;
    void ReadFromText(plat::TextFileReader& file);
    void WriteToText(plat::TextFileWriter& file) const;

    std::string Name;
    double Elevation = 0;                   // top of the structure, m
    double RequiredClearance = 0;           // normal mode, m
    double AmbientTemp = 0;                 // °C
    double Distance = 0;                    // from the left support, m
    double RequiredBreakdownClearance = 0;  // 0: none

    // Results of the calculation.
    double CalcSag = 0;
    double CalcClearance = 0;
    double CalcBreakdownClearance = 0;
    double CalcBreakdownSag = 0;
    double ReducedStress = 0;
    double GoverningStress = 0;
    double SagAbscissa = 0;
    double ReferenceTemp = 0;
};

// An ordered list that owns its items (TTower or TIntersect), indexed from 0.
template <class Item>
class TOwnedList {
public:
    TOwnedList() = default;
    TOwnedList(const TOwnedList&) = delete;
    TOwnedList& operator=(const TOwnedList&) = delete;
    TOwnedList(TOwnedList&&) noexcept = default;
    TOwnedList& operator=(TOwnedList&&) noexcept = default;

    int Add(std::unique_ptr<Item> item) {
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    // Inserts before index; index = Count() appends.
    void Insert(int index, std::unique_ptr<Item> item) {
        if (index < 0 || index > Count()) throw plat::EListError::IndexOutOfBounds(index);
        items_.insert(items_.begin() + index, std::move(item));
    }
    int Count() const { return static_cast<int>(items_.size()); }
    Item& GetItem(int index) const { return *items_[Checked(index)]; }
    // The slot that holds the item, for replacing it in place.
    std::unique_ptr<Item>& GetCell(int index) { return items_[Checked(index)]; }
    void Delete(int index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index))); }
    void Clear() { items_.clear(); }
    // Clears, then appends a copy (the item's Assign) of each item of source.
    void Assign(const TOwnedList& source) {
        if (&source == this) return;
        std::vector<std::unique_ptr<Item>> copies;
        copies.reserve(source.items_.size());
        for (const auto& item : source.items_) {
            auto copy = std::make_unique<Item>();
            copy->Assign(*item);
            copies.push_back(std::move(copy));
        }
        items_ = std::move(copies);
    }
    bool Equals(const TOwnedList& other) const {
        if (Count() != other.Count()) return false;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i]->Equals(*other.items_[i])) return false;
        return true;
    }

private:
    std::size_t Checked(int index) const {
        plat::CheckListIndex(index, Count());
        return static_cast<std::size_t>(index);
    }
    std::vector<std::unique_ptr<Item>> items_;
};

using TTowerList = TOwnedList<TTower>;

// One crossing of the line with a structure or an obstacle.
class TIntersect {
public:
    // Copies every input and a deep copy of the structures; results are not copied.
    void Assign(const TIntersect& source);
    bool Equals(const TIntersect& other) const;
    // The name of the next crossing: the number made of all digits of the name,
    // plus one, in the place of the first digit ("A1b2" gives "A13b").
    // plat::EConvertError when the number does not fit a 32-bit integer.
    void IncrementName();
    void ReadFromText(plat::TextFileReader& file);
    // Sets the pair that is not in use (stresses or tensions) to 0, then writes.
    void WriteToText(plat::TextFileWriter& file);

    std::string Name;
    std::string WireMark;  // name of a catalogue record
    double MaxStress = 0;    // daN/mm2
    double MeanStress = 0;   // daN/mm2, at the average annual temperature
    double MaxTension = 0;   // daN
    double MeanTension = 0;  // daN
    std::int32_t UseTensions = 0;  // 0: the stresses are given, 1: the tensions
    TCrossingMode Mode = TCrossingMode::cmNormal;
    TCrossingKind Kind = TCrossingKind::ckOvercrossing;
    double InsulatorWeight = 0;  // kg
    double InsulatorLength = 0;  // m
    std::int32_t SpanNumber = 0;
    double GroundLeft = 0, GroundRight = 0;
    double AttachLeft = 0, AttachRight = 0;
    double CrossingSpan = 0;
    double EquivalentSpan = 0;
    TSupportMaterial Material = TSupportMaterial::smConcrete;
    TTowerList Towers;

    // Results of the calculation.
    double CalcWireLength = 0;
    double SupportStressLeft = 0;
    double SupportStressRight = 0;
    bool SupportStressesSet = false;
};

using TIntersectList = TOwnedList<TIntersect>;

class TProject {
public:
    TProject() { Clear(); }

    // Empty name, default climate and coefficients, no crossings.
    void Clear();
    void Assign(const TProject& source);
    bool Equals(const TProject& other) const;
    // Replaces the content by the file's. Old files (without the version line)
    // are read too; a missing or damaged coefficient block gives the defaults.
    // A damaged line raises plat::EConvertError naming the line.
    void ReadFromText(plat::TextFileReader& file);
    void WriteToText(plat::TextFileWriter& file);

    std::string Name;
    TKlimat Klimat;
    TKlimatKoef KlimatKoef;
    TIntersectList Crossings;

    // Left by the last calculation for the sketch.
    double GoverningLoad = 0;
    double ProjectGoverningStress = 0;
    double LowestPointAbscissa = 0;
};

}  // namespace core
