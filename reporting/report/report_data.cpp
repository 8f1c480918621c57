// The report's module and process rows made from the tracing library's records.
#include "reporting/report/report_data.h"

#include <mutex>

namespace reporting {

TReportModule ReportModuleOf(const tracing::TTelvanModuleInfo& info) {
    TReportModule row;
    row.Handle = reinterpret_cast<std::uintptr_t>(info.Handle);
    row.FileName = info.FileName;
    row.Description = info.Description;
    row.Version = info.Version;
    row.Size = info.FileSize;
    row.Modified = info.FileTime;
    return row;
}

TReportProcess ReportProcessOf(const tracing::TTelvanProcessInfo& info) {
    TReportProcess row;
    row.Id = static_cast<std::uint32_t>(info.ProcessId);
    row.FileName = info.FilePath;
    row.Description = info.FileDescription;
    row.Version = info.FileVersion;
    row.Memory = info.MemoryInUse;
    row.Priority = info.PriorityClass;
    row.Threads = info.ThreadCount;
    return row;
}

namespace {

// Under the list's lock, so a refresh on another thread cannot free a record
// while its row is copied.
template <typename Row, typename Record, typename Convert>
std::vector<Row> RowsOf(tracing::TTelvanRecordList<Record>& list, Convert convert) {
    std::lock_guard guard(list.Mutex());
    std::vector<Row> rows;
    for (int i = 0; i < list.Count(); ++i) rows.push_back(convert(*list.GetInfo(i)));
    return rows;
}

}  // namespace

std::vector<TReportModule> ReportModulesOf(tracing::TTelvanModulesList& list) {
    return RowsOf<TReportModule>(list, ReportModuleOf);
}

std::vector<TReportProcess> ReportProcessesOf(tracing::TTelvanProcessesList& list) {
    return RowsOf<TReportProcess>(list, ReportProcessOf);
}

}  // namespace reporting
