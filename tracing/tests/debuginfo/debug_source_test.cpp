// The DWARF source of modules without a data block: a probe library named as
// addr2line names it, a stripped copy whose debug file is found by build-id,
// and the export fallback when no source can be found.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "probe_oracle.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/debuginfo/data_block.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/debuginfo/line_table.h"
#include "tracing/debuginfo/module_data.h"
#include "tracing/modules/module_info.h"

namespace {

using probetest::LoadedProbe;

class DwarfSource : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_PROGRAM("addr2line");
        KV_REQUIRE_PROGRAM("nm");
        defaultPath_ = tracing::DebugFileSearchPath();
    }
    void TearDown() override { tracing::SetDebugFileSearchPath(defaultPath_); }

private:
    std::string defaultPath_;
};

TEST_F(DwarfSource, ModuleWithoutBlockIsNamedLikeAddr2Line) {
    const std::string file = DEBUGINFO_PROBE_PLAIN;
    EXPECT_FALSE(tracing::HasLibraryData(file));
    LoadedProbe probe(file);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DataVersion, tracing::kLibraryVersion);
    EXPECT_FALSE(info->DebugData.has_value());
    ASSERT_TRUE(info->AltDebugSource);
    EXPECT_TRUE(info->AltDebugSource->IsOpen());
    EXPECT_EQ(info->AltDebugSource->ModuleOffset(probe.Base() + 0x1234), 0x234u);
    probetest::CompareWithAddr2Line(file, probe, false);

    // The source's own answer: the compile unit, the full path, the line offset.
    const void* entry = probe.Symbol("probe_c_entry");
    tracing::TVnLocationInfo location;
    ASSERT_TRUE(info->AltDebugSource->GetLocation(static_cast<const char*>(entry) + 4, location));
    EXPECT_NE(location.Unit.find("probe_shapes.cc"), std::string::npos) << location.Unit;
    EXPECT_EQ(location.Procedure, "probe_c_entry");
    EXPECT_EQ(location.SourceFile.front(), '/');
    EXPECT_EQ(location.Source, info->AltDebugSource.get());
    EXPECT_GE(location.ProcLineOffset, 0);
    // A second source is not made for a module that has one.
    EXPECT_FALSE(tracing::CreateDebugInfoSource(probe.Base(), file, info->AltDebugSource));
}

// libdw is loaded by the first DWARF source, not with the program (checked in a fresh process of this test).
TEST(DwarfSourceLoading, LibdwIsLoadedByTheFirstSource) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = dlopen(KV_LIBDW_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            LoadedProbe probe(DEBUGINFO_PROBE_PLAIN);
            auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
            const bool open = info != nullptr && info->AltDebugSource && info->AltDebugSource->IsOpen();
            const bool after = dlopen(KV_LIBDW_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            std::fprintf(stderr, "before %d open %d after %d\n", before, open, after);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "before 0 open 1 after 1");
}

// The build-id of an ELF file, from readelf's notes.
std::string BuildId(const std::string& file) {
    const auto r = kvtest::RunProcess({"readelf", "-n", file});
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("Build ID: ([0-9a-f]+)"))) return {};
    return m[1];
}

