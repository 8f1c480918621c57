// The module list against /proc/self/maps and dladdr, module kinds, records
// made with reduced information, exported functions against nm, version texts
// from version notes and file names.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/modules/file_info.h"
#include "tracing/modules/module_info.h"
#include "tracing/util/files.h"

namespace {

// The loader may know a library by a symbolic link while /proc/self/maps shows the file behind it,
// so paths are compared in resolved form. A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Files mapped executable into this process, by full path.
std::set<std::string> ExecutableMappings() {
    std::set<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // A line looks like "7f10-7f20 r-xp 00000000 08:01 77 /usr/lib/a b.so". The first five
        // fields end at blanks, but the path is taken to the end of the line, as it may hold
        // blanks itself; an anonymous mapping leaves it empty.
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode;
        std::getline(fields >> std::ws, path);
        // perms[2] is the execute flag. The test for a leading slash leaves out names such as
        // [vdso], and the set folds several mappings of one file into one entry.
        if (perms.size() > 2 && perms[2] == 'x' && !path.empty() && path[0] == '/') paths.insert(RealPath(path));
    }
    return paths;
}

struct Found {
    std::string path;
    const void* base = nullptr;
};
// The loaded module whose loader name holds the text.
int FindByName(dl_phdr_info* info, std::size_t, void* data) {
    // path comes in as the text to look for and goes out as the loader's name. Returning 0 lets
    // dl_iterate_phdr go on and 1 ends the walk, so the first match wins.
    auto* found = static_cast<Found*>(data);
    if (!info->dlpi_name || std::string(info->dlpi_name).find(found->path) == std::string::npos) return 0;
    found->path = info->dlpi_name;
    found->base = reinterpret_cast<const void*>(info->dlpi_addr);  // libraries link at 0
    return 1;
}
Found LoadedLibrary(const std::string& namePart) {
    Found found{namePart};
    dl_iterate_phdr(&FindByName, &found);
    if (!found.base) found.path.clear();
    return found;
}

// Opened at the first call and not closed, so the base and function addresses the tests take from
// it stay valid. RTLD_LOCAL keeps its names out of the global scope, which is why lookups go
// through this handle.
void* TestModuleHandle() {
    static void* handle = dlopen(TRACING_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle;
}
// Asks the loader, not the tracing code, which module holds tm_plain, so the result can serve as
// the expected value. It is null when the module did not load.
const void* TestModuleBase() {
    Dl_info where{};
    if (!TestModuleHandle() || !dladdr(dlsym(TestModuleHandle(), "tm_plain"), &where)) return nullptr;
    return where.dli_fbase;
}

void InThisProgram() {}

TEST(ModuleList, EqualsTheExecutableMappingsAndDladdr) {
    ASSERT_NE(TestModuleBase(), nullptr) << dlerror();
    tracing::TTelvanModulesList list;
    tracing::RefreshModulesList(list);
    std::set<std::string> listed;
    std::uintptr_t previous = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const tracing::TTelvanModuleInfo* info = list.GetInfo(i);
        const auto handle = reinterpret_cast<std::uintptr_t>(info->Handle);
        // Strictly greater, starting from 0, also rules out a null handle and two records with one
        // handle.
        EXPECT_GT(handle, previous) << "sorted by handle";
        previous = handle;
        EXPECT_EQ(info->Kind, tracing::mkNotExamined) << "a refresh makes reduced records";
        if (info->FileName.empty() || info->FileName[0] != '/') continue;  // the kernel's vDSO has no file
        listed.insert(info->FileName);
        Dl_info where{};
        ASSERT_NE(dladdr(info->Handle, &where), 0) << info->FileName;
        EXPECT_EQ(where.dli_fbase, info->Handle) << info->FileName;
        EXPECT_EQ(tracing::ModuleOfAddress(info->Handle), info->Handle);
    }
    // Equality of the sets checks both ways: a mapped file missing from the list fails, and so
    // does a listed file with no executable mapping.
    EXPECT_EQ(listed, ExecutableMappings());
    EXPECT_TRUE(listed.count(RealPath(TRACING_TEST_MODULE)));
    // A second refresh keeps the records.
    const tracing::TTelvanModuleInfo* first = list.GetInfo(0);
    const int count = list.Count();
    tracing::RefreshModulesList(list);
    EXPECT_EQ(list.Count(), count);
    EXPECT_EQ(list.GetInfo(0), first);
}

