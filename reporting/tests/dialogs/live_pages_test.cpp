// The detailed dialog's rows made from the tracing library's lists: the call stack's thread blocks with
// their captions, colours, empty rows, hidden levels and images; a thread's priority read and kept in the
// thread list (against the nice value the thread set itself); the module and process rows with their
// shortened versions, kilobytes, dates and folders. Expected values worked out by hand.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reporting/dialogs/live_pages.h"
#include "reporting/report/report_builder.h"
#include "reporting/report/report_data.h"
#include "tracing/options/module_options.h"

namespace {

using namespace reporting::dialogs;
using Cells = std::vector<std::string>;

pid_t Tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

std::unique_ptr<tracing::TTelvanModuleInfo> Module(const std::string& file, std::uint8_t kind,
                                                   std::uintptr_t handle = 0) {
    auto m = std::make_unique<tracing::TTelvanModuleInfo>();
    m->FileName = file;
    m->Kind = kind;
    m->Handle = reinterpret_cast<const void*>(handle);
    return m;
}

tracing::TTelvanStackEntry* Add(tracing::TTelvanStackList& list, pid_t tid, bool live, bool exception, int level,
                                tracing::TTelvanModuleInfo* module, std::uintptr_t address, const std::string& proc,
                                int line = 0, int offset = 0) {
    auto e = std::make_unique<tracing::TTelvanStackEntry>();
    e->ThreadId = tid;
    e->LiveStack = live;
    e->IsExceptionEntry = exception;
    e->Level = std::uint8_t(level);
    e->Module = module;
    e->Address = address;
    e->UnitName = level >= 3 ? "span.cpp" : "";
    e->ProcName = proc;
    e->Line = line;
    e->LineOffset = offset;
    return list.Add(std::move(e));
}

TEST(LivePages, TheCallStackRowsFollowTheThreadBlocksAndTheVisibleLevels) {
    tracing::TTelvanModuleOptions options;
    options.SetStackFlags(tracing::stack_flags::kKnownProcedures | tracing::stack_flags::kKnownUnits);
    const auto exe = Module("/opt/kelvarin/bin/kelvarin", tracing::mkExecutable);
    const auto libc = Module("/lib/x86_64-linux-gnu/libc.so.6", tracing::mkLibrary);
    const auto package = Module("/opt/kelvarin/lib/plugin.so", tracing::mkPackage);
    tracing::TTelvanThreadsList threads;
    threads.NewEntry(true)->ThreadId = 4711;
    threads.GetEntry(0)->Priority = 2;

    tracing::TTelvanStackList stack;
    Add(stack, 4711, true, true, 4, exe.get(), 0x401004, "Tension", 118, 3);
    Add(stack, 4711, true, false, 2, libc.get(), 0x7f3a1c2e5b10, "poll");
    Add(stack, 4711, true, false, 3, exe.get(), 0x401200, "Hidden");  // the executable at level 3: left out
    Add(stack, 4711, true, false, 0, nullptr, 0x500000, "");         // level 0: not a visible level
    Add(stack, 4700, false, false, 4, exe.get(), 0x402210, "CalcClick", 42, 1);  // the creator's saved stack
    Add(stack, 4712, true, false, 2, package.get(), 0x7f00000010, "Worker");

    const auto rows = CallStackRows(options, stack, &threads);
    const std::vector<TDetailedListRow> expected = {
        {{}, "Exception Thread: ID=4711; Priority=2", true, 3, -1},
        {{"0000000000401004", "kelvarin", "span.cpp", "", "Tension", "118[3]"}, "", false, 0, 3},
        {{"00007F3A1C2E5B10", "libc.so.6", "", "", "poll", ""}, "", false, 0, 0},
        // A calling thread's block follows without an empty row; it is not in the thread list.
        {{}, "Calling Thread: ID=4700; Priority=??", true, 0, -1},
        {{"0000000000402210", "kelvarin", "span.cpp", "", "CalcClick", "42[1]"}, "", false, 0, 3},
        // A running thread of its own gets an empty row first.
        {Cells(6), "", false, 0, -1},
        {{}, "Running Thread: ID=4712; Priority=??", true, 1, -1},
        {{"0000007F00000010", "plugin.so", "", "", "Worker", ""}, "", false, 0, 1},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].cells, expected[i].cells);
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].isGroup, expected[i].isGroup);
        EXPECT_EQ(rows[i].colourCode, expected[i].colourCode);
        EXPECT_EQ(rows[i].imageIndex, expected[i].imageIndex);
    }
    // Without the units flag level 3 lines go too; without the procedures flag level 2 ones.
    options.SetStackFlags(0);
    EXPECT_EQ(CallStackRows(options, stack, &threads).size(), 4u);
}

