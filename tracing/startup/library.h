// Start-up and shut-down of the exception-tracing library: what it builds,
// what it hooks and in which order, and how it comes apart again. A program
// runs LibraryInit as one of its first units (after the leak tracker's) and
// LibraryDone as one of its last (before the tracker's report); without a
// library data block in the program the library stays inactive and changes
// nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tracing {

struct TLibraryStartup {
    // Modules whose thread-creation imports are redirected ("" = the program).
    std::vector<std::string> threadHookModules = {"", "libstdc++.so.6"};
    // Hardware faults become exceptions (off under sanitizers that own the signals).
    bool faultHandlers = true;
};

// The library's unit start-up; nested calls only count. Runs as the guarded
// section "ExceptionLog.Init". True when the library is active afterwards.
bool LibraryInit(const TLibraryStartup& startup = {});
// The unit shut-down; only the last of nested calls acts ("ExceptionLog.Done").
// The library is marked inactive before anything is freed.
void LibraryDone();

// The names of the library's own units: call-stack lines in them are shown
// at module level only.
std::vector<std::string> HiddenLibraryUnitNames();

// The leak tracker's unit: its initialisation marks the blocks allocated
// before main as the static objects' (they are freed after the report), its
// finalisation runs the leak report and ends tracking. In leak mode the
// library's start-up moves it to the very end of the shut-down. It does
// nothing in a program that does not track leaks.
inline constexpr const char* kLeakTrackerUnitName = "DOrira";
// Adds the tracker's unit to the program's registry (once).
void RegisterLeakTrackerUnit();
// Adds the library as a unit of the program's registry ("ExceptionLog"),
// after the leak tracker's unit (added here when it is not yet there).
void RegisterLibraryUnit(const TLibraryStartup& startup = {});

}  // namespace tracing
