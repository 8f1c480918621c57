// The shape shared by the module, process and exported-function lists: a list
// that owns its records and guards them with its own re-entrant lock. A record
// taken out by DeleteInfo is freed after the lock is left, so freeing a record
// (and what it owns) never runs under the list's lock.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace tracing {

template <typename Record>
class TTelvanRecordList {
public:
    TTelvanRecordList() = default;
    TTelvanRecordList(const TTelvanRecordList&) = delete;
    TTelvanRecordList& operator=(const TTelvanRecordList&) = delete;
    ~TTelvanRecordList() { Clear(); }

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    std::recursive_mutex& Mutex() { return lock_; }

    int Count() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(items_.size());
    }
    // The record at the index; nullptr for an index outside the list.
    Record* GetInfo(int index) const {
        std::lock_guard guard(lock_);
        return index >= 0 && index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)].get()
                                                                     : nullptr;
    }
    Record* Add(std::unique_ptr<Record> record) {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(record));
        return items_.back().get();
    }
    void DeleteInfo(int index) {
        std::unique_ptr<Record> taken;
        {
            std::lock_guard guard(lock_);
            if (index < 0 || index >= static_cast<int>(items_.size())) return;
            taken = std::move(items_[static_cast<std::size_t>(index)]);
            items_.erase(items_.begin() + index);
        }
        taken.reset();  // outside the lock
    }
    void Clear() {
        std::vector<std::unique_ptr<Record>> taken;
        {
            std::lock_guard guard(lock_);
            taken.swap(items_);
        }
    }
    // Index of the first record the predicate accepts, -1 when none.
    template <typename Predicate>
    int IndexWhere(Predicate predicate) const {
        std::lock_guard guard(lock_);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (predicate(*items_[i])) return static_cast<int>(i);
        return -1;
    }
    // Stable sort by the key the projection gives.
    template <typename Projection>
    void SortBy(Projection key) {
        std::lock_guard guard(lock_);
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b) { return key(*a) < key(*b); });
    }

private:
    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Record>> items_;
};

}  // namespace tracing
