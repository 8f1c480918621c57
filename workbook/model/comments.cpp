/*
 * Keeps the cell comments of a sheet, in stored order and in a map by position. A lookup of a free
 * position makes one pending comment, which joins both only when a setter calls Store; the next
 * such lookup, or a row move, discards it if it is still pending. The list and the map share the
 * comment objects, so a change of row must be followed by Reindex.
 */
#include "workbook/model/comments.h"

#include "platform/base/exceptions.h"
#include "workbook/common/errors.h"

namespace xls {

namespace {
// The row takes the low 16 bits and the column those above, so row 2, column 3 gives 2 + 3 * 65536
// = 196610.
std::uint32_t Key(std::uint16_t row, std::uint16_t col) { return row | (static_cast<std::uint32_t>(col) << 16); }
}  // namespace

// Two columns wide and five rows less 10 pixels high: 128 x 75 at 96 pixels per inch, 160 x 100 at
// any other value.
TCommentSize DefaultCommentSize(int pixelsPerInch) {
    const int colWidth = pixelsPerInch == 96 ? 64 : 80;
    const int rowHeight = pixelsPerInch == 96 ? 17 : 22;
    return {static_cast<std::int16_t>(2 * colWidth), static_cast<std::int16_t>(5 * rowHeight - 10)};
}

TCellComment::TCellComment(TCellComments* owner, std::uint16_t row, std::uint16_t col)
    : owner_(owner), row_(row), col_(col) {
    auto size = DefaultCommentSize();
    width_ = size.Width;
    height_ = size.Height;
}

void TCellComment::Store() {
    if (owner_) owner_->Store(this);
}

void TCellComment::SetText(const std::u16string& value) {
    if (value != text_) {
        text_ = value;
        kept_ = TKeptRuns{};  // the runs belonged to the old text's characters
    }
    // An empty text neither stores a pending comment nor removes a stored one.
    if (!value.empty()) Store();
}

void TCellComment::SetAuthor(const std::u16string& value) {
    if (value != author_) author_ = value;
    if (!value.empty()) Store();
}

void TCellComment::SetRichFormat(const std::string& value) {
    if (value != richFormat_) {
        richFormat_ = value;
        kept_ = TKeptRuns{};
    }
    if (!value.empty()) Store();
}

void TCellComment::SetKeptRichFormat(const std::string& descriptors, TKeptRuns kept) {
    SetRichFormat(descriptors);
    // Must follow SetRichFormat, which clears the kept runs when the descriptors differ.
    kept_ = std::move(kept);
}

void TCellComment::SetWidth(std::int16_t value) {
    width_ = value;
    Store();
}

void TCellComment::SetHeight(std::int16_t value) {
    height_ = value;
    Store();
}

TCellComments::~TCellComments() {
    ReleasePending();
    for (auto& comment : stored_) Detach(*comment);
}

void TCellComments::ReleasePending() {
    if (pending_) Detach(*pending_);
    pending_.reset();
}

// Repeated calls are harmless. The move leaves pending_ null, so the next ReleasePending cannot
// detach a comment that is now stored.
void TCellComments::Store(TCellComment* comment) {
    if (comment->stored_) return;
    if (pending_.get() != comment) return;  // not handed out by this list
    comment->stored_ = true;
    byCell_[Key(comment->row_, comment->col_)] = pending_;
    stored_.push_back(std::move(pending_));
}

TItemRef<TCellComment> TCellComments::GetComment(std::uint16_t row, std::uint16_t col) {
    if (col >= 256) throw EXLSError(xeInvalidRowOrColumn);
    auto it = byCell_.find(Key(row, col));
    if (it != byCell_.end()) return TItemRef<TCellComment>(it->second);
    ReleasePending();
    pending_ = std::make_shared<TCellComment>(this, row, col);
    return TItemRef<TCellComment>(pending_);
}

TItemRef<TCellComment> TCellComments::Get(int index) const {
    plat::CheckListIndex(index, Count());
    return TItemRef<TCellComment>(stored_[index]);
}

void TCellComments::MoveRows(int first, int last, int dest) {
    ReleasePending();
    const long long delta = static_cast<long long>(dest) - first;
    const long long destLast = static_cast<long long>(dest) + (last - first);
    std::vector<std::shared_ptr<TCellComment>> kept;
    kept.reserve(stored_.size());
    for (auto& comment : stored_) {
        const long long row = comment->row_;
        // Tested before the target range, so that overlapping moves keep their source rows: moving
        // 5..7 to 6 turns row 7 into 8 and drops only the old row 8.
        if (row >= first && row <= last) {
            const long long target = row + delta;
            if (target < 0 || target > 65535) {
                Detach(*comment);  // its row left the sheet
                continue;
            }
            comment->row_ = static_cast<std::uint16_t>(target);
        } else if (row >= dest && row <= destLast) {
            Detach(*comment);  // its cell was overwritten by the move
            continue;
        }
        kept.push_back(std::move(comment));
    }
    stored_ = std::move(kept);
    Reindex();
}

void TCellComments::Reindex() {
    byCell_.clear();
    for (const auto& comment : stored_) byCell_[Key(comment->row_, comment->col_)] = comment;
}

}  // namespace xls
