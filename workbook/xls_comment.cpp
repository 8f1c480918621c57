/*
 * Keeps a sheet's comments so that merely looking at a cell adds nothing to the list. GetComment
 * finds a stored comment or makes a pending one; the setters call back through owner_, and the
 * list then moves the object from pending_ to stored_ and indexes it by cell.
 */
#include "workbook/xls_comment.h"

#include "platform/base/exceptions.h"
#include "workbook/xls_error.h"

namespace xls {

namespace {
// Row in the low half, column in the high half: row 2, column 1 gives 0x00010002.
std::uint32_t Key(std::uint16_t row, std::uint16_t col) { return row | (static_cast<std::uint32_t>(col) << 16); }
}  // namespace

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

// An empty value clears the text but neither stores the comment nor removes a stored one.
void TCellComment::SetText(const std::u16string& value) {
    if (value != text_) text_ = value;
    if (!value.empty()) Store();
}

void TCellComment::SetAuthor(const std::u16string& value) {
    if (value != author_) author_ = value;
    if (!value.empty()) Store();
}

void TCellComment::SetRichFormat(const std::string& value) {
    if (value != richFormat_) richFormat_ = value;
    if (!value.empty()) Store();
}

void TCellComment::SetWidth(std::int16_t value) {
    width_ = value;
    Store();
}

void TCellComment::SetHeight(std::int16_t value) {
    height_ = value;
    Store();
}

void TCellComments::Store(TCellComment* comment) {
    if (comment->stored_) return;
    if (pending_.get() != comment) return;  // not handed out by this list
    comment->stored_ = true;
    // The raw pointer stays good as stored_ grows, since only the unique_ptrs move, not the
    // comments.
    byCell_[Key(comment->row_, comment->col_)] = comment;
    stored_.push_back(std::move(pending_));
}

TCellComment& TCellComments::GetComment(std::uint16_t row, std::uint16_t col) {
    if (col >= 256) throw EXLSError(xeInvalidRowOrColumn);
    auto it = byCell_.find(Key(row, col));
    if (it != byCell_.end()) return *it->second;
    // Destroys the previous pending comment, even one for the same cell, so references to it end
    // here.
    pending_ = std::make_unique<TCellComment>(this, row, col);
    return *pending_;
}

TCellComment& TCellComments::Get(int index) {
    if (index < 0 || index >= Count()) throw plat::EListError::IndexOutOfBounds(index);
    return *stored_[index];
}

}  // namespace xls
