// Writes the library data block of a program or library from its DWARF: one
// unit per line-table sequence (named by the source file most of its code
// comes from), with a nested unit for each run of code from another file
// (inlined header code), procedures named by the innermost function,
// symbol-table entries by name, the options stream, the password check and
// compression. Run after linking (see kv_add_debug_block).
//   tracing_make_debug_block [--append] [--index] [--password TEXT] [--options FILE | --config NAME]
//                            [--symbol ID=NAME]... [--block-out FILE] MODULE
// --config names one of the library's configurations ("tarvel").
// --index packs the section's debug part in pieces and adds their lookup index as the section ".VnINDEX"
// (tracing/debuginfo/debug_index.h): the program's start-up then reads none of its debug data, and a
// lookup inflates only the piece it needs.
// Without --append the block becomes the section ".VnDATA" (objcopy); with it,
// the block is appended to the file (after strip; names under the empty
// password). --block-out writes the section content to a file instead.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <map>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/files.h"
#include "tracing/debuginfo/block_writer.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_index.h"
#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/options/appended_block.h"
#include "tracing/startup/tarvel_config.h"

extern char** environ;

namespace {

using tracing::DebugLineRow;
using tracing::DebugUnit;

struct Range {
    Dwarf_Addr start = 0, end = 0;
    int line = 0;
    std::string file;
    std::string procedure;
};

// Function symbols of the symbol table, sorted by address: the names of code
// that has no function in DWARF (code the compiler made, such as the
// sanitizers' module constructors), as addr2line names it.
struct CodeSymbol {
    Dwarf_Addr start = 0, end = 0;
    std::string name;
};

std::vector<CodeSymbol> FunctionSymbols(Elf* elf) {
    std::vector<CodeSymbol> symbols;
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB) continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        const std::size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (std::size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym) || GELF_ST_TYPE(sym.st_info) != STT_FUNC ||
                sym.st_shndx == SHN_UNDEF || sym.st_size == 0)
                continue;
            if (const char* name = elf_strptr(elf, sh.sh_link, sym.st_name))
                symbols.push_back({sym.st_value, sym.st_value + sym.st_size, name});
        }
    }
    std::sort(symbols.begin(), symbols.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return symbols;
}

class Generator {
public:
    Generator(Dwarf* dwarf, Dwarf_Addr lowest, std::vector<CodeSymbol> symbols)
        : dwarf_(dwarf), lowest_(lowest), symbols_(std::move(symbols)) {
        for (const auto& symbol : symbols_) {
            symbolBounds_.push_back(symbol.start);
            symbolBounds_.push_back(symbol.end);
        }
        std::sort(symbolBounds_.begin(), symbolBounds_.end());
        symbolBounds_.erase(std::unique(symbolBounds_.begin(), symbolBounds_.end()), symbolBounds_.end());
    }