TEST_F(DwarfSource, StrippedModuleFindsItsDebugFileByBuildId) {
    KV_REQUIRE_PROGRAM("strip");
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    const std::string unstripped = DEBUGINFO_PROBE_PLAIN;
    const std::string stripped = dir.File("libstripped.so");
    ASSERT_EQ(kvtest::RunProcess({"strip", "-o", stripped, unstripped}).exitCode, 0);
    const std::string id = BuildId(stripped);
    ASSERT_GT(id.size(), 2u) << "the probe has no build-id";

    // Without the debug file: no source; exported functions still give a
    // procedure (level 2), and other code keeps its line, as its module and "??"
    // where no exported function lies before it (level 2 too).
    {
        tracing::SetDebugFileSearchPath(dir.File("nothing-here"));
        LoadedProbe probe(stripped);
        ASSERT_NE(probe.Base(), nullptr);
        auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->AltDebugSource);
        tracing::TTelvanStackEntry e;
        tracing::FillCallStackEntry(static_cast<const char*>(probe.Symbol("probe_c_entry")) + 2, 1, e, true, false);
        EXPECT_EQ(e.Level, 2);
        EXPECT_EQ(e.ProcName, "probe_c_entry");
        EXPECT_EQ(e.Module, info);
        // The symbol's start, which tells a procedure's entry line from its other lines.
        EXPECT_EQ(e.ProcAddress, reinterpret_cast<std::uintptr_t>(probe.Symbol("probe_c_entry")));
        tracing::FillCallStackEntry(static_cast<const char*>(probe.Symbol("_ZN5probe10EntryPointEi")) + 1, 1, e, true,
                                    false);
        EXPECT_EQ(e.Level, 2);
        EXPECT_EQ(e.ClassName, "probe");
        EXPECT_EQ(e.ProcName, "EntryPoint");
        EXPECT_EQ(e.ProcAddress, reinterpret_cast<std::uintptr_t>(probe.Symbol("_ZN5probe10EntryPointEi")));
        // The module's first page holds no exported function, and none lies before it.
        tracing::FillCallStackEntry(probe.Base() + 0x10, 1, e, true, false);
        EXPECT_EQ(e.Level, 2);
        EXPECT_EQ(e.Module, info);
        EXPECT_EQ(e.ProcName, "??");
        EXPECT_EQ(e.ProcAddress, 0u);
        // An exception entry is level 4 whatever was found.
        tracing::FillCallStackEntry(probe.Base() + 0x10, 1, e, true, true);
        EXPECT_EQ(e.Level, 4);
        EXPECT_TRUE(e.IsExceptionEntry);
    }

    // The debug file in FOLDER/.build-id/xx/rest.debug is found.
    const std::string folder = dir.File(".build-id/" + id.substr(0, 2));
    ASSERT_EQ(kvtest::RunProcess({"mkdir", "-p", folder}).exitCode, 0);
    const std::string debugFile = folder + "/" + id.substr(2) + ".debug";
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", unstripped, debugFile}).exitCode, 0);
    tracing::SetDebugFileSearchPath(dir.Path());
    LoadedProbe probe(stripped);
    ASSERT_NE(probe.Base(), nullptr);
    auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(info->AltDebugSource);
    probetest::CompareWithAddr2Line(unstripped, probe, false);
}

// A module without a build-id finds its debug file by its debug link: beside it, in a folder of the path
// relative to it, or under an absolute folder of the path followed by the module's own folder; with the
// CRC checked ("+"), a debug file of other bytes is refused.
TEST_F(DwarfSource, ModuleWithoutBuildIdFindsItsDebugFileByItsDebugLink) {
    KV_REQUIRE_PROGRAM("strip");
    KV_REQUIRE_PROGRAM("objcopy");
    const std::string unstripped = DEBUGINFO_PROBE_PLAIN;
    struct Case {
        const char* path;  // the search path; "@" stands for the test's folder
        const char* debugFolder;  // where the debug file lies, "@" likewise; "#" for the module's folder
        bool sameBytes;
        bool found;
    };
    const Case cases[] = {
        {"+:", "#", true, true},
        {"+.debug", "#/.debug", true, true},
        {"+@/root", "@/root#", true, true},
        {"+.debug", "#/.debug", false, false},
        {"+@/root", "#/.debug", true, false},  // not where the path looks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.debugFolder);
        kvtest::TempDir dir;
        const std::string moduleFolder = dir.File("lib");
        ASSERT_EQ(kvtest::RunProcess({"mkdir", "-p", moduleFolder}).exitCode, 0);
        auto expand = [&](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
            for (std::size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, moduleFolder);
            return text;
        };
        const std::string debugFolder = expand(c.debugFolder);
        ASSERT_EQ(kvtest::RunProcess({"mkdir", "-p", debugFolder}).exitCode, 0);
        const std::string debugFile = debugFolder + "/libnoid.so.debug";
        ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", "--remove-section=.note.gnu.build-id",
                                      unstripped, debugFile})
                      .exitCode,
                  0);
        const std::string module = moduleFolder + "/libnoid.so";
        ASSERT_EQ(kvtest::RunProcess({"strip", "--remove-section=.note.gnu.build-id", "-o", module, unstripped}).exitCode, 0);
        ASSERT_EQ(kvtest::RunProcess({"objcopy", "--add-gnu-debuglink=" + debugFile, module}).exitCode, 0);
        ASSERT_TRUE(BuildId(module).empty());
        if (!c.sameBytes) {  // the link's CRC no longer matches
            ASSERT_EQ(kvtest::RunProcess({"objcopy", "--add-section", ".note.other=" + module, debugFile}).exitCode, 0);
        }
        tracing::SetDebugFileSearchPath(expand(c.path));
        LoadedProbe probe(module);
        ASSERT_NE(probe.Base(), nullptr);
        auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(static_cast<bool>(info->AltDebugSource), c.found);
        if (c.found) probetest::CompareWithAddr2Line(unstripped, probe, false);
    }
}

