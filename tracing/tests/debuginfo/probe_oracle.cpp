// nm and addr2line as oracles of the debug-information tests.
#include "probe_oracle.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>

#include "tracing/debuginfo/dwarf_names.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/modules/module_info.h"

#include "tools/testsupport/testsupport.h"

namespace probetest {

// Checks the library's address lookup against outside tools. nm lists a probe's functions,
// SampleAddresses spreads addresses over them, and addr2line names the function, file and line of
// each; CompareWithAddr2Line then asks the library about the same addresses in the loaded probe
// and turns to eu-addr2line where the two differ. The other helpers manage the shared module list
// that the lookup works from, which LoadedProbe sets up on loading and empties before unloading.
std::vector<FunctionSymbol> CodeSymbols(const std::string& file) {
    const auto result = kvtest::RunProcess({"nm", "-S", "--defined-only", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<FunctionSymbol> symbols;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, size, type, name;
        // A symbol without a size prints only three fields, so the last read fails and the line is
        // skipped.
        if (!(fields >> address >> size >> type >> name)) continue;
        if (type != "t" && type != "T" && type != "W" && type != "w") continue;
        symbols.push_back({std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16), name});
    }
    return symbols;
}

// Walks each function from its start in equal steps: 16000 bytes of code with 8000 wanted gives a
// step of 2. Each function with a size yields at least its first address, so the result can exceed
// the number wanted.
std::vector<std::uint64_t> SampleAddresses(const std::vector<FunctionSymbol>& symbols, std::size_t wanted) {
    std::uint64_t total = 0;
    for (const auto& s : symbols) total += s.size;
    // The inner max avoids dividing by zero; the outer keeps the step at 1 or more, without which
    // the loop below would never end.
    const std::uint64_t step = std::max<std::uint64_t>(1, total / std::max<std::size_t>(wanted, 1));
    std::vector<std::uint64_t> addresses;
    for (const auto& s : symbols)
        for (std::uint64_t a = s.address; a < s.address + s.size; a += step) addresses.push_back(a);
    return addresses;
}

std::map<std::uint64_t, Location> Addr2Line(const std::string& file, const std::vector<std::uint64_t>& addresses) {
    // With -a each answer begins with its address, which is how the loop below finds where one
    // ends and the next starts.
    std::vector<std::string> argv = {"addr2line", "-f", "-C", "-i", "-a", "-e", file};
    for (auto a : addresses) {
        std::ostringstream hex;
        hex << "0x" << std::hex << a;
        argv.push_back(hex.str());
    }
    const auto result = kvtest::RunProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::map<std::uint64_t, Location> out;
    std::istringstream lines(result.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    for (std::size_t i = 0; i + 2 < all.size() + 0; ++i) {
        if (all[i].rfind("0x", 0) != 0) continue;
        const std::uint64_t address = std::stoull(all[i], nullptr, 16);
        // Inlining adds further function and location pairs after this one; only the first, the
        // innermost, is kept.
        const std::string& function = all[i + 1];
        std::string where = all[i + 2];
        // Cut off first, so that the text after the last colon is the bare line number.
        if (const auto paren = where.find(" (discriminator"); paren != std::string::npos) where.resize(paren);
        const auto colon = where.rfind(':');
        if (function == "??" || colon == std::string::npos) continue;
        const std::string fileName = where.substr(0, colon);
        const std::string lineText = where.substr(colon + 1);
        // Addresses with no known file or line are left out of the map, so they are never
        // compared.
        if (fileName == "??" || lineText.empty() || lineText == "?" || lineText == "0") continue;
        out[address] = Location{function, fileName, std::stoi(lineText)};
    }
    return out;
}

// Gives the innermost function and its place, or nothing if the tool fails or the place lacks a
// line and column.
std::optional<Location> EuAddr2Line(const std::string& file, std::uint64_t address) {
    std::ostringstream hex;
    hex << "0x" << std::hex << address;
    const auto result = kvtest::RunProcess({"eu-addr2line", "-f", "-C", "-i", "-e", file, hex.str()});
    std::istringstream lines(result.out);
    std::string function, where;
    if (result.exitCode != 0 || !std::getline(lines, function) || !std::getline(lines, where)) return std::nullopt;
    if (const auto inlined = function.find(" inlined at "); inlined != std::string::npos) function.resize(inlined);
    // file:line:column
    const auto column = where.rfind(':');
    if (column == std::string::npos) return std::nullopt;
    // Searches back from before the column: in "a.cc:12:5" the colons are at 7 and 4, leaving "12"
    // as the line.
    const auto colon = where.rfind(':', column - 1);
    if (colon == std::string::npos) return std::nullopt;
    return Location{function, where.substr(0, colon), std::atoi(where.substr(colon + 1, column - colon - 1).c_str())};
}

// Runs for every probe loaded, record added and address looked up, so both calls must stand being
// repeated.
void UseModulesListWithData() {
    tracing::InstallLibraryDataSteps();
    tracing::CreateModulesList();
}

void ClearModuleRecords() { tracing::FreeModulesList(); }

// The list's mutex is held only until the return; the caller uses the reference without it.
tracing::TTelvanModuleInfo& AddModuleRecord(const void* module, const std::string& fileName, bool full) {
    UseModulesListWithData();
    tracing::TTelvanModulesList& list = *tracing::ModulesList();
    std::lock_guard lock(list.Mutex());
    // A record already listed for the module is replaced.
    const int listed = list.IndexWhere([&](const tracing::TTelvanModuleInfo& m) { return m.Handle == module; });
    if (listed >= 0) list.DeleteInfo(listed);
    tracing::TTelvanModuleInfo& record = *tracing::CreateModuleInfo(list, module, fileName, full);
    // A hand-made record counts as examined, so the list keeps it instead of
    // making it anew with full information.
    if (record.Kind == tracing::mkNotExamined) record.Kind = tracing::GetModuleKind(module);
    return record;
}

tracing::TTelvanModuleInfo* ModuleRecordOfAddress(const void* address) {
    UseModulesListWithData();
    return tracing::GetModuleInfoOfAddress(address);
}

LoadedProbe::LoadedProbe(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    UseModulesListWithData();
    EXPECT_NE(handle_, nullptr) << dlerror();
    if (handle_) {
        // Any symbol of the probe would do to learn its load address, which is added to the file
        // addresses from nm to get addresses in memory.
        Dl_info where{};
        dladdr(dlsym(handle_, "probe_c_entry"), &where);
        base_ = static_cast<const char*>(where.dli_fbase);
    }
}

LoadedProbe::~LoadedProbe() {
    // Goes before dlclose, so that no record outlives the mapping it describes.
    ClearModuleRecords();
    if (handle_) dlclose(handle_);
}

void* LoadedProbe::Symbol(const char* name) const { return dlsym(handle_, name); }

namespace {

std::string Qualified(const tracing::TTelvanStackEntry& e) {
    return e.ClassName.empty() ? e.ProcName : e.ClassName + "::" + e.ProcName;
}

}  // namespace

void CompareWithAddr2Line(const std::string& file, const LoadedProbe& probe, bool fullPaths) {
    const auto symbols = probetest::CodeSymbols(file);
    const auto oracle = probetest::Addr2Line(file, probetest::SampleAddresses(symbols, 8000));
    // Without this floor, a probe lacking debug data would give an empty map and the loop would
    // pass having compared nothing.
    ASSERT_GE(oracle.size(), 1000u);
    std::size_t compared = 0, mismatches = 0, secondOpinions = 0;
    for (const auto& [address, expected] : oracle) {
        tracing::TTelvanStackEntry e;
        tracing::FillCallStackEntry(probe.Base() + address, 7, e, true, false);
        ++compared;
        const std::string expectedFile =
            fullPaths ? expected.file : expected.file.substr(expected.file.find_last_of('/') + 1);
        auto agrees = [&](const probetest::Location& l) {
            const std::string f = fullPaths ? l.file : l.file.substr(l.file.find_last_of('/') + 1);
            // The tools print demangled names with their parameters, which must be stripped to
            // match the entry's name.
            return e.Level == 4 && e.Line == l.line && e.UnitName == f &&
                   Qualified(e) == tracing::StripParameters(l.function);
        };
        bool same = agrees(expected);
        if (!same) {
            // At the first byte of inlined code binutils names the caller;
            // elfutils names the inlined function, as the lookup does.
            const auto second = probetest::EuAddr2Line(file, address);
            if (second && agrees(*second)) {
                ++secondOpinions;
                same = true;
            }
        }
        // Mismatches are all counted, but only the first ten are printed.
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "0x" << address << std::dec << ": addr2line " << expected.function << " "
                          << expected.file << ":" << expected.line << "; lookup level " << int(e.Level) << " "
                          << Qualified(e) << " " << e.UnitName << ":" << e.Line;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << compared;
    EXPECT_GE(compared, 1000u);
    // At most one address in a hundred may rest on the second tool: 50 of 5000.
    EXPECT_LE(secondOpinions, compared / 100) << "elfutils settled too many";
}

}  // namespace probetest
