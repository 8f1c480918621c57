// The texts of a workbook's plain text cells, each distinct text kept once and
// named by a number. A text cell held in compact form stores only the number,
// so a copy of it to another place or sheet of the same workbook copies the
// number and allocates nothing; a sheet copied many times over (a report
// template) costs no text of its own.
//
// The store only grows: a number stays valid, and its text unchanged, until
// the workbook goes, also after no cell holds it any more.
// A program that keeps replacing a cell's text with ever new texts keeps all
// of them until then.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xls {

class TCellTexts {
public:
    TCellTexts() = default;
    // The number refers into the texts: a copied store would hand out views
    // of another's strings.
    TCellTexts(const TCellTexts&) = delete;
    TCellTexts& operator=(const TCellTexts&) = delete;

    // The number of `text`, added when it is new.
    std::uint64_t Intern(std::u16string_view text);
    // The text of a number Intern gave.
    const std::u16string& Text(std::uint64_t id) const { return texts_[static_cast<std::size_t>(id)]; }
    std::size_t Count() const { return texts_.size(); }

private:
    std::deque<std::u16string> texts_;  // a deque: growing it moves no text, so the views below stay valid
    std::unordered_map<std::u16string_view, std::uint64_t> ids_;  // views of texts_
};

}  // namespace xls
