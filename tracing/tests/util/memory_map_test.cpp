// The maps file reader that the code writer and the thread registry share.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/testsupport.h"
#include "tracing/threads/thread_registry.h"
#include "tracing/util/memory_map.h"

namespace {

struct Expected {
    std::uintptr_t start, end;
    int prot;
    std::string name;
};

// A maps line read the plain way: the five fixed fields split at blanks, the rest of the line (without
// its leading and trailing blanks) the name.
Expected SplitByHand(const std::string& line) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode;
    in >> range >> perms >> offset >> device >> inode;
    std::string name;
    std::getline(in, name);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    const std::size_t dash = range.find('-');
    Expected e{std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16), 0,
               name};
    if (perms[0] == 'r') e.prot |= PROT_READ;
    if (perms[1] == 'w') e.prot |= PROT_WRITE;
    if (perms[2] == 'x') e.prot |= PROT_EXEC;
    return e;
}

TEST(MemoryMap, LinesOfTheKernelsShapesAreRead) {
    struct Case {
        const char* line;
        bool read;
        Expected expected;
    } cases[] = {
        {"55d0a0000000-55d0a0001000 r--p 00000000 08:01 1234       /usr/bin/prog\n", true,
         {0x55d0a0000000, 0x55d0a0001000, PROT_READ, "/usr/bin/prog"}},
        {"7f1c2a000000-7f1c2a021000 r-xp 00002000 08:01 99 /usr/lib/libc.so.6\n", true,
         {0x7f1c2a000000, 0x7f1c2a021000, PROT_READ | PROT_EXEC, "/usr/lib/libc.so.6"}},
        // An anonymous mapping: no name, and the kernel's trailing blank.
        {"7f0000000000-7f0000021000 rw-p 00000000 00:00 0 \n", true,
         {0x7f0000000000, 0x7f0000021000, PROT_READ | PROT_WRITE, ""}},
        {"7ffc00000000-7ffc00022000 rw-p 00000000 00:00 0          [stack]\n", true,
         {0x7ffc00000000, 0x7ffc00022000, PROT_READ | PROT_WRITE, "[stack]"}},
        // A guard page, and a name with blanks in it (a file deleted while mapped).
        {"7f1c2a021000-7f1c2a022000 ---p 00000000 00:00 0\n", true, {0x7f1c2a021000, 0x7f1c2a022000, 0, ""}},
        {"7f1c2b000000-7f1c2b001000 rwxs 00000000 00:05 77 /tmp/my file (deleted)\n", true,
         {0x7f1c2b000000, 0x7f1c2b001000, PROT_READ | PROT_WRITE | PROT_EXEC, "/tmp/my file (deleted)"}},
        // Lines of other shapes.
        {"", false, {}},
        {"\n", false, {}},
        {"garbage\n", false, {}},
        {"7f0000000000 rw-p 00000000 00:00 0\n", false, {}},
        {"7f0000000000-7f0000021000\n", false, {}},
        {"zz-7f0000021000 rw-p 00000000 00:00 0\n", false, {}},
    };
    for (const Case& c : cases) {
        tracing::MapsLine m;
        ASSERT_EQ(tracing::ParseMapsLine(c.line, m), c.read) << c.line;
        if (!c.read) continue;
        EXPECT_EQ(m.start, c.expected.start) << c.line;
        EXPECT_EQ(m.end, c.expected.end) << c.line;
        EXPECT_EQ(m.prot, c.expected.prot) << c.line;
        EXPECT_EQ(m.name, c.expected.name) << c.line;
    }
}

// The process's own maps file, copied once (the mappings change as the test allocates), read by the
// library and split by hand.
TEST(MemoryMap, TheProcesssMapsFileReadsAsSplitByHand) {
    std::ostringstream copy;
    copy << std::ifstream("/proc/self/maps").rdbuf();
    const std::string text = copy.str();
    ASSERT_FALSE(text.empty());
    kvtest::TempDir dir;
    const std::string file = dir.File("maps");
    std::ofstream(file) << text;

    std::vector<Expected> expected;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) expected.push_back(SplitByHand(line));
    const std::vector<tracing::MemoryRegion> read = tracing::ReadMemoryRegions(file);
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].start, expected[i].start) << i;
        EXPECT_EQ(read[i].end, expected[i].end) << i;
        EXPECT_EQ(read[i].prot, expected[i].prot) << i;
        EXPECT_EQ(read[i].name, expected[i].name) << i;
    }
    EXPECT_TRUE(tracing::ReadMemoryRegions(dir.File("missing")).empty());
}

// Live: the mapping that holds this test's code is the program's executable text, and the thread
// registry's end of that mapping is the same.
TEST(MemoryMap, TheLiveMappingOfThisCodeIsTheProgramsText) {
    char program[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", program, sizeof program - 1), 0);
    const auto here = reinterpret_cast<std::uintptr_t>(&SplitByHand);
    const std::vector<tracing::MemoryRegion> regions = tracing::ReadMemoryRegions();
    const tracing::MemoryRegion* holding = nullptr;
    for (const tracing::MemoryRegion& r : regions)
        if (here >= r.start && here < r.end) holding = &r;
    ASSERT_NE(holding, nullptr);
    EXPECT_EQ(holding->prot & (PROT_READ | PROT_EXEC), PROT_READ | PROT_EXEC);
    EXPECT_EQ(holding->name, program);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tracing::MappingEndOf(here)), holding->end);
}

// A line longer than the reader's buffer (a very long file name) is read for its range, its rest is no
// line of its own, and the lines after it are read whole; a visitor that stops ends the walk.
TEST(MemoryMap, ALongLineDoesNotSpillIntoTheNextAndAVisitorCanStop) {
    kvtest::TempDir dir;
    const std::string file = dir.File("maps");
    // Wherever the name is cut, a piece of it that starts with "1" would read as a mapping 1-1.
    std::string longName = "/tmp/";
    for (int i = 0; i < 2000; ++i) longName += "1-";
    std::ofstream(file) << "7f0000000000-7f0000021000 r--p 00000000 08:01 5 " << longName << "\n"
                        << "7f0000021000-7f0000022000 rw-p 00000000 00:00 0 /next\n"
                        << "7f0000022000-7f0000023000 r-xp 00000000 00:00 0 /last\n";
    const std::vector<tracing::MemoryRegion> read = tracing::ReadMemoryRegions(file);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].start, 0x7f0000000000u);
    EXPECT_EQ(read[0].prot, PROT_READ);
    EXPECT_EQ(longName.rfind(read[0].name, 0), 0u) << "a cut name is a start of the name";
    EXPECT_EQ(read[1].name, "/next");
    EXPECT_EQ(read[1].prot, PROT_READ | PROT_WRITE);
    EXPECT_EQ(read[2].name, "/last");

    std::vector<std::uintptr_t> seen;
    EXPECT_TRUE(tracing::ForEachMapping(
        [&](const tracing::MapsLine& m) {
            seen.push_back(m.start);
            return seen.size() < 2;
        },
        file));
    EXPECT_EQ(seen, (std::vector<std::uintptr_t>{0x7f0000000000, 0x7f0000021000}));
    EXPECT_FALSE(tracing::ForEachMapping([](const tracing::MapsLine&) { return true; }, dir.File("missing")));
}

}  // namespace