TEST(LivePages, AnUnknownPriorityIsReadFromTheThreadAndKeptInTheList) {
    tracing::TTelvanModuleOptions options;
    tracing::TTelvanThreadsList threads;
    std::mutex lock;
    std::condition_variable changed;
    pid_t tid = 0;
    bool done = false;
    // A thread lowers its own priority (nice 5, allowed to anyone) and waits while the caption is made.
    std::thread worker([&] {
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid()), 5);
        std::unique_lock<std::mutex> guard(lock);
        tid = Tid();
        changed.notify_all();
        changed.wait(guard, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return tid != 0; });
    }
    threads.NewEntry(true)->ThreadId = tid;
    tracing::TTelvanStackEntry entry;
    entry.ThreadId = tid;
    entry.LiveStack = true;
    entry.ThreadName = "sender";
    const std::string caption = CallStackThreadCaption(options, entry, false, &threads);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    worker.join();
    EXPECT_EQ(caption, "Running Thread: ID=" + std::to_string(tid) + "; Priority=-5 (sender)");
    EXPECT_EQ(threads.GetEntry(0)->Priority, -5);
    // A leak line's caption names the leaked type, its total size and count ("Data" in the text's words).
    entry.IsLeakRow = true;
    entry.LeakTypeName = "Data";
    entry.LeakTotalSize = 72;
    entry.LeakCount = 3;
    EXPECT_EQ(CallStackThreadCaption(options, entry, true, &threads),
              "+" + options.GetCustomText(105) + ": " + options.GetCustomText(107) + "=" + options.GetCustomText(106) +
                  "; " + options.GetCustomText(108) + "=72; " + options.GetCustomText(109) + "=3");
}

// The mailed report's thread headers and the dialog's captions give a thread the same priority: a listed
// thread's kept value, a listed thread's read now (and kept), a thread of the process the list does not hold
// (read now), and "??" only for a thread id that is no thread of this process.
TEST(LivePages, TheReportsThreadHeadersCarryThePrioritiesTheDialogShows) {
    tracing::TTelvanModuleOptions options;
    std::mutex lock;
    std::condition_variable changed;
    pid_t listedTid = 0, unlistedTid = 0;
    bool done = false;
    auto worker = [&](int nice, pid_t& tid) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(Tid()), nice);
        std::unique_lock<std::mutex> guard(lock);
        tid = Tid();
        changed.notify_all();
        changed.wait(guard, [&] { return done; });
    };
    std::thread listed(worker, 4, std::ref(listedTid));
    std::thread unlisted(worker, 7, std::ref(unlistedTid));
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return listedTid != 0 && unlistedTid != 0; });
    }
    tracing::TTelvanThreadsList threads;
    threads.NewEntry(true)->ThreadId = listedTid;
    threads.NewEntry(true)->ThreadId = 4700;
    threads.GetEntry(1)->Priority = 3;  // kept from an earlier caption
    pid_t stranger = 4701;              // a number that is no thread of this process
    while (std::filesystem::exists("/proc/self/task/" + std::to_string(stranger))) ++stranger;

    tracing::TTelvanStackList stack;
    Add(stack, listedTid, true, true, 4, nullptr, 0x401004, "Tension");
    Add(stack, 4700, false, false, 4, nullptr, 0x402210, "CalcClick");
    Add(stack, unlistedTid, true, false, 2, nullptr, 0x500000, "poll");
    Add(stack, stranger, true, false, 2, nullptr, 0x500010, "wait");
    const auto report = reporting::ReportStackOf(stack, &threads);
    std::vector<std::string> dialog;
    for (int i = 0; i < stack.Count(); ++i)
        dialog.push_back(CallStackThreadCaption(options, *stack.GetEntry(i), false, &threads));
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    listed.join();
    unlisted.join();

    const std::vector<std::string> priorities = {"-4", "3", "-7", "??"};
    ASSERT_EQ(report.size(), priorities.size());
    for (std::size_t i = 0; i < report.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report[i].ThreadPriority, priorities[i]);
        EXPECT_NE(dialog[i].find("Priority=" + priorities[i]), std::string::npos) << dialog[i];
        // The header the report prints for the block carries the same text as the dialog's caption.
        EXPECT_EQ(reporting::CallStackThreadRowText(options, report[i], false), dialog[i]);
    }
    EXPECT_EQ(threads.GetEntry(0)->Priority, -4);  // kept for the next caption
}

TEST(LivePages, CellTextsShortenVersionsAndRoundKilobytes) {
    const std::vector<std::pair<std::string, std::string>> versions = {
        {"1.2.3.4", "1.2.x"}, {"6.1.0", "6.1.x"}, {"2.36", "2.36"}, {"7", "7"}, {"", ""}, {"1.2.", "1.2.x"}};
    for (const auto& [version, shown] : versions) EXPECT_EQ(ShortVersionText(version), shown) << version;
    const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
        {0, ""}, {511, "0 Kb"}, {512, "1 Kb"}, {1535, "1 Kb"}, {1536, "2 Kb"}, {2097152, "2048 Kb"}};
    for (const auto& [bytes, shown] : sizes) EXPECT_EQ(KilobytesText(bytes), shown) << bytes;
}

