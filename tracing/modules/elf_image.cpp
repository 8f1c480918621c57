// ELF tables of a loaded module, of a file or of a file's bytes, read with bounds on every table.
#include "tracing/modules/elf_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/auxv.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>

#include "tracing/util/memory.h"

namespace tracing {

namespace {

// Limits that no sound module reaches; beyond them the tables are taken as damaged.
constexpr std::uint16_t kMaxProgramHeaders = 1024;
// A longer dynamic table is not refused: ReadHeaders reads its first 65536 entries and ignores the
// rest.
constexpr std::size_t kMaxDynamicEntries = 1 << 16;
// Bounds the symbol count before a table is allocated, and also the walk along a GNU hash chain,
// which a missing end mark would otherwise carry on through memory.
constexpr std::uint64_t kMaxSymbols = 1 << 22;
constexpr std::uint64_t kMaxStringTable = 256u << 20;
constexpr std::uint32_t kMaxHashWords = 1 << 22;
constexpr std::uint64_t kMaxNoteSegment = 1 << 20;
// The walk over the version definitions stops quietly here, which also ends a chain whose links
// never reach 0.
constexpr std::uint32_t kMaxVersionDefinitions = 1 << 12;
// With relocation entries of 24 bytes this allows a table of about 96 MiB.
constexpr std::uint64_t kMaxRelocations = 1 << 22;

// The subtraction cannot wrap, so the test itself is free of the overflow it looks for. For
// example, b = 1 gives a bound of 2^64 - 2, and only a = 2^64 - 1 lies above it; with b = 0 no
// value of a does.
bool AddOverflows(std::uint64_t a, std::uint64_t b) { return a > std::numeric_limits<std::uint64_t>::max() - b; }

// The longest result is "0x" with 16 digits and the closing zero, 19 bytes, so the buffer of 24
// never cuts a value.
std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

}  // namespace

// Where the bytes come from: file offsets of a file, or addresses of this process.
class ElfImage::Source {
public:
    // The image owns its source through a pointer to this base class; the virtual destructor is
    // what lets a file be closed and a loader reference be given back.
    virtual ~Source() = default;
    virtual const std::string& Name() const = 0;
    // True for bytes in memory as well: it tells file layout from loaded layout. In file layout
    // tables are found through segment offsets and file sizes, in loaded layout through the load
    // bias and memory sizes.
    virtual bool IsFile() const = 0;
    // False when any of the bytes is missing.
    virtual bool Read(std::uint64_t at, void* out, std::size_t size) const = 0;
    // No table can be larger than this many bytes (a file's size).
    virtual std::uint64_t Limit() const = 0;
    // A loaded module that stays loaded while the source lives.
    virtual bool Held() const { return false; }
};

namespace {

// Owns the descriptor and reads on demand. The size is the one found at opening, so every range is
// checked against it before the file is touched.
class FileSource final : public ElfImage::Source {
public:
    FileSource(std::string path, int fd, std::uint64_t size) : path_(std::move(path)), fd_(fd), size_(size) {}
    ~FileSource() override { close(fd_); }
    const std::string& Name() const override { return path_; }
    bool IsFile() const override { return true; }
    std::uint64_t Limit() const override { return size_; }
    bool Read(std::uint64_t at, void* out, std::size_t size) const override {
        // The overflow test must come first: a sum that wrapped would look like a small end and
        // pass. A read of 0 bytes exactly at the end succeeds.
        if (AddOverflows(at, size) || at + size > size_) return false;
        auto* to = static_cast<char*>(out);
        while (size > 0) {
            // pread may return fewer bytes than asked for, so the loop moves on by what it got. A
            // result of 0 here means that the file has become shorter since it was opened, and
            // counts as missing bytes.
            const ssize_t got = pread(fd_, to, size, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            to += got;
            at += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    std::string path_;
    int fd_;
    std::uint64_t size_;
};

class BytesSource final : public ElfImage::Source {
public:
    BytesSource(std::vector<std::uint8_t> bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }
    bool IsFile() const override { return true; }
    std::uint64_t Limit() const override { return bytes_.size(); }
    bool Read(std::uint64_t at, void* out, std::size_t size) const override {
        if (AddOverflows(at, size) || at + size > bytes_.size()) return false;
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (size > 0) std::memcpy(out, bytes_.data() + at, size);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::string name_;
};

// Here a position is an absolute address of this process. Since Limit() is the largest 64-bit
// value, checks against it refuse nothing for a loaded module, and the fixed limits at the top of
// the file are the ones that bound its tables.
class MemorySource final : public ElfImage::Source {
public:
    explicit MemorySource(const void* base, bool hold = false)
        : name_("module at " + Hex(reinterpret_cast<std::uintptr_t>(base))) {
        if (hold) Hold(base);
    }
    ~MemorySource() override {
        // Gives back the reference taken by Hold. For the main program, or when no hold was
        // obtained, there is no handle and nothing to release.
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A copy would give the same loader reference back twice.
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;
    const std::string& Name() const override { return name_; }
    bool IsFile() const override { return false; }
    std::uint64_t Limit() const override { return std::numeric_limits<std::uint64_t>::max(); }
    bool Read(std::uint64_t at, void* out, std::size_t size) const override {
        if (AddOverflows(at, size)) return false;
        return SafeReadMemory(reinterpret_cast<const void*>(at), out, size);
    }
    bool Held() const override { return held_; }

private:
    // The program is never unloaded; a library is held by a reference of the loader's own, taken by
    // its name only while it is loaded (and only when that name leads back to this base).
    void Hold(const void* base) {
        // AT_PHDR is the address of the main program's own program headers, so the module whose
        // header leads to that address is the program. With a base of 0x555555554000 and e_phoff
        // 64, the two meet at 0x555555554040. It needs no loader reference.
        const auto phdr = static_cast<std::uintptr_t>(getauxval(AT_PHDR));
        Elf64_Ehdr header;
        if (SafeReadMemory(base, &header, sizeof header) &&
            reinterpret_cast<std::uintptr_t>(base) + header.e_phoff == phdr) {
            held_ = true;
            return;
        }
        const link_map* loaded = LoadedAt(base);
        if (loaded == nullptr || loaded->l_name == nullptr || *loaded->l_name == 0) return;
        // RTLD_NOLOAD keeps this call from ever loading a library: it yields a handle only for one
        // that is already resident, and then adds a reference that the destructor must balance
        // with dlclose.
        handle_ = dlopen(loaded->l_name, RTLD_LAZY | RTLD_NOLOAD);
        if (handle_ == nullptr) return;
        held_ = LoadedAt(base) != nullptr;
    }

    // The loader's entry of the module that begins at base, from its table of loaded modules (dladdr would
    // also search the module's symbols for the nearest one, a walk of its whole symbol table); nullptr when
    // no loaded module begins there.
    static const link_map* LoadedAt(const void* base) {
        // The loader answers for an address anywhere inside a module, so the start of the mapping
        // is compared as well: a pointer into the middle of a module gives nullptr.
        dl_find_object found{};
        if (_dl_find_object(const_cast<void*>(base), &found) != 0 || found.dlfo_map_start != base) return nullptr;
        return found.dlfo_link_map;
    }

    std::string name_;
    void* handle_ = nullptr;
    bool held_ = false;
};

}  // namespace

ElfImage::ElfImage(std::unique_ptr<Source> source) : source_(std::move(source)) {}
// The moves and the destructor are defined here because they need the complete Source type, which
// exists only in this file. An image that was moved from has no source left and must not be used
// except to be assigned to or destroyed.
ElfImage::ElfImage(ElfImage&&) noexcept = default;
ElfImage& ElfImage::operator=(ElfImage&&) noexcept = default;
ElfImage::~ElfImage() = default;

// Always throws. Callers rely on this and go on as if the tested condition held, with no return
// after the call.
void ElfImage::Fail(const std::string& what) const {
    throw EElfFormatError("Damaged ELF image \"" + source_->Name() + "\": " + what + ".");
}

ElfImage ElfImage::OfFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EElfFormatError("Cannot open the ELF file \"" + path + "\": " + std::strerror(errno) + ".");
    struct stat info {};
    // Only a regular file has a size that can bound the reads, so directories, pipes and devices
    // are refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw EElfFormatError("Cannot open the ELF file \"" + path + "\": not a regular file.");
    }
    // From here on the source owns the descriptor: when ReadHeaders throws, destroying the image
    // closes it.
    ElfImage image(std::make_unique<FileSource>(path, fd, static_cast<std::uint64_t>(info.st_size)));
    image.ReadHeaders();
    return image;
}

ElfImage ElfImage::OfBytes(std::vector<std::uint8_t> bytes, const std::string& name) {
    ElfImage image(std::make_unique<BytesSource>(std::move(bytes), name));
    image.ReadHeaders();
    return image;
}

// Takes no hold on the module, so its tables are copied out rather than used in place. A table
// that can no longer be read ends in EElfFormatError.
ElfImage ElfImage::OfLoadedModule(const void* base) {
    ElfImage image(std::make_unique<MemorySource>(base));
    image.bias_ = reinterpret_cast<std::uintptr_t>(base);  // the header's own address until the segments are known
    image.ReadHeaders();
    return image;
}

// Failing to get the hold is not an error: the image still works, Held() returns false and the
// tables are copied as for OfLoadedModule.
ElfImage ElfImage::OfHeldModule(const void* base) {
    ElfImage image(std::make_unique<MemorySource>(base, true));
    image.bias_ = reinterpret_cast<std::uintptr_t>(base);
    image.ReadHeaders();
    return image;
}

bool ElfImage::Held() const { return !source_->IsFile() && source_->Held(); }

// Returns nullptr whenever the bytes must be copied instead: for a file, for a module that is not
// held (it could be unloaded under the pointer), and for a range that is not wholly inside one
// readable segment. In a segment at 0x1000 with a memory size of 0x500, address 0x1400 fits with
// 0x100 bytes but not with 0x101.
const void* ElfImage::InPlace(std::uint64_t address, std::uint64_t size) const {
    if (source_->IsFile() || !source_->Held() || AddOverflows(address, size)) return nullptr;
    // The loader maps every loaded segment whole, with the access its flags give (bss included).
    for (const Segment& s : segments_)
        if (s.type == PT_LOAD && (s.flags & PF_R) && address >= s.vaddr && address + size <= s.vaddr + s.memsz)
            return reinterpret_cast<const void*>(bias_ + address);
    return nullptr;
}

// Gives one view for both cases: data points into the held module, or into a copy that the table
// itself owns. An in-place table must not outlive the image whose source holds the module. Callers
// bound count first, since the byte size is multiplied and the copy allocated here without a
// check.
template <class T>
ElfImage::Table<T> ElfImage::TableAt(std::uint64_t address, std::size_t count, const char* what) const {
    Table<T> table;
    table.count = count;
    table.data = static_cast<const T*>(InPlace(address, std::uint64_t{count} * sizeof(T)));
    if (table.data != nullptr) return table;
    table.copy = std::make_unique_for_overwrite<T[]>(count);
    ReadVirtual(address, table.copy.get(), count * sizeof(T), what);
    table.data = table.copy.get();
    return table;
}

// Fills the segments, the image's span, the load bias and the dynamic table, in that order: a
// loaded module's dynamic table can be found only once the bias is final. Each factory calls it
// once on a fresh image, because it appends to segments_ and dynamic_.
void ElfImage::ReadHeaders() {
    // For a loaded module bias_ holds its base here: the header lies there.
    const std::uint64_t headerAt = source_->IsFile() ? 0 : bias_;
    Elf64_Ehdr header;
    if (!source_->Read(headerAt, &header, sizeof header)) Fail("the file header cannot be read");
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) Fail("no ELF signature");
    if (header.e_ident[EI_CLASS] != ELFCLASS64) Fail("not a 64-bit image");
    if (header.e_ident[EI_DATA] != ELFDATA2LSB) Fail("not a little-endian image");
    type_ = header.e_type;
    machine_ = header.e_machine;
    // PN_XNUM means that the real count stands in the first section header; that form is refused
    // rather than followed.
    if (header.e_phnum == PN_XNUM || header.e_phnum > kMaxProgramHeaders)
        Fail("too many program headers (" + std::to_string(header.e_phnum) + ")");
    // The headers are read as a plain array of Elf64_Phdr, which is right only when the file uses
    // the same entry size.
    if (header.e_phnum > 0 && header.e_phentsize != sizeof(Elf64_Phdr))
        Fail("program headers of " + std::to_string(header.e_phentsize) + " bytes");
    std::vector<Elf64_Phdr> raw(header.e_phnum);
    if (AddOverflows(headerAt, header.e_phoff) ||
        !source_->Read(headerAt + header.e_phoff, raw.data(), raw.size() * sizeof(Elf64_Phdr)))
        Fail("the program headers at " + Hex(header.e_phoff) + " cannot be read");

    // Start values that any loaded segment replaces. Without one, low stays above high, and the
    // span becomes empty (0 to 0) after the loop.
    imageLow_ = std::numeric_limits<std::uint64_t>::max();
    imageHigh_ = 0;
    for (const Elf64_Phdr& p : raw) {
        segments_.push_back({p.p_type, p.p_flags, p.p_offset, p.p_vaddr, p.p_filesz, p.p_memsz, p.p_align});
        if (p.p_type != PT_LOAD) continue;
        // Later code, such as InPlace, adds vaddr and memsz without testing again; it relies on
        // this check.
        if (AddOverflows(p.p_vaddr, p.p_memsz)) Fail("a segment wraps around the address space");
        imageLow_ = std::min(imageLow_, p.p_vaddr);
        imageHigh_ = std::max(imageHigh_, p.p_vaddr + p.p_memsz);
    }
    if (imageLow_ > imageHigh_) imageLow_ = imageHigh_ = 0;
    if (!source_->IsFile()) {
        if (imageHigh_ == 0) Fail("a loaded module without segments");
        // Turns the base into the difference between run-time and link-time addresses. A library
        // linked at 0 keeps its base as bias; a program linked at 0x400000 and loaded there gets
        // 0. From here on bias_ plus a link-time address is an address in this process.
        bias_ -= static_cast<std::uintptr_t>(imageLow_);
    }

    // The dynamic table, up to its DT_NULL.
    for (const Segment& s : segments_) {
        if (s.type != PT_DYNAMIC) continue;
        const std::uint64_t bytes = source_->IsFile() ? s.filesz : s.memsz;
        // The size comes from the image, so it is capped before the allocation. A partial entry at
        // the end is dropped by the division.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes / sizeof(Elf64_Dyn), kMaxDynamicEntries));
        std::vector<Elf64_Dyn> entries(count);
        const std::uint64_t at = source_->IsFile() ? s.offset : bias_ + s.vaddr;
        if (!source_->Read(at, entries.data(), count * sizeof(Elf64_Dyn)))
            Fail("the dynamic table at " + Hex(s.offset) + " cannot be read");
        for (const Elf64_Dyn& d : entries) {
            if (d.d_tag == DT_NULL) break;
            // Values are kept as found. In a loaded module some may already be relocated
            // addresses, so those that are pointers must go through ToVirtual before use.
            dynamic_.emplace_back(d.d_tag, d.d_un.d_val);
        }
        break;
    }
}

std::uint16_t ElfImage::FileType() const { return type_; }

std::uintptr_t ElfImage::LoadBias() const { return bias_; }

// The first entry with the tag wins. An absent tag gives 0, and callers that do not look at
// present, such as those reading table sizes, depend on that.
std::uint64_t ElfImage::DynamicValue(std::int64_t tag, bool& present) const {
    for (const auto& [t, value] : dynamic_)
        if (t == tag) {
            present = true;
            return value;
        }
    present = false;
    return 0;
}

bool ElfImage::IsExecutable() const {
    if (type_ == ET_EXEC) return true;
    if (type_ != ET_DYN) return false;
    // A position-independent executable has the same file type as a shared library; only the
    // DF_1_PIE flag tells them apart.
    bool present = false;
    const std::uint64_t flags = DynamicValue(DT_FLAGS_1, present);
    return present && (flags & DF_1_PIE) != 0;
}

// The dynamic loader relocates the pointers of a module's dynamic table in place
// (not those of a read-only table, such as the kernel's vDSO): a pointer inside
// the module's loaded span is an address, anything else a link-time address.
std::uint64_t ElfImage::ToVirtual(std::uint64_t pointer) const {
    if (source_->IsFile()) return pointer;
    // With a bias of 0x7f0000000000 and a span up to 0x5000, the pointer 0x7f0000001200 becomes
    // 0x1200, while 0x1200 lies outside the loaded span and is returned unchanged.
    const std::uint64_t low = bias_ + imageLow_, high = bias_ + imageHigh_;
    return pointer >= low && pointer < high ? pointer - bias_ : pointer;
}

// Takes link-time addresses. It either fills the whole buffer or throws, with `what` naming the
// table in the message.
void ElfImage::ReadVirtual(std::uint64_t address, void* out, std::size_t size, const char* what) const {
    if (!source_->IsFile()) {
        if (!source_->Read(bias_ + address, out, size)) Fail(std::string(what) + " at " + Hex(address) + " cannot be read");
        return;
    }
    // A file: the segment that holds the bytes in the file gives their offset.
    for (const Segment& s : segments_) {
        if (s.type != PT_LOAD || address < s.vaddr) continue;
        // Only bytes stored in the file count, so an address in the zero-filled tail of a segment
        // finds no match and ends in the failure below. With vaddr 0x2000, offset 0x1000 and file
        // size 0x300, address 0x2100 is 0x100 into the segment: file offset 0x1100, with at most
        // 0x200 bytes to read.
        const std::uint64_t into = address - s.vaddr;
        if (into > s.filesz || size > s.filesz - into) continue;
        if (AddOverflows(s.offset, into) || !source_->Read(s.offset + into, out, size))
            Fail(std::string(what) + " at " + Hex(address) + " lies beyond the end of the file");
        return;
    }
    Fail(std::string(what) + " at " + Hex(address) + " lies outside the file's segments");
}

// The dynamic table does not state the number of symbols, so it is taken from a hash table.
// DT_HASH is preferred because it holds the count itself. That count is returned unchecked, and
// the caller must bound it before allocating.
std::uint64_t ElfImage::SymbolCount() const {
    bool present = false;
    const std::uint64_t hash = DynamicValue(DT_HASH, present);
    if (present) {
        std::uint32_t words[2];  // nbucket, nchain: one chain entry per symbol
        ReadVirtual(ToVirtual(hash), words, sizeof words, "the symbol hash table");
        return words[1];
    }
    const std::uint64_t gnuHash = DynamicValue(DT_GNU_HASH, present);
    if (!present) Fail("a symbol table without DT_HASH or DT_GNU_HASH");
    // GNU hash: nbuckets, symoffset, bloom words, bloom shift; bloom; buckets;
    // chains from symoffset on. The highest bucket start, followed to the end
    // of its chain (low bit set), is the last symbol.
    const std::uint64_t at = ToVirtual(gnuHash);
    std::uint32_t head[4];
    ReadVirtual(at, head, sizeof head, "the GNU hash table");
    const std::uint32_t buckets = head[0], symbolOffset = head[1], bloomWords = head[2];
    // Checked before the bucket array is allocated. A bucket takes 4 bytes, so a file cannot hold
    // more than a quarter of its size in buckets.
    if (buckets > kMaxHashWords || bloomWords > kMaxHashWords || buckets > source_->Limit() / 4)
        Fail("a GNU hash table of " + std::to_string(buckets) + " buckets and " + std::to_string(bloomWords) +
             " bloom words");
    // The head takes 16 bytes and each bloom word 8. With 2 bloom words and 4 buckets, the buckets
    // start 32 bytes into the table and the chains 48.
    const std::uint64_t bucketsAt = at + 16 + std::uint64_t{bloomWords} * 8;
    std::vector<std::uint32_t> bucket(buckets);
    ReadVirtual(bucketsAt, bucket.data(), bucket.size() * 4, "the GNU hash buckets");
    std::uint32_t last = 0;
    for (std::uint32_t b : bucket) last = std::max(last, b);
    // An empty bucket holds 0. When no bucket reaches the first hashed symbol, the symbols below
    // symbolOffset, which are never hashed, are all there are.
    if (last < symbolOffset) return symbolOffset;
    const std::uint64_t chainsAt = bucketsAt + std::uint64_t{buckets} * 4;
    // Chain word 0 belongs to symbol symbolOffset. With symbolOffset 5 and last 9, reading starts
    // at word 4; if the words of symbols 9 and 10 are even and that of 11 is odd, the count is 12.
    for (std::uint64_t index = last; index < kMaxSymbols; ++index) {
        std::uint32_t word;
        ReadVirtual(chainsAt + (index - symbolOffset) * 4, &word, 4, "the GNU hash chains");
        if (word & 1) return index + 1;
    }
    Fail("a GNU hash chain without end");
}

ElfImage::Strings ElfImage::StringTable() const {
    bool haveStrings = false, haveSize = false;
    const std::uint64_t strtab = DynamicValue(DT_STRTAB, haveStrings);
    const std::uint64_t strsz = DynamicValue(DT_STRSZ, haveSize);
    if (!haveStrings || !haveSize) Fail("a symbol table without its string table");
    // Checked before TableAt, which may allocate this many bytes.
    if (strsz > kMaxStringTable || strsz > source_->Limit()) Fail("a string table of " + std::to_string(strsz) + " bytes");
    return {TableAt<char>(ToVirtual(strtab), static_cast<std::size_t>(strsz), "the string table")};
}

// Copies the name, for callers that keep it longer than the string table.
std::string ElfImage::StringAt(std::string_view strings, std::uint64_t offset, const char* what) const {
    return std::string(StringViewAt(strings, offset, what));
}

// The view points into `strings` and lives no longer than that table. In the five bytes "\0foo\0",
// offset 1 gives "foo", offset 4 an empty name, and offset 5 is refused. A name without a closing
// zero inside the table is refused too.
std::string_view ElfImage::StringViewAt(std::string_view strings, std::uint64_t offset, const char* what) const {
    if (offset >= strings.size()) Fail(std::string(what) + " at " + Hex(offset) + " lies outside the string table");
    const std::size_t end = strings.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string_view::npos) Fail(std::string(what) + " at " + Hex(offset) + " has no end");
    return strings.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

// The views passed to visit point into tables that may be released when this method returns, so a
// visitor must copy what it keeps, as DefinedFunctions does. Names are checked as the walk reaches
// them: a damaged one throws after earlier symbols were already visited.
void ElfImage::ForEachDefinedFunction(const std::function<void(const ElfSymbolView&)>& visit) const {
    bool present = false;
    const std::uint64_t symtab = DynamicValue(DT_SYMTAB, present);
    if (!present) return;  // no dynamic symbols: nothing exported
    const std::uint64_t entrySize = DynamicValue(DT_SYMENT, present);
    if (present && entrySize != sizeof(Elf64_Sym)) Fail("symbols of " + std::to_string(entrySize) + " bytes");

    const std::uint64_t count = SymbolCount();
    // The count comes from the image's hash table; it is bounded here because the symbol and
    // version tables are sized from it.
    if (count > kMaxSymbols || count > source_->Limit() / sizeof(Elf64_Sym))
        Fail("a symbol count of " + std::to_string(count));
    const Table<Elf64_Sym> symbols = TableAt<Elf64_Sym>(ToVirtual(symtab), static_cast<std::size_t>(count), "the symbol table");
    const Strings strings = StringTable();
    auto stringAt = [&](std::uint64_t offset, const char* what) { return StringViewAt(strings.View(), offset, what); };

    // Symbol versions: one index per symbol, the names from the definitions.
    Table<std::uint16_t> versionIndex;
    std::map<std::uint16_t, std::string_view> versionNames;
    const std::uint64_t versym = DynamicValue(DT_VERSYM, present);
    if (present) {
        versionIndex = TableAt<std::uint16_t>(ToVirtual(versym), symbols.count, "the symbol version table");
        bool haveDefinitions = false, haveCount = false;
        std::uint64_t at = DynamicValue(DT_VERDEF, haveDefinitions);
        const std::uint64_t definitions = DynamicValue(DT_VERDEFNUM, haveCount);
        if (haveDefinitions) {
            at = ToVirtual(at);
            // Without DT_VERDEFNUM the count is 0 and no names are read. Symbols then keep an
            // empty version, though their default flag is still set from the version index.
            for (std::uint64_t k = 0; k < std::min<std::uint64_t>(definitions, kMaxVersionDefinitions); ++k) {
                Elf64_Verdef definition;
                ReadVirtual(at, &definition, sizeof definition, "a version definition");
                // The first auxiliary entry names the version itself; any further ones name the
                // versions it builds on and are not needed.
                if (definition.vd_cnt > 0) {
                    Elf64_Verdaux aux;
                    ReadVirtual(at + definition.vd_aux, &aux, sizeof aux, "a version name");
                    versionNames[definition.vd_ndx & 0x7FFF] = stringAt(aux.vda_name, "a version name");
                }
                if (definition.vd_next == 0) break;
                at += definition.vd_next;
            }
        }
    }

    for (std::size_t i = 0; i < symbols.count; ++i) {
        const Elf64_Sym& s = symbols.data[i];
        const unsigned type = ELF64_ST_TYPE(s.st_info), binding = ELF64_ST_BIND(s.st_info);
        // Undefined symbols are imports, and this also skips the reserved entry 0. For an
        // STT_GNU_IFUNC symbol the value is the address of its resolver, not of the function
        // finally called, so the type is passed on to the visitor.
        if (s.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_GNU_IFUNC)) continue;
        if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
        ElfSymbolView symbol;
        symbol.name = stringAt(s.st_name, "a symbol name");
        if (symbol.name.empty()) continue;
        // A link-time address, also for a loaded module: the load bias is not added here, unlike
        // in GotSlots.
        symbol.value = s.st_value;
        symbol.size = s.st_size;
        symbol.type = static_cast<std::uint8_t>(type);
        if (versionIndex.data != nullptr) {
            const std::uint16_t v = versionIndex.data[i];
            // The low 15 bits are the version's index and the top bit marks a version that is not
            // the default: 0x8003 is version 3, hidden. Indexes 0 and 1 mean local and unversioned
            // global; a definition with index 1 names the module itself, so it is not reported as
            // a version.
            const auto found = versionNames.find(v & 0x7FFF);
            if (found != versionNames.end() && (v & 0x7FFF) > 1) symbol.version = found->second;
            symbol.defaultVersion = (v & 0x8000) == 0;
        }
        visit(symbol);
    }
}

std::vector<ElfSymbol> ElfImage::DefinedFunctions() const {
    std::vector<ElfSymbol> functions;
    ForEachDefinedFunction([&](const ElfSymbolView& s) {
        functions.push_back({std::string(s.name), s.value, s.size, s.type, std::string(s.version), s.defaultVersion});
    });
    return functions;
}

std::vector<ElfNote> ElfImage::Notes() const {
    std::vector<ElfNote> notes;
    for (const Segment& s : segments_) {
        if (s.type != PT_NOTE) continue;
        const std::uint64_t size = source_->IsFile() ? s.filesz : s.memsz;
        if (size > kMaxNoteSegment) Fail("a note segment of " + std::to_string(size) + " bytes");
        std::string bytes(static_cast<std::size_t>(size), '\0');
        const std::uint64_t at = source_->IsFile() ? s.offset : bias_ + s.vaddr;
        if (!source_->Read(at, bytes.data(), bytes.size())) Fail("the note segment at " + Hex(s.offset) + " cannot be read");
        // The description starts, and the next note starts, at the segment's
        // alignment (4, or 8 for notes such as the GNU properties).
        const std::uint64_t align = s.align == 8 ? 8 : 4;
        // Rounds up to the alignment: 17 becomes 20 with 4, and 24 with 8.
        auto aligned = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
        std::uint64_t pos = 0;
        // Fewer than 12 bytes left cannot hold a note's head and are taken as padding.
        while (pos + 12 <= bytes.size()) {
            std::uint32_t head[3];
            std::memcpy(head, bytes.data() + pos, sizeof head);
            const std::uint64_t nameAt = pos + 12;
            // The sizes have 32 bits and the sums 64, so nothing wraps before the checks below. A
            // note at 0 with a 4-byte name and a 20-byte description has its name at 12 and its
            // description at 16, and the next note starts at 36.
            const std::uint64_t descAt = aligned(nameAt + head[0]);
            const std::uint64_t end = descAt + head[1];
            if (head[0] > bytes.size() - nameAt || descAt > bytes.size() || head[1] > bytes.size() - descAt)
                Fail("a note runs past the end of its segment");
            ElfNote note;
            note.owner.assign(bytes.data() + nameAt, head[0]);
            while (!note.owner.empty() && note.owner.back() == '\0') note.owner.pop_back();
            note.type = head[2];
            note.description.assign(bytes.data() + descAt, head[1]);
            notes.push_back(std::move(note));
            pos = aligned(end);
        }
    }
    return notes;
}

// The first section with the name wins, and nullopt means there is none. Loaded modules are
// refused because section headers are not part of what the loader needs to map.
std::optional<ElfImage::SectionPlace> ElfImage::FindSection(std::string_view name) const {
    if (!source_->IsFile()) Fail("section headers are read from the file only");
    Elf64_Ehdr header;
    if (!source_->Read(0, &header, sizeof header)) Fail("the file header cannot be read");
    const std::uint64_t count = header.e_shnum;
    if (count == 0) return std::nullopt;
    if (header.e_shentsize != sizeof(Elf64_Shdr)) Fail("section headers of " + std::to_string(header.e_shentsize) + " bytes");
    // Makes the index into sections below valid. The count itself needs no limit of its own: it
    // comes from a 16-bit field, so the array stays under 4 MiB.
    if (header.e_shstrndx >= count) Fail("no section name table");
    std::vector<Elf64_Shdr> sections(count);
    if (!source_->Read(header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr)))
        Fail("the section headers at " + Hex(header.e_shoff) + " cannot be read");
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_type == SHT_NOBITS || names.sh_size > source_->Limit()) Fail("a damaged section name table");
    // The extra zero ends the last name even when the table lacks its own terminator, so building
    // a string_view from any offset inside the table stays within the buffer.
    std::vector<char> strings(names.sh_size + 1, '\0');
    if (!source_->Read(names.sh_offset, strings.data(), names.sh_size)) Fail("the section name table cannot be read");
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size || std::string_view(strings.data() + s.sh_name) != name) continue;
        // A section of type SHT_NOBITS has a size but no bytes in the file. The offset is not
        // tested here; reading the content does that.
        if (s.sh_type == SHT_NOBITS || s.sh_size > source_->Limit()) Fail("the section " + std::string(name) + " has no bytes in the file");
        return SectionPlace{s.sh_offset, s.sh_size};
    }
    return std::nullopt;
}

