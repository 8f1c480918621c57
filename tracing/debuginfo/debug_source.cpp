// The DWARF source: libdw's dwfl reports the module file at its base address,
// finds a separate debug file by build-id or debug link, and answers line,
// file and innermost function of an address.
#include "tracing/debuginfo/debug_source.h"

#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/folders.h"
#include "tracing/debuginfo/address_ranges.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/debuginfo/libdw_functions.h"
#include "tracing/debuginfo/plain_debug_copy.h"
#include "tracing/modules/elf_image.h"

namespace tracing {

namespace {

std::mutex gPathLock;
// Empty until the path is first asked for or set.
std::string gSearchPath;
bool gSearchPathSet = false;

// Whether the ELF file holds a ".debug_info" section whose bytes lie inside the file: a file cut short or
// with a damaged section table is not taken, so that the search goes on to the next place.
bool HasReadableDebugInfo(const LibDwFunctions& dw, Elf* elf, int fd) {
    struct stat st{};
    std::size_t names = 0;
    if (fstat(fd, &st) != 0 || dw.elf_getshdrstrndx(elf, &names) != 0) return false;
    for (Elf_Scn* section = dw.elf_nextscn(elf, nullptr); section != nullptr; section = dw.elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (dw.gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_PROGBITS) continue;
        const char* name = dw.elf_strptr(elf, names, header.sh_name);
        if (name == nullptr || (std::strcmp(name, ".debug_info") != 0 && std::strcmp(name, ".zdebug_info") != 0))
            continue;
        return header.sh_size > 0 && header.sh_offset <= static_cast<std::uint64_t>(st.st_size) &&
               header.sh_size <= static_cast<std::uint64_t>(st.st_size) - header.sh_offset;
    }
    return false;
}

// Whether the open file FD is MODULE's readable debug file: the same build-id when the module has one,
// else, when CHECK asks for it, the CRC its debug link names.
bool IsDebugFileOf(const LibDwFunctions& dw, Dwfl_Module* module, int fd, bool check, GElf_Word crc) {
    Elf* elf = dw.elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (elf == nullptr) return false;
    bool readable = HasReadableDebugInfo(dw, elf, fd);
    const unsigned char* moduleId = nullptr;
    GElf_Addr idAddress = 0;
    const int moduleIdSize = dw.dwfl_module_build_id(module, &moduleId, &idAddress);
    if (readable && moduleIdSize > 0) {
        const void* id = nullptr;
        const ssize_t idSize = dw.dwelf_elf_gnu_build_id(elf, &id);
        readable = idSize == moduleIdSize && std::memcmp(id, moduleId, static_cast<std::size_t>(idSize)) == 0;
    }
    dw.elf_end(elf);
    if (!readable || moduleIdSize > 0 || !check) return readable;
    // The link's CRC is zlib's CRC-32 of the whole file; pread leaves the offset libdw reads from.
    std::vector<Bytef> buffer(1 << 16);
    uLong sum = crc32(0, Z_NULL, 0);
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, buffer.data(), buffer.size(), at)) != 0; at += n) {
        if (n < 0) return false;
        sum = crc32(sum, buffer.data(), static_cast<uInt>(n));
    }
    return static_cast<GElf_Word>(sum) == crc;
}

// The first candidate file that is the module's readable debug file, opened; -1 when none is.
int OpenFirstDebugFile(const LibDwFunctions& dw, Dwfl_Module* module, const std::vector<std::string>& candidates,
                       const std::string& moduleFile, bool check, GElf_Word crc, char** debugFileName) {
    for (const std::string& candidate : candidates) {
        if (candidate == moduleFile) continue;
        const int fd = open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (IsDebugFileOf(dw, module, fd, check, crc)) {
            *debugFileName = strdup(candidate.c_str());
            return fd;
        }
        close(fd);
    }
    return -1;
}

