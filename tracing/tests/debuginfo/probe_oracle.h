// Outside answers about a probe library for the debug-information tests:
// function symbols with their sizes from nm, and procedure, file and line of
// addresses from addr2line -f -C -i (the innermost inlined function first).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tracing {
struct TTelvanModuleInfo;
}

namespace probetest {

// The process-wide module list with the library data steps installed, created
// when missing (the library's start-up does this in a program).
void UseModulesListWithData();
// Forgets every module record: frees the process-wide list.
void ClearModuleRecords();
// A record added to the process-wide list (made when missing), as the
// library's start-up would make it.
tracing::TTelvanModuleInfo& AddModuleRecord(const void* module, const std::string& fileName, bool full);
// The record of the module holding the address, through the process-wide list.
tracing::TTelvanModuleInfo* ModuleRecordOfAddress(const void* address);

struct FunctionSymbol {
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::string name;
};
// Defined code symbols of the file (nm -S --defined-only), with a size.
std::vector<FunctionSymbol> CodeSymbols(const std::string& file);
// Addresses spread over the code symbols: every step-th byte of each.
std::vector<std::uint64_t> SampleAddresses(const std::vector<FunctionSymbol>& symbols, std::size_t wanted);

struct Location {
    std::string function;  // demangled, with parameters
    std::string file;
    int line = 0;
};
// addr2line's innermost answer for each address it can name.
std::map<std::uint64_t, Location> Addr2Line(const std::string& file, const std::vector<std::uint64_t>& addresses);

// elfutils' eu-addr2line for one address: its innermost function and line
// (a second outside opinion where binutils names the caller at the first
// byte of inlined code); nullopt when it cannot name the address.
std::optional<Location> EuAddr2Line(const std::string& file, std::uint64_t address);

// Loads a probe library for a test, with the module list in use; unloads it
// and forgets the module records afterwards.
class LoadedProbe {
public:
    explicit LoadedProbe(const std::string& path);
    ~LoadedProbe();
    LoadedProbe(const LoadedProbe&) = delete;
    LoadedProbe& operator=(const LoadedProbe&) = delete;
    const char* Base() const { return base_; }
    void* Symbol(const char* name) const;

private:
    void* handle_;
    const char* base_ = nullptr;
};

// Names at least 1,000 addresses of the probe through FillCallStackEntry and
// compares procedure, file (full path, or its file name part) and line with
// addr2line on oracleFile (the probe file, or its unstripped original).
void CompareWithAddr2Line(const std::string& oracleFile, const LoadedProbe& probe, bool fullPaths);

}  // namespace probetest