// A module whose debug file is not on this machine asks no debuginfod server: libdw's standard search
// would load its client (and libcurl) and ask the servers DEBUGINFOD_URLS names in the middle of a report.
// Checked in a fresh process of this test, with a server named that nothing answers.
TEST(DwarfSourceLoading, AMissingDebugFileAsksNoServer) {
    KV_REQUIRE_PROGRAM("strip");
    // The client library libdw would load (its own name for it); without it there is nothing to check.
    constexpr const char* kClient = "libdebuginfod.so.1";
    KV_REQUIRE(kvtest::RunProcess({"sh", "-c", std::string("ldconfig -p | grep -q ") + kClient}).exitCode == 0,
               kClient);
    KV_REQUIRE_PROGRAM("objcopy");
    kvtest::TempDir dir;
    // The module keeps its build-id, which no folder holds a file of, and links a debug file that belongs
    // to another module: libdw is asked (a file lies where the link points) and finds nothing.
    const std::string stripped = dir.File("libstripped.so"), linked = dir.File("libstripped.debug");
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", DEBUGINFO_PROBE_PLAIN, linked}).exitCode, 0);
    ASSERT_EQ(kvtest::RunProcess({"strip", "-o", stripped, DEBUGINFO_PROBE_PLAIN}).exitCode, 0);
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--add-gnu-debuglink=" + linked, stripped}).exitCode, 0);
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", DEBUGINFO_PROBE_BLOCK, linked}).exitCode, 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DEBUGINFOD_URLS", "http://127.0.0.1:9/", 1);
            tracing::SetDebugFileSearchPath("+:" + dir.File("nothing-here"));
            LoadedProbe probe(stripped);
            auto* info = probetest::ModuleRecordOfAddress(probe.Base() + 0x1000);
            const bool source = info != nullptr && info->AltDebugSource;
            const bool libdw = dlopen(KV_LIBDW_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            const bool client = dlopen(kClient, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            std::fprintf(stderr, "record %d source %d libdw %d client %d\n", info != nullptr, source, libdw, client);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "record 1 source 0 libdw 1 client 0");
}

// The build's plain copies are looked for from where the program runs ("debug-files" in the parent of its
// folder), before the machine's own debug files; nothing of where the library was built is part of it.
TEST(DwarfSourceLoading, ThePlainCopiesAreFoundFromWhereTheProgramRuns) {
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    const std::string expected = (program.parent_path().parent_path() / "debug-files").string();
    EXPECT_EQ(tracing::PlainDebugFileFolder(), expected);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "[%s]\n", tracing::DebugFileSearchPath().c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[-\\.debug:" + expected + ":/usr/lib/debug\\]");
}

