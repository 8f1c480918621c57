// nm and addr2line as oracles of the debug-information tests.
#include "probe_oracle.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/testsupport/testsupport.h"

namespace probetest {

std::vector<FunctionSymbol> CodeSymbols(const std::string& file) {
    const auto result = kvtest::RunProcess({"nm", "-S", "--defined-only", file});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<FunctionSymbol> symbols;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, size, type, name;
        if (!(fields >> address >> size >> type >> name)) continue;
        if (type != "t" && type != "T" && type != "W" && type != "w") continue;
        symbols.push_back({std::stoull(address, nullptr, 16), std::stoull(size, nullptr, 16), name});
    }
    return symbols;
}

std::vector<std::uint64_t> SampleAddresses(const std::vector<FunctionSymbol>& symbols, std::size_t wanted) {
    std::uint64_t total = 0;
    for (const auto& s : symbols) total += s.size;
    const std::uint64_t step = std::max<std::uint64_t>(1, total / std::max<std::size_t>(wanted, 1));
    std::vector<std::uint64_t> addresses;
    for (const auto& s : symbols)
        for (std::uint64_t a = s.address; a < s.address + s.size; a += step) addresses.push_back(a);
    return addresses;
}

std::map<std::uint64_t, Location> Addr2Line(const std::string& file, const std::vector<std::uint64_t>& addresses) {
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
        const std::string& function = all[i + 1];
        std::string where = all[i + 2];
        if (const auto paren = where.find(" (discriminator"); paren != std::string::npos) where.resize(paren);
        const auto colon = where.rfind(':');
        if (function == "??" || colon == std::string::npos) continue;
        const std::string fileName = where.substr(0, colon);
        const std::string lineText = where.substr(colon + 1);
        if (fileName == "??" || lineText.empty() || lineText == "?" || lineText == "0") continue;
        out[address] = Location{function, fileName, std::stoi(lineText)};
    }
    return out;
}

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
    const auto colon = where.rfind(':', column - 1);
    if (colon == std::string::npos) return std::nullopt;
    return Location{function, where.substr(0, colon), std::atoi(where.substr(colon + 1, column - colon - 1).c_str())};
}

}  // namespace probetest