TEST(ModuleList, AddressesKindsAndLibraries) {
    const void* module = TestModuleBase();
    ASSERT_NE(module, nullptr);
    const Found libc = LoadedLibrary("/libc.so.6");
    ASSERT_NE(libc.base, nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&InThisProgram), &where), 0);
    const void* program = where.dli_fbase;
    EXPECT_EQ(tracing::MainModuleHandle(), program);

    // Addresses: code and data of a module, none outside every module.
    EXPECT_EQ(tracing::ModuleOfAddress(reinterpret_cast<const void*>(&InThisProgram)), program);
    EXPECT_EQ(tracing::ModuleOfAddress(dlsym(TestModuleHandle(), "tm_data")), module);
    EXPECT_EQ(tracing::ModuleOfAddress(reinterpret_cast<const std::uint8_t*>(dlsym(TestModuleHandle(), "tm_plain")) + 2), module);
    int local = 0;
    // The stack and the anonymous page below are mapped memory, but no module's, so being readable
    // is not enough to get a handle.
    EXPECT_EQ(tracing::ModuleOfAddress(&local), nullptr);
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_EQ(tracing::ModuleOfAddress(page), nullptr);
    EXPECT_EQ(tracing::ModuleOfAddress(nullptr), nullptr);

    // Kinds from the ELF headers.
    EXPECT_EQ(tracing::GetModuleKind(program), tracing::mkExecutable);
    EXPECT_EQ(tracing::GetModuleKind(module), tracing::mkLibrary);
    EXPECT_EQ(tracing::GetModuleKind(libc.base), tracing::mkLibrary);
    EXPECT_EQ(tracing::GetModuleKind(page), tracing::mkNotExamined);  // no ELF header there
    EXPECT_EQ(tracing::GetModuleKind(nullptr), tracing::mkNotExamined);
    EXPECT_FALSE(tracing::IsModuleLibrary(program));
    EXPECT_TRUE(tracing::IsModuleLibrary(module));
    // Unreadable headers: whether the library itself lives in a shared library (not here).
    munmap(page, 4096);
    // Nothing is mapped at page any more, so its header cannot be read at all; in the kind check
    // above the page was readable and held zeros.
    EXPECT_FALSE(tracing::IsModuleLibrary(page));
}