// A range outside the file gives false, not an exception; only a call on a loaded module throws.
bool ElfImage::ReadFileBytes(std::uint64_t offset, void* out, std::size_t count) const {
    if (!source_->IsFile()) Fail("file offsets are read from a file only");
    return source_->Read(offset, out, count);
}

// A missing section gives nullopt, an empty one an empty vector.
std::optional<std::vector<std::uint8_t>> ElfImage::SectionContent(std::string_view name) const {
    const std::optional<SectionPlace> place = FindSection(name);
    if (!place) return std::nullopt;
    std::vector<std::uint8_t> content(place->size);
    if (!source_->Read(place->offset, content.data(), content.size()))
        Fail("the section " + std::string(name) + " at " + Hex(place->offset) + " cannot be read");
    return content;
}

std::vector<GotSlot> ElfImage::GotSlots() const { return GotSlotsOf(nullptr); }

std::vector<GotSlot> ElfImage::GotSlots(const std::vector<std::string>& symbols) const { return GotSlotsOf(&symbols); }

// Lists the slots that the loader fills with symbol addresses, from the general relocations and
// then from those of the PLT. A null `wanted` asks for all of them; an empty list matches none.
// Slot addresses are link-time ones for a file and addresses of this process for a loaded module.
std::vector<GotSlot> ElfImage::GotSlotsOf(const std::vector<std::string>* wanted) const {
    if (machine_ != EM_X86_64) Fail("not an x86-64 image");
    bool present = false;
    const std::uint64_t relaSize = DynamicValue(DT_RELASZ, present);
    const std::uint64_t pltSize = DynamicValue(DT_PLTRELSZ, present);
    if (relaSize == 0 && pltSize == 0) return {};
    bool haveSymbols = false;
    const std::uint64_t symtab = ToVirtual(DynamicValue(DT_SYMTAB, haveSymbols));
    if (!haveSymbols) Fail("relocations without a symbol table");
    const std::uint64_t symbolSize = DynamicValue(DT_SYMENT, present);
    if (present && symbolSize != sizeof(Elf64_Sym)) Fail("symbols of " + std::to_string(symbolSize) + " bytes");
    const std::uint64_t relocationSize = DynamicValue(DT_RELAENT, present);
    if (present && relocationSize != sizeof(Elf64_Rela))
        Fail("relocations of " + std::to_string(relocationSize) + " bytes");
    const std::uint64_t pltKind = DynamicValue(DT_PLTREL, present);
    if (pltSize != 0 && present && pltKind != DT_RELA) Fail("the PLT relocations are not of the RELA kind");
    const std::uint64_t rela = ToVirtual(DynamicValue(DT_RELA, present));
    const std::uint64_t jmprel = ToVirtual(DynamicValue(DT_JMPREL, present));
    // The first DT_RELACOUNT entries of DT_RELA are relative relocations: the dynamic loader applies
    // them as such without looking at their type, so none of them binds a slot to a symbol. They are
    // most of a large library's table (its vtables and pointer tables) and are not read.
    const std::uint64_t relativeCount = std::min(DynamicValue(DT_RELACOUNT, present), relaSize / sizeof(Elf64_Rela));
    const Strings strings = StringTable();

    std::vector<GotSlot> slots;
    const std::uint64_t bias = source_->IsFile() ? 0 : bias_;
    auto walk = [&](std::uint64_t table, std::uint64_t size) {
        const std::uint64_t count = size / sizeof(Elf64_Rela);
        if (count > kMaxRelocations || size > source_->Limit())
            Fail("a relocation table is too large (" + std::to_string(size) + " bytes)");
        if (count == 0) return;
        const Table<Elf64_Rela> relocations = TableAt<Elf64_Rela>(table, static_cast<std::size_t>(count), "a relocation table");
        const std::span<const Elf64_Rela> entries(relocations.data, relocations.count);
        // The symbols the relocations name are read in one piece, from the lowest
        // to the highest index named: one read (one system call in a loaded
        // module) in place of one for each relocation. When that piece cannot be
        // read whole, each entry is read on its own, so a table with a hole
        // fails only where a relocation names an entry in it.
        std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max(), highest = 0;
        // The first pass only finds the range of symbol indexes; the filter must match that of the
        // second pass, which subtracts lowest from each index it meets.
        for (const Elf64_Rela& r : entries) {
            const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(r.r_info));
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            lowest = std::min<std::uint64_t>(lowest, ELF64_R_SYM(r.r_info));
            highest = std::max<std::uint64_t>(highest, ELF64_R_SYM(r.r_info));
        }
        // No relocation of the two kinds was found, so there is no symbol to read.
        if (lowest > highest) return;
        Table<Elf64_Sym> symbols;
        if (highest < kMaxSymbols && !AddOverflows(symtab, (highest + 1) * sizeof(Elf64_Sym))) {
            try {
                // If this throws, symbols.data stays null, and that sends the loop below to single
                // reads. For indexes 7 to 12 it reads 6 entries from symtab + 168, and index 12 is
                // then element 5.
                symbols = TableAt<Elf64_Sym>(symtab + lowest * sizeof(Elf64_Sym),
                                             static_cast<std::size_t>(highest - lowest + 1), "the symbol table");
            } catch (const EElfFormatError&) {
            }
        }
        for (const Elf64_Rela& r : entries) {
            const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(r.r_info));
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            // The index has 32 bits: the product cannot overflow.
            const std::uint64_t index = ELF64_R_SYM(r.r_info);
            if (AddOverflows(symtab, index * sizeof(Elf64_Sym))) Fail("a relocation names a symbol outside the symbol table");
            Elf64_Sym symbol;
            if (symbols.data != nullptr)
                symbol = symbols.data[static_cast<std::size_t>(index - lowest)];
            else
                ReadVirtual(symtab + index * sizeof(Elf64_Sym), &symbol, sizeof symbol, "the symbol table entry");
            const std::string_view all = strings.View();
            if (!wanted) {
                slots.push_back({std::string(StringViewAt(all, symbol.st_name, "a symbol name")), r.r_offset + bias, type});
                continue;
            }
            // A wanted name is compared where the symbol's name starts, its end included: the end of every
            // other name is not looked for.
            if (symbol.st_name >= all.size()) StringViewAt(all, symbol.st_name, "a symbol name");  // raises: outside
            const std::string_view from = all.substr(symbol.st_name);
            // For the wanted name "free", a symbol "free" matches, while "freeaddrinfo" fails
            // because an "a" stands where the zero must be. The size test comes first and keeps
            // that last index inside the table.
            const auto match = std::find_if(wanted->begin(), wanted->end(), [&](const std::string& w) {
                return from.size() > w.size() && from.starts_with(w) && from[w.size()] == '\0';
            });
            if (match != wanted->end()) slots.push_back({*match, r.r_offset + bias, type});
        }
    };
    const std::uint64_t skipped = relativeCount * sizeof(Elf64_Rela);
    // When the two are equal, the table holds relative relocations only and there is nothing to
    // walk.
    if (relaSize > skipped) walk(rela + skipped, relaSize - skipped);
    // The PLT relocations may lie inside the DT_RELA range: not walked twice.
    if (pltSize != 0 && !(jmprel >= rela && jmprel - rela < relaSize)) walk(jmprel, pltSize);
    return slots;
}

}  // namespace tracing