TEST(LivePages, ModuleAndProcessRowsFromTheirLists) {
    tracing::TTelvanModulesList modules;
    auto exe = Module("/opt/kelvarin/bin/kelvarin", tracing::mkExecutable, 0x400000);
    exe->Description = "Line design";
    exe->Version = "6.1.0.5";
    exe->FileSize = 2097152;
    exe->FileTime = 46357 + 10.0 / 24;  // 2026-12-01 10:00:00 (days since 30 December 1899, Python's date)
    modules.Add(std::move(exe));
    auto libc = Module("/lib/x86_64-linux-gnu/libc.so.6", tracing::mkLibrary, 0x7f3a1c200000);
    libc->Version = "2.36";
    libc->FileSize = 1535;
    modules.Add(std::move(libc));
    modules.Add(Module("/opt/kelvarin/plugins/Tools.BPL", tracing::mkLibrary, 0x7f0000000000));
    const auto rows = ModuleRows(modules);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].cells, (Cells{"0000000000400000", "kelvarin", "Line design", "6.1.x", "2048 Kb",
                                    "2026-12-01 10:00:00", "/opt/kelvarin/bin"}));
    EXPECT_EQ(rows[1].cells,
              (Cells{"00007F3A1C200000", "libc.so.6", "", "2.36", "1 Kb", "", "/lib/x86_64-linux-gnu"}));
    // Images: the executable, a library, a package by its extension.
    EXPECT_EQ(rows[0].imageIndex, 2);
    EXPECT_EQ(rows[1].imageIndex, 0);
    EXPECT_EQ(rows[2].imageIndex, 1);

    tracing::TTelvanProcessesList processes;
    auto own = std::make_unique<tracing::TTelvanProcessInfo>();
    own->ProcessId = 4711;
    own->FilePath = "/opt/kelvarin/bin/kelvarin";
    own->FileDescription = "Line design";
    own->FileVersion = "6.1.0.5";
    own->PriorityClass = tracing::kPriorityNormal;
    own->MemoryInUse = 83886080;
    own->ThreadCount = 4;
    processes.Add(std::move(own));
    auto other = std::make_unique<tracing::TTelvanProcessInfo>();
    other->ProcessId = 1;
    other->FilePath = "/usr/lib/systemd/systemd";
    processes.Add(std::move(other));
    const auto prows = ProcessRows(processes);
    ASSERT_EQ(prows.size(), 2u);
    EXPECT_EQ(prows[0].cells, (Cells{"4711", "kelvarin", "Line design", "6.1.x", "81920 Kb", "Normal", "4",
                                     "/opt/kelvarin/bin"}));
    EXPECT_EQ(prows[1].cells, (Cells{"1", "systemd", "", "", "", "", "??", "/usr/lib/systemd"}));
    EXPECT_EQ(prows[0].imageIndex, 2);
}

// A process without an executable path (a kernel thread, another user's process) is listed by its command
// name kept whole, "/" and all, with no folder, in the dialog's list and in the report's table alike; an
// executable's path splits into its name and folder.
TEST(LivePages, ProcessesWithoutAnExecutablePathKeepTheirNamesWhole) {
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"kworker/R-rcu_gp", "kworker/R-rcu_gp", ""},
        {"kworker/u16:3-events_unbound", "kworker/u16:3-events_unbound", ""},
        {"(sd-pam)", "(sd-pam)", ""},
        {"systemd", "systemd", ""},
        {"/usr/bin/python3.11", "python3.11", "/usr/bin"},
        {"/init", "init", "/"},
    };
    tracing::TTelvanProcessesList processes;
    std::vector<reporting::TReportProcess> reportRows;
    int id = 1;
    for (const auto& c : cases) {
        auto p = std::make_unique<tracing::TTelvanProcessInfo>();
        p->ProcessId = id++;
        p->FilePath = c.path;
        reportRows.push_back(reporting::ReportProcessOf(*p));
        processes.Add(std::move(p));
    }
    const auto rows = ProcessRows(processes);
    ASSERT_EQ(rows.size(), std::size(cases));
    tracing::TTelvanModuleOptions options;
    const std::string table = reporting::BuildProcessTable(options, reportRows);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(rows[i].cells[1], cases[i].name);
        EXPECT_EQ(rows[i].cells[7], cases[i].folder);
        // The report's row: "|<id> |<name> |...|<folder> |".
        const std::string start = "\r\n|" + std::to_string(i + 1) + " ";
        const auto at = table.find(start);
        ASSERT_NE(at, std::string::npos) << table;
        const std::string row = table.substr(at + 2, table.find("\r\n", at + 2) - at - 2);
        std::vector<std::string> cells;
        for (std::size_t from = 1, bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1) {
            std::string cell = row.substr(from, bar - from);
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        ASSERT_EQ(cells.size(), 8u) << row;
        EXPECT_EQ(cells[1], cases[i].name) << row;
        EXPECT_EQ(cells[7], cases[i].folder) << row;
    }
}

}  // namespace
