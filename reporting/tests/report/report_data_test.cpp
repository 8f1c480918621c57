// The module and process tables built from the tracing library's own lists.
#include "reporting/report/report_builder.h"

#include <unistd.h>

#include <algorithm>

#include "reporting/tests/report/report_fixture.h"
#include "tracing/modules/module_info.h"
#include "tracing/modules/processes.h"
#include "tracing/options/module_options.h"
#include "tracing/util/files.h"

#include <gtest/gtest.h>

namespace reporting {
namespace {

// The fixture's rows as records of the tracing lists must print the very same tables.
TEST(ReportLists, RecordsOfTheTracingListsPrintAsTheFixtureRows) {
    const auto options = fixture::Options();
    const TReportInput in = fixture::Input();

    tracing::TTelvanModulesList modules;
    for (const TReportModule& m : in.Modules) {
        auto info = std::make_unique<tracing::TTelvanModuleInfo>();
        // The row keeps the handle as an integer and the record keeps it as a pointer. The cast
        // just carries the fixture's made-up number across, so this pointer must not be read
        // through.
        info->Handle = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m.Handle));
        info->FileName = m.FileName;
        info->Description = m.Description;
        info->Version = m.Version;
        info->FileSize = m.Size;
        info->FileTime = m.Modified;
        modules.Add(std::move(info));
    }
    // Both sides use the same options and the same builder, so a difference comes from a field
    // that ReportModulesOf dropped or changed.
    EXPECT_EQ(BuildModuleTable(*options, ReportModulesOf(modules)), BuildModuleTable(*options, in.Modules));

    tracing::TTelvanProcessesList processes;
    for (const TReportProcess& p : in.Processes) {
        auto info = std::make_unique<tracing::TTelvanProcessInfo>();
        info->ProcessId = static_cast<pid_t>(p.Id);
        info->FilePath = p.FileName;
        info->FileDescription = p.Description;
        info->FileVersion = p.Version;
        info->MemoryInUse = p.Memory;
        info->PriorityClass = p.Priority;
        info->ThreadCount = p.Threads;
        processes.Add(std::move(info));
    }
    const std::string table = BuildProcessTable(*options, ReportProcessesOf(processes));
    EXPECT_EQ(table, BuildProcessTable(*options, in.Processes));
    // Equal tables could both lack the priority, so this also asks for the fixture's
    // kPriorityNormal to appear as a word.
    EXPECT_NE(table.find("|Normal"), std::string::npos);
}

TEST(ReportLists, TheLiveListsOfThisProcess) {
    tracing::TTelvanModulesList modules;
    const void* main = tracing::MainModuleHandle();
    ASSERT_NE(tracing::CreateModuleInfoOfHandle(modules, main), nullptr);
    const std::vector<TReportModule> rows = ReportModulesOf(modules);
    // One record was created, so one row is expected. The assertion stops the test before rows[0]
    // is read from an empty vector.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Handle, reinterpret_cast<std::uintptr_t>(main));
    EXPECT_EQ(rows[0].FileName, tracing::GetProgramFileName());
    EXPECT_GT(rows[0].Size, 0u);

    tracing::TTelvanProcessesList processes;
    tracing::RefreshProcessesList(processes);
    const std::vector<TReportProcess> own = ReportProcessesOf(processes);
    // The list can hold other processes too, so the row is looked up by process id. The result is
    // an iterator into own, which must stay alive while self is used.
    const auto self = std::find_if(own.begin(), own.end(), [](const TReportProcess& p) { return p.Id == static_cast<std::uint32_t>(getpid()); });
    ASSERT_NE(self, own.end());
    EXPECT_EQ(self->FileName, tracing::GetProgramFileName());
    // A running process has at least its main thread, so zero would mean the count was not filled
    // in.
    EXPECT_GE(self->Threads, 1u);
    EXPECT_FALSE(tracing::PriorityClassText(self->Priority).empty());
}

}  // namespace
}  // namespace reporting