    std::vector<DebugUnit> Units() {
        std::vector<std::vector<DebugUnit>> groups;
        Dwarf_Off offset = 0, next = 0;
        std::size_t headerSize = 0;
        while (dwarf_nextcu(dwarf_, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
            Dwarf_Die cu;
            const Dwarf_Off at = offset + headerSize;
            offset = next;
            if (dwarf_offdie(dwarf_, at, &cu) == nullptr) continue;
            Dwarf_Lines* lines = nullptr;
            std::size_t count = 0;
            if (dwarf_getsrclines(&cu, &lines, &count) != 0) continue;
            unitRanges_.clear();
            Dwarf_Addr base = 0, from = 0, to = 0;
            for (ptrdiff_t at = 0; (at = dwarf_ranges(&cu, at, &base, &from, &to)) > 0;)
                if (from < to) unitRanges_.emplace_back(from, to);
            functions_.clear();
            CollectFunctions(cu, 0);
            IndexFunctions();
            std::vector<Range> sequence;
            bool afterEnd = false;  // the previous row ended a sequence, at endedAt
            Dwarf_Addr endedAt = 0;
            for (std::size_t i = 0; i < count; ++i) {
                Dwarf_Line* line = dwarf_onesrcline(lines, i);
                Dwarf_Addr address = 0;
                int number = 0;
                bool endSequence = false;
                dwarf_lineaddr(line, &address);
                dwarf_lineno(line, &number);
                dwarf_lineendsequence(line, &endSequence);
                if (endSequence) {
                    Sequence(sequence, address, groups);
                    sequence.clear();
                    afterEnd = true;
                    endedAt = address;
                    continue;
                }
                // libdw sorts the rows by address, an end of sequence before
                // the other rows at its address. A row the compiler left at
                // the very end of a function (its sequence's end, covering no
                // code) therefore comes after that end, as if it began the
                // next sequence, which would then reach from there over all
                // the code up to its real start. Such a row is dropped unless
                // code of this unit really starts there.
                const bool strayEnd = afterEnd && sequence.empty() && address == endedAt && !InUnitCode(address);
                afterEnd = false;
                if (strayEnd) continue;
                const std::string file = tracing::SourcePathInUnit(&cu, dwarf_linesrc(line, nullptr, nullptr));
                // Rows at one address: the last one names it.
                if (!sequence.empty() && sequence.back().start == address) sequence.pop_back();
                sequence.push_back(Range{address, 0, number, file, {}});
            }
        }
        std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a[0].start < b[0].start; });
        std::vector<DebugUnit> units;
        for (auto& group : groups)
            for (auto& unit : group) units.push_back(std::move(unit));
        return units;
    }

