// Cell comments of a sheet. A comment handed out for a cell that has none is
// pending: it joins the sheet's list only when one of its properties is set,
// and the next lookup of another empty cell frees it. Lookups hand out
// TItemRef handles: using one whose comment has been freed raises
// EStaleXLSItem instead of touching freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/model/items.h"
#include "workbook/model/rich_text.h"

namespace xls {

class TCellComments;

// Default comment size in pixels: two default columns wide, five default rows
// less 10 high (128 x 75 at 96 dots per inch, 160 x 100 otherwise).
struct TCommentSize {
    std::int16_t Width;
    std::int16_t Height;
};
TCommentSize DefaultCommentSize(int pixelsPerInch = 96);

class TCellComment {
public:
    TCellComment(TCellComments* owner, std::uint16_t row, std::uint16_t col);

    std::uint16_t Row() const { return row_; }
    std::uint16_t Col() const { return col_; }
    bool Stored() const { return stored_; }
    // True once the list has let the comment go.
    bool Detached() const { return owner_ == nullptr; }

    const std::u16string& GetText() const { return text_; }
    const std::u16string& GetAuthor() const { return author_; }
    const std::string& GetRichFormat() const { return richFormat_; }
    std::int16_t GetWidth() const { return width_; }
    std::int16_t GetHeight() const { return height_; }

    // A non-empty value stores the comment.
    void SetText(const std::u16string& value);
    void SetAuthor(const std::u16string& value);
    void SetRichFormat(const std::string& value);
    // Descriptors made from runs read from a file, and those runs (font table
    // indexes, base font 0): the runs are written back while the text and
    // the descriptors stay, so that fonts the descriptors cannot say (a name
    // outside the code page, a half point) are kept.
    void SetKeptRichFormat(const std::string& descriptors, TKeptRuns kept);
    const TKeptRuns& GetKeptRuns() const { return kept_; }
    // Always store the comment.
    void SetWidth(std::int16_t value);
    void SetHeight(std::int16_t value);

private:
    friend class TCellComments;
    void Store();

    TCellComments* owner_;
    std::uint16_t row_, col_;
    bool stored_ = false;
    std::u16string text_, author_;
    std::string richFormat_;
    TKeptRuns kept_;
    std::int16_t width_, height_;
};

class TCellComments {
public:
    TCellComments() = default;
    // Handles to the comments go stale with the list.
    ~TCellComments();
    TCellComments(const TCellComments&) = delete;
    TCellComments& operator=(const TCellComments&) = delete;

    // The stored comment of the cell, or a new pending one (the previous
    // pending comment is freed). EXLSError 5 for a column of 256 or more.
    TItemRef<TCellComment> GetComment(std::uint16_t row, std::uint16_t col);
    int Count() const { return static_cast<int>(stored_.size()); }
    // The stored comment at a list index; EListError outside 0..Count-1.
    TItemRef<TCellComment> Get(int index) const;

    // Rows first..last have moved so that `first` landed on `dest`: their
    // comments go with their cells, keeping their order in the list; comments
    // on rows the move overwrote or pushed off the sheet are freed, as the
    // cells there were. The pending comment is freed too.
    void MoveRows(int first, int last, int dest);

private:
    friend class TCellComment;
    void Store(TCellComment* comment);
    static void Detach(TCellComment& comment) { comment.owner_ = nullptr; }
    void ReleasePending();
    void Reindex();

    std::shared_ptr<TCellComment> pending_;
    std::vector<std::shared_ptr<TCellComment>> stored_;
    std::unordered_map<std::uint32_t, std::shared_ptr<TCellComment>> byCell_;
};

}  // namespace xls
