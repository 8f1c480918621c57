// Reading the dynamic relocations of ELF x86-64 modules, in memory or from a file.
#include "tracing/hooking/elf_tables.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tracing/hooking/code_memory.h"
#include "tracing/util/memory.h"
#include "tracing/hooking/hook_errors.h"

namespace tracing {

namespace {

// Reads bytes by link-time virtual address; false when they are not there.
class ImageReader {
public:
    virtual ~ImageReader() = default;
    // A read is all or nothing for the caller: on false the content of out must not be used.
    virtual bool Read(std::uint64_t vaddr, void* out, std::size_t size) const = 0;
    // A pointer found in the dynamic section, as a link-time address. In memory
    // the dynamic linker has already added the load bias to most of them.
    virtual std::uint64_t ToVaddr(std::uint64_t pointer) const { return pointer; }
};

// The order of the tests keeps both subtractions from wrapping. For start 0x1000 and length 0x100,
// 8 bytes at 0x10F8 fit (0xF8 <= 0x100, 8 <= 8) and 9 bytes do not.
bool Within(std::uint64_t start, std::uint64_t length, std::uint64_t at, std::uint64_t size) {
    // at..at+size inside start..start+length, without overflow.
    return at >= start && at - start <= length && size <= length - (at - start);
}

// One PT_LOAD range by link-time address. The size is p_filesz for a file and p_memsz for memory;
// offset is the place in the file and stays 0 for memory, where it is not used.
struct Segment {
    std::uint64_t vaddr, size, offset;
};

class FileImage : public ImageReader {
public:
    FileImage(std::vector<std::uint8_t> bytes, std::vector<Segment> segments)
        : bytes_(std::move(bytes)), segments_(std::move(segments)) {}
    bool Read(std::uint64_t vaddr, void* out, std::size_t size) const override {
        for (const Segment& s : segments_) {
            // The whole range must lie in one segment; a read that crosses from one segment into
            // the next fails even when the two adjoin.
            if (!Within(s.vaddr, s.size, vaddr, size)) continue;
            const std::uint64_t offset = s.offset + (vaddr - s.vaddr);
            // The segment's offset comes from the file itself, so the sum may wrap around or point
            // past the end. The first test catches the wrap, the second the end.
            if (offset < s.offset || !Within(0, bytes_.size(), offset, size)) return false;
            std::memcpy(out, bytes_.data() + offset, size);
            return true;
        }
        return false;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<Segment> segments_;
};

class MemoryImage : public ImageReader {
public:
    MemoryImage(std::uintptr_t bias, std::vector<Segment> segments) : bias_(bias), segments_(std::move(segments)) {}
    bool Read(std::uint64_t vaddr, void* out, std::size_t size) const override {
        // The segment test keeps reads within the module's own ranges; comparing the count turns a
        // partly readable range into a failure.
        for (const Segment& s : segments_)
            if (Within(s.vaddr, s.size, vaddr, size))
                return ReadMemoryPrefix(reinterpret_cast<const void*>(bias_ + vaddr), out, size) == size;
        return false;
    }
    std::uint64_t ToVaddr(std::uint64_t pointer) const override {
        // Tells adjusted pointers from unadjusted ones by size: with bias 0x7F0000000000,
        // 0x7F0000003000 becomes 0x3000, while 0x3000 is below the bias and stays as it is.
        return bias_ != 0 && pointer >= bias_ ? pointer - bias_ : pointer;
    }

private:
    std::uintptr_t bias_;
    std::vector<Segment> segments_;
};

[[noreturn]] void Fail(const std::string& module, const std::string& what) {
    throw EElfFormatError("Damaged ELF tables in \"" + module + "\": " + what + ".");
}

// Upper bound on relocations and dynamic entries read from one module: far above
// any real library, low enough that a damaged size cannot make the walk endless.
constexpr std::uint64_t kMaxEntries = 1u << 22;

// Gathers the table addresses and sizes from the dynamic section first, since its tags may come in
// any order, then walks the relocation tables. The slot addresses it returns are link-time ones
// for both kinds of image.
std::vector<GotSlot> ReadSlots(const ImageReader& image, std::uint64_t dynamicVaddr, std::uint64_t dynamicSize,
                               const std::string& module) {
    // A size left at 0 means the table is absent. The entry sizes and the PLT kind start at the
    // expected values, so a module that omits those tags passes the checks below.
    std::uint64_t jmprel = 0, pltrelsz = 0, pltrel = DT_RELA, rela = 0, relasz = 0, relaent = sizeof(Elf64_Rela);
    std::uint64_t symtab = 0, syment = sizeof(Elf64_Sym), strtab = 0, strsz = 0;
    bool haveSymtab = false, haveStrtab = false, haveStrsz = false;
    const std::uint64_t count = dynamicSize / sizeof(Elf64_Dyn);
    if (count > kMaxEntries) Fail(module, "the dynamic section is too large");
    for (std::uint64_t i = 0; i < count; ++i) {
        Elf64_Dyn dyn;
        if (!image.Read(dynamicVaddr + i * sizeof dyn, &dyn, sizeof dyn)) Fail(module, "the dynamic section lies outside the image");
        if (dyn.d_tag == DT_NULL) break;
        const std::uint64_t value = dyn.d_un.d_val;
        switch (dyn.d_tag) {
        // Only tags that hold addresses go through ToVaddr; sizes and kinds are plain numbers and
        // must not have the bias taken off.
        case DT_JMPREL: jmprel = image.ToVaddr(value); break;
        case DT_PLTRELSZ: pltrelsz = value; break;
        case DT_PLTREL: pltrel = value; break;
        case DT_RELA: rela = image.ToVaddr(value); break;
        case DT_RELASZ: relasz = value; break;
        case DT_RELAENT: relaent = value; break;
        case DT_SYMTAB: symtab = image.ToVaddr(value); haveSymtab = true; break;
        case DT_SYMENT: syment = value; break;
        case DT_STRTAB: strtab = image.ToVaddr(value); haveStrtab = true; break;
        case DT_STRSZ: strsz = value; haveStrsz = true; break;
        default: break;
        }
    }
    std::vector<GotSlot> slots;
    // Comes before the table checks, so a module without relocations gives an empty list even when
    // it has no symbol table.
    if (pltrelsz == 0 && relasz == 0) return slots;
    if (!haveSymtab || !haveStrtab || !haveStrsz) Fail(module, "relocations without a symbol or string table");
    if (relaent != sizeof(Elf64_Rela)) Fail(module, "unexpected relocation entry size");
    if (syment != sizeof(Elf64_Sym)) Fail(module, "unexpected symbol entry size");
    if (pltrelsz != 0 && pltrel != DT_RELA) Fail(module, "the PLT relocations are not of the RELA kind");

    // Reads a name in chunks of up to 64 bytes, the last cut at the table's end: with strsz 100
    // and offset 90 it asks for 10 bytes. A name without a terminator ends in an error, either at
    // the length limit or at the end of the table.
    auto readName = [&](std::uint32_t offset) -> std::string {
        if (offset >= strsz) Fail(module, "a symbol name lies outside the string table");
        std::string name;
        char chunk[64];
        for (std::uint64_t at = offset; at < strsz; at += sizeof chunk) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, strsz - at));
            if (!image.Read(strtab + at, chunk, want)) Fail(module, "the string table lies outside the image");
            const void* end = std::memchr(chunk, 0, want);
            if (end != nullptr) {
                name.append(chunk, static_cast<std::size_t>(static_cast<const char*>(end) - chunk));
                return name;
            }
            name.append(chunk, want);
            if (name.size() > 4096) Fail(module, "a symbol name has no end");
        }
        Fail(module, "a symbol name runs past the string table");
    };
    auto walk = [&](std::uint64_t table, std::uint64_t size) {
        // The division drops an incomplete entry at the end of the table.
        const std::uint64_t entries = size / sizeof(Elf64_Rela);
        if (entries > kMaxEntries) Fail(module, "a relocation table is too large");
        for (std::uint64_t i = 0; i < entries; ++i) {
            Elf64_Rela rel;
            if (!image.Read(table + i * sizeof rel, &rel, sizeof rel)) Fail(module, "a relocation table lies outside the image");
            const auto type = static_cast<std::uint32_t>(ELF64_R_TYPE(rel.r_info));
            // Other relocation types are passed over before their symbol is read, so a bad symbol
            // index in one of them raises no error.
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
            const std::uint64_t index = ELF64_R_SYM(rel.r_info);
            Elf64_Sym sym;
            // No symbol count is read from the dynamic section, so the index is held to 4 * 2^22 =
            // 16777216, and the image's segments bound the read itself.
            if (index > kMaxEntries * 4 || !image.Read(symtab + index * sizeof sym, &sym, sizeof sym))
                Fail(module, "a relocation names a symbol outside the symbol table");
            slots.push_back({readName(sym.st_name), rel.r_offset, type});
        }
    };
    if (relasz != 0) walk(rela, relasz);
    // The PLT relocations may lie inside the DT_RELA range, and a second walk would list their
    // slots twice. With rela 0x500 and relasz 0x300, a jmprel of 0x700 is skipped and one of 0x800
    // is walked.
    if (pltrelsz != 0 && !(jmprel >= rela && jmprel - rela < relasz)) walk(jmprel, pltrelsz);
    return slots;
}

