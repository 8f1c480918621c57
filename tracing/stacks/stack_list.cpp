// The list of call-stack lines.
#include "tracing/stacks/stack_list.h"

#include <algorithm>

namespace tracing {

// Edits an owning vector by index: deleting frees the line and moves later ones down, so loops
// that delete run backwards.
void TTelvanStackList::Delete(int index) {
    if (index < 0 || index >= Count()) return;
    entries_.erase(entries_.begin() + index);
}

TTelvanStackEntry* TTelvanStackList::GetEntry(int index) const {
    // Valid until that line is deleted: vector growth moves only the owning pointers.
    if (index < 0 || index >= Count()) return nullptr;
    return entries_[static_cast<std::size_t>(index)].get();
}

TTelvanStackEntry* TTelvanStackList::Insert(int index, std::unique_ptr<TTelvanStackEntry> entry) {
    // With 3 lines, -1 becomes 0 and 9 becomes 3, an append.
    index = std::clamp(index, 0, Count());
    return entries_.insert(entries_.begin() + index, std::move(entry))->get();
}

TTelvanStackEntry* TTelvanStackList::Add(std::unique_ptr<TTelvanStackEntry> entry) {
    entries_.push_back(std::move(entry));
    // Read from the vector, since the move emptied the parameter.
    return entries_.back().get();
}

}  // namespace tracing