private:
    // Every address range of the unit's functions and inlined code, with its
    // nesting depth, in tree order. The unit's tree is walked once: asking
    // libdw for the scopes of each row's address walks it again per row,
    // which takes many minutes on a large program.
    void CollectFunctions(Dwarf_Die& parent, int depth) {
        Dwarf_Die child;
        if (dwarf_child(&parent, &child) != 0) return;
        do {
            const int tag = dwarf_tag(&child);
            int inner = depth;
            if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine) {
                Dwarf_Addr base = 0, start = 0, end = 0;
                for (ptrdiff_t at = 0; (at = dwarf_ranges(&child, at, &base, &start, &end)) > 0;)
                    if (start < end) functions_.push_back(FunctionRange{start, end, depth + 1, child});
                inner = depth + 1;
            }
            if (dwarf_haschildren(&child)) CollectFunctions(child, inner);
        } while (dwarf_siblingof(&child, &child) == 0);
    }

    // Cuts the unit's code at every function boundary and notes, per piece,
    // the innermost function covering it (the deepest; the first in tree
    // order among equals).
    void IndexFunctions() {
        points_.clear();
        for (const auto& f : functions_) {
            points_.push_back(f.start);
            points_.push_back(f.end);
        }
        std::sort(points_.begin(), points_.end());
        points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
        owners_.assign(points_.size(), -1);
        std::vector<int> depths(points_.size(), 0);
        for (std::size_t i = 0; i < functions_.size(); ++i) {
            const FunctionRange& f = functions_[i];
            for (auto k = static_cast<std::size_t>(std::lower_bound(points_.begin(), points_.end(), f.start) -
                                                   points_.begin());
                 k < points_.size() && points_[k] < f.end; ++k)
                if (f.depth > depths[k]) {
                    depths[k] = f.depth;
                    owners_[k] = static_cast<int>(i);
                }
        }
    }

    // Whether the address lies in the unit's own code (its address ranges);
    // true for a unit that gives none.
    bool InUnitCode(Dwarf_Addr address) const {
        return unitRanges_.empty() ||
               std::any_of(unitRanges_.begin(), unitRanges_.end(),
                           [&](const auto& r) { return address >= r.first && address < r.second; });
    }

    // The innermost function of the unit at the address, or null.
    Dwarf_Die* InnermostFunction(Dwarf_Addr address) {
        auto it = std::upper_bound(points_.begin(), points_.end(), address);
        if (it == points_.begin()) return nullptr;
        const int owner = owners_[static_cast<std::size_t>(it - points_.begin()) - 1];
        return owner < 0 ? nullptr : &functions_[static_cast<std::size_t>(owner)].die;
    }

    // The points inside (from, to) where a row is split: function boundaries
    // of the unit and of the symbol table, in order.
    std::vector<Dwarf_Addr> SplitPoints(Dwarf_Addr from, Dwarf_Addr to) const {
        std::vector<Dwarf_Addr> cuts;
        for (const auto* bounds : {&points_, &symbolBounds_})
            for (auto b = std::upper_bound(bounds->begin(), bounds->end(), from); b != bounds->end() && *b < to; ++b)
                cuts.push_back(*b);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        return cuts;
    }

    const std::string& FunctionName(Dwarf_Die* function) {
        const Dwarf_Off key = dwarf_dieoffset(function);
        auto found = functionNames_.find(key);
        if (found == functionNames_.end())
            found = functionNames_
                        .emplace(key, tracing::DottedProcedureName(tracing::DwarfFunctionName(function)))
                        .first;
        return found->second;
    }

    std::string SymbolName(Dwarf_Addr address) const {
        auto it = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                                   [](Dwarf_Addr a, const CodeSymbol& s) { return a < s.start; });
        if (it == symbols_.begin() || address >= std::prev(it)->end) return {};
        return tracing::DottedProcedureName(tracing::StripParameters(tracing::DemangleSymbol(std::prev(it)->name.c_str())));
    }

    std::uint32_t Offset(Dwarf_Addr address) const {
        return static_cast<std::uint32_t>(address - lowest_ - tracing::kModuleCodeDistance);
    }

    void Sequence(std::vector<Range>& rows, Dwarf_Addr end, std::vector<std::vector<DebugUnit>>& groups) {
        // Code the linker dropped keeps address 0; offsets below the first page cannot be stored.
        if (rows.empty() || rows[0].start < lowest_ + tracing::kModuleCodeDistance || end <= rows[0].start) return;
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i].end = i + 1 < rows.size() ? rows[i + 1].start : end;
        std::vector<Range> pieces;
        for (const Range& row : rows) {
            Dwarf_Addr from = row.start;
            for (Dwarf_Addr cut : SplitPoints(row.start, row.end)) {
                pieces.push_back(Range{from, cut, row.line, row.file, {}});
                from = cut;
            }
            pieces.push_back(Range{from, row.end, row.line, row.file, {}});
        }
        rows = std::move(pieces);
        std::map<std::string, Dwarf_Addr> cover;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (Dwarf_Die* function = InnermostFunction(rows[i].start))
                rows[i].procedure = FunctionName(function);
            else
                rows[i].procedure = SymbolName(rows[i].start);
            cover[rows[i].file] += rows[i].end - rows[i].start;
        }
        const std::string outer =
            std::max_element(cover.begin(), cover.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
                ->first;
        std::vector<DebugUnit> group(1);  // the sequence's unit, then the nested ones
        DebugUnit main;
        main.name = outer;
        main.start = Offset(rows[0].start);
        main.size = static_cast<std::uint32_t>(end - rows[0].start);
        std::string mainProcedure;
        bool mainStarted = false;
        for (std::size_t i = 0; i < rows.size();) {
            const Range& r = rows[i];
            if (r.file == outer) {
                if (!mainStarted) main.firstLine = r.line;
                const bool starts = !mainStarted || r.procedure != mainProcedure;
                main.rows.push_back(DebugLineRow{Offset(r.start), r.line, starts, r.procedure});
                mainProcedure = r.procedure;
                mainStarted = true;
                ++i;
                continue;
            }
            // A run of rows from another file: a unit nested in this one.
            DebugUnit nested;
            nested.name = r.file;
            nested.start = Offset(r.start);
            nested.firstLine = r.line;
            std::string procedure;
            std::size_t j = i;
            for (; j < rows.size() && rows[j].file == r.file; ++j) {
                const bool starts = j == i || rows[j].procedure != procedure;
                nested.rows.push_back(DebugLineRow{Offset(rows[j].start), rows[j].line, starts, rows[j].procedure});
                procedure = rows[j].procedure;
            }
            nested.size = static_cast<std::uint32_t>(rows[j - 1].end - r.start);
            group.push_back(std::move(nested));
            i = j;
        }
        group[0] = std::move(main);
        groups.push_back(std::move(group));
    }

    Dwarf* dwarf_;
    Dwarf_Addr lowest_;
    std::vector<CodeSymbol> symbols_;
    std::vector<Dwarf_Addr> symbolBounds_;  // starts and ends of the symbol table's functions
    // The unit being written: its function ranges, the points cutting its code
    // and each piece's innermost function (an index into functions_, or -1).
    struct FunctionRange {
        Dwarf_Addr start = 0, end = 0;
        int depth = 0;
        Dwarf_Die die;
    };
    std::vector<FunctionRange> functions_;
    std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> unitRanges_;  // the unit's code, [from, to)
    std::vector<Dwarf_Addr> points_;
    std::vector<int> owners_;
    std::unordered_map<Dwarf_Off, std::string> functionNames_;  // names by DIE offset, for the whole module
};