// The loaded C library and the name of its separate debug file below a debug folder
// ("/.build-id/xx/rest.debug"); the name is empty when the machine has no such file in /usr/lib/debug.
struct CLibraryDebugFile {
    void* handle = nullptr;  // for dlsym: the default scope can give a sanitizer's interceptor instead
    Dl_info where{};
    std::string name;
};
CLibraryDebugFile FindCLibraryDebugFile() {
    CLibraryDebugFile found;
    // Kept open: the program holds the library for its whole life anyway.
    found.handle = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (found.handle == nullptr || dladdr(dlsym(found.handle, "qsort"), &found.where) == 0) {
        ADD_FAILURE() << "the C library is not loaded";
        return found;
    }
    const std::string id = BuildId(found.where.dli_fname);
    struct stat st{};
    const std::string name = id.size() > 2 ? "/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug" : "";
    if (!name.empty() && stat(("/usr/lib/debug" + name).c_str(), &st) == 0) found.name = name;
    return found;
}

// The build writes a copy of the C library's debug file with its sections uncompressed, found by
// build-id: a source reading only the copy names the library's code as one reading only the machine's
// compressed file does.
TEST(DwarfSourceLoading, ThePlainCopyOfTheCLibrarysDebugFileNamesItsCodeAsTheMachinesFile) {
    KV_REQUIRE_PROGRAM("readelf");
    KV_REQUIRE_PROGRAM("eu-elfcompress");  // the build's copier: without it the build makes no copies
    const CLibraryDebugFile libc = FindCLibraryDebugFile();
    KV_REQUIRE(!libc.name.empty(), "the C library's debug file (libc6-dbg)");
    const Dl_info& where = libc.where;
    const std::string& name = libc.name;
    const std::string id = BuildId(where.dli_fname);

    struct stat st{};
    const std::string copy = tracing::PlainDebugFileFolder() + name;
    ASSERT_EQ(stat(copy.c_str(), &st), 0) << copy;
    EXPECT_EQ(BuildId(copy), id);
    // No debug section of the copy carries the compressed flag, where the machine's file does.
    const std::regex compressed(R"(\.debug_\w+\s+PROGBITS\s+\S+\s+\S+\s+\S+\s+\S+\s+[A-Z]*C)");
    EXPECT_TRUE(std::regex_search(kvtest::RunProcess({"readelf", "-SW", "/usr/lib/debug" + name}).out, compressed));
    EXPECT_FALSE(std::regex_search(kvtest::RunProcess({"readelf", "-SW", copy}).out, compressed));

    const std::string saved = tracing::DebugFileSearchPath();
    std::vector<std::vector<tracing::TVnLocationInfo>> named;
    for (const std::string& folder : {tracing::PlainDebugFileFolder(), std::string("/usr/lib/debug")}) {
        SCOPED_TRACE(folder);
        tracing::SetDebugFileSearchPath("-.debug:" + folder);
        tracing::TVnDebugInfoSourcePtr source;
        ASSERT_TRUE(tracing::CreateDebugInfoSource(where.dli_fbase, where.dli_fname, source));
        named.emplace_back();
        for (const char* function : {"qsort", "poll", "strtod", "fopen"}) {
            const auto* code = static_cast<const char*>(dlsym(libc.handle, function));
            ASSERT_NE(code, nullptr) << function;
            Dl_info in{};
            ASSERT_TRUE(dladdr(code, &in) != 0 && in.dli_fbase == where.dli_fbase) << function << " is not the library's";
            tracing::TVnLocationInfo location;
            ASSERT_TRUE(source->GetLocation(code + 4, location)) << function;
            EXPECT_GT(location.LineNo, 0) << function;
            EXPECT_FALSE(location.Procedure.empty()) << function;
            named.back().push_back(location);
        }
    }
    tracing::SetDebugFileSearchPath(saved);
    ASSERT_EQ(named.size(), 2u);
    for (std::size_t i = 0; i < named[0].size(); ++i) {
        EXPECT_EQ(named[0][i].Unit, named[1][i].Unit);
        EXPECT_EQ(named[0][i].Procedure, named[1][i].Procedure);
        EXPECT_EQ(named[0][i].LineNo, named[1][i].LineNo);
        EXPECT_EQ(named[0][i].ProcLineOffset, named[1][i].ProcLineOffset);
        EXPECT_EQ(named[0][i].SourceFile, named[1][i].SourceFile);
    }
}

