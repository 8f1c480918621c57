// The report's stack entries, module and process rows and registers made from the tracing library's records.
#include "reporting/report/report_data.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "tracing/modules/rtti.h"
#include "tracing/pipeline/library_state.h"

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

namespace {

// The scheduling priority of a thread as a signed level, higher for a more urgent thread: the negated
// nice value (0 for a normal thread); unknown when it cannot be read.
std::int32_t ReadThreadPriority(pid_t tid) {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0) return tracing::kUnknownThreadPriority;
    return -nice;
}

// A thread id names a thread of this process only while /proc lists it among the process's tasks: the
// same number may belong to another process's thread.
bool IsOwnThread(pid_t tid) {
    struct stat st {};
    return tid > 0 && ::stat(("/proc/self/task/" + std::to_string(tid)).c_str(), &st) == 0;
}

}  // namespace

TThreadFacts ThreadFactsOf(pid_t tid, tracing::TTelvanThreadsList* threads) {
    TThreadFacts facts;
    tracing::TTelvanThreadEntry copy;
    const tracing::TTelvanThreadEntry* listed = nullptr;
    if (threads) {
        threads->LockRead();
        const int index = threads->IndexOfThreadId(tid);
        if (index >= 0) {
            listed = threads->GetEntry(index);
            copy = *listed;
        }
        threads->UnlockRead();
    }
    if (!listed) {
        if (!IsOwnThread(tid)) return facts;
        const std::int32_t priority = ReadThreadPriority(tid);
        if (priority != tracing::kUnknownThreadPriority) facts.Priority = std::to_string(priority);
        return facts;
    }
    if (copy.Priority != tracing::kUnknownThreadPriority) {
        facts.Priority = std::to_string(copy.Priority);
    } else {
        // Read now and kept for the next caption; a thread that has meanwhile left the list stays "??".
        const std::int32_t priority = ReadThreadPriority(tid);
        if (priority != tracing::kUnknownThreadPriority &&
            threads->UpdateEntry(listed, [priority](tracing::TTelvanThreadEntry& e) { e.Priority = priority; }))
            facts.Priority = std::to_string(priority);
    }
    if (copy.ThreadObject && tracing::IsValidObject(copy.ThreadObject))
        facts.ClassName = tracing::SafeClassName(copy.ThreadObject);
    return facts;
}

std::vector<TReportStackEntry> ReportStackOf(const tracing::TTelvanStackList& stack,
                                             tracing::TTelvanThreadsList* threads) {
    std::vector<TReportStackEntry> rows;
    const pid_t main = tracing::MainThreadId();
    // Each thread's facts are looked up once: the blocks of one thread say the same.
    std::map<pid_t, TThreadFacts> known;
    for (int i = 0; i < stack.Count(); ++i) {
        const tracing::TTelvanStackEntry* e = stack.GetEntry(i);
        if (e == nullptr || e->IsLeakRow) continue;
        TReportStackEntry r;
        r.Level = e->Level;
        r.Address = e->Address;
        r.ModuleFileName = e->Module ? e->Module->FileName : std::string();
        r.UnitName = e->UnitName;
        r.ClassName = e->ClassName;
        r.ProcName = e->ProcName;
        r.Line = e->Line;
        r.LineOffset = e->LineOffset;
        r.ThreadId = e->ThreadId;
        r.LiveStack = e->LiveStack;
        r.IsExceptionEntry = e->IsExceptionEntry;
        r.IsMainThread = e->ThreadId == main;
        r.ThreadName = e->ThreadName;
        auto facts = known.find(e->ThreadId);
        if (facts == known.end()) facts = known.emplace(e->ThreadId, ThreadFactsOf(e->ThreadId, threads)).first;
        r.ThreadPriority = facts->second.Priority;
        r.ThreadClass = facts->second.ClassName;
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<TCpuContext> ReportCpuContextOf(const void* gregs) {
    if (gregs == nullptr) return std::nullopt;
    const auto* g = static_cast<const long long*>(gregs);
    // REG_R8..REG_R15 = 0..7, RDI 8, RSI 9, RBP 10, RBX 11, RDX 12, RAX 13, RCX 14, RSP 15, RIP 16, EFL 17.
    TCpuContext c;
    auto& r = c.Registers;
    r[R8] = g[0], r[R9] = g[1], r[R10] = g[2], r[R11] = g[3];
    r[R12] = g[4], r[R13] = g[5], r[R14] = g[6], r[R15] = g[7];
    r[RDI] = g[8], r[RSI] = g[9], r[RBX] = g[11], r[RDX] = g[12];
    r[RAX] = g[13], r[RCX] = g[14], r[RSP] = g[15], r[RIP] = g[16];
    r[EFL] = g[17];
    return c;
}

}  // namespace reporting
