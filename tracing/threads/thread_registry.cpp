// The thread registry.
#include "tracing/threads/thread_registry.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tracing/util/memory_map.h"
#include "tracing/util/process_helpers.h"

namespace tracing {

namespace {

// Read and write sections that do nothing for a copy.
class ReadSection {
public:
    explicit ReadSection(TTelvanThreadsList& list) : list_(list) { list_.LockRead(); }
    ~ReadSection() { list_.UnlockRead(); }

private:
    TTelvanThreadsList& list_;
};
class WriteSection {
public:
    // The shared_mutex is not recursive: code inside a section must not call a method of the same
    // list that opens another one.
    explicit WriteSection(TTelvanThreadsList& list) : list_(list) { list_.LockWrite(); }
    ~WriteSection() { list_.UnlockWrite(); }

private:
    TTelvanThreadsList& list_;
};

// This is the kernel's id, the number the entries store in ThreadId, and not the pthread_t handle.
pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

std::uint64_t Word(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

}  // namespace

// The stack is lent, not copied: CallerStack holds the address of the entry's own bytes. Whoever
// uses the data must keep a reference to them for that time, as ThreadStartWrapper does with its
// shared pointer.
TTelvanThreadEntryData ThreadEntryData(const TTelvanThreadEntry& e) {
    TTelvanThreadEntryData d{};
    d.ThreadId = static_cast<std::uint64_t>(e.ThreadId);
    d.ThreadHandle = static_cast<std::uint64_t>(e.ThreadHandle);
    d.CallerThreadId = static_cast<std::uint64_t>(e.CallerThreadId);
    d.Priority = e.Priority;
    d.ThreadObject = Word(e.ThreadObject);
    d.StackTop = Word(e.StackTop);
    d.OriginalExecute = Word(e.OriginalExecute);
    d.ObjectStartRoutine = Word(e.ObjectStartRoutine);
    d.StartRoutine = Word(reinterpret_cast<const void*>(e.StartRoutine));
    d.StartParameter = Word(e.StartParameter);
    // An entry without stack bytes reports size 0, whatever its size field says.
    d.CallerStackSize = e.CallerStack ? e.CallerStackSize : 0;
    d.CallerStack = Word(e.CallerStack.get());
    return d;
}

// The reverse of ThreadEntryData, except that the stack bytes are copied, so the entry does not
// depend on the sender's memory afterwards. The address in the data must be readable in this
// process for the whole given size.
void FillThreadEntry(TTelvanThreadEntry& e, const TTelvanThreadEntryData& d) {
    e.ThreadId = static_cast<pid_t>(d.ThreadId);
    e.ThreadHandle = static_cast<pthread_t>(d.ThreadHandle);
    e.CallerThreadId = static_cast<pid_t>(d.CallerThreadId);
    e.Priority = static_cast<std::int32_t>(d.Priority);
    e.ThreadObject = reinterpret_cast<void*>(d.ThreadObject);
    e.StackTop = reinterpret_cast<const void*>(d.StackTop);
    e.OriginalExecute = reinterpret_cast<void*>(d.OriginalExecute);
    e.ObjectStartRoutine = reinterpret_cast<void*>(d.ObjectStartRoutine);
    e.StartRoutine = reinterpret_cast<void* (*)(void*)>(d.StartRoutine);
    e.StartParameter = reinterpret_cast<void*>(d.StartParameter);
    // Cleared first, so that an entry filled a second time does not keep an old stack when the new
    // data brings none.
    e.CallerStackSize = 0;
    e.CallerStack.reset();
    if (d.CallerStack != 0 && d.CallerStackSize > 0) {
        auto bytes = std::make_shared<std::uint8_t[]>(d.CallerStackSize);
        std::memcpy(bytes.get(), reinterpret_cast<const void*>(d.CallerStack), d.CallerStackSize);
        e.CallerStack = std::move(bytes);
        e.CallerStackSize = d.CallerStackSize;
    }
}

// Only this constructor makes a mutex; the copy constructor leaves lock_ null, which turns the
// lock methods into no-ops.
TTelvanThreadsList::TTelvanThreadsList() : lock_(std::make_unique<std::shared_mutex>()) {}

// The source stays read-locked while its entries are duplicated; the cast is needed because
// locking is not const. The copies are new objects, so an entry address taken from the source
// finds nothing here. Having no lock, a copy must not be changed by one thread while another uses
// it.
TTelvanThreadsList::TTelvanThreadsList(const TTelvanThreadsList& source) {
    auto& from = const_cast<TTelvanThreadsList&>(source);
    ReadSection section(from);
    entries_.reserve(from.entries_.size());
    for (const auto& entry : from.entries_) entries_.push_back(std::make_unique<TTelvanThreadEntry>(*entry));
}

void TTelvanThreadsList::LockRead() {
    if (lock_) lock_->lock_shared();
}
void TTelvanThreadsList::UnlockRead() {
    if (lock_) lock_->unlock_shared();
}
void TTelvanThreadsList::LockWrite() {
    if (lock_) lock_->lock();
}
void TTelvanThreadsList::UnlockWrite() {
    if (lock_) lock_->unlock();
}

void TTelvanThreadsList::Clear() {
    // Declared outside the inner block, so the entries are freed after the lock is released.
    std::vector<std::unique_ptr<TTelvanThreadEntry>> taken;
    {
        WriteSection section(*this);
        taken.swap(entries_);
    }
}

int TTelvanThreadsList::Count() {
    ReadSection section(*this);
    return static_cast<int>(entries_.size());
}

std::unique_ptr<TTelvanThreadEntry> TTelvanThreadsList::NewEntry() { return std::make_unique<TTelvanThreadEntry>(); }

// The returned address stays the same while the list grows, because the vector moves only the
// owning pointers. It is valid until the entry is removed, and the creation hook uses it to name
// the entry.
TTelvanThreadEntry* TTelvanThreadsList::AddEntry(std::unique_ptr<TTelvanThreadEntry> entry) {
    WriteSection section(*this);
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

TTelvanThreadEntry* TTelvanThreadsList::NewEntry(bool add) {
    if (!add) return nullptr;  // an entry outside the list is owned by its caller: NewEntry()
    return AddEntry(NewEntry());
}

// The caller must hold the write lock. Entries after the index move down by one, so indexes
// obtained earlier may then name other entries.
void TTelvanThreadsList::DeleteUnlocked(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    entries_.erase(entries_.begin() + index);
}

void TTelvanThreadsList::DeleteEntry(int index) {
    std::unique_ptr<TTelvanThreadEntry> taken;
    {
        WriteSection section(*this);
        if (index < 0 || index >= static_cast<int>(entries_.size())) return;
        taken = std::move(entries_[static_cast<std::size_t>(index)]);
        DeleteUnlocked(index);
    }
    // The stack copy goes with the last reference to it (never a foreign one:
    // its deleter leaves the bytes to their module).
}

// The address is only compared, not read. False means that no listed entry has it, for instance
// because PthreadExitHook removed the entry before the wrapper's cleanup asked for it.
bool TTelvanThreadsList::DeleteEntryAt(const TTelvanThreadEntry* entry) {
    // Locals are destroyed in reverse order: declared before the section, this frees the entry
    // only after the unlock.
    std::unique_ptr<TTelvanThreadEntry> taken;
    WriteSection section(*this);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].get() != entry) continue;
        taken = std::move(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

// The change runs under the write lock, so it must not call the list's locking methods, which
// would deadlock. When the entry is gone the change is not run and the result is false.
bool TTelvanThreadsList::UpdateEntry(const TTelvanThreadEntry* entry,
                                     const std::function<void(TTelvanThreadEntry&)>& change) {
    WriteSection section(*this);
    for (auto& listed : entries_) {
        if (listed.get() != entry) continue;
        change(*listed);
        return true;
    }
    return false;
}

void TTelvanThreadsList::RemoveCurrentThread() {
    const pid_t self = CurrentThreadId();
    std::unique_ptr<TTelvanThreadEntry> taken;
    WriteSection section(*this);
    // The search goes from the newest entry to the oldest and removes at most one. Entries not yet
    // started have id 0, which no running thread has.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        if (entries_[static_cast<std::size_t>(i)]->ThreadId != self) continue;
        taken = std::move(entries_[static_cast<std::size_t>(i)]);
        DeleteUnlocked(i);
        return;
    }
}

// The last match wins, so the newest entry is found when an id or handle has been reused. The lock
// ends with the call: another thread may shift the index before the caller uses it.
template <typename Match>
int TTelvanThreadsList::LastIndexWhere(Match match) {
    ReadSection section(*this);
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i)
        if (match(*entries_[static_cast<std::size_t>(i)])) return i;
    return -1;
}

int TTelvanThreadsList::IndexOfThreadId(pid_t id) {
    return LastIndexWhere([id](const TTelvanThreadEntry& e) { return e.ThreadId == id; });
}
int TTelvanThreadsList::IndexOfHandle(pthread_t handle) {
    // pthread_t is opaque by the POSIX standard, so handles are compared with pthread_equal.
    return LastIndexWhere([handle](const TTelvanThreadEntry& e) { return pthread_equal(e.ThreadHandle, handle) != 0; });
}
int TTelvanThreadsList::IndexOfThreadObject(const void* object) {
    return LastIndexWhere([object](const TTelvanThreadEntry& e) { return e.ThreadObject == object; });
}

// An index of -1 from a failed search gives nullptr. The lock covers only the lookup, so the
// caller must know that the entry is not removed while the pointer is in use.
TTelvanThreadEntry* TTelvanThreadsList::GetEntry(int index) {
    ReadSection section(*this);
    if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
    return entries_[static_cast<std::size_t>(index)].get();
}

// Works in three steps: ids are noted under the read lock, each is probed with no lock held so
// that other threads are not kept waiting, and the dead are removed under the write lock.
void TTelvanThreadsList::RemoveDeadThreads() {
    // Entries are named by their address, not their id: an id the system has
    // given to a new thread meanwhile never costs that thread its entry.
    std::vector<std::pair<const TTelvanThreadEntry*, pid_t>> candidates;
    {
        ReadSection section(*this);
        for (const auto& entry : entries_)
            if (entry->ThreadId != 0) candidates.emplace_back(entry.get(), entry->ThreadId);
    }
    std::vector<std::pair<const TTelvanThreadEntry*, pid_t>> dead;
    for (const auto& candidate : candidates)
        if (!IsThreadAlive(candidate.second)) dead.push_back(candidate);
    if (dead.empty()) return;
    std::vector<std::unique_ptr<TTelvanThreadEntry>> taken;
    WriteSection section(*this);
    // The test comes before the decrement, so three entries are visited as 2, 1, 0 and an empty
    // list ends at once. Going backwards, an erase shifts only entries already visited.
    for (std::size_t i = entries_.size(); i-- > 0;) {
        // The same address with the same id: an entry freed and another made
        // at its place meanwhile is not taken for the dead one.
        const std::pair<const TTelvanThreadEntry*, pid_t> key{entries_[i].get(), entries_[i]->ThreadId};
        if (std::find(dead.begin(), dead.end(), key) == dead.end()) continue;
        taken.push_back(std::move(entries_[i]));
        entries_.erase(entries_.begin() + static_cast<long>(i));
    }
}

std::vector<pid_t> ProcessThreadIds(const std::string& taskFolder) {
    std::vector<pid_t> ids;
    DIR* dir = opendir(taskFolder.c_str());
    // A folder that cannot be opened gives an empty list, which the caller cannot tell from a
    // folder without ids.
    if (dir == nullptr) return ids;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // The whole name must be a positive number: "." and ".." give no digits, and "12a" stops
        // at the "a".
        if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The ids are read once and each is then looked up under its own lock. A thread whose wrapper has
// not yet filled in its id still has an entry with id 0, and so counts as unregistered.
std::vector<pid_t> UnregisteredThreadIds(TTelvanThreadsList& list, const std::string& taskFolder) {
    std::vector<pid_t> ids = ProcessThreadIds(taskFolder);
    std::erase_if(ids, [&](pid_t id) { return list.IndexOfThreadId(id) >= 0; });
    return ids;
}

const void* MappingEndOf(std::uintptr_t address, const std::string& mapsFile) {
    const void* end = nullptr;
    ForEachMapping(
        [&](const MapsLine& m) {
            // The end is exclusive: for a mapping from 0x1000 to 0x2000, address 0x1fff gives
            // 0x2000, while 0x2000 itself belongs to a following mapping, if any. Without a match
            // the result stays null.
            if (address < m.start || address >= m.end) return true;
            end = reinterpret_cast<const void*>(m.end);
            return false;
        },
        mapsFile);
    return end;
}

}  // namespace tracing