TEST(ModuleList, ReducedRecordsAreMadeAnewAndTheProcessList) {
    const void* module = TestModuleBase();
    ASSERT_NE(module, nullptr);
    tracing::TTelvanModulesList list;
    // The flag is not tied to the list passed to GetModuleInfo, so it has to be lowered again
    // before the full record is asked for and before other tests run.
    tracing::SetReducedModuleInfo(true);
    tracing::TTelvanModuleInfo* reduced = tracing::GetModuleInfo(list, module);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->Kind, tracing::mkNotExamined);
    EXPECT_EQ(tracing::ExportedFunctions(*reduced).Count(), 0);
    EXPECT_EQ(tracing::GetModuleInfo(list, module), reduced);  // kept while the flag is raised
    tracing::SetReducedModuleInfo(false);
    // Asking again with the flag lowered gives a full record. The count of 1 shows that it took
    // the place of the reduced one, so the pointer reduced is not used from here on.
    tracing::TTelvanModuleInfo* full = tracing::GetModuleInfo(list, module);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(full->Kind, tracing::mkLibrary);
    // A full record lists its exports at the first look, not before.
    EXPECT_EQ(full->Exports->Count(), 0);
    // This call fills the list that was empty just before, and the next check shows that it hands
    // out the record's own list, not a copy. Code that looks at Exports directly needs this call
    // first.
    EXPECT_GT(tracing::ExportedFunctions(*full).Count(), 0);
    EXPECT_EQ(&tracing::ExportedFunctions(*full), full->Exports.get());
    EXPECT_EQ(full->FileName, RealPath(TRACING_TEST_MODULE));
    EXPECT_EQ(full->Version, TRACING_TEST_MODULE_VERSION);
    EXPECT_EQ(full->Description, TRACING_TEST_MODULE_DESCRIPTION);
    EXPECT_EQ(full->FileSize, tracing::FileSizeOf(TRACING_TEST_MODULE));
    EXPECT_DOUBLE_EQ(full->FileTime, tracing::FileModifiedTime(TRACING_TEST_MODULE));
    EXPECT_EQ(full->DataVersion, tracing::kLibraryVersion);
    EXPECT_EQ(full->DebugUnlocked, 1);
    EXPECT_EQ(tracing::GetModuleInfo(list, module), full);
    EXPECT_EQ(tracing::GetModuleInfo(list, nullptr), nullptr);
    EXPECT_EQ(tracing::GetModuleInfo(list, reinterpret_cast<const void*>(0x1000)), nullptr);  // no module there

    // The process-wide list starts with the program's own record.
    EXPECT_EQ(tracing::GetModuleInfo(module), nullptr);  // no list yet
    tracing::CreateModulesList();
    ASSERT_NE(tracing::ModulesList(), nullptr);
    ASSERT_EQ(tracing::ModulesList()->Count(), 1);
    tracing::TTelvanModuleInfo* program = tracing::ModulesList()->GetInfo(0);
    EXPECT_EQ(program->Handle, tracing::MainModuleHandle());
    EXPECT_EQ(program->FileName, tracing::GetProgramFileName());
    EXPECT_EQ(program->Kind, tracing::mkExecutable);
    EXPECT_EQ(tracing::ExportedFunctions(*program).Count(), 0);  // the program's exports are not listed
    EXPECT_EQ(program->Version, TRACING_TESTS_VERSION);
    EXPECT_EQ(program->Description, TRACING_TESTS_DESCRIPTION);
    EXPECT_EQ(tracing::GetModuleInfoOfAddress(dlsym(TestModuleHandle(), "tm_plain"))->Handle, module);
    // Ends the life of the process-wide list; program came from it and is not used afterwards.
    tracing::FreeModulesList();
    EXPECT_EQ(tracing::ModulesList(), nullptr);
}

TEST(ModuleList, RefreshDropsAnUnloadedLibrary) {
    kvtest::TempDir dir;
    const std::string copy = dir.File("libcopy_module.so");
    // The test module itself stays open through TestModuleHandle, so closing a second handle to it
    // would not unload it. A copy is a different file to the loader, with a count of its own that
    // dlclose can bring to zero.
    plat::WriteFileText(copy, plat::ReadFileText(TRACING_TEST_MODULE));
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    tracing::TTelvanModulesList list;
    tracing::RefreshModulesList(list);
    auto listed = [&] {
        return list.IndexWhere([&](const tracing::TTelvanModuleInfo& m) { return m.FileName == RealPath(copy); }) >= 0;
    };
    EXPECT_TRUE(listed());
    const int before = list.Count();
    dlclose(handle);
    // dlclose may leave a library loaded. Checking the kernel's mappings first means that a
    // failure below is the refresh's doing, not the loader's.
    ASSERT_EQ(ExecutableMappings().count(RealPath(copy)), 0u) << "the copy stays loaded";
    tracing::RefreshModulesList(list);
    EXPECT_FALSE(listed());
    EXPECT_EQ(list.Count(), before - 1);
}

struct Export {
    std::string name;
    std::uintptr_t address;
    // Orders by address, then by name, because libraries give one address several names; without
    // the name, two equal sets of exports could end up in different orders and compare unequal.
    bool operator<(const Export& o) const { return std::tie(address, name) < std::tie(o.address, o.name); }
    bool operator==(const Export& o) const { return name == o.name && address == o.address; }
};