// Callback of dl_iterate_phdr, which stops at the first nonzero result; returning 0 lets it go on
// to the next module.
int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<LoadedModule>*>(data);
    LoadedModule m;
    m.bias = info->dlpi_addr;
    m.phdr = info->dlpi_phdr;
    m.phnum = info->dlpi_phnum;
    // UINT64_MAX marks that no PT_LOAD was seen, and the handle is then the bias alone. Otherwise
    // the lowest address is rounded down to 4 KB, so 0x400040 counts as 0x400000.
    std::uint64_t lowest = UINT64_MAX;
    for (unsigned i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr & ~std::uint64_t{0xFFF};
    m.handle = info->dlpi_addr + (lowest == UINT64_MAX ? 0 : lowest);
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        m.path = info->dlpi_name;
    } else if (modules.empty()) {
        // The first module reported is the main program, which has an empty name. readlink writes
        // no terminator, so the path is built from the returned length; on failure it stays empty.
        char buffer[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n > 0) m.path.assign(buffer, static_cast<std::size_t>(n));
    }
    modules.push_back(std::move(m));
    return 0;
}

std::string_view FileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Takes a new snapshot on each call. The phdr pointers lead into the modules' own memory and hold
// only while those modules stay loaded.
std::vector<LoadedModule> LoadedModules() {
    std::vector<LoadedModule> modules;
    dl_iterate_phdr(CollectModule, &modules);
    return modules;
}