// The entries of a search path, in order (":" separates them).
std::vector<std::string> SearchPathEntries(const std::string& path) {
    std::vector<std::string> entries;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        entries.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// Where a module's debug link can name its debug file, in the order they are tried: beside the module for
// an empty entry of the search path, in a relative folder of it below the module's folder, under an
// absolute one followed by the module's folder. A leading "-" or "+" of the path (whether the link's CRC
// is checked) is not part of its first folder.
std::vector<std::string> DebugLinkCandidates(std::string path, const std::string& fileName, const std::string& debugLink) {
    if (!path.empty() && (path.front() == '-' || path.front() == '+')) path.erase(0, 1);
    const std::size_t slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash);  // "" for a file in /
    std::vector<std::string> candidates;
    for (const std::string& entry : SearchPathEntries(path)) {
        if (entry.empty())
            candidates.push_back(folder + "/" + debugLink);
        else if (entry.front() == '/')
            candidates.push_back(entry + (folder.empty() || folder.front() != '/' ? "/" + folder : folder) + "/" +
                                 debugLink);
        else
            candidates.push_back(folder + "/" + entry + "/" + debugLink);
    }
    return candidates;
}

// The module's debug file by build-id in each absolute folder of the search path (each entry's leading
// "-" or "+" aside): FOLDER/.build-id/xx/rest.debug; none when the module has no build-id.
std::vector<std::string> BuildIdCandidates(const std::string& path, const unsigned char* id, int size) {
    if (size < 2) return {};
    std::string hex;
    for (int i = 0; i < size; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[id[i] >> 4];
        hex += digits[id[i] & 15];
    }
    const std::string name = "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
    std::vector<std::string> candidates;
    for (std::string folder : SearchPathEntries(path)) {
        if (!folder.empty() && (folder.front() == '-' || folder.front() == '+')) folder.erase(0, 1);
        if (!folder.empty() && folder.front() == '/') candidates.push_back(folder + name);
    }
    return candidates;
}

// Finds a module's separate debug file on this machine only: by build-id in the search path's folders,
// then by its debug link beside the module, in a relative folder of the path, or under an absolute one.
// A file that is not the module's or cannot be read is passed over for the next place. libdw's standard
// search would ask a debuginfod server, loading its client and libcurl and waiting on the network in the
// middle of a crash report, and would stop at the first file found by build-id, readable or not; a report
// names what the machine holds. The module's user data is its source's search path.
int FindDebugFileOnDisk(Dwfl_Module* module, void** userData, const char* moduleName, Dwarf_Addr base,
                        const char* file, const char* debugLink, GElf_Word crc, char** debugFileName) {
    const LibDwFunctions& dw = *LibDw();
    // The DWARF alternate file (dwz) of a debug file is asked for by its name without a CRC (a debug link
    // always has one), after libdw tried the name and build-id the debug file gives: libdw's search by
    // build-id is all there is.
    const bool alternate = crc == 0 && debugLink != nullptr && *debugLink != 0;
    if (alternate || *userData == nullptr)
        return dw.dwfl_build_id_find_debuginfo(module, userData, moduleName, base, file, debugLink, crc, debugFileName);
    const std::string path = *static_cast<const char* const*>(*userData);
    const std::string fileName = file != nullptr ? file : "";
    const unsigned char* id = nullptr;
    GElf_Addr idAddress = 0;
    const int idSize = dw.dwfl_module_build_id(module, &id, &idAddress);
    int found = OpenFirstDebugFile(dw, module, BuildIdCandidates(path, id, idSize), fileName, false, 0,
                                   debugFileName);
    if (found < 0 && crc != 0 && debugLink != nullptr && *debugLink != 0 && !fileName.empty()) {
        const bool check = path.empty() || path.front() != '-';
        found = OpenFirstDebugFile(dw, module, DebugLinkCandidates(path, fileName, debugLink), fileName, check, crc,
                                   debugFileName);
    }
    // A file stored compressed is read from its plain copy in memory (made once per source).
    if (found >= 0) {
        const int plain = PlainDebugFileCopy(found);
        if (plain >= 0) {
            close(found);
            return plain;
        }
    }
    return found;
}

}  // namespace