std::ostream& operator<<(std::ostream& out, const Export& e) { return out << e.name << "@" << std::hex << e.address; }

// nm's defined functions of a library (as exported, not demangled), at their load addresses;
// an indirect function where the dynamic loader resolves its version.
std::vector<Export> NmExports(const std::string& file, const void* base, void* handle) {
    const auto nm = kvtest::RunProcess({"nm", "-D", "--defined-only", "--format=sysv", file});
    EXPECT_EQ(nm.exitCode, 0) << nm.err;
    std::vector<Export> exports;
    std::istringstream in(nm.out);
    for (std::string line; std::getline(in, line);) {
        // name|value|class|type|size|line|section: the name may hold "|", the rest not.
        std::vector<std::size_t> bars;
        // Collects the last six bars from the right, so that a "|" in the name stays in the name.
        // At p == 0 the search must end: p - 1 would wrap to npos and start again from the right.
        for (std::size_t p = line.rfind('|'); p != std::string::npos && bars.size() < 6; p = p ? line.rfind('|', p - 1) : std::string::npos)
            bars.push_back(p);
        // Lines with fewer bars, such as blank ones, are no symbol rows. For the rest the bars are
        // turned to run left to right, so bars[0] ends the name.
        if (bars.size() < 6) continue;
        std::reverse(bars.begin(), bars.end());
        // Field k lies between bar k and the next one, or the end of the line for k = 5: 0 is the
        // value, 1 the class, 2 the type. The blanks that pad the columns are cut off both ends.
        auto field = [&](int k) {
            std::string f = line.substr(bars[k] + 1, (k + 1 < 6 ? bars[k + 1] : line.size()) - bars[k] - 1);
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            return f;
        };
        std::string name = line.substr(0, bars[0]);
        name.erase(name.find_last_not_of(' ') + 1);
        const std::string cls = field(1), type = field(2);
        // Type 10 is STT_GNU_IFUNC, matched here by its number. An ordinary function has a capital
        // letter as its class when it is global or weak; an indirect one has a small i, so it is
        // let in by its type instead.
        const bool ifunc = type.find(": 10") != std::string::npos;
        if (!(type == "FUNC" && std::isupper(static_cast<unsigned char>(cls[0]))) && !ifunc) continue;
        // "name@@VERSION" / "name@VERSION": the version is no part of the name.
        std::string version;
        const std::size_t at = name.find('@');
        if (at != std::string::npos) {
            // For "f@@V2" at is 1 and the version starts at 3, giving "V2"; the name is then cut
            // to "f". The version has to be taken first, as the cut removes it.
            version = name.substr(name.find_first_not_of('@', at));
            name.resize(at);
        }
        // nm's values count from link address 0, so the load base is added: 0x1139 in a library
        // loaded at 0x7f0000000000 becomes 0x7f0000001139.
        std::uintptr_t address = reinterpret_cast<std::uintptr_t>(base) + std::stoull(field(0), nullptr, 16);
        if (ifunc) {
            // For an indirect function nm gives the place of the resolver, while the list is
            // expected to hold the function the resolver picked, so the loader is asked. dlvsym is
            // needed where one name exists in several versions, as dlsym would give the default
            // one.
            void* target = version.empty() ? dlsym(handle, name.c_str()) : dlvsym(handle, name.c_str(), version.c_str());
            address = reinterpret_cast<std::uintptr_t>(target);
        }
        exports.push_back({name, address});
    }
    std::sort(exports.begin(), exports.end());
    return exports;
}

std::vector<Export> ListedExports(const tracing::TTelvanFunctionsList& list) {
    std::vector<Export> exports;
    for (int i = 0; i < list.Count(); ++i) exports.push_back({list.GetInfo(i)->Name, list.GetInfo(i)->Address});
    return exports;
}

