// The catalogue of wires, cords and cables: one record per wire, the catalogue
// list with its record file "base_provod.dat" and its ";"-separated text
// exchange, the group names, and the program's one catalogue.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

// One wire. In the record file it takes 61 packed little-endian bytes: group
// (int32), name (length byte and 16 characters in the ANSI code page),
// diameter, area, weight, modulus, expansion (doubles).
struct TWireRecord {
    static constexpr std::size_t kSize = 61;
    static constexpr std::size_t kMaxNameLength = 16;  // characters

    std::int32_t Group = 0;  // 1 … 7, see WireGroupName
    std::string Name;        // the mark, at most 16 characters
    double Diameter = 0;     // mm
    double Area = 0;         // mm2
    double Weight = 0;       // kg/m
    double Modulus = 0;      // daN/mm2
    double Expansion = 0;    // 1/K

    // The 61 bytes of the record; a longer name is cut to 16 characters and a
    // character the code page cannot hold becomes "?". Bytes after the name are 0.
    std::array<std::uint8_t, kSize> ToBytes() const;
    // Raises plat::EInOutError for a damaged record (a name length above 16, a
    // number that is not finite).
    static TWireRecord FromBytes(const std::uint8_t* bytes);

    bool operator==(const TWireRecord&) const = default;
};

// Name of group 1 … 7 in the current language; 0 names the whole catalogue;
// "" for any other index.
std::string WireGroupName(int index);

class TWiresList {
public:
    // Appends a copy (its name cut to 16 characters) and returns its index.
    int Add(const TWireRecord& record);
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }
    // Index errors raise plat::EListError ("List index out of bounds (%d)").
    TWireRecord GetItem(int index) const { return items_.at(Checked(index)); }
    TWireRecord& GetRecordPtr(int index) { return items_[Checked(index)]; }
    void Delete(int index);

    // First record whose name equals mark exactly; -1 when none.
    int IndexOfName(const std::string& mark) const;
    // A copy of that record, or an empty record (empty name, zeros).
    TWireRecord FindWire(const std::string& mark) const;
    int CountInGroup(std::int32_t group) const;

    // Appends the records of the file; a missing file is created empty, an
    // empty path reads nothing. Remembers the path. A file over kMaxFileBytes
    // (16 MiB, some 275,000 records; real catalogues hold hundreds) raises
    // plat::EInOutError before any record is added.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{16} << 20;
    void LoadFromFile(const std::string& path);
    // Replaces the file only once the new one is complete; remembers the path.
    // An empty path raises plat::EInOutError when there is a record to write.
    void SaveToFile(const std::string& path);
    const std::string& FileName() const { return fileName_; }

    // Ascending by 1 name, 2 diameter, 3 area, 4 weight, 5 modulus,
    // 6 expansion; any other kind leaves the order.
    void Sort(int kind);

    // One line per record: name;diameter;area;weight;modulus;expansion;group.
    // A name that would not read back (empty, holding ";" or a line break, or
    // characters the code page cannot hold) raises plat::EConvertError naming
    // the wire, and nothing is written.
    void ExportToText(const std::string& path) const;
    // Replaces the list by the records of a text exchange file. A line that
    // cannot be read raises plat::EConvertError naming the line, and the list
    // is then left as it was.
    void ImportFromText(const std::string& path);

private:
    std::size_t Checked(int index) const;
    std::vector<TWireRecord> items_;
    std::string fileName_;
};

// The program's one catalogue (loaded by the catalogue window at start-up).
TWiresList& WiresCatalogue();
// FindWire on the program's catalogue.
TWireRecord LookupWire(const std::string& mark);

}  // namespace core
