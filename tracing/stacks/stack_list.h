// Call-stack lines and the list that owns them. A report describes each thread
// by a block of lines; the flags of a block's first line say what kind of
// thread it is (the calling thread's saved stack, the thread that raised, or
// another running thread).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tracing {

struct TTelvanModuleInfo;

struct TTelvanStackEntry {
    // What is known: 0 nothing (also a line the clean-up hid), 1 the module,
    // 2 the procedure, 3 the unit and procedure, 4 the line.
    std::uint8_t Level = 0;
    // The module's record in the module list, or the line's own record (below).
    TTelvanModuleInfo* Module = nullptr;
    pid_t ThreadId = 0;
    // True on the thread's own stack; false on the saved stack of the thread
    // that created it.
    bool LiveStack = false;
    bool IsExceptionEntry = false;
    bool IsLeakRow = false;
    std::string LeakTypeName;  // leak lines: the leaked block's type
    std::uint32_t LeakTotalSize = 0;
    std::uint32_t LeakCount = 0;
    std::uintptr_t Address = 0;
    std::string UnitName;
    std::string ClassName;
    std::string ProcName;
    std::int32_t Line = 0;        // 0 when unknown
    std::int32_t LineOffset = 0;  // lines from the procedure's first line
    // The procedure's first byte (the start of its exported symbol) for a line
    // named by symbol only; 0 when unknown.
    std::uintptr_t ProcAddress = 0;
    std::string ThreadName;       // the walk and the naming leave it empty
    // A line made without debug information holds a record of its own (the
    // module's handle and file name only, not entered in the module list);
    // Module then points here and the line frees it.
    std::shared_ptr<TTelvanModuleInfo> OwnModule;
};

// The lines of one report, owned by the list. Not locked: one thread fills
// and reads a list at a time.
class TTelvanStackList {
public:
    TTelvanStackList() = default;
    TTelvanStackList(const TTelvanStackList&) = delete;
    TTelvanStackList& operator=(const TTelvanStackList&) = delete;
    virtual ~TTelvanStackList() = default;

    virtual void Clear() { entries_.clear(); }
    void Delete(int index);
    // nullptr for an index outside the list.
    TTelvanStackEntry* GetEntry(int index) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    TTelvanStackEntry* Add(std::unique_ptr<TTelvanStackEntry> entry);
    // Before the line at the index (at the end for the count).
    TTelvanStackEntry* Insert(int index, std::unique_ptr<TTelvanStackEntry> entry);

private:
    std::vector<std::unique_ptr<TTelvanStackEntry>> entries_;
};

}  // namespace tracing
