// The process list against ps, a niced child, a hand-made process folder,
// the priority table and texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/files.h"
#include "tools/testsupport/testsupport.h"
#include "tracing/modules/processes.h"
#include "tracing/util/files.h"

// The tests judge the refreshed process list against values obtained independently of it.
// PsSnapshot and PsField ask ps for the expected ids and fields, while StatLine writes the stat
// text for a temporary folder that stands in for /proc. A test refreshes a list and then looks up
// a process by id through Find, whose pointer is null when the id is absent. The last test covers
// the one list shared by the whole process, which must not exist when that test starts and is
// freed again at its end.
extern char** environ;

namespace {

// The trailing "=" gives the column an empty heading, so ps prints numbers only and the extraction
// loop runs to the end of the text. A failing ps is recorded but does not stop the test; the set
// then holds whatever could be parsed.
std::set<pid_t> PsSnapshot() {
    const auto ps = kvtest::RunProcess({"ps", "-eo", "pid="});
    EXPECT_EQ(ps.exitCode, 0) << ps.err;
    std::set<pid_t> ids;
    std::istringstream in(ps.out);
    for (long id; in >> id;) ids.insert(static_cast<pid_t>(id));
    return ids;
}

// ps pads its columns, so blanks and newlines are cut from both ends: "   3\n" becomes "3". For a
// process that is gone the output is empty and stays empty, because npos + 1 wraps to 0 in the
// second erase.
std::string PsField(const char* field, pid_t pid) {
    const auto ps = kvtest::RunProcess({"ps", "-o", std::string(field) + "=", "-p", std::to_string(pid)});
    std::string text = ps.out;
    text.erase(0, text.find_first_not_of(" \n"));
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
}

// The index goes to GetInfo unchecked; callers rely on a null answer when no entry matches. The
// entry belongs to the list, so the pointer must not be used after the next refresh, which clears
// the list.
const tracing::TTelvanProcessInfo* Find(const tracing::TTelvanProcessesList& list, pid_t id) {
    const int index = list.IndexWhere([id](const tracing::TTelvanProcessInfo& p) { return p.ProcessId == id; });
    return list.GetInfo(index);
}

TEST(Processes, ListHoldsAPsSnapshotAndThisProcess) {
    KV_REQUIRE_PROGRAM("ps");
    // Two parked threads: the own thread count is above one.
    std::promise<void> release;
    // A shared future can be copied into both threads, so the single set_value below wakes the two
    // of them.
    std::shared_future<void> released = release.get_future().share();
    std::thread a([released] { released.wait(); });
    std::thread b([released] { released.wait(); });
    // The snapshot comes before the refresh: a process in it is then either in the list or has
    // ended. The threads must stay parked until both ps and the refresh have counted them.
    const std::set<pid_t> snapshot = PsSnapshot();
    const std::string threads = PsField("nlwp", getpid());
    const std::string nice = PsField("ni", getpid());
    tracing::TTelvanProcessesList list;
    tracing::RefreshProcessesList(list);
    release.set_value();
    // Both joins come before the first ASSERT, which returns from the test on failure; destroying
    // a thread that is still joinable would terminate the whole program.
    a.join();
    b.join();

    ASSERT_GT(list.Count(), 0);
    for (pid_t id : snapshot) {
        // ps itself, and processes that ended meanwhile, are gone.
        struct stat info {};
        if (stat(("/proc/" + std::to_string(id)).c_str(), &info) != 0) continue;
        EXPECT_NE(Find(list, id), nullptr) << id;
    }
    // Strictly rising ids prove two things at once: the list is sorted and no process appears
    // twice.
    for (int i = 1; i < list.Count(); ++i) EXPECT_LT(list.GetInfo(i - 1)->ProcessId, list.GetInfo(i)->ProcessId);

    const tracing::TTelvanProcessInfo* self = Find(list, getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->FilePath, tracing::GetProgramFileName());
    EXPECT_EQ(std::to_string(self->ThreadCount), threads);
    EXPECT_GT(self->MemoryInUse, 0u);
    // The class is derived from the nice value ps reports, so the test also holds when it is
    // itself started niced. It does assume the ordinary scheduling policy.
    EXPECT_EQ(self->PriorityClass, tracing::PriorityClassOf(SCHED_OTHER, std::stoi(nice)));
    EXPECT_EQ(self->FileVersion, TRACING_TESTS_VERSION);
    EXPECT_EQ(self->FileDescription, TRACING_TESTS_DESCRIPTION);
    EXPECT_EQ(std::to_string(tracing::ParentProcessId()), PsField("ppid", getpid()));
}

// nice adds 12 to the value inherited from the test program. Started at 0, the child runs at 12,
// inside the Low band of 10 to 19.
TEST(Processes, NicedChildIsLow) {
    KV_REQUIRE_PROGRAM("nice");
    KV_REQUIRE_PROGRAM("sleep");
    pid_t child = 0;
    const char* argv[] = {"nice", "-n", "12", "sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&child, "nice", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    // Wait until nice has run sleep (the process's command changes).
    const std::string comm = "/proc/" + std::to_string(child) + "/comm";
    // The process id stays the same when nice executes sleep, so only the command name shows the
    // change. Up to 2000 waits of a millisecond give it about two seconds; after that the checks
    // below fail on the file name.
    for (int tries = 0; tries < 2000; ++tries) {
        std::ifstream in(comm);
        std::string name;
        if (std::getline(in, name) && name == "sleep") break;
        usleep(1000);
    }
    tracing::TTelvanProcessesList list;
    tracing::RefreshProcessesList(list);
    const tracing::TTelvanProcessInfo* info = Find(list, child);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(plat::ExtractFileName(info->FilePath), "sleep");
    EXPECT_EQ(info->PriorityClass, tracing::kPriorityLow);
    EXPECT_EQ(tracing::PriorityClassText(info->PriorityClass), "Low");
    EXPECT_EQ(info->ThreadCount, 1u);
    kill(child, SIGKILL);
    // Collecting the killed child keeps it from staying behind as a zombie entry.
    waitpid(child, nullptr, 0);
}

// A stat line: pid (command) state, then fields 4 (parent) to 44.
std::string StatLine(pid_t id, const std::string& command, int nice, int threads, long rssPages, int policy) {
    std::ostringstream line;
    // The command is written unescaped, as the kernel does. A name such as "a) b (c" therefore
    // contains a closing parenthesis before the real one, and a reader has to split at the last.
    line << id << " (" << command << ") S 1";
    // Numbering follows the stat format, where the state is field 3 and the parent field 4. Only
    // nice (19), threads (20), resident pages (24) and policy (41) carry values; the others are 0.
    for (int field = 5; field <= 44; ++field) {
        if (field == 19) line << ' ' << nice;
        else if (field == 20) line << ' ' << threads;
        else if (field == 24) line << ' ' << rssPages;
        else if (field == 41) line << ' ' << policy;
        else line << ' ' << 0;
    }
    return line.str() + "\n";
}

TEST(Processes, HandMadeProcessFolder) {
    kvtest::TempDir proc;
    // An empty stat text creates the folder without a stat file.
    auto makeProcess = [&](const std::string& id, const std::string& stat) {
        mkdir(proc.File(id).c_str(), 0755);
        if (!stat.empty()) plat::WriteFileText(proc.File(id) + "/stat", stat);
    };
    // Its program cannot be read: the command name stands in; it holds blanks and parentheses.
    makeProcess("123", StatLine(123, "a) b (c", 5, 3, 10, SCHED_OTHER));
    // A readable program with a version note, scheduled in real time.
    makeProcess("45", StatLine(45, "module", 0, 1, 0, SCHED_FIFO));
    // The link plays the part of /proc/<pid>/exe, from which the file path and version note are
    // expected. Process 123 gets no such link.
    ASSERT_EQ(symlink(TRACING_TEST_MODULE, (proc.File("45") + "/exe").c_str()), 0);
    makeProcess("77", "");           // ended before its stat was read
    makeProcess("self-ish", "x");    // no process id
    makeProcess("9", "garbage without parentheses\n");

    tracing::TTelvanProcessesList list;
    list.Add(std::make_unique<tracing::TTelvanProcessInfo>());  // cleared by the refresh
    tracing::RefreshProcessesList(list, proc.Path());
    // Of five folders only 45 and 123 survive. 45 comes first although it was made later, which
    // shows numeric order: sorted as text, "123" would precede "45".
    ASSERT_EQ(list.Count(), 2);
    const tracing::TTelvanProcessInfo* first = list.GetInfo(0);
    EXPECT_EQ(first->ProcessId, 45);
    EXPECT_EQ(first->FilePath, TRACING_TEST_MODULE);
    EXPECT_EQ(first->FileVersion, TRACING_TEST_MODULE_VERSION);
    EXPECT_EQ(first->FileDescription, TRACING_TEST_MODULE_DESCRIPTION);
    EXPECT_EQ(first->PriorityClass, tracing::kPriorityRealTime);
    EXPECT_EQ(first->MemoryInUse, 0u);
    const tracing::TTelvanProcessInfo* second = list.GetInfo(1);
    EXPECT_EQ(second->ProcessId, 123);
    EXPECT_EQ(second->FilePath, "a) b (c");
    EXPECT_EQ(second->FileVersion, "");
    EXPECT_EQ(second->ThreadCount, 3u);
    // The stat field counts pages, so 10 pages of 4096 bytes would be 40960 bytes.
    EXPECT_EQ(second->MemoryInUse, 10u * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(second->PriorityClass, tracing::kPriorityBelowNormal);

    // A folder that cannot be read must empty the list, not leave the two earlier entries in
    // place.
    tracing::RefreshProcessesList(list, proc.File("missing"));
    EXPECT_EQ(list.Count(), 0);
}

// The cases sit on both sides of each band edge: 1 to 9 is below normal, 10 to 19 low, -1 to -9
// above normal, -10 to -20 high. The policy outranks nice: idle is low even at -5, and the
// real-time policies ignore nice.
TEST(Processes, PriorityTableAndTexts) {
    struct Case {
        int policy, nice;
        std::uint32_t expected;
    } cases[] = {
        {SCHED_OTHER, 0, tracing::kPriorityNormal},        {SCHED_OTHER, 1, tracing::kPriorityBelowNormal},
        {SCHED_OTHER, 9, tracing::kPriorityBelowNormal},   {SCHED_OTHER, 10, tracing::kPriorityLow},
        {SCHED_OTHER, 19, tracing::kPriorityLow},          {SCHED_OTHER, -1, tracing::kPriorityAboveNormal},
        {SCHED_OTHER, -9, tracing::kPriorityAboveNormal},  {SCHED_OTHER, -10, tracing::kPriorityHigh},
        {SCHED_OTHER, -20, tracing::kPriorityHigh},        {SCHED_BATCH, 0, tracing::kPriorityNormal},
        {SCHED_IDLE, -5, tracing::kPriorityLow},           {SCHED_FIFO, 10, tracing::kPriorityRealTime},
        {SCHED_RR, 0, tracing::kPriorityRealTime},         {6 /* deadline */, 0, tracing::kPriorityRealTime},
    };
    for (const Case& c : cases) EXPECT_EQ(tracing::PriorityClassOf(c.policy, c.nice), c.expected) << c.policy << "/" << c.nice;
    // Texts belong to exact values, not to bits: 33 contains the bit of 32 but has no text, just
    // like 0.
    const std::pair<std::uint32_t, const char*> texts[] = {
        {32, "Normal"},   {64, "Low"},           {128, "High"},         {256, "Real-Time"},
        {0x4000, "Below-Normal"}, {0x8000, "Above-Normal"}, {0, ""}, {33, ""},
    };
    for (const auto& [value, text] : texts) EXPECT_EQ(tracing::PriorityClassText(value), text) << value;
}

// The calls run in the order of the list's life: absent, created, refreshed, freed. The first
// check fails if anything earlier in the same test process has left a list behind.
TEST(Processes, ProcessWideList) {
    EXPECT_EQ(tracing::ProcessesList(), nullptr);
    tracing::RefreshProcessesList();  // no list: nothing happens
    tracing::CreateProcessesList();
    ASSERT_NE(tracing::ProcessesList(), nullptr);
    tracing::RefreshProcessesList();
    EXPECT_NE(Find(*tracing::ProcessesList(), getpid()), nullptr);
    tracing::FreeProcessesList();
    EXPECT_EQ(tracing::ProcessesList(), nullptr);
}

}  // namespace