// The C library's lines across its code, named by the DWARF source (which finds a unit from the address
// ranges its debug file lists) as elfutils' eu-addr2line names them from the machine's debug file.
TEST(DwarfSourceLoading, TheCLibrarysLinesAreThoseElfutilsNames) {
    KV_REQUIRE_PROGRAM("eu-addr2line");
    KV_REQUIRE_PROGRAM("readelf");
    const CLibraryDebugFile libc = FindCLibraryDebugFile();
    KV_REQUIRE(!libc.name.empty(), "the C library's debug file (libc6-dbg)");
    const Dl_info& where = libc.where;
    std::smatch text;
    const std::string sections = kvtest::RunProcess({"readelf", "-SW", where.dli_fname}).out;
    ASSERT_TRUE(std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))")));
    const std::uint64_t start = std::stoull(text[1], nullptr, 16), size = std::stoull(text[2], nullptr, 16);
    std::vector<std::string> command = {"eu-addr2line", "--debuginfo-path=/usr/lib/debug", "-e", where.dli_fname};
    std::vector<std::uint64_t> addresses;
    for (std::uint64_t a = start; a < start + size; a += size / 600 | 1) {
        addresses.push_back(a);
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(a));
        command.push_back(hex);
    }
    const auto oracle = kvtest::RunProcess(command);
    ASSERT_EQ(oracle.exitCode, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < oracle.out.size();) {
        const std::size_t end = std::min(oracle.out.find('\n', at), oracle.out.size());
        lines.push_back(oracle.out.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), addresses.size());

    tracing::TVnDebugInfoSourcePtr source;
    ASSERT_TRUE(tracing::CreateDebugInfoSource(where.dli_fbase, where.dli_fname, source));
    std::size_t named = 0, mismatches = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::smatch m;
        int line = 0;
        std::string file;
        if (std::regex_match(lines[i], m, std::regex(R"((.*/)?([^/:]+):(\d+)(:\d+)?)")) && m[2] != "??") {
            file = m[2];
            line = std::stoi(m[3]);
        }
        tracing::TVnLocationInfo location;
        if (!source->GetLocation(static_cast<const char*>(where.dli_fbase) + addresses[i], location))
            location.LineNo = 0;
        const std::string ours = location.SourceFile.substr(location.SourceFile.find_last_of('/') + 1);
        named += line != 0;
        if ((location.LineNo != line || (line != 0 && ours != file)) && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "0x" << addresses[i] << std::dec << ": eu-addr2line " << lines[i]
                          << "; the source " << location.SourceFile << ":" << location.LineNo;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << addresses.size();
    EXPECT_GE(named, addresses.size() / 2);
}

// The address and size of a file's ".text" section, from readelf; zero size when it has none.
std::pair<std::uint64_t, std::uint64_t> TextSection(const std::string& file) {
    std::smatch text;
    const std::string sections = kvtest::RunProcess({"readelf", "-SW", file}).out;
    if (!std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))")))
        return {0, 0};
    return {std::stoull(text[1], nullptr, 16), std::stoull(text[2], nullptr, 16)};
}

