// DrawText, the layer's own on the text output rules: prefixes, line breaks, word wrapping, tabs,
// alignment, the three ellipses, CALCRECT and clipping (platform/docs/gui-layer.md §2.7, §2.10).
#include <algorithm>

#include "platform/base/text.h"
#include "platform/gdi/text_run.h"

namespace gdi {

using namespace detail;

namespace {

struct Cell {
    char32_t c;
    bool underline;
};
using Line = std::vector<Cell>;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Prefix processing: "&&" is "&", "&c" is c underlined, a lone trailing "&" stays.
Line Prefixes(const std::u32string& s, bool on) {
    Line out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (on && s[i] == U'&' && i + 1 < s.size()) {
            ++i;
            out.push_back({s[i], s[i] != U'&'});
            continue;
        }
        out.push_back({s[i], false});
    }
    return out;
}

class Layout {
public:
    Layout(const FontInstance& font, unsigned format) : font_(font), format_(format) {
        tabStop_ = 8 * std::max(font.Metrics().tmAveCharWidth, 1);
    }

    // Glyphs of a line with tabs expanded from the line's start.
    std::vector<RunGlyph> Run(const Line& line) const {
        std::vector<RunGlyph> run;
        run.reserve(line.size());
        int x = 0;
        for (const Cell& c : line) {
            RunGlyph g{c.c, font_.Advance(c.c), c.underline, false};
            if (c.c == U'\t' && (format_ & DT_EXPANDTABS)) {
                g.advance = (x / tabStop_ + 1) * tabStop_ - x;
                g.blank = true;
            }
            x += g.advance;
            run.push_back(g);
        }
        return run;
    }
    int Width(const Line& line) const { return RunWidth(Run(line)); }

private:
    const FontInstance& font_;
    unsigned format_;
    int tabStop_;
};

// Breaks a paragraph at blanks so each line fits `width`; the blanks at a break are dropped; a word
// wider than the width stays whole on its own line.
std::vector<Line> Wrap(const Line& para, int width, const Layout& layout) {
    std::vector<Line> lines;
    std::size_t p = 0, n = para.size();
    if (n == 0) return {Line{}};
    while (p < n) {
        // One pass from the line's start: the widest prefix ending at a word end that fits, or the
        // first word when none does.
        std::vector<RunGlyph> run = layout.Run(Line(para.begin() + p, para.end()));
        std::size_t chosen = 0;
        int x = 0;
        for (std::size_t i = p; i < n; ++i) {
            x += run[i - p].advance;
            // Word ends, and the paragraph's end (trailing blanks stay when they fit).
            bool wordEnd = i + 1 == n || (!IsBlank(para[i].c) && IsBlank(para[i + 1].c));
            if (!wordEnd) continue;
            if (x <= width || chosen == 0)
                chosen = i + 1;
            if (x > width) break;
        }
        lines.emplace_back(para.begin() + p, para.begin() + chosen);
        p = chosen;
        while (p < n && IsBlank(para[p].c)) ++p;  // blanks at the break are dropped
    }
    return lines;
}

Line Dots() { return {{U'.', false}, {U'.', false}, {U'.', false}}; }

Line Concat(Line a, const Line& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Line EndEllipsis(const Line& line, int width, const Layout& layout) {
    for (std::size_t keep = line.size(); keep-- > 0;) {
        Line t = Concat(Line(line.begin(), line.begin() + keep), Dots());
        if (layout.Width(t) <= width) return t;
    }
    return Dots();
}

Line WordEllipsis(const Line& line, int width, const Layout& layout) {
    // Cut after whole words (trailing blanks dropped); when not even the first word fits, cut by characters.
    for (std::size_t keep = line.size(); keep > 0; --keep) {
        if (!(keep < line.size() && IsBlank(line[keep].c) && !IsBlank(line[keep - 1].c))) continue;
        Line t = Concat(Line(line.begin(), line.begin() + keep), Dots());
        if (layout.Width(t) <= width) return t;
    }
    return EndEllipsis(line, width, layout);
}

Line PathEllipsis(const Line& line, int width, const Layout& layout) {
    std::size_t sep = line.size();
    for (std::size_t i = line.size(); i-- > 0;)
        if (line[i].c == U'/' || line[i].c == U'\\') {
            sep = i;
            break;
        }
    if (sep == line.size()) return EndEllipsis(line, width, layout);
    Line tail(line.begin() + sep, line.end());
    for (std::size_t keep = sep; keep-- > 0;) {
        Line t = Concat(Concat(Line(line.begin(), line.begin() + keep), Dots()), tail);
        if (layout.Width(t) <= width) return t;
    }
    return Concat(Dots(), tail);  // still too wide: clipped
}

}  // namespace

int DrawText(HDC h, const std::string& textIn, int count, RECT& r, unsigned format) {
    DC* dc = Dc(h);
    if (!dc) return 0;
    std::string text = count < 0 ? textIn : textIn.substr(0, std::min<std::size_t>(std::size_t(count), textIn.size()));
    Record rec(*dc, [&] { return "DrawText(\"" + text + "\"," + RectText(r) + "," + Hex(format) + ")"; });
    const FontInstance& font = DCFont(*dc);
    const int lineHeight = font.Metrics().tmHeight;
    const int width = r.Width();
    Layout layout(font, format);
    bool single = format & DT_SINGLELINE;

    // Paragraphs: CR LF, LF and CR end lines; a final break opens no further line. Single-line text
    // drops its breaks.
    std::u32string all = plat::Utf8ToUtf32(text);
    std::vector<std::u32string> paras;
    if (single) {
        std::u32string s;
        for (char32_t c : all)
            if (c != U'\r' && c != U'\n') s += c;
        if (!all.empty()) paras.push_back(s);
    } else {
        std::u32string cur;
        bool open = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            char32_t c = all[i];
            open = true;
            if (c == U'\r' || c == U'\n') {
                if (c == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n') ++i;
                paras.push_back(cur);
                cur.clear();
                open = false;
                continue;
            }
            cur += c;
        }
        if (open) paras.push_back(cur);
    }

    std::vector<Line> lines;
    for (auto& p : paras) {
        Line line = Prefixes(p, !(format & DT_NOPREFIX));
        if ((format & DT_WORDBREAK) && !single) {
            for (Line& l : Wrap(line, width, layout)) lines.push_back(std::move(l));
        } else {
            lines.push_back(std::move(line));
        }
    }
    for (Line& l : lines) {
        if (layout.Width(l) <= width) continue;
        if (format & DT_PATH_ELLIPSIS)
            l = PathEllipsis(l, width, layout);
        else if (format & DT_WORD_ELLIPSIS)
            l = WordEllipsis(l, width, layout);
        else if (format & DT_END_ELLIPSIS)
            l = EndEllipsis(l, width, layout);
    }

    int textHeight = int(lines.size()) * lineHeight;
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) widest = std::max(widest, layout.Width(l));
        r.right = r.left + widest;
        r.bottom = r.top + textHeight;
        return textHeight;
    }

    int top = 0;
    if (single && (format & DT_VCENTER)) top = (r.Height() - textHeight) / 2;  // truncating division
    else if (single && (format & DT_BOTTOM)) top = r.Height() - textHeight;

    bool clip = !(format & DT_NOCLIP);
    int saved = 0;
    if (clip) {
        saved = SaveDC(h);
        IntersectClipRect(h, r.left, r.top, r.right, r.bottom);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto run = layout.Run(lines[i]);
        int w = RunWidth(run);
        int x = r.left;
        if ((format & DT_CENTER) && !(format & DT_RIGHT))
            x = r.left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = r.right - w;
        DrawRun(*dc, x, r.top + top + int(i) * lineHeight, run, TA_LEFT | TA_TOP);
    }
    if (clip) RestoreDC(h, saved);
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top + textHeight;
    return textHeight;
}

}  // namespace gdi
