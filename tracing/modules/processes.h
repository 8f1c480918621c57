// The processes running on the machine, from /proc: one record per process
// with its program file, version texts, priority class, resident memory and
// thread count, in the process-wide process list the report shows.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tracing/modules/record_list.h"

namespace tracing {

// Priority classes (the values reports and stored logs use).
inline constexpr std::uint32_t kPriorityNormal = 32, kPriorityLow = 64, kPriorityHigh = 128, kPriorityRealTime = 256,
                               kPriorityBelowNormal = 0x4000, kPriorityAboveNormal = 0x8000;

struct TTelvanProcessInfo {
    pid_t ProcessId = 0;
    std::string FilePath;  // the program file; the process's command name when the file cannot be read
    std::string FileDescription;
    std::string FileVersion;
    std::uint32_t PriorityClass = 0;
    std::uint64_t MemoryInUse = 0;  // resident bytes; 0 when unknown
    std::uint32_t ThreadCount = 0;
};
// Sorted by process id after each refresh.
using TTelvanProcessesList = TTelvanRecordList<TTelvanProcessInfo>;

// The process-wide process list (created at start-up, freed at shut-down).
TTelvanProcessesList* ProcessesList();
void CreateProcessesList();
void FreeProcessesList();

// Rebuilds the list from the process folder (normally /proc). A process that
// ends while it is being read is left out.
void RefreshProcessesList(TTelvanProcessesList& list, const std::string& procFolder = "/proc");
void RefreshProcessesList();  // the process-wide list

// The parent of the own process; 0 when unknown.
pid_t ParentProcessId();

// Real-time and deadline scheduling -> Real-Time; the idle policy -> Low; otherwise by nice
// value: 10 and above Low, 1..9 Below-Normal, 0 Normal, -1..-9 Above-Normal,
// -10 and below High.
std::uint32_t PriorityClassOf(int policy, int nice);
// "Normal", "Low", "High", "Real-Time", "Below-Normal", "Above-Normal"; "" otherwise.
std::string PriorityClassText(std::uint32_t priorityClass);

}  // namespace tracing