TEST(Exports, TestModuleEqualsNm) {
    KV_REQUIRE_PROGRAM("nm");
    const void* module = TestModuleBase();
    ASSERT_NE(module, nullptr);
    tracing::TTelvanFunctionsList list;
    ASSERT_TRUE(tracing::BuildExportedFunctionsList(module, &list));
    const std::vector<Export> listed = ListedExports(list);
    // Compares addresses alone, since the order of names sharing an address is left open; the copy
    // below is sorted by both to match nm's.
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](const Export& a, const Export& b) { return a.address < b.address; }));
    std::vector<Export> sortedListed = listed;
    std::sort(sortedListed.begin(), sortedListed.end());
    EXPECT_EQ(sortedListed, NmExports(TRACING_TEST_MODULE, module, TestModuleHandle()));

    auto addressOf = [&](const std::string& name) -> std::uintptr_t {
        for (const Export& e : listed)
            if (e.name == name) return e.address;
        return 0;
    };
    EXPECT_NE(addressOf("_ZN4tmod7ComputeEi"), 0u);  // tmod::Compute(int)
    EXPECT_NE(addressOf("_ZN4tmod7ComputeEdPKc"), 0u);  // tmod::Compute(double, char const*)
    EXPECT_EQ(addressOf("tm_data"), 0u);  // data
    EXPECT_EQ(addressOf("puts"), 0u);     // used, not defined
    // The resolver returns tm_ifunc_impl_b, so tm_ifunc is listed at that function's address and
    // not at the resolver's.
    EXPECT_EQ(addressOf("tm_ifunc"), reinterpret_cast<std::uintptr_t>(dlsym(TestModuleHandle(), "tm_ifunc_impl_b")));

    // An address inside an exported function finds it.
    tracing::TTelvanModuleInfo info;
    info.Exports = std::make_unique<tracing::TTelvanFunctionsList>();
    ASSERT_TRUE(tracing::BuildExportedFunctionsList(module, info.Exports.get()));
    const auto plain = reinterpret_cast<std::uintptr_t>(dlsym(TestModuleHandle(), "tm_plain"));
    int index = -1;
    ASSERT_TRUE(tracing::FindExportedFunction(plain + 3, info, index));
    EXPECT_EQ(info.Exports->GetInfo(index)->Name, "tm_plain");
    EXPECT_GT(info.Exports->GetInfo(index)->CodeLength, 3u);
    ASSERT_TRUE(tracing::FindExportedFunction(addressOf("tm_ifunc") + 1, info, index));
    // tm_ifunc and tm_ifunc_impl_b share this address, so either name may be found, and just the
    // address is checked.
    EXPECT_EQ(info.Exports->GetInfo(index)->Address, addressOf("tm_ifunc"));
    // The module's base holds its ELF header, below the first function: nothing is found and index
    // is 0. Beyond the last function index equals Count, so after a false result it may not be a
    // valid position.
    EXPECT_FALSE(tracing::FindExportedFunction(reinterpret_cast<std::uintptr_t>(module), info, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(tracing::FindExportedFunction(UINTPTR_MAX, info, index));
    EXPECT_EQ(index, info.Exports->Count());
    EXPECT_FALSE(tracing::BuildExportedFunctionsList(module, nullptr));
    EXPECT_FALSE(tracing::BuildExportedFunctionsList(reinterpret_cast<const void*>(0x1000), &list));
}

TEST(Exports, SystemLibrariesEqualNm) {
    KV_REQUIRE_PROGRAM("nm");
    for (const char* name : {"/libc.so.6", "/libstdc++.so.6"}) {
        const Found library = LoadedLibrary(name);
        ASSERT_NE(library.base, nullptr) << name;
        // RTLD_NOLOAD gives a handle to the library already in memory and loads nothing, but it
        // still counts as an open, which the dlclose at the end of the loop pays back.
        void* handle = dlopen(library.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        tracing::TTelvanFunctionsList list;
        ASSERT_TRUE(tracing::BuildExportedFunctionsList(library.base, &list)) << name;
        std::vector<Export> listed = ListedExports(list);
        std::sort(listed.begin(), listed.end());
        const std::vector<Export> expected = NmExports(library.path, library.base, handle);
        // Guards against nm output that was not understood: two empty lists would also be equal.
        EXPECT_GT(expected.size(), 500u) << name;
        EXPECT_EQ(listed.size(), expected.size()) << name;
        std::vector<Export> missing, extra;
        std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
        std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
        // The message is built when the check fails and not otherwise, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(missing.empty()) << name << ": " << missing.size() << " missing, first " << missing.front();
        EXPECT_TRUE(extra.empty()) << name << ": " << extra.size() << " extra, first " << extra.front();
        dlclose(handle);
    }
}

TEST(VersionTexts, NotesAndLibraryFileNames) {
    EXPECT_EQ(tracing::GetFileVersionTexts(TRACING_TEST_MODULE),
              (tracing::FileVersionTexts{TRACING_TEST_MODULE_DESCRIPTION, TRACING_TEST_MODULE_VERSION}));
    EXPECT_EQ(tracing::ProgramVersionText(), TRACING_TESTS_VERSION);
    EXPECT_EQ(tracing::GetFileVersionTexts(""), tracing::FileVersionTexts{});
    EXPECT_EQ(tracing::GetFileVersionTexts("/no/such/libx.so.1.2"), tracing::FileVersionTexts{});
    // A system library: the version its file name carries, no description.
    const Found libstdcxx = LoadedLibrary("/libstdc++.so.6");
    ASSERT_NE(libstdcxx.base, nullptr);
    // The loader's name is usually a link ending in .so.6; the file behind it carries the longer
    // version that is expected below.
    const std::string file = RealPath(libstdcxx.path);
    const tracing::FileVersionTexts texts = tracing::GetFileVersionTexts(file);
    EXPECT_EQ(texts.description, "");
    EXPECT_EQ(texts.version, file.substr(file.find(".so.") + 4));
    EXPECT_EQ(texts.version.rfind("6.", 0), 0u) << texts.version;

    // Version 0.0.0.0 is no version.
    kvtest::TempDir dir;
    std::string bytes = plat::ReadFileText(TRACING_TEST_MODULE);
    const std::string version = std::string(TRACING_TEST_MODULE_DESCRIPTION) + '\0' + TRACING_TEST_MODULE_VERSION;
    const std::size_t at = bytes.find(version);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + version.size() - 7, 7, "0.0.0.0");
    plat::WriteFileText(dir.File("zero.so"), bytes);
    EXPECT_EQ(tracing::GetFileVersionTexts(dir.File("zero.so")),
              (tracing::FileVersionTexts{TRACING_TEST_MODULE_DESCRIPTION, ""}));
    // A program of the project built without a note: no version information.
    EXPECT_EQ(tracing::GetFileVersionTexts(TRACING_APPEND_OPTIONS_TOOL), tracing::FileVersionTexts{});
    // A file that is no ELF file: only its name can tell.
    plat::WriteFileText(dir.File("libtext.so.3.1"), "not an ELF file");
    EXPECT_EQ(tracing::GetFileVersionTexts(dir.File("libtext.so.3.1")), (tracing::FileVersionTexts{"", "3.1"}));

    // A version is digits parted by single dots, from ".so." to the end of the name. A letter, an
    // empty part or a final dot gives no version at all, and a ".so." in a folder's name does not
    // count.
    const std::pair<const char*, const char*> names[] = {
        {"libQt6Core.so.6.4.2", "6.4.2"}, {"/usr/lib/x86_64-linux-gnu/libc.so.6", "6"}, {"libz.so", ""},
        {"libfoo.so.1a", ""},             {"libfoo.so.1..2", ""},                       {"libfoo.so.1.", ""},
        {"/a.so.3/libfoo", ""},           {"program", ""},
    };
    for (const auto& [name, expected] : names) EXPECT_EQ(tracing::VersionOfLibraryFileName(name), expected) << name;
}

}  // namespace
