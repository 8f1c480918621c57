// Turning a code address into a call-stack line: the module's debug data from
// its library data block first (units, procedures, line records), then its
// alternative debug source, then its exported functions. Also the line-record
// form of the debug data, the hiding of the library's own units and the
// demangling of exported names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracing/stacks/stack_list.h"
#include "tracing/options/byte_stream.h"

namespace tracing {

// One decoded line record: the steps it adds to the running line and code offset.
struct LineRecord {
    bool procedureStart = false;
    std::uint32_t addressStep = 0;  // 0..65536
    std::int32_t lineStep = 0;
};
// Reads one record at the data version (the extended form from version 423).
LineRecord DecodeLineRecord(ByteReader& in, std::uint16_t version);

bool LookupLineTable(const void* address, TTelvanStackEntry& entry);
bool LookupAlternativeSource(const void* address, TTelvanStackEntry& entry);
// Unit, class and procedure from an exported name; false when nothing was set.
bool DemangleExportName(const std::string& name, TTelvanStackEntry& entry);
// Asks the sources in order; an exception entry always gets level 4.
void FillCallStackEntry(const void* address, pid_t threadId, TTelvanStackEntry& entry, bool liveStack,
                        bool isExceptionEntry);

// While an instance lives, this thread's lookups remember, per module record,
// the module's unit list and what each address was found to be, so that the
// many lines a report's threads share are named once. Nothing outlives the
// instance. A record whose debug data buffer, size, version, password or
// alternative source changed during the instance is read afresh; the bytes of
// its debug data must not be changed in place meanwhile. Instances nest (the
// outermost one owns the cache).
class TLookupCacheScope {
public:
    TLookupCacheScope();
    ~TLookupCacheScope();
    TLookupCacheScope(const TLookupCacheScope&) = delete;
    TLookupCacheScope& operator=(const TLookupCacheScope&) = delete;

private:
    bool owner_;
};
// Whether this thread's lookups are remembered now (an instance lives).
bool LookupCacheOpen();

// The library's own units, by file name with extension; a line found in one
// of them becomes a module-level line unless ShowLibraryUnits is raised.
void SetHiddenLibraryUnits(std::vector<std::string> units);
void SetShowLibraryUnits(bool show);
bool IsHiddenLibraryUnit(const std::string& unitName);

// endbr64 (optional) then push rbp; mov rbp, rsp.
bool StartsWithFramePrologue(const void* address);
// endbr64 (optional) then push rbx.
bool StartsWithPushEbx(const void* address);

}  // namespace tracing
