// The one reader of ELF tables in the library: the file header, the program
// headers, the dynamic table, the exported functions of .dynsym (with their
// symbol versions), the notes, and the GOT slots the dynamic relocations bind
// to symbols (what import patching redirects). It reads a module loaded in
// this process (through the fault-free memory reads, or in place where the
// module is held loaded and a table lies inside one of its readable loaded
// segments), a file on disk or the bytes of a file already read (with every
// table checked against the size), so a damaged or hostile file ends in
// EElfFormatError, never in a read outside its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/exceptions.h"

namespace tracing {

// "Damaged ELF image "<name>": <what>."
class EElfFormatError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

struct ElfSymbol {
    std::string name;           // as stored (mangled)
    std::uint64_t value = 0;    // link-time address
    std::uint64_t size = 0;
    std::uint8_t type = 0;      // STT_FUNC or STT_GNU_IFUNC
    std::string version;        // symbol version, "" when none
    bool defaultVersion = true; // false for a hidden version (name@VERSION)
};

// The same, its texts viewing the image's tables (valid while the visit lasts).
struct ElfSymbolView {
    std::string_view name;
    std::uint64_t value = 0;
    std::uint64_t size = 0;
    std::uint8_t type = 0;
    std::string_view version;
    bool defaultVersion = true;
};

// A GOT slot bound to a symbol by name.
struct GotSlot {
    std::string symbol;
    std::uint64_t address = 0;  // the slot: absolute in a loaded module, a link-time address in a file
    std::uint32_t type = 0;     // R_X86_64_JUMP_SLOT or R_X86_64_GLOB_DAT
};

struct ElfNote {
    std::string owner;
    std::uint32_t type = 0;
    std::string description;
};

class ElfImage {
public:
    // A module loaded in this process; base is the address of its ELF header.
    static ElfImage OfLoadedModule(const void* base);
    // The same, held loaded while the image lives (the dynamic loader's reference, taken when the module
    // is one it loaded by name, or the program itself): tables that lie inside one of its readable
    // loaded segments are then read where they lie, not copied; others, or all of them when the module
    // cannot be held, through the fault-free reads. For walks of a large library's tables at start-up.
    static ElfImage OfHeldModule(const void* base);
    // Whether the module is held (OfHeldModule, and the hold was taken).
    bool Held() const;
    static ElfImage OfFile(const std::string& path);
    // The bytes of a file already read; `name` appears in the error texts.
    static ElfImage OfBytes(std::vector<std::uint8_t> bytes, const std::string& name);

    ElfImage(ElfImage&&) noexcept;
    ElfImage& operator=(ElfImage&&) noexcept;
    ~ElfImage();

    std::uint16_t FileType() const;  // ET_EXEC, ET_DYN, ...
    // An executable: ET_EXEC, or ET_DYN whose DT_FLAGS_1 holds DF_1_PIE.
    bool IsExecutable() const;
    // Load address minus link-time address (0 for a file).
    std::uintptr_t LoadBias() const;

    // The defined global and weak STT_FUNC and STT_GNU_IFUNC symbols of .dynsym,
    // counted through DT_HASH or DT_GNU_HASH, in table order.
    std::vector<ElfSymbol> DefinedFunctions() const;
    // The same, one at a time, nothing copied: what a large library's export list is made from.
    void ForEachDefinedFunction(const std::function<void(const ElfSymbolView&)>& visit) const;
    // The notes of every PT_NOTE segment.
    std::vector<ElfNote> Notes() const;
    // The content of the named section of a file (sections are not loaded:
    // a loaded module is refused); nullopt when there is no such section.
    // Damaged section headers raise EElfFormatError.
    std::optional<std::vector<std::uint8_t>> SectionContent(std::string_view name) const;
    // Where the named section's bytes lie in the file, from the section headers
    // alone, so that a caller can read only the part it needs; the same
    // refusals and errors as SectionContent.
    struct SectionPlace {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    std::optional<SectionPlace> FindSection(std::string_view name) const;
    // Bytes of a file at a file offset (a loaded module is refused); false when
    // any of them lies beyond the file's end.
    bool ReadFileBytes(std::uint64_t offset, void* out, std::size_t count) const;
    // The GOT slots named by the R_X86_64_JUMP_SLOT and R_X86_64_GLOB_DAT
    // relocations of DT_RELA and DT_JMPREL, in table order.
    std::vector<GotSlot> GotSlots() const;
    // The same slots, only those of the named symbols (the names are compared
    // where they lie, not copied for each of a module's thousands of slots);
    // the same checks and errors.
    std::vector<GotSlot> GotSlots(const std::vector<std::string>& symbols) const;

    class Source;

private:
    explicit ElfImage(std::unique_ptr<Source> source);
    void ReadHeaders();
    void ReadVirtual(std::uint64_t address, void* out, std::size_t size, const char* what) const;
    std::uint64_t ToVirtual(std::uint64_t pointer) const;
    std::uint64_t DynamicValue(std::int64_t tag, bool& present) const;
    std::uint64_t SymbolCount() const;
    // The whole DT_STRTAB, checked against DT_STRSZ and the image's size.
    // A table of `count` entries at a link-time address: where it lies in a held module (InPlace), or
    // else read into a buffer of its own (not filled first: the read overwrites every entry).
    template <class T>
    struct Table {
        std::unique_ptr<T[]> copy;  // empty when the table is read where it lies
        const T* data = nullptr;
        std::size_t count = 0;
    };
    template <class T>
    Table<T> TableAt(std::uint64_t address, std::size_t count, const char* what) const;
    // The bytes at a link-time address where they lie in a held module, or nullptr (read them instead).
    const void* InPlace(std::uint64_t address, std::uint64_t size) const;
    struct Strings : Table<char> {
        std::string_view View() const { return {data, count}; }
    };
    Strings StringTable() const;
    std::string StringAt(std::string_view strings, std::uint64_t offset, const char* what) const;
    std::string_view StringViewAt(std::string_view strings, std::uint64_t offset, const char* what) const;
    std::vector<GotSlot> GotSlotsOf(const std::vector<std::string>* symbols) const;
    [[noreturn]] void Fail(const std::string& what) const;

    std::unique_ptr<Source> source_;
    std::uint16_t type_ = 0;
    std::uint16_t machine_ = 0;
    struct Segment {
        std::uint32_t type, flags;
        std::uint64_t offset, vaddr, filesz, memsz, align;
    };
    std::vector<Segment> segments_;
    std::vector<std::pair<std::int64_t, std::uint64_t>> dynamic_;
    std::uintptr_t bias_ = 0;
    std::uint64_t imageLow_ = 0, imageHigh_ = 0;  // link-time span of the PT_LOAD segments
};

}  // namespace tracing