// Both sources asked at each offset from the module's base: the same answer, field by field. Returns how
// many offsets were named.
std::size_t CompareSources(tracing::TVnDebugInfoSource& a, tracing::TVnDebugInfoSource& b, const char* base,
                           const std::vector<std::uint64_t>& offsets) {
    std::size_t named = 0, mismatches = 0;
    for (const std::uint64_t offset : offsets) {
        tracing::TVnLocationInfo x, y;
        const bool inA = a.GetLocation(base + offset, x), inB = b.GetLocation(base + offset, y);
        named += inA;
        const bool same = inA == inB && (!inA || (x.Unit == y.Unit && x.Procedure == y.Procedure &&
                                                   x.SourceFile == y.SourceFile && x.LineNo == y.LineNo &&
                                                   x.ProcLineOffset == y.ProcLineOffset &&
                                                   x.CodeAddress == y.CodeAddress));
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << std::hex << "+0x" << offset << std::dec << ": " << inA << " " << x.Unit << " "
                          << x.Procedure << " " << x.SourceFile << ":" << x.LineNo << " +" << x.ProcLineOffset
                          << "; " << inB << " " << y.Unit << " " << y.Procedure << " " << y.SourceFile << ":"
                          << y.LineNo << " +" << y.ProcLineOffset;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << offsets.size();
    return named;
}

// Finding that a module has no debug data anywhere on the search path loads no libdw (checked in a fresh
// process of this test).
TEST(DwarfSourceLoading, FindingNoDebugDataLoadsNoLibdw) {
    KV_REQUIRE_PROGRAM("strip");
    kvtest::TempDir dir;
    const std::string stripped = dir.File("libstripped.so");
    ASSERT_EQ(kvtest::RunProcess({"strip", "-o", stripped, DEBUGINFO_PROBE_PLAIN}).exitCode, 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = dlopen(KV_LIBDW_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            // Not loaded (loading a library makes the records of every module, some with DWARF): a source
            // reads the module's file, the base only places its addresses.
            tracing::SetDebugFileSearchPath(dir.File("nothing-here"));
            tracing::TVnDebugInfoSourcePtr none;
            const bool probeSource =
                tracing::CreateDebugInfoSource(reinterpret_cast<const void*>(0x7f0000000000), stripped, none);
            const bool after = dlopen(KV_LIBDW_SONAME, RTLD_LAZY | RTLD_NOLOAD) != nullptr;
            std::fprintf(stderr, "before %d probe %d after %d\n", before, probeSource, after);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "before 0 probe 0 after 0");
}

// A source that answers one fixed location, to test how its names are split.
class FixedSource : public tracing::TVnDebugInfoSource {
public:
    FixedSource(const void* module, tracing::TVnLocationInfo answer)
        : TVnDebugInfoSource(module, "fixed"), answer_(std::move(answer)) {}
    bool Open() override { return true; }
    bool IsOpen() const override { return true; }
    bool GetLocation(const void* address, tracing::TVnLocationInfo& location) override {
        location = answer_;
        location.CodeAddress = reinterpret_cast<std::uintptr_t>(address);
        return true;
    }

private:
    tracing::TVnLocationInfo answer_;
};

TEST(AlternativeSource, NamesAreSplitByTheRules) {
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&tracing::FillCallStackEntry), &where), 0);
    const auto* base = static_cast<const char*>(where.dli_fbase);
    struct Case {
        const char *unit, *file, *procedure;
        int line;
        bool found;
        const char *unitName, *cls, *proc;
        int level;
    };
    const Case cases[] = {
        {"cu", "/src/Shapes.cpp", "shapes.Area", 12, true, "Shapes.cpp", "", "Area", 4},  // the unit itself
        {"cu", "/src/Shapes.cpp", "TCircle.Area", 12, true, "Shapes.cpp", "TCircle", "Area", 4},
        {"cu", "/src/Shapes.cpp", "Shapes.TCircle.Area", 12, true, "Shapes.cpp", "TCircle", "Area", 4},
        {"cu", "/src/Shapes.cpp", "@Init", 3, true, "Shapes.cpp", "", "_Init", 4},
        {"/build/unit.cpp", "", "Run", 0, true, "unit.cpp", "", "Run", 3},  // no source file: the unit's name
        {"", "", "Run", 0, true, "", "", "Run", 2},
        {"cu", "/src/Shapes.cpp", "", 12, false, "", "", "", 0},  // no procedure: not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        auto& info = probetest::AddModuleRecord(base, "", false);
        tracing::TVnLocationInfo answer;
        answer.Unit = c.unit;
        answer.SourceFile = c.file;
        answer.Procedure = c.procedure;
        answer.LineNo = c.line;
        answer.ProcLineOffset = 2;
        info.AltDebugSource = std::make_unique<FixedSource>(base, answer);
        tracing::TTelvanStackEntry e;
        EXPECT_EQ(tracing::LookupAlternativeSource(base + 0x1100, e), c.found);
        EXPECT_EQ(e.UnitName, c.unitName);
        EXPECT_EQ(e.ClassName, c.cls);
        EXPECT_EQ(e.ProcName, c.proc);
        EXPECT_EQ(e.Level, c.level);
        if (c.found) {
            EXPECT_EQ(e.Line, c.line);
            EXPECT_EQ(e.LineOffset, 2);
            EXPECT_EQ(e.Address, reinterpret_cast<std::uintptr_t>(base + 0x1100));
        }
    }
    probetest::ClearModuleRecords();
}

