#include "core/wires.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>

#include "core/localization.h"
#include "platform/base/byte_order.h"
#include "platform/base/codepage.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/number_text.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace core {

namespace {

constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kNumbersOffset = 21;

std::string CutName(const std::string& name) { return plat::Utf8Left(name, TWireRecord::kMaxNameLength); }

}  // namespace

std::array<std::uint8_t, TWireRecord::kSize> TWireRecord::ToBytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    plat::WriteLE32(bytes.data(), static_cast<std::uint32_t>(Group));
    // One byte per character in the code page, so 16 characters fit the field.
    std::string ansi = plat::Utf8ToAnsi(CutName(Name));
    ansi.resize(std::min(ansi.size(), kMaxNameLength));
    bytes[kNameOffset] = static_cast<std::uint8_t>(ansi.size());
    std::memcpy(bytes.data() + kNameOffset + 1, ansi.data(), ansi.size());
    const double numbers[] = {Diameter, Area, Weight, Modulus, Expansion};
    for (int i = 0; i < 5; ++i) plat::WriteLEDouble(bytes.data() + kNumbersOffset + 8 * i, numbers[i]);
    return bytes;
}

TWireRecord TWireRecord::FromBytes(const std::uint8_t* bytes) {
    TWireRecord record;
    record.Group = static_cast<std::int32_t>(plat::ReadLE32(bytes));
    std::size_t length = bytes[kNameOffset];
    if (length > kMaxNameLength)
        throw plat::EInOutError(100, FormatText("Damaged wire record: a name of %1 characters (at most 16 are possible);"
                                                "Повреждённая запись провода: имя из %1 символов (возможно не больше 16)",
                                                {std::to_string(length)}));
    record.Name = plat::AnsiToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes + kNameOffset + 1), length));
    double* numbers[] = {&record.Diameter, &record.Area, &record.Weight, &record.Modulus, &record.Expansion};
    for (int i = 0; i < 5; ++i) {
        *numbers[i] = plat::ReadLEDouble(bytes + kNumbersOffset + 8 * i);
        if (!std::isfinite(*numbers[i]))
            throw plat::EInOutError(100, FormatText("Damaged wire record '%1': a value is not a number;"
                                                    "Повреждённая запись провода '%1': значение не является числом",
                                                    {record.Name}));
    }
    return record;
}

std::string WireGroupName(int index) {
    static const char* const kNames[8][2] = {
        {"Reference fully", "Справочник полностью"},
        // The last letter of both names of group 1 is the Cyrillic Ie.
        {"Wires according to National Standard 839-80*Е", "Провода ГОСТ 839-80*Е"},
        {"Wires according to Technical Conditions 3511-001-40914170-2012", "Провода ТУ 3511-001-40914170-2012"},
        {"Wires according to Technical Conditions 16-707.183-81", "Провода ТУ 16-705.183-81"},
        {"Self-supporting insulated wires", "Самонесущие изолированные провода"},
        {"Steel wires, cords, ropes", "Стальные провода, тросы, канаты"},
        {"Self-supporting fiber optic cables", "Самонесущие оптоволоконные кабели"},
        {"Others", "Прочие"},
    };
    if (index < 0 || index > 7) return {};
    return kNames[index][IsEnglish() ? 0 : 1];
}

std::size_t TWiresList::Checked(int index) const {
    plat::CheckListIndex(index, Count());
    return static_cast<std::size_t>(index);
}

int TWiresList::Add(const TWireRecord& record) {
    items_.push_back(record);
    items_.back().Name = CutName(record.Name);
    return Count() - 1;
}

void TWiresList::Delete(int index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Checked(index))); }

int TWiresList::IndexOfName(const std::string& mark) const {
    // Stored names hold at most 16 characters, so a longer mark never matches.
    if (plat::Utf8Length(mark) > TWireRecord::kMaxNameLength) return -1;
    for (int i = 0; i < Count(); ++i)
        if (items_[i].Name == mark) return i;
    return -1;
}

