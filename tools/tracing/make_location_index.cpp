// Writes the location index of a debug file (tracing/debuginfo/location_index.h): each address range of
// the code it describes, with the unit, procedure, line, line offset and source file the DWARF source
// names there. The build runs it on its plain copies of the machine's debug files, so that a report names
// those libraries from a mapped file instead of having libdw read their units first.
//   tracing_make_location_index DEBUG_FILE INDEX_FILE
// What the source names can change only where a unit's, a function's or any other entry's address range
// starts or ends, at a line row, a symbol or a section boundary. The file is cut at every one of those
// places and the byte after each, and each piece is named by the DWARF source itself at its start, so
// the index answers what the source answers; neighbouring pieces named alike are joined.
#include <elfutils/libdwfl.h>
#include <gelf.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/debuginfo/location_index.h"

namespace {

// Where the file is reported: an address range no module of this tool is loaded at (nothing is read
// there; the sources only compute with it).
constexpr std::uintptr_t kBase = 0x100000000000;

tracing::IndexedLocation Kept(tracing::TVnLocationInfo&& location) {
    return {std::move(location.Unit), std::move(location.Procedure), std::move(location.SourceFile), location.LineNo,
            location.ProcLineOffset};
}

// Adds the range, joined to the last one when it follows it with the same location.
void Append(std::vector<tracing::IndexedRange>& ranges, tracing::IndexedRange range) {
    if (!ranges.empty() && ranges.back().end == range.start && ranges.back().location == range.location)
        ranges.back().end = range.end;
    else
        ranges.push_back(std::move(range));
}

int NoSearch(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**) {
    return -1;
}

struct Session {
    Dwfl* dwfl = nullptr;
    ~Session() {
        if (dwfl) dwfl_end(dwfl);
    }
};

void AddRanges(Dwarf_Die* die, Dwarf_Addr bias, std::vector<std::uint64_t>& cuts) {
    Dwarf_Addr base = 0, start = 0, end = 0;
    for (ptrdiff_t at = 0; (at = dwarf_ranges(die, at, &base, &start, &end)) > 0;) {
        cuts.push_back(start + bias);
        cuts.push_back(end + bias);
    }
}

// Every place, as an address where the file is reported, at which what the source names can change.
std::vector<std::uint64_t> Cuts(const std::string& file, std::string& buildId) {
    static char* noPath = nullptr;
    Dwfl_Callbacks callbacks{};
    callbacks.find_elf = dwfl_build_id_find_elf;
    callbacks.find_debuginfo = NoSearch;
    callbacks.section_address = dwfl_offline_section_address;
    callbacks.debuginfo_path = &noPath;
    Session session;
    session.dwfl = dwfl_begin(&callbacks);
    if (session.dwfl == nullptr) throw std::runtime_error("libdw: no session");
    dwfl_report_begin(session.dwfl);
    Dwfl_Module* module = dwfl_report_elf(session.dwfl, file.c_str(), file.c_str(), -1, kBase, false);
    dwfl_report_end(session.dwfl, nullptr, nullptr);
    Dwarf_Addr bias = 0;
    Dwarf* dwarf = module != nullptr ? dwfl_module_getdwarf(module, &bias) : nullptr;
    if (dwarf == nullptr) throw std::runtime_error(file + ": no DWARF");
    const unsigned char* id = nullptr;
    GElf_Addr idAddress = 0;
    const int idSize = dwfl_module_build_id(module, &id, &idAddress);
    if (idSize <= 0) throw std::runtime_error(file + ": no build-id");
    buildId.assign(reinterpret_cast<const char*>(id), static_cast<std::size_t>(idSize));

    std::vector<std::uint64_t> cuts;
    // Units: their ranges, their line rows, and the ranges of every entry inside them.
    Dwarf_Off offset = 0, next = 0;
    std::size_t headerSize = 0;
    for (; dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0; offset = next) {
        Dwarf_Die unit;
        if (dwarf_offdie(dwarf, offset + headerSize, &unit) == nullptr) continue;
        AddRanges(&unit, bias, cuts);
        Dwarf_Lines* lines = nullptr;
        std::size_t count = 0;
        if (dwarf_getsrclines(&unit, &lines, &count) == 0)
            for (std::size_t i = 0; i < count; ++i) {
                Dwarf_Addr address = 0;
                if (dwarf_lineaddr(dwarf_onesrcline(lines, i), &address) == 0) cuts.push_back(address + bias);
            }
        // Depth first through the unit's entries, without recursion.
        std::vector<Dwarf_Die> stack;
        Dwarf_Die child;
        if (dwarf_child(&unit, &child) == 0) stack.push_back(child);
        while (!stack.empty()) {
            Dwarf_Die die = stack.back();
            stack.pop_back();
            AddRanges(&die, bias, cuts);
            Dwarf_Die sibling;
            if (dwarf_siblingof(&die, &sibling) == 0) stack.push_back(sibling);
            if (dwarf_haschildren(&die) && dwarf_child(&die, &child) == 0) stack.push_back(child);
        }
    }
    // The address ranges table, which the source asks first.
    Dwarf_Aranges* aranges = nullptr;
    std::size_t arangeCount = 0;
    if (dwarf_getaranges(dwarf, &aranges, &arangeCount) == 0)
        for (std::size_t i = 0; i < arangeCount; ++i) {
            Dwarf_Addr start = 0;
            Dwarf_Word length = 0;
            if (dwarf_getarangeinfo(dwarf_onearange(aranges, i), &start, &length, nullptr) == 0) {
                cuts.push_back(start + bias);
                cuts.push_back(start + length + bias);
            }
        }
    // Symbols (a line without a function is named by its symbol) and the loaded sections.
    const int symbols = dwfl_module_getsymtab(module);
    for (int i = 1; i < symbols; ++i) {
        GElf_Sym symbol;
        GElf_Addr value = 0;
        if (dwfl_module_getsym_info(module, i, &symbol, &value, nullptr, nullptr, nullptr) == nullptr) continue;
        cuts.push_back(value);
        cuts.push_back(value + symbol.st_size);
    }
    GElf_Addr elfBias = 0;
    if (Elf* elf = dwfl_module_getelf(module, &elfBias)) {
        for (Elf_Scn* section = elf_nextscn(elf, nullptr); section != nullptr; section = elf_nextscn(elf, section)) {
            GElf_Shdr header;
            if (gelf_getshdr(section, &header) == nullptr || !(header.sh_flags & SHF_ALLOC)) continue;
            cuts.push_back(header.sh_addr + elfBias);
            cuts.push_back(header.sh_addr + header.sh_size + elfBias);
        }
    }
    // libdw takes some ends as inside (the last unit range's end is still that unit's): the byte after
    // each place starts a piece of its own as well.
    const std::size_t places = cuts.size();
    for (std::size_t i = 0; i < places; ++i) cuts.push_back(cuts[i] + 1);
    // Undefined and absolute symbols can lie anywhere: only places from the file's base on are kept.
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [](std::uint64_t cut) { return cut < kBase; }), cuts.end());
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// The pieces [cuts[i], cuts[i + 1]) for i in [first, last), each named at its start by a source of its own.
std::vector<tracing::IndexedRange> NamePieces(const std::string& file, const std::vector<std::uint64_t>& cuts,
                                             std::size_t first, std::size_t last, std::string& error) {
    std::vector<tracing::IndexedRange> ranges;
    tracing::TVnDebugInfoSourcePtr source;
    if (!tracing::CreateDebugInfoSource(reinterpret_cast<const void*>(kBase), file, source)) {
        error = file + ": the DWARF source does not open";
        return ranges;
    }
    for (std::size_t i = first; i < last; ++i) {
        tracing::TVnLocationInfo named;
        if (!source->GetLocation(reinterpret_cast<const void*>(cuts[i]), named)) continue;
        Append(ranges, {cuts[i] - kBase, cuts[i + 1] - kBase, true, Kept(std::move(named))});
    }
    return ranges;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEBUG_FILE INDEX_FILE\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1], out = argv[2];
    try {
        std::string buildId;
        const std::vector<std::uint64_t> cuts = Cuts(file, buildId);
        // Cut into one share for each processor, each named by its own source.
        const std::size_t pieces = cuts.empty() ? 0 : cuts.size() - 1;
        const std::size_t shares = std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), pieces / 4096 + 1));
        std::vector<std::vector<tracing::IndexedRange>> named(shares);
        std::vector<std::string> errors(shares);
        std::vector<std::thread> threads;
        for (std::size_t s = 0; s < shares; ++s)
            threads.emplace_back([&, s] {
                named[s] = NamePieces(file, cuts, pieces * s / shares, pieces * (s + 1) / shares, errors[s]);
            });
        for (std::thread& t : threads) t.join();
        std::vector<tracing::IndexedRange> ranges;
        for (std::size_t s = 0; s < shares; ++s) {
            if (!errors[s].empty()) throw std::runtime_error(errors[s]);
            for (tracing::IndexedRange& range : named[s]) Append(ranges, std::move(range));
        }
        // Written whole or not at all: an index broken off half-way is never found by its name.
        plat::WriteFileText(out, tracing::LocationIndexBytes(buildId, ranges));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
