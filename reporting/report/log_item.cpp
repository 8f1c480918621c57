// Section builder of the report text and its finishing passes.
#include "reporting/report/log_item.h"

#include "platform/base/text.h"

#include <vector>

namespace reporting {

// Items are collected in Body as plain CR LF text while the numbering advances; the layout is
// worked out when GetText hands Body to FinishSectionText, which leaves Body unchanged. The
// finishing passes know a section by its shape alone: a line whose one ':' is its last character,
// a rule line, then lines up to the next empty one. AddHeader and AddItem therefore have to write
// this shape. Values get CR LF breaks before they are added, because the splitting knows no other
// line end.
std::string NormalizeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void TLogItem::Clear() {
    Body.clear();
    SectionNumber = SectionBase;
    ItemNumber = 0;
}

void TLogItem::AddHeader(std::string_view caption) {
    ++SectionNumber;
    ItemNumber = 0;
    // The first break ends the last item's line; the second leaves the empty line that ends the
    // previous section's block.
    if (!Body.empty()) Body += "\r\n\r\n";
    Body += caption;
    // A single '-' holds the rule's place until FinishSectionText widens it.
    Body += ":\r\n-";
}

namespace {

// A text with n breaks gives n + 1 lines, so an empty text gives one empty line.
std::vector<std::string> SplitCrLf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// Spaces and control characters count as blank. The cast keeps UTF-8 bytes from 0x80 up from
// comparing as negative and so as blank.
bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

}  // namespace

void TLogItem::AddItem(std::string_view name, std::string_view value, bool shown) {
    ++ItemNumber;
    if (!shown) return;
    std::string prefix = "  " + std::to_string(SectionNumber) + "." + std::to_string(ItemNumber) + " ";
    prefix += name;
    prefix += ": ";
    std::string text = NormalizeLineBreaks(value);
    // In a value of several lines each ": " becomes ":_", since ColonPosition would take it for an
    // item's separator and shift that line. A one-line value needs no change: the name's ": "
    // comes first.
    if (text.find("\r\n") != std::string::npos) {
        std::string replaced;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ' ') {
                replaced += ":_";
                ++i;
            } else {
                replaced += text[i];
            }
        }
        std::vector<std::string> lines = SplitCrLf(replaced);
        text.clear();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = IsBlankText(lines[i]) ? std::string(".") : lines[i];
            if (i > 0) text += "\r\n ";
            text += line;
        }
    }
    Body += "\r\n";
    Body += prefix;
    Body += text;
}

std::string TLogItem::GetText() const { return FinishSectionText(Body); }

namespace {

// A header line is a non-empty line whose first ":" is its last character.
bool IsHeaderLine(const std::u32string& line) {
    if (line.empty()) return false;
    return line.find(U':') == line.size() - 1;
}

// 1-based position of ": " in a line, 0 when absent.
std::size_t ColonPosition(const std::u32string& line) {
    const std::size_t p = line.find(U": ");
    return p == std::u32string::npos ? 0 : p + 1;
}

}  // namespace

std::string FinishSectionText(std::string_view body) {
    std::vector<std::u32string> lines;
    for (const std::string& line : SplitCrLf(body)) lines.push_back(plat::Utf8ToUtf32(line));

    // Sections whose items are all hidden: the caption and its rule go.
    for (std::size_t i = 0; i < lines.size();) {
        if (IsHeaderLine(lines[i])) {
            // No line, or an empty one, below the rule means no shown item. The caption, rule and
            // empty line go; the index stays, because the next header has moved up to it.
            if (i + 2 >= lines.size() || lines[i + 2].empty()) {
                const std::size_t count = std::min<std::size_t>(3, lines.size() - i);
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                            lines.begin() + static_cast<std::ptrdiff_t>(i + count));
                continue;
            }
            i += 3;
        } else {
            ++i;
        }
    }

    // The block of a header: from two lines below it to the next empty line.
    auto blockEnd = [&](std::size_t header) {
        std::size_t end = header + 2;
        while (end < lines.size() && !lines[end].empty()) ++end;
        return end;
    };

    for (std::size_t h = 0; h < lines.size(); ++h) {
        if (!IsHeaderLine(lines[h])) continue;
        const std::size_t end = blockEnd(h);
        std::size_t maxPos = 0;
        for (std::size_t i = h + 2; i < end; ++i) maxPos = std::max(maxPos, ColonPosition(lines[i]));
        for (std::size_t i = h + 2; i < end; ++i) {
            // Positions 9 ("  1.1 ID: 7") and 11 ("  1.2 Name: x") give maxPos 11, so two spaces
            // go before the first colon. A continuation line moves right by 11 and, with its own
            // leading space, starts under the values.
            const std::size_t pos = ColonPosition(lines[i]);
            if (pos == 0)
                lines[i].insert(0, maxPos, U' ');
            else
                lines[i].insert(pos - 1, maxPos - pos, U' ');
        }
    }

    for (std::size_t h = 0; h < lines.size(); ++h) {
        if (!IsHeaderLine(lines[h]) || h + 1 >= lines.size()) continue;
        const std::size_t end = blockEnd(h);
        std::size_t len = 0;
        for (std::size_t i = h + 2; i < end; ++i) len = std::max(len, lines[i].size());
        // Runs after the alignment, which lengthens lines. The '-' already there makes up the full
        // length; the test keeps len - 1 from wrapping at zero.
        if (len > 0) lines[h + 1] = std::u32string(len - 1, U'-') + lines[h + 1];
    }

    std::string out;
    for (const std::u32string& line : lines) {
        out += plat::Utf32ToUtf8(line);
        out += "\r\n";
    }
    return out;
}

}  // namespace reporting