Dwarf_Addr LowestLoadAddress(Elf* elf) {
    std::size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0) throw std::runtime_error("the file has no program headers");
    Dwarf_Addr lowest = ~Dwarf_Addr{0};
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (gelf_getphdr(elf, static_cast<int>(i), &ph) && ph.p_type == PT_LOAD) lowest = std::min(lowest, ph.p_vaddr);
    }
    if (lowest == ~Dwarf_Addr{0}) throw std::runtime_error("the file has no loadable segment");
    return lowest;
}

// A function symbol by its name, mangled or demangled without parameters.
tracing::DataSymbol FindSymbol(Elf* elf, Dwarf_Addr lowest, std::uint8_t id, const std::string& name) {
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || (sh.sh_type != SHT_SYMTAB && sh.sh_type != SHT_DYNSYM)) continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        const std::size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (std::size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym) || sym.st_shndx == SHN_UNDEF || sym.st_value == 0) continue;
            const char* symbolName = elf_strptr(elf, sh.sh_link, sym.st_name);
            if (!symbolName) continue;
            if (name == symbolName || name == tracing::StripParameters(tracing::DemangleSymbol(symbolName)))
                return tracing::DataSymbol{id, static_cast<std::uint32_t>(sym.st_value - lowest - tracing::kModuleCodeDistance),
                                           static_cast<std::uint32_t>(sym.st_size)};
        }
    }
    throw std::runtime_error("no symbol named \"" + name + "\"");
}

void Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
}