// Without debug data the C library's code is named by an exported function only where the address lies
// inside it, by the symbol sizes nm reads from the library; elsewhere (its static functions, the code after
// a short export) the row is "??", as gdb says. Addresses spread over the library's code.
TEST(FillCallStackEntry, AnExportNamesOnlyTheCodeInsideIt) {
    KV_REQUIRE_PROGRAM("nm");
    KV_REQUIRE_PROGRAM("readelf");
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(dlsym(libc, "qsort"), &where), 0);
    struct Export {
        std::uint64_t start = 0, size = 0;
        char type = 0;
        std::string name;
    };
    std::vector<Export> exports;
    const auto nm = kvtest::RunProcess({"nm", "-D", "-S", "--defined-only", where.dli_fname});
    ASSERT_EQ(nm.exitCode, 0) << nm.err;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Export e;
        std::string start, size, type;
        if (!(fields >> start >> size >> type >> e.name) || type.size() != 1) continue;
        e.start = std::stoull(start, nullptr, 16);
        e.size = std::stoull(size, nullptr, 16);
        e.type = type[0];
        e.name = e.name.substr(0, e.name.find('@'));
        exports.push_back(e);
    }
    ASSERT_GT(exports.size(), 1000u);
    std::smatch text;
    const std::string sections = kvtest::RunProcess({"readelf", "-SW", where.dli_fname}).out;
    ASSERT_TRUE(std::regex_search(sections, text, std::regex(R"(\.text\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))")));
    const std::uint64_t start = std::stoull(text[1], nullptr, 16), size = std::stoull(text[2], nullptr, 16);

    kvtest::TempDir nothing;
    const std::string saved = tracing::DebugFileSearchPath();
    tracing::SetDebugFileSearchPath(nothing.Path());
    probetest::ClearModuleRecords();
    probetest::UseModulesListWithData();
    int named = 0, unnamed = 0;
    for (std::uint64_t a = start; a < start + size; a += size / 1500 | 1) {
        // An indirect function's resolver is listed under the function it resolved to, which nm cannot say.
        const auto in = [&](const Export& e) { return e.start <= a && a < e.start + std::max<std::uint64_t>(e.size, 1); };
        if (std::any_of(exports.begin(), exports.end(), [&](const Export& e) { return e.type == 'i' && in(e); }))
            continue;
        tracing::TTelvanStackEntry entry;
        tracing::FillCallStackEntry(static_cast<const char*>(where.dli_fbase) + a, 0, entry, true, false);
        const std::string name = entry.ClassName.empty() ? entry.ProcName : entry.ClassName + "::" + entry.ProcName;
        if (std::any_of(exports.begin(), exports.end(), [&](const Export& e) { return e.type == 'i' && e.name == name; }))
            continue;
        std::vector<std::string> holders;
        for (const Export& e : exports)
            if ((e.type == 'T' || e.type == 'W') && in(e)) holders.push_back(e.name);
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << a);
        EXPECT_EQ(entry.Level, 2);
        if (holders.empty()) {
            EXPECT_EQ(name, "??");
            ++unnamed;
        } else {
            EXPECT_NE(std::find(holders.begin(), holders.end(), name), holders.end()) << name;
            ++named;
        }
    }
    tracing::SetDebugFileSearchPath(saved);
    probetest::ClearModuleRecords();
    // The spread reaches both kinds of code.
    EXPECT_GT(named, 100);
    EXPECT_GT(unnamed, 100);
}