TWireRecord TWiresList::FindWire(const std::string& mark) const {
    int index = IndexOfName(mark);
    return index >= 0 ? items_[index] : TWireRecord{};
}

int TWiresList::CountInGroup(std::int32_t group) const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [group](const TWireRecord& r) { return r.Group == group; }));
}

void TWiresList::LoadFromFile(const std::string& path) {
    if (path.empty()) return;
    std::vector<std::uint8_t> bytes;
    try {
        // Created only where nothing is under the name: whatever else is there (a FIFO, a device, a
        // folder) is refused by the read below and stays as it is.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            plat::WriteFileBytes(path, nullptr, 0);
            fileName_ = path;
            return;
        }
        bytes = plat::ReadFileBytes(path, kMaxFileBytes);
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), FileErrorText(e.what(), "Cannot open;Не удаётся открыть файл", path));
    }
    std::size_t whole = bytes.size() / TWireRecord::kSize;
    for (std::size_t i = 0; i < whole; ++i) {
        try {
            Add(TWireRecord::FromBytes(bytes.data() + i * TWireRecord::kSize));
        } catch (const plat::EInOutError& e) {
            // The record's own message says what is wrong with it; the file and the place say where.
            throw plat::EInOutError(e.Code(), FormatText("The wire catalogue %1, record %2: %3;Каталог проводов %1, "
                                                         "запись %2: %3",
                                                         {path, std::to_string(i + 1), e.what()}));
        }
    }
    if (bytes.size() % TWireRecord::kSize != 0)
        throw plat::EInOutError(100, FormatText("The wire catalogue %1 ends inside record %2 (%3 bytes is not a "
                                                "multiple of 61);Каталог проводов %1 кончается внутри записи %2 "
                                                "(%3 байт не кратно 61)",
                                                {path, std::to_string(whole + 1), std::to_string(bytes.size())}));
    fileName_ = path;
}

void TWiresList::SaveToFile(const std::string& path) {
    // An empty path names no file: with no record to write that is no error
    // (nothing is lost, and the next start again finds no file); with records
    // the writer below refuses it.
    if (path.empty() && items_.empty()) {
        fileName_ = path;
        return;
    }
    try {
        plat::AtomicFileWriter file(path);
        for (const TWireRecord& record : items_) {
            // No infinity or NaN reaches the file; the old file then stays as it was.
            for (double value : {record.Diameter, record.Area, record.Weight, record.Modulus, record.Expansion})
                plat::CheckFinite(value);
            auto bytes = record.ToBytes();
            file.Write(bytes.data(), bytes.size());
        }
        file.Commit();
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), FileErrorText(e.what(), "Cannot save;Не удаётся сохранить файл", path));
    }
    fileName_ = path;
}

void TWiresList::Sort(int kind) {
    if (kind < 1 || kind > 6) return;
    if (kind == 1) {
        // Names compare as byte strings of the code page the file keeps them in.
        std::vector<std::string> keys;
        keys.reserve(items_.size());
        for (const TWireRecord& r : items_) keys.push_back(plat::Utf8ToAnsi(r.Name));
        std::vector<std::size_t> order(items_.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
            return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
                                                [](char x, char y) {
                                                    return static_cast<unsigned char>(x) <
                                                           static_cast<unsigned char>(y);
                                                });
        });
        std::vector<TWireRecord> sorted;
        sorted.reserve(items_.size());
        for (std::size_t i : order) sorted.push_back(std::move(items_[i]));
        items_ = std::move(sorted);
        return;
    }
    double TWireRecord::*field = kind == 2   ? &TWireRecord::Diameter
                                 : kind == 3 ? &TWireRecord::Area
                                 : kind == 4 ? &TWireRecord::Weight
                                 : kind == 5 ? &TWireRecord::Modulus
                                             : &TWireRecord::Expansion;
    std::stable_sort(items_.begin(), items_.end(),
                     [field](const TWireRecord& a, const TWireRecord& b) { return a.*field < b.*field; });
}