std::optional<LoadedModule> FindLoadedModule(std::string_view name) {
    auto modules = LoadedModules();
    if (name.empty()) return modules.empty() ? std::nullopt : std::optional<LoadedModule>(modules.front());
    // An exact path match anywhere in the list wins over a file name match. File names are
    // compared only when the request has no slash, and the first module that matches is taken.
    for (auto& m : modules)
        if (m.path == name) return m;
    if (name.find('/') == std::string_view::npos)
        for (auto& m : modules)
            if (!m.path.empty() && FileNameOf(m.path) == name) return m;
    return std::nullopt;
}

std::optional<LoadedModule> LoadedModuleByHandle(std::uintptr_t handle) {
    for (auto& m : LoadedModules())
        if (m.handle == handle) return m;
    return std::nullopt;
}

std::optional<LoadedModule> LoadedModuleOfAddress(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    for (auto& m : LoadedModules()) {
        const auto* ph = static_cast<const ElfW(Phdr)*>(m.phdr);
        // Compares with p_memsz, so the zero-filled tail of a segment counts as part of the
        // module, while an address in a gap between segments does not.
        for (unsigned i = 0; i < m.phnum; ++i)
            if (ph[i].p_type == PT_LOAD && at >= m.bias + ph[i].p_vaddr && at - (m.bias + ph[i].p_vaddr) < ph[i].p_memsz)
                return m;
    }
    return std::nullopt;
}

std::vector<GotSlot> GotSlotsOfModule(const LoadedModule& module) {
    const auto* ph = static_cast<const ElfW(Phdr)*>(module.phdr);
    std::vector<Segment> segments;
    const ElfW(Phdr)* dynamic = nullptr;
    for (unsigned i = 0; i < module.phnum; ++i) {
        if (ph[i].p_type == PT_LOAD) segments.push_back({ph[i].p_vaddr, ph[i].p_memsz, 0});
        if (ph[i].p_type == PT_DYNAMIC) dynamic = &ph[i];
    }
    // A module without a dynamic section has no slots to report, which is not an error.
    if (dynamic == nullptr) return {};
    MemoryImage image(module.bias, std::move(segments));
    auto slots = ReadSlots(image, dynamic->p_vaddr, dynamic->p_memsz, module.path);
    // The relocations give link-time offsets; adding the bias makes them addresses the caller can
    // read and patch in this process.
    for (auto& s : slots) s.address += module.bias;
    return slots;
}

std::vector<GotSlot> GotSlotsOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EElfFormatError("Cannot open the ELF file \"" + path + "\".");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return GotSlotsOfElfImage(std::move(bytes), path);
}

// Checks the headers in order of dependence: the size before the header is copied, the signature
// and class before its fields are used, the table's range before the program headers are read.
std::vector<GotSlot> GotSlotsOfElfImage(std::vector<std::uint8_t> bytes, const std::string& path) {
    Elf64_Ehdr eh;
    if (bytes.size() < sizeof eh) Fail(path, "the file is shorter than an ELF header");
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) Fail(path, "no ELF signature");
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_X86_64)
        Fail(path, "not a little-endian x86-64 file");
    if (eh.e_phentsize != sizeof(Elf64_Phdr)) Fail(path, "unexpected program header size");
    // e_phnum is 16 bits wide and is widened first, so the product cannot overflow.
    if (!Within(0, bytes.size(), eh.e_phoff, std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr)))
        Fail(path, "the program headers lie outside the file");
    std::vector<Segment> segments;
    std::optional<Elf64_Phdr> dynamic;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        // Copied out because e_phoff may be any number, and the header need not be aligned in the
        // buffer.
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        // Uses p_filesz, because the zero-filled rest of a segment has no bytes in the file to
        // read.
        if (ph.p_type == PT_LOAD) segments.push_back({ph.p_vaddr, ph.p_filesz, ph.p_offset});
        if (ph.p_type == PT_DYNAMIC) dynamic = ph;
    }
    if (!dynamic) return {};
    // Must come before the bytes are moved into the image, after which bytes.size() no longer
    // tells the file's length. ReadSlots then finds the section by its address, so it must also
    // lie in a PT_LOAD segment.
    if (!Within(0, bytes.size(), dynamic->p_offset, dynamic->p_filesz)) Fail(path, "the dynamic section lies outside the file");
    FileImage image(std::move(bytes), std::move(segments));
    return ReadSlots(image, dynamic->p_vaddr, dynamic->p_filesz, path);
}

}  // namespace tracing
