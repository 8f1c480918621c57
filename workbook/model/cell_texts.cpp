/*
 * Gives each distinct text its position in the deque as its number, from 0.
 */
#include "workbook/model/cell_texts.h"

namespace xls {

std::uint64_t TCellTexts::Intern(std::u16string_view text) {
    if (const auto found = ids_.find(text); found != ids_.end()) return found->second;
    const std::uint64_t id = texts_.size();
    const std::u16string& kept = texts_.emplace_back(text);
    try {
        // The key must view the kept copy, as the caller's text may go.
        ids_.emplace(std::u16string_view(kept), id);
    } catch (...) {
        texts_.pop_back();  // no text without its number
        throw;
    }
    return id;
}

}  // namespace xls