void TWiresList::ExportToText(const std::string& path) const {
    // Every line must read back as the record it came from: a name that is empty, holds
    // the separator or a line break, or has characters the code page cannot hold would
    // come back as another wire (or shift its values), so such a catalogue is refused
    // before anything is written.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string& name = items_[i].Name;
        std::string where = "Wire " + std::to_string(i + 1) + " cannot be exported: ";
        if (name.empty()) throw plat::EConvertError(where + "its name is empty.");
        if (name.find_first_of(";\r\n") != std::string::npos)
            throw plat::EConvertError(where + "its name '" + plat::Displayable(name) + "' holds \";\" or a line break.");
        if (plat::AnsiToUtf8(plat::Utf8ToAnsi(name)) != name)
            throw plat::EConvertError(where + "its name '" + name + "' holds characters the code page cannot hold.");
    }
    plat::TextFileWriter file(path);
    for (const TWireRecord& r : items_) {
        file.WriteLine(r.Name + ";" + plat::FloatToStr(r.Diameter) + ";" + plat::FloatToStr(r.Area) + ";" +
                       plat::FloatToStr(r.Weight) + ";" + plat::FloatToStr(r.Modulus) + ";" +
                       plat::FloatToStr(r.Expansion) + ";" + plat::IntToStr(r.Group));
    }
    file.Commit();
}

namespace {

const char* const kImportFields[] = {"name", "diameter", "area", "weight", "modulus of elasticity",
                                     "expansion coefficient", "group"};

// One line of the text exchange. Every field is required to be present: an
// empty field is reported, not skipped (skipping would move the following
// values into the wrong columns).
TWireRecord ParseImportLine(const std::string& line, int lineNumber) {
    std::string where = "Line " + std::to_string(lineNumber) + " of the import file: ";
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Separators at the end of the line add nothing. More fields than seven are refused
    // like fewer than six: a name holding ";" would otherwise shift every value.
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    if (fields.size() < 6 || fields.size() > 7)
        throw plat::EConvertError(where + "6 or 7 fields separated by \";\" are expected "
                                          "(name;diameter;area;weight;modulus;expansion;group), found " +
                                  std::to_string(fields.size()) + ".");
    for (std::size_t i = 0; i < fields.size() && i < 7; ++i)
        if (fields[i].empty()) throw plat::EConvertError(where + "the " + kImportFields[i] + " field is empty.");
    TWireRecord record;
    record.Group = 7;
    record.Name = plat::Utf8Left(fields[0], TWireRecord::kMaxNameLength);
    double* numbers[] = {&record.Diameter, &record.Area, &record.Weight, &record.Modulus, &record.Expansion};
    for (int i = 0; i < 5; ++i) {
        std::optional<double> value = plat::TryStrToFloat(fields[i + 1]);
        if (!value)
            throw plat::EConvertError(where + "the " + kImportFields[i + 1] + " '" + plat::Displayable(fields[i + 1]) +
                                      "' is not a valid number.");
        *numbers[i] = *value;
    }
    if (fields.size() > 6) {
        std::optional<int> group = plat::TryStrToInt(fields[6]);
        if (!group) throw plat::EConvertError(where + "the group '" + plat::Displayable(fields[6]) + "' is not a valid whole number.");
        record.Group = *group;
    }
    return record;
}

}  // namespace

void TWiresList::ImportFromText(const std::string& path) {
    plat::TextFileReader file(path);
    // Read everything first: a file that fails halfway leaves the catalogue as it was.
    TWiresList imported;
    while (!file.Eof()) {
        std::string line = file.ReadLine();
        imported.Add(ParseImportLine(line, file.LineNumber()));
    }
    items_ = std::move(imported.items_);
}

TWiresList& WiresCatalogue() {
    static TWiresList catalogue;
    return catalogue;
}

TWireRecord LookupWire(const std::string& mark) { return WiresCatalogue().FindWire(mark); }

}  // namespace core
