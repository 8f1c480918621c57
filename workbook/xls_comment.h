// Cell comments of a sheet. A comment handed out for a cell that has none is
// pending: it joins the sheet's list only when one of its properties is set,
// and the next lookup of another empty cell frees it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

    const std::u16string& GetText() const { return text_; }
    const std::u16string& GetAuthor() const { return author_; }
    const std::string& GetRichFormat() const { return richFormat_; }
    std::int16_t GetWidth() const { return width_; }
    std::int16_t GetHeight() const { return height_; }

    // A non-empty value stores the comment.
    void SetText(const std::u16string& value);
    void SetAuthor(const std::u16string& value);
    void SetRichFormat(const std::string& value);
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
    std::int16_t width_, height_;
};

class TCellComments {
public:
    // EXLSError 5 for a column of 256 or more.
    TCellComment& GetComment(std::uint16_t row, std::uint16_t col);
    int Count() const { return static_cast<int>(stored_.size()); }
    TCellComment& Get(int index);

private:
    friend class TCellComment;
    void Store(TCellComment* comment);

    std::unique_ptr<TCellComment> pending_;
    std::vector<std::unique_ptr<TCellComment>> stored_;
    std::unordered_map<std::uint32_t, TCellComment*> byCell_;
};

}  // namespace xls