std::string PlainDebugFileFolder() {
    // The parent of the program's folder; none at the root of the file system.
    std::string folder = plat::ProgramFileName();
    if (folder.empty()) return {};
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    folder.erase(slash);
    return folder + "/debug-files";
}

std::string DebugDataReportLine() {
    // Asked now when no module has asked yet: where no module has debug files libdw is never needed, and
    // a report must still say that it is missing (it would name nothing more with them installed).
    if (LibDw() != nullptr) return {};
    const std::string failure = LibDwLoadFailure();
    if (failure.empty()) return {};
    return "Debug data: libdw could not be loaded (" + failure +
           "); modules without a data block are named from their exported functions only";
}

namespace {

std::string DefaultDebugFileSearchPath() {
    // The plain copies come before the machine's own files, which are stored compressed: a plain file is
    // mapped, a compressed one is first inflated into a plain copy in memory.
    const std::string plain = PlainDebugFileFolder();
    return "-.debug:" + (plain.empty() ? std::string() : plain + ":") + "/usr/lib/debug";
}

}  // namespace

void SetDebugFileSearchPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gPathLock);
    gSearchPath = path;
    gSearchPathSet = true;
}

std::string DebugFileSearchPath() {
    std::lock_guard<std::mutex> lock(gPathLock);
    if (!gSearchPathSet) {
        gSearchPath = DefaultDebugFileSearchPath();
        gSearchPathSet = true;
    }
    return gSearchPath;
}

std::uint32_t TVnDebugInfoSource::ModuleOffset(const void* address) const {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                      reinterpret_cast<std::uintptr_t>(module_) - kModuleCodeDistance);
}

namespace {

// The ".debug_aranges" section of the DWARF's file, as it lies in memory; empty when there is none or it
// is still compressed.
UnitAddressRanges ReadUnitRanges(const LibDwFunctions& dw, Dwarf* dwarf) {
    Elf* elf = dwarf != nullptr ? dw.dwarf_getelf(dwarf) : nullptr;
    std::size_t names = 0;
    if (elf == nullptr || dw.elf_getshdrstrndx(elf, &names) != 0) return {};
    for (Elf_Scn* section = dw.elf_nextscn(elf, nullptr); section != nullptr; section = dw.elf_nextscn(elf, section)) {
        GElf_Shdr header;
        if (dw.gelf_getshdr(section, &header) == nullptr || header.sh_type != SHT_PROGBITS) continue;
        const char* name = dw.elf_strptr(elf, names, header.sh_name);
        if (name == nullptr || std::strcmp(name, ".debug_aranges") != 0) continue;
        if (header.sh_flags & SHF_COMPRESSED) return {};
        const Elf_Data* data = dw.elf_getdata(section, nullptr);
        if (data == nullptr || data->d_buf == nullptr) return {};
        return UnitAddressRanges::Read(static_cast<const std::uint8_t*>(data->d_buf), data->d_size);
    }
    return {};
}

// What a module's file tells of where its DWARF lies, read from its headers without libdw.
struct ModuleFileFacts {
    bool hasDwarf = false;  // a section libdw reads DWARF from: libdw then never looks for a debug file
    std::string buildId;    // raw bytes; empty when the file has none
    std::string debugLink;  // the file name its ".gnu_debuglink" gives; empty when none
};

// Null when the file cannot be read as ELF (libdw then decides).
std::optional<ModuleFileFacts> ReadModuleFile(const std::string& file) {
    ModuleFileFacts facts;
    try {
        const ElfImage image = ElfImage::OfFile(file);
        for (const char* section : {".debug_info", ".zdebug_info", ".debug_line", ".zdebug_line", ".debug_frame",
                                    ".zdebug_frame"})
            if (image.FindSection(section)) facts.hasDwarf = true;
        for (const ElfNote& note : image.Notes())
            if (note.owner == "GNU" && note.type == NT_GNU_BUILD_ID) facts.buildId = note.description;
        if (const auto link = image.SectionContent(".gnu_debuglink")) {
            const auto end = std::find(link->begin(), link->end(), 0);
            facts.debugLink.assign(link->begin(), end);
        }
    } catch (const EElfFormatError&) {
        return std::nullopt;
    }
    return facts;
}

// Whether the module's debug file by build-id lies in an absolute folder of the search path (each
// entry's leading "-" or "+" aside): FOLDER/.build-id/xx/rest.debug.
bool DebugFileByBuildIdExists(const ModuleFileFacts& facts, const std::string& searchPath) {
    const auto* id = reinterpret_cast<const unsigned char*>(facts.buildId.data());
    for (const std::string& candidate : BuildIdCandidates(searchPath, id, static_cast<int>(facts.buildId.size())))
        if (access(candidate.c_str(), F_OK) == 0) return true;
    return false;
}

// Whether a file lies where the module's debug link points on the search path.
bool DebugLinkedFileExists(const std::string& moduleFile, const ModuleFileFacts& facts, const std::string& searchPath) {
    if (facts.debugLink.empty()) return false;
    for (const std::string& candidate : DebugLinkCandidates(searchPath, moduleFile, facts.debugLink))
        if (candidate != moduleFile && access(candidate.c_str(), F_OK) == 0) return true;
    return false;
}

}  // namespace