// Addresses outside every module name nothing but themselves.
TEST(FillCallStackEntry, AddressOutsideEveryModule) {
    tracing::TTelvanStackEntry e;
    e.UnitName = "stale";
    tracing::FillCallStackEntry(reinterpret_cast<const void*>(0x10), 42, e, false, false);
    EXPECT_EQ(e.Level, 0);
    EXPECT_EQ(e.Address, 0x10u);
    EXPECT_EQ(e.Module, nullptr);
    EXPECT_EQ(e.ThreadId, 42);
    EXPECT_EQ(e.UnitName, "");
}

}  // namespace

// A debug file found by build-id that cannot be read (empty, cut short, not ELF, or another module's) is
// passed over for the next folder of the search path that holds the module's good one.
TEST(DwarfSourceLoading, AnUnreadableDebugFileFallsBackToTheNextFolder) {
    KV_REQUIRE_PROGRAM("strip");
    KV_REQUIRE_PROGRAM("objcopy");
    KV_REQUIRE_PROGRAM("readelf");
    kvtest::TempDir dir;
    const std::string unstripped = DEBUGINFO_PROBE_PLAIN;
    const std::string stripped = dir.File("libstripped.so");
    ASSERT_EQ(kvtest::RunProcess({"strip", "-o", stripped, unstripped}).exitCode, 0);
    const std::string id = BuildId(stripped);
    ASSERT_GT(id.size(), 2u) << "the probe has no build-id";
    const std::string name = "/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug";
    const std::string good = dir.File("good"), bad = dir.File("bad");
    for (const std::string& folder : {good, bad})
        ASSERT_EQ(kvtest::RunProcess({"mkdir", "-p", folder + "/.build-id/" + id.substr(0, 2)}).exitCode, 0);
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", unstripped, good + name}).exitCode, 0);
    const std::string content = plat::ReadFileText(good + name);
    ASSERT_GT(content.size(), 4096u);
    kvtest::TempDir other;
    ASSERT_EQ(kvtest::RunProcess({"objcopy", "--only-keep-debug", DEBUGINFO_PROBE_BLOCK, other.File("x.debug")}).exitCode, 0);

    LoadedProbe probe(stripped);
    ASSERT_NE(probe.Base(), nullptr);
    tracing::SetDebugFileSearchPath(good);
    tracing::TVnDebugInfoSourcePtr reference;
    ASSERT_TRUE(tracing::CreateDebugInfoSource(probe.Base(), stripped, reference));
    const auto [start, size] = TextSection(stripped);
    ASSERT_GT(size, 0u);
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t offset = start; offset < start + size; offset += 7) offsets.push_back(offset);

    const std::string saved = tracing::DebugFileSearchPath();
    const std::pair<const char*, std::string> damaged[] = {
        {"empty", ""},
        {"cut short", content.substr(0, 4096)},
        {"not ELF", "not an ELF file\n"},
        {"another module's", plat::ReadFileText(other.File("x.debug"))},
    };
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        plat::WriteFileText(bad + name, bytes);
        tracing::SetDebugFileSearchPath("-.debug:" + bad + ":" + good);
        tracing::TVnDebugInfoSourcePtr source;
        ASSERT_TRUE(tracing::CreateDebugInfoSource(probe.Base(), stripped, source));
        EXPECT_GT(CompareSources(*source, *reference, probe.Base(), offsets), offsets.size() / 2);
    }
    tracing::SetDebugFileSearchPath(saved);
}
