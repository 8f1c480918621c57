// The detailed dialog's rows from the live lists (see live_pages.h).
#include "reporting/dialogs/live_pages.h"

#include <sys/resource.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "reporting/report/report_builder.h"
#include "tracing/modules/rtti.h"
#include "tracing/pipeline/library_state.h"
#include "tracing/stacks/stack_walk.h"

namespace reporting::dialogs {

namespace {

// The result keeps its dot and is upper-cased, so callers compare without regard to case:
// "core.Bpl" gives ".BPL", and a name without a dot gives an empty string. The cast to unsigned
// char is needed because toupper is undefined for negative char values.
std::string UpperExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

// Level 4 decides the image before the module is looked at. An entry without a module counts as
// not examined and gets image 0, as a library does; 1 and 2 mean package and executable, the same
// as in ModuleRows.
int ImageOfStackEntry(const tracing::TTelvanStackEntry& e) {
    if (e.Level == 4) return 3;
    switch (e.Module ? int(e.Module->Kind) : int(tracing::mkNotExamined)) {
        case tracing::mkNotExamined: return 0;
        case tracing::mkExecutable: return 2;
        case tracing::mkPackage: return 1;
        case tracing::mkLibrary: return 0;
        default: return 3;
    }
}

std::vector<std::string> StackCells(const tracing::TTelvanStackEntry& e) {
    return {HexText(e.Address, kAddressDigits),
            e.Level == 0 || !e.Module ? std::string() : FileNameOf(e.Module->FileName),
            e.UnitName,
            e.ClassName,
            e.ProcName,
            e.Line == 0 ? std::string() : std::to_string(e.Line) + "[" + std::to_string(e.LineOffset) + "]"};
}

}  // namespace

std::string ShortVersionText(const std::string& version) {
    const auto first = version.find('.');
    if (first == std::string::npos) return version;
    const auto second = version.find('.', first + 1);
    if (second == std::string::npos) return version;
    return version.substr(0, second) + ".x";
}

// Adding 512 before the division rounds to the nearest kilobyte: 1536 bytes give 2048 / 1024, "2
// Kb". Sizes from 1 to 511 show as "0 Kb", so an empty cell stands for exactly 0.
std::string KilobytesText(std::uint64_t bytes) {
    if (bytes == 0) return {};
    return std::to_string((bytes + 512) / 1024) + " Kb";
}

std::string CallStackThreadCaption(const tracing::TTelvanModuleOptions& options, const tracing::TTelvanStackEntry& entry,
                                   bool marked, tracing::TTelvanThreadsList* threads) {
    // A leak row describes an allocation and not a thread, so its caption is finished here and the
    // thread facts are not asked for.
    if (entry.IsLeakRow) {
        const std::string type =
            entry.LeakTypeName == "Data" ? options.GetCustomText(tracing::ctLeakData) : entry.LeakTypeName;
        return std::string(marked ? "+" : "") + options.GetCustomText(tracing::ctLeakCaption) + ": " +
               options.GetCustomText(tracing::ctLeakType) + "=" + type + "; " +
               options.GetCustomText(tracing::ctLeakTotalSize) + "=" + std::to_string(entry.LeakTotalSize) + "; " +
               options.GetCustomText(tracing::ctLeakCount) + "=" + std::to_string(entry.LeakCount);
    }
    const TThreadFacts facts = ThreadFactsOf(entry.ThreadId, threads);
    TReportStackEntry thread;
    thread.ThreadId = entry.ThreadId;
    thread.LiveStack = entry.LiveStack;
    thread.IsExceptionEntry = entry.IsExceptionEntry;
    thread.ThreadPriority = facts.Priority;
    thread.ThreadClass = facts.ClassName;
    // An entry without a thread id must not pass for the main thread, even while MainThreadId
    // itself is still 0.
    thread.IsMainThread = entry.ThreadId != 0 && entry.ThreadId == tracing::MainThreadId();
    thread.ThreadName = entry.ThreadName;
    return CallStackThreadRowText(options, thread, marked);
}

std::vector<TDetailedListRow> CallStackRows(const tracing::TTelvanModuleOptions& options,
                                            const tracing::TTelvanStackList& stack,
                                            tracing::TTelvanThreadsList* threads) {
    const tracing::TStackLevelSet visible = tracing::VisibleStackEntryKinds(options);
    std::vector<TDetailedListRow> rows;
    bool first = true;
    pid_t previousThread = 0;
    bool previousLive = false;
    for (int i = 0; i < stack.Count(); ++i) {
        const tracing::TTelvanStackEntry* e = stack.GetEntry(i);
        // The level is checked against 7 before StackLevelBit is called, so no bit is asked for a
        // level above the set's range.
        if (!e || e->Level > 7 || !(visible & tracing::StackLevelBit(e->Level))) continue;
        // Level 3 lines that lie in the executable itself are left out even when the options make
        // level 3 visible.
        if (e->Level == 3 && e->Module && e->Module->Kind == tracing::mkExecutable) continue;
        // A group starts when the thread or the live flag changes, and an exception entry starts
        // one even within the same thread. The previous values are updated for shown lines only,
        // so a filtered line neither opens nor splits a group. Shown lines of threads 10, 10, 12
        // give captions before the first and the third.
        if (first || e->ThreadId != previousThread || e->LiveStack != previousLive || e->IsExceptionEntry) {
            if (e->LiveStack && !first) rows.push_back({std::vector<std::string>(6), "", false, 0, -1});
            TDetailedListRow group;
            group.caption = CallStackThreadCaption(options, *e, false, threads);
            group.isGroup = true;
            // The two flags add up to a code from 0 to 3: live 1, exception 2, both 3.
            group.colourCode = (e->LiveStack ? 1 : 0) + (e->IsExceptionEntry ? 2 : 0);
            rows.push_back(std::move(group));
        }
        rows.push_back({StackCells(*e), "", false, 0, ImageOfStackEntry(*e)});
        previousThread = e->ThreadId;
        previousLive = e->LiveStack;
        first = false;
    }
    return rows;
}

std::vector<TDetailedListRow> ModuleRows(tracing::TTelvanModulesList& modules) {
    // Held until all rows are built, because m refers to an entry inside the list while its texts
    // are copied into the row.
    std::lock_guard guard(modules.Mutex());
    std::vector<TDetailedListRow> rows;
    for (int i = 0; i < modules.Count(); ++i) {
        const tracing::TTelvanModuleInfo& m = *modules.GetInfo(i);
        const std::string ext = UpperExtension(FileNameOf(m.FileName));
        // Programs here carry no extension: the executable is known by its kind.
        const int image = ext == ".BPL" || ext == ".DPL"                       ? 1
                          : ext == ".EXE" || m.Kind == tracing::mkExecutable ? 2
                                                                               : 0;
        // Seven cells in column order. A file time of 0 gives an empty cell, as otherwise the zero
        // time would be shown as a date.
        rows.push_back({{HexText(reinterpret_cast<std::uintptr_t>(m.Handle), kAddressDigits), FileNameOf(m.FileName),
                         m.Description, ShortVersionText(m.Version), KilobytesText(m.FileSize),
                         m.FileTime == 0 ? std::string() : DateTimeText(m.FileTime), FileFolderOf(m.FileName)},
                        "",
                        false,
                        0,
                        image});
    }
    return rows;
}

std::vector<TDetailedListRow> ProcessRows(tracing::TTelvanProcessesList& processes) {
    std::lock_guard guard(processes.Mutex());
    std::vector<TDetailedListRow> rows;
    for (int i = 0; i < processes.Count(); ++i) {
        const tracing::TTelvanProcessInfo& p = *processes.GetInfo(i);
        // Eight cells in column order. Each process gets image 2, the one ModuleRows uses for
        // executables, so no extension is examined here.
        rows.push_back({{std::to_string(p.ProcessId), ProcessNameOf(p.FilePath), p.FileDescription,
                         ShortVersionText(p.FileVersion), KilobytesText(p.MemoryInUse),
                         tracing::PriorityClassText(p.PriorityClass), NumberOrUnknownText(p.ThreadCount),
                         ProcessFolderOf(p.FilePath)},
                        "",
                        false,
                        0,
                        2});
    }
    return rows;
}

}  // namespace reporting::dialogs