struct TVnDebugInfoDwarf::State {
    // libdw keeps a pointer to the path text: each source owns its copy.
    std::string path;
    char* pathText = nullptr;
    Dwfl_Callbacks callbacks{};
    const LibDwFunctions* dw = nullptr;
    Dwfl* dwfl = nullptr;
    Dwfl_Module* module = nullptr;
    Dwarf* dwarf = nullptr;
    Dwarf_Addr bias = 0;
    bool open = false;
    bool rangesRead = false;
    UnitAddressRanges ranges;
    ~State() {
        if (dwfl) dw->dwfl_end(dwfl);
    }
};

TVnDebugInfoDwarf::TVnDebugInfoDwarf(const void* module, std::string fileName)
    : TVnDebugInfoSource(module, std::move(fileName)), state_(std::make_unique<State>()) {}

TVnDebugInfoDwarf::~TVnDebugInfoDwarf() = default;

bool TVnDebugInfoDwarf::Open() {
    State& s = *state_;
    if (s.dwfl || FileName().empty()) return s.open;
    s.path = DebugFileSearchPath();
    // A module without DWARF of its own (libdw would read that first) is looked for by its file's headers.
    const auto facts = ReadModuleFile(FileName());
    if (facts && !facts->hasDwarf) {
        // Without any DWARF to find, the module's lines come from its exported functions.
        if (!DebugFileByBuildIdExists(*facts, s.path) && !DebugLinkedFileExists(FileName(), *facts, s.path))
            return false;
    }
    // Without libdw no module has a DWARF source: its lines come from its exported functions.
    s.dw = LibDw();
    if (s.dw == nullptr) return false;
    const LibDwFunctions& dw = *s.dw;
    s.pathText = s.path.data();
    s.callbacks.find_elf = dw.dwfl_build_id_find_elf;
    s.callbacks.find_debuginfo = FindDebugFileOnDisk;
    s.callbacks.section_address = dw.dwfl_offline_section_address;
    s.callbacks.debuginfo_path = &s.pathText;
    s.dwfl = dw.dwfl_begin(&s.callbacks);
    if (!s.dwfl) return false;
    dw.dwfl_report_begin(s.dwfl);
    // The base is where the first loaded segment starts: the ELF header's address.
    s.module = dw.dwfl_report_elf(s.dwfl, FileName().c_str(), FileName().c_str(), -1,
                                  reinterpret_cast<GElf_Addr>(Module()), false);
    dw.dwfl_report_end(s.dwfl, nullptr, nullptr);
    if (s.module != nullptr) {
        void** userData = nullptr;
        dw.dwfl_module_info(s.module, &userData, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The search path, for the search by debug link.
        if (userData != nullptr) *userData = &s.pathText;
    }
    s.dwarf = s.module != nullptr ? dw.dwfl_module_getdwarf(s.module, &s.bias) : nullptr;
    s.open = s.dwarf != nullptr;
    return s.open;
}

bool TVnDebugInfoDwarf::IsOpen() const { return state_->open; }

bool TVnDebugInfoDwarf::GetLocation(const void* address, TVnLocationInfo& location) {
    if (!IsOpen()) return false;
    State& s = *state_;
    const LibDwFunctions& dw = *s.dw;
    const auto pc = static_cast<Dwarf_Addr>(reinterpret_cast<std::uintptr_t>(address));
    if (!s.rangesRead) {
        s.ranges = ReadUnitRanges(dw, s.dwarf);
        s.rangesRead = true;
    }
    // The unit from the section's ranges, its rows from its own line table; an address they do not place
    // is asked of libdw's module, which builds its table of the units at its first question.
    Dwarf_Addr bias = s.bias;
    Dwarf_Die unitDie;
    Dwarf_Die* cu = nullptr;
    if (const auto unit = s.ranges.UnitOf(pc - bias)) {
        Dwarf_Off next = 0;
        std::size_t headerSize = 0;
        if (dw.dwarf_nextcu(s.dwarf, *unit, &next, &headerSize, nullptr, nullptr, nullptr) == 0 &&
            dw.dwarf_offdie(s.dwarf, *unit + headerSize, &unitDie) != nullptr) {
            const int tag = dw.dwarf_tag(&unitDie);
            if (tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit) cu = &unitDie;
        }
    }
    const bool ownUnit = cu != nullptr;
    if (cu == nullptr) cu = dw.dwfl_module_addrdie(s.module, pc, &bias);
    if (cu == nullptr) return false;
    const char* unit = dw.dwarf_diename(cu);
    if (unit == nullptr || *unit == 0) return false;
    location = TVnLocationInfo{};
    location.CodeAddress = reinterpret_cast<std::uintptr_t>(address);
    location.Unit = SourcePathInUnit(cu, unit);
    location.Source = this;
    auto lineOf = [&](Dwarf_Addr at, std::string* file) {
        int line = 0;
        const char* name = nullptr;
        if (ownUnit) {
            if (Dwarf_Line* row = dw.dwarf_getsrc_die(cu, at - bias)) {
                if (dw.dwarf_lineno(row, &line) != 0) line = 0;
                name = dw.dwarf_linesrc(row, nullptr, nullptr);
            }
        } else if (Dwfl_Line* row = dw.dwfl_module_getsrc(s.module, at)) {
            name = dw.dwfl_lineinfo(row, nullptr, &line, nullptr, nullptr, nullptr);
        }
        if (file && name) *file = SourcePathInUnit(cu, name);
        return line;
    };
    location.LineNo = lineOf(pc, &location.SourceFile);
    Dwarf_Die function;
    if (InnermostFunction(cu, pc - bias, &function)) {
        location.Procedure = DottedProcedureName(DwarfFunctionName(&function));
        Dwarf_Addr entry = 0;
        if (dw.dwarf_entrypc(&function, &entry) == 0 && location.LineNo != 0) {
            const int first = lineOf(entry + bias, nullptr);
            if (first != 0) location.ProcLineOffset = location.LineNo - first;
        }
    } else if (const char* symbol = dw.dwfl_module_addrname(s.module, pc)) {
        location.Procedure = DottedProcedureName(StripParameters(DemangleSymbol(symbol)));
    }
    return true;
}

void TVnDebugInfoSourceDeleter::operator()(TVnDebugInfoSource* source) const { delete source; }

bool CreateDebugInfoSource(const void* module, const std::string& fileName, TVnDebugInfoSourcePtr& source) {
    if (source) return false;
    auto dwarf = TVnDebugInfoSource::Create<TVnDebugInfoDwarf>(module, fileName);
    if (!dwarf->IsOpen()) return false;
    source = std::move(dwarf);
    return true;
}

}  // namespace tracing