void WriteKeepingMode(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    struct stat st{};
    const bool haveMode = stat(path.c_str(), &st) == 0;
    plat::AtomicFileWriter writer(path);
    writer.Write(bytes.data(), bytes.size());
    writer.Commit();
    if (haveMode) chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace

int main(int argc, char** argv) {
    bool append = false, indexed = false;
    std::string password, optionsFile, configName, blockOut, module;
    std::vector<std::pair<int, std::string>> symbolNames;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
                return argv[++i];
            };
            if (a == "--append") append = true;
            else if (a == "--index") indexed = true;
            else if (a == "--password") password = value();
            else if (a == "--options") optionsFile = value();
            else if (a == "--config") configName = value();
            else if (a == "--block-out") blockOut = value();
            else if (a == "--symbol") {
                const std::string s = value();
                const auto eq = s.find('=');
                const int id = eq == std::string::npos ? -1 : std::stoi(s.substr(0, eq));
                if (id < 0 || id > 254) throw std::runtime_error("bad symbol \"" + s + "\" (ID=NAME, ID 0..254)");
                symbolNames.emplace_back(id, s.substr(eq + 1));
            } else if (!a.empty() && a[0] == '-') throw std::runtime_error("unknown switch " + a);
            else if (module.empty()) module = a;
            else throw std::runtime_error("more than one module given");
        }
        if (module.empty()) throw std::runtime_error("no module given");
        // The appended form has no password check: its names use the empty password.
        if (append && !password.empty()) throw std::runtime_error("the appended form takes no password");
        if (append && indexed) throw std::runtime_error("the appended form has no lookup index");

        elf_version(EV_CURRENT);
        const int fd = open(module.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("cannot open " + module);
        Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
        if (!elf || elf_kind(elf) != ELF_K_ELF) throw std::runtime_error(module + " is no ELF file");
        const Dwarf_Addr lowest = LowestLoadAddress(elf);
        Dwarf* dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr);
        if (!dwarf) throw std::runtime_error(module + " has no DWARF debug information");
        const auto units = Generator(dwarf, lowest, FunctionSymbols(elf)).Units();
        std::vector<tracing::DataSymbol> symbols;
        for (const auto& [id, name] : symbolNames)
            symbols.push_back(FindSymbol(elf, lowest, static_cast<std::uint8_t>(id), name));
        dwarf_end(dwarf);
        elf_end(elf);
        close(fd);

        tracing::TTelvanModuleOptions options;
        if (!optionsFile.empty()) options.LoadFromFile(optionsFile);
        if (!configName.empty()) {
            const auto named = tracing::NamedConfiguration(configName);
            if (!named) throw std::runtime_error("unknown configuration " + configName);
            options.Assign(named.get());
        }
        // Build time as days since 30 December 1899 (UTC).
        const double buildTime = plat::DaysOfUnixTime(static_cast<double>(std::time(nullptr)));
        const auto debugData = tracing::EncodeDebugData(units, password);

        if (append) {
            std::vector<std::uint8_t> file = plat::ReadFileBytes(module);
            file.resize(tracing::ContentSizeBeforeAppendedBlock(file));
            const auto block = tracing::BuildAppendedBlock(options, buildTime, tracing::kLibraryVersion, debugData);
            file.insert(file.end(), block.begin(), block.end());
            WriteKeepingMode(module, file);
            return 0;
        }
        std::vector<std::uint8_t> index;
        const auto block = tracing::BuildSectionBlock(options, buildTime, symbols, debugData, password,
                                                      options.LeakFlags(), 0, indexed ? &index : nullptr);
        if (!blockOut.empty()) {
            plat::WriteFileBytes(blockOut, block.data(), block.size());
            return 0;
        }
        const std::string temporary = module + ".vndata";
        const std::string temporaryIndex = module + ".vnindex";
        plat::WriteFileBytes(temporary, block.data(), block.size());
        // An index left by an earlier run goes: it would name another block.
        std::vector<std::string> objcopy = {"objcopy", "--remove-section", tracing::kDataSectionName,
                                            "--remove-section", tracing::kDebugIndexSectionName, "--add-section",
                                            std::string(tracing::kDataSectionName) + "=" + temporary,
                                            "--set-section-flags", std::string(tracing::kDataSectionName) + "=readonly"};
        if (!index.empty()) {
            plat::WriteFileBytes(temporaryIndex, index.data(), index.size());
            objcopy.insert(objcopy.end(), {"--add-section", std::string(tracing::kDebugIndexSectionName) + "=" + temporaryIndex,
                                           "--set-section-flags", std::string(tracing::kDebugIndexSectionName) + "=readonly"});
        }
        objcopy.push_back(module);
        try {
            Run(objcopy);
        } catch (...) {
            unlink(temporary.c_str());
            unlink(temporaryIndex.c_str());
            throw;
        }
        unlink(temporary.c_str());
        unlink(temporaryIndex.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
