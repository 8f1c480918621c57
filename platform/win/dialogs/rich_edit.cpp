// The rich edit ("RichEdit20A"; platform/docs/gui-layer.md §4.6, §4.11): a read-only multi-line view of
// coloured runs read from the RTF subset by EM_STREAMIN, with a vertical bar, a background colour, a
// selection by mouse and keys, and copy. Lines are not wrapped: the report panes are column text.
#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/control_util.h"
#include "platform/win/dialogs/rich_edit_internal.h"
#include "platform/win/dialogs/window_state.h"

namespace ui::win {

namespace {

// Shows a parsed document as unwrapped lines that can be scrolled, selected and copied. New text
// from EM_STREAMIN or WM_SETTEXT becomes an RtfDocument and goes through Load, which has Layout
// split the runs into lines and pieces, then resets the selection and the scroll state. Selection,
// hit testing, keys and painting share one numbering: an index into plain, where a paragraph end
// counts as one character. Lines and plain must therefore be rebuilt together, and Layout must run
// before anything reads the lines.
constexpr UINT EM_GETSELTEXT = 0x043E;
// Half an inch; at 15 twips to the pixel (1440 twips and 96 pixels to the inch) this is 48 pixels.
constexpr int kDefaultTabTwips = 720;
constexpr int kMargin = 1;

// A piece of one run on one line (never holds a paragraph end).
struct Piece {
    std::size_t run = 0;
    std::u32string text;
    int x = 0;
    int first = 0;  // character position of text[0]
    // One entry for each character of text, in pixels. HitChar and Paint index both with the same
    // counter.
    std::vector<int> advances;
};

struct Line {
    std::vector<Piece> pieces;
    int first = 0;  // character position of the line's first character
    int end = 0;    // position of its paragraph end (or the document end)
    int ascent = 0;
    int height = 0;
    int width = 0;
};

struct RichState {
    static constexpr const char* kProp = "kv.richedit";
    RtfDocument doc;
    std::vector<Line> lines;
    std::u32string plain;  // the whole text as characters, paragraph ends as '\n'
    gdi::HFONT font = 0;   // WM_SETFONT's: face and size where the document names none
    // Fonts made by RunFont, keyed by face, pixel height and bold, so runs that look alike share
    // one handle.
    std::map<std::tuple<std::string, int, bool>, gdi::HFONT> fonts;
    gdi::COLORREF background = 0;
    bool systemBackground = true;
    // The anchor stays put while the caret moves, so either may be the larger; SelMin and SelMax
    // put them in order.
    int selAnchor = 0, selCaret = 0;
    int top = 0;  // first shown line
    int hscroll = 0;
    bool dragging = false;
    // Only the cached fonts are owned here. The WM_SETFONT handle is not deleted.
    ~RichState() {
        for (auto& [k, f] : fonts) gdi::DeleteObject(f);
    }
};

RichState* Rich(HWND h) { return detail::StateOf<RichState>(h); }
int SelMin(const RichState& s) { return std::min(s.selAnchor, s.selCaret); }
int SelMax(const RichState& s) { return std::max(s.selAnchor, s.selCaret); }

// Finds or creates the font of a run. The face comes from the document's font table, or from the
// window font when the index is out of range or the entry is empty; the height is the run's own.
// The handle stays in the cache, so callers must not delete it.
gdi::HFONT RunFont(RichState& s, const RtfRun& r) {
    gdi::LOGFONT base;
    gdi::GetObject(detail::FontOr(s.font), base);
    std::string face = r.font >= 0 && std::size_t(r.font) < s.doc.fonts.size() && !s.doc.fonts[std::size_t(r.font)].empty()
                           ? s.doc.fonts[std::size_t(r.font)]
                           : base.lfFaceName;
    // \fs counts half points; 96 pixels to the inch.
    int height = -((r.halfPoints * 96 + 72) / 144);
    auto key = std::make_tuple(face, height, r.bold);
    if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
    gdi::LOGFONT lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = r.bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    gdi::HFONT f = gdi::CreateFontIndirect(lf);
    s.fonts[key] = f;
    return f;
}

// Returns the first tab position strictly right of x, so a tab moves on by at least a pixel. The
// search takes the first match and thus expects tabStops in ascending order.
int NextTab(const RichState& s, int x) {
    for (int t : s.doc.tabStops) {
        // Rounds twips to pixels: a stop at 1440 becomes 96, plus the margin 97.
        int px = (t + 7) / 15 + kMargin;
        if (px > x) return px;
    }
    int step = kDefaultTabTwips / 15;
    int last = s.doc.tabStops.empty() ? kMargin : (s.doc.tabStops.back() + 7) / 15 + kMargin;
    if (x < last) return last;
    // Past the last stop, default stops follow every 48 pixels from it. With no stops and x at 60,
    // this is 1 + (59 / 48 + 1) * 48 = 97.
    return last + ((x - last) / step + 1) * step;
}

// Rebuilds lines and plain from doc in one pass, with x as the pen and pos as the character
// position. It pushes a last line even for an empty document, so lines is never empty afterwards;
// code that takes lines.size() - 1 or indexes the caret's line depends on that.
void Layout(RichState& s) {
    s.lines.clear();
    s.plain.clear();
    gdi::TEXTMETRIC base = detail::MetricsOf(s.font);
    Line line;
    line.ascent = base.tmAscent;
    line.height = base.tmHeight;
    int x = kMargin;
    int pos = 0;
    // Must run before pos steps over the paragraph end: end is then the position of the '\n', and
    // the next line starts one further on.
    auto endLine = [&]() {
        line.end = pos;
        line.width = x;
        s.lines.push_back(std::move(line));
        line = Line();
        line.first = pos + 1;
        line.ascent = base.tmAscent;
        line.height = base.tmHeight;
        x = kMargin;
    };
    for (std::size_t ri = 0; ri < s.doc.runs.size(); ++ri) {
        const RtfRun& r = s.doc.runs[ri];
        auto fi = gdi::FontOf(RunFont(s, r));
        std::u32string text = plat::Utf8ToUtf32(r.text);
        Piece piece;
        piece.run = ri;
        piece.x = x;
        piece.first = pos;
        // Stores the piece if it has text and starts a new one at the current pen and position.
        auto flush = [&]() {
            if (!piece.text.empty()) line.pieces.push_back(piece);
            piece = Piece();
            piece.run = ri;
            piece.x = x;
            piece.first = pos;
        };
        if (fi) {
            line.ascent = std::max(line.ascent, fi->Metrics().tmAscent);
            line.height = std::max(line.height, fi->Metrics().tmHeight);
        }
        for (char32_t c : text) {
            if (c == U'\n') {
                // The text so far belongs to the line being closed, so it is flushed before
                // endLine moves that line away.
                flush();
                s.plain.push_back(c);
                endLine();
                ++pos;
                // flush ran before x and pos changed, so the new piece has to be given its start
                // again.
                piece.first = pos;
                piece.x = x;
                if (fi) {
                    // endLine went back to the window font's metrics. The run goes on here, so its
                    // font must count again, or larger text would get too low a line.
                    line.ascent = std::max(line.ascent, fi->Metrics().tmAscent);
                    line.height = std::max(line.height, fi->Metrics().tmHeight);
                }
                continue;
            }
            // A tab's advance depends on where the pen stands, so it is fixed here and not looked
            // up in the font. Without font data a character takes 8 pixels.
            int adv = c == U'\t' ? NextTab(s, x) - x : (fi ? fi->Advance(c) : 8);
            piece.text.push_back(c);
            piece.advances.push_back(adv);
            s.plain.push_back(c);
            x += adv;
            ++pos;
        }
        flush();
    }
    line.end = pos;
    line.width = x;
    s.lines.push_back(std::move(line));
}

int TextLength(const RichState& s) { return int(s.plain.size()); }

// Counts the whole lines that fit from top downwards. Line heights differ, so the answer depends
// on top, and it drops when the text ends before the pane does. It is at least 1, so paging moves
// even in a very low pane.
int VisibleLines(HWND h, const RichState& s) {
    RECT r;
    GetClientRect(h, r);
    int n = 0, y = 0;
    for (std::size_t i = std::size_t(s.top); i < s.lines.size(); ++i) {
        y += s.lines[i].height;
        if (y > r.Height()) break;
        ++n;
    }
    return std::max(n, 1);
}

// Brings the scroll state and the bars into step. Call it after a change to the lines, the size,
// top or hscroll.
void UpdateBars(HWND h, RichState& s) {
    s.top = std::clamp(s.top, 0, std::max(0, int(s.lines.size()) - 1));
    DWORD style = DWORD(GetWindowLongPtr(h, GWL_STYLE));
    if (style & WS_VSCROLL) {
        SCROLLINFO si;
        si.nMin = 0;
        si.nMax = std::max(0, int(s.lines.size()) - 1);
        si.nPage = UINT(VisibleLines(h, s));
        si.nPos = s.top;
        SetScrollInfo(h, SB_VERT, si, true);
        // Read back so that the text is drawn at the position the bar kept, which may differ from
        // the one asked for.
        s.top = GetScrollPos(h, SB_VERT);
    }
    if (style & WS_HSCROLL) {
        RECT r;
        GetClientRect(h, r);
        int widest = 0;
        for (const Line& l : s.lines) widest = std::max(widest, l.width);
        SCROLLINFO si;
        si.nMin = 0;
        si.nMax = std::max(0, widest);
        si.nPage = UINT(std::max(0, r.Width()));
        si.nPos = s.hscroll;
        SetScrollInfo(h, SB_HORZ, si, true);
        s.hscroll = GetScrollPos(h, SB_HORZ);
    }
}

// The character position nearest to a client point.
int HitChar(HWND h, const RichState& s, POINT p) {
    (void)h;
    // y is measured from the first shown line. A point above the pane therefore falls on that
    // line, and one below the last line gives the end of the text.
    int y = 0;
    std::size_t li = std::size_t(s.top);
    for (; li < s.lines.size(); ++li) {
        if (p.y < y + s.lines[li].height) break;
        y += s.lines[li].height;
    }
    if (li >= s.lines.size()) return TextLength(s);
    const Line& l = s.lines[li];
    int x = p.x + s.hscroll;
    for (const Piece& pc : l.pieces) {
        int cx = pc.x;
        for (std::size_t k = 0; k < pc.text.size(); ++k) {
            // The middle of a character decides the side: one that starts at 1 and is 8 wide gives
            // its own position for x up to 4 and the next from 5 on.
            if (x < cx + pc.advances[k] / 2) return pc.first + int(k);
            cx += pc.advances[k];
        }
    }
    // Right of the text the caret goes before the paragraph end, not onto the next line.
    return l.end;
}

// Returns UTF-8 with "\r\n" for each paragraph end, so its byte count can exceed the number of
// selected positions.
std::string SelectedText(const RichState& s) {
    std::u32string part = s.plain.substr(std::size_t(SelMin(s)), std::size_t(SelMax(s) - SelMin(s)));
    std::string out;
    for (char32_t c : part) {
        if (c == U'\n') out += "\r\n";
        else plat::AppendUtf8(out, c);
    }
    return out;
}

// Draws from line top until the pane is full, using the positions and advances Layout stored. The
// state is not const because RunFont may add to the font cache.
void Paint(HWND h, HDC dc, RichState& s) {
    RECT cr;
    GetClientRect(h, cr);
    gdi::COLORREF back = s.systemBackground ? gdi::GetSysColor(gdi::COLOR_WINDOW) : s.background;
    gdi::HBRUSH br = gdi::CreateSolidBrush(back);
    gdi::FillRect(dc, cr, br);
    gdi::DeleteObject(br);
    bool focused = GetFocus() == h;
    // Without the focus the selection is hidden, unless the ES_NOHIDESEL style keeps it visible.
    bool showSel = focused || (GetWindowLongPtr(h, GWL_STYLE) & ES_NOHIDESEL);
    int a = SelMin(s), b = SelMax(s);
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextAlign(dc, gdi::TA_BASELINE);
    int y = 0;
    for (std::size_t li = std::size_t(s.top); li < s.lines.size() && y < cr.bottom; ++li) {
        const Line& l = s.lines[li];
        // Pieces in different fonts share this baseline, which is why the text alignment is
        // TA_BASELINE.
        int base = y + l.ascent;
        for (const Piece& pc : l.pieces) {
            const RtfRun& r = s.doc.runs[pc.run];
            gdi::HGDIOBJ of = gdi::SelectObject(dc, RunFont(s, r));
            // Split the piece where the selection starts and ends.
            int x = pc.x - s.hscroll;
            std::size_t k = 0;
            while (k < pc.text.size()) {
                int at = pc.first + int(k);
                bool sel = showSel && at >= a && at < b;
                std::size_t e = k;
                int w = 0;
                // Extends the segment while characters stay on the same side of the half-open
                // range a to b. A piece at positions 10 to 19 with 13 to 16 selected is drawn as
                // 10-12, 13-15 and 16-19.
                while (e < pc.text.size() && (showSel && pc.first + int(e) >= a && pc.first + int(e) < b) == sel) {
                    w += pc.advances[e];
                    ++e;
                }
                if (sel) {
                    RECT sr{x, y, x + w, y + l.height};
                    gdi::FillRect(dc, sr, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
                    gdi::SetTextColor(dc, gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT));
                } else {
                    gdi::SetTextColor(dc, r.color);
                }
                // Tabs draw nothing: each character is placed at its own advance.
                std::vector<int> dx(pc.advances.begin() + std::ptrdiff_t(k), pc.advances.begin() + std::ptrdiff_t(e));
                std::string text;
                // A tab goes out as a space, and its entry in dx moves the pen to the tab stop.
                // Each character needs exactly one entry in dx, however many UTF-8 bytes it takes.
                for (std::size_t q = k; q < e; ++q) plat::AppendUtf8(text, pc.text[q] == U'\t' ? U' ' : pc.text[q]);
                gdi::ExtTextOut(dc, x, base, 0, nullptr, text, dx.data());
                x += w;
                k = e;
            }
            // Puts the former font back so the cached one does not stay selected in the device
            // context.
            gdi::SelectObject(dc, of);
        }
        // A selected paragraph end shows as a small selected cell after the line.
        if (showSel && l.end >= a && l.end < b && li + 1 < s.lines.size()) {
            // The last line is left out above because its end is the document end, with no '\n' to
            // select.
            int x = l.width - s.hscroll;
            RECT sr{x, y, x + 4, y + l.height};
            gdi::FillRect(dc, sr, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
        }
        y += l.height;
    }
    gdi::SetTextAlign(dc, gdi::TA_TOP);
}

// Clamps both ends to the text, so callers may pass positions out of range. It repaints but does
// not scroll to the caret.
void SetSelection(HWND h, RichState& s, int anchor, int caret) {
    int n = TextLength(s);
    s.selAnchor = std::clamp(anchor, 0, n);
    s.selCaret = std::clamp(caret, 0, n);
    InvalidateRect(h, nullptr, false);
}

int LineOf(const RichState& s, int pos) {
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        if (pos <= s.lines[i].end) return int(i);
    return int(s.lines.size()) - 1;
}

// Replaces the whole content. The selection and scroll state refer to the former text and are
// reset, and the bars come after Layout because they measure the new lines.
void Load(HWND h, RichState& s, RtfDocument doc) {
    s.doc = std::move(doc);
    Layout(s);
    s.selAnchor = s.selCaret = 0;
    s.top = 0;
    s.hscroll = 0;
    UpdateBars(h, s);
    InvalidateRect(h, nullptr, true);
}

LRESULT RichProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    RichState* s = Rich(h);
    switch (msg) {
        case WM_NCCREATE: {
            RichState& st = detail::AttachState<RichState>(h);
            // Gives the empty document its one line, so handlers can index lines before text
            // arrives.
            Layout(st);
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            if (cs && !cs->name.empty()) {
                RtfDocument d;
                RtfRun run;
                run.text = cs->name;
                run.color = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
                d.runs.push_back(run);
                st.doc = d;
                Layout(st);
            }
            return r;
        }
        case WM_NCDESTROY:
            detail::DetachState<RichState>(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_SIZE:
            if (s) UpdateBars(h, *s);
            return 0;
        case WM_SETFONT:
            if (!s) return 0;
            s->font = gdi::HFONT(wp);
            // The window font sets the least line height and the fallback face, so lines must be
            // measured again. Positions do not change, and the selection stays valid.
            Layout(*s);
            UpdateBars(h, *s);
            InvalidateRect(h, nullptr, true);
            return 0;
        case WM_GETFONT: return s ? LRESULT(s->font) : 0;
        // Collects all bytes before parsing, since a control word or character may be split
        // between two chunks. The callback ends the stream with zero bytes or an error code, which
        // is handed back in dwError. The result is the number of characters loaded, not bytes.
        case EM_STREAMIN: {
            auto* es = reinterpret_cast<EDITSTREAM*>(lp);
            if (!s || !es || !es->pfnCallback) return 0;
            std::string bytes;
            std::uint8_t buf[4096];
            es->dwError = 0;
            for (;;) {
                int got = 0;
                DWORD err = es->pfnCallback(es->dwCookie, buf, int(sizeof buf), &got);
                if (err) {
                    // The pane keeps what was read before the failure.
                    es->dwError = err;
                    break;
                }
                if (got <= 0) break;
                // Never takes more than the buffer holds, even if the callback reports a larger
                // count.
                bytes.append(reinterpret_cast<const char*>(buf), std::size_t(std::min<int>(got, int(sizeof buf))));
            }
            RtfDocument d;
            // Only the low byte is compared, so flags in higher bits do not matter. Anything but
            // SF_RTF is taken as plain text in one run.
            if ((wp & 0xFF) == SF_RTF) {
                d = ParseRtf(bytes);
            } else {
                RtfRun run;
                run.text = bytes;
                run.color = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
                d.runs.push_back(run);
            }
            // The callback is foreign code and may have destroyed the window, so the state is
            // looked up again.
            if (!(s = Rich(h))) return 0;
            Load(h, *s, std::move(d));
            return TextLength(*s);
        }
        case EM_SETBKGNDCOLOR: {
            if (!s) return 0;
            gdi::COLORREF old = s->systemBackground ? gdi::GetSysColor(gdi::COLOR_WINDOW) : s->background;
            // A nonzero wp selects the system window colour, and Paint then ignores the colour in
            // lp.
            s->systemBackground = wp != 0;
            s->background = gdi::COLORREF(lp) & 0xFFFFFF;
            InvalidateRect(h, nullptr, true);
            return LRESULT(old);
        }
        case WM_SETTEXT: {
            if (!s) return 0;
            RtfDocument d;
            RtfRun run;
            run.text = lp ? reinterpret_cast<const char*>(lp) : "";
            run.color = gdi::GetSysColor(gdi::COLOR_WINDOWTEXT);
            std::string t;
            for (std::size_t i = 0; i < run.text.size(); ++i) {
                // Layout breaks lines at '\n' only, so "\r\n" and a lone '\r' both become '\n':
                // "a\r\nb\rc" turns into "a\nb\nc".
                if (run.text[i] == '\r' && i + 1 < run.text.size() && run.text[i + 1] == '\n') continue;
                t += run.text[i] == '\r' ? '\n' : run.text[i];
            }
            run.text = t;
            d.runs.push_back(run);
            Load(h, *s, std::move(d));
            return 1;
        }
        case WM_GETTEXTLENGTH:
        case WM_GETTEXT: {
            if (!s) return 0;
            std::string text;
            for (char32_t c : s->plain) {
                if (c == U'\n') text += "\r\n";
                else plat::AppendUtf8(text, c);
            }
            if (msg == WM_GETTEXTLENGTH) return LRESULT(text.size());
            char* buf = reinterpret_cast<char*>(lp);
            if (!buf || wp == 0) return 0;
            // wp counts the terminator too: with 5, at most 4 bytes of text are copied.
            std::size_t n = std::min<std::size_t>(text.size(), wp - 1);
            std::copy_n(text.data(), n, buf);
            buf[n] = '\0';
            return LRESULT(n);
        }
        case EM_SETSEL:
            if (!s) return 0;
            // 0 and -1 select everything. A negative start drops the selection at the caret, and a
            // negative end with a valid start reaches to the end of the text.
            if (int(wp) == 0 && int(lp) == -1) SetSelection(h, *s, 0, TextLength(*s));
            else if (int(wp) < 0) SetSelection(h, *s, s->selCaret, s->selCaret);
            else SetSelection(h, *s, int(wp), int(lp) < 0 ? TextLength(*s) : int(lp));
            return 0;
        case EM_GETSEL: {
            if (!s) return 0;
            // The pointers receive full positions; the packed result has just 16 bits for each.
            if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(SelMin(*s));
            if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(SelMax(*s));
            return LRESULT((std::min(SelMax(*s), 0xFFFF) << 16) | std::min(SelMin(*s), 0xFFFF));
        }
        case EM_EXSETSEL: {
            const auto* r = reinterpret_cast<const CHARRANGE*>(lp);
            if (!s || !r) return 0;
            SetSelection(h, *s, r->cpMin, r->cpMax < 0 ? TextLength(*s) : r->cpMax);
            return SelMax(*s);
        }
        case EM_EXGETSEL: {
            auto* r = reinterpret_cast<CHARRANGE*>(lp);
            if (s && r) *r = {SelMin(*s), SelMax(*s)};
            return 0;
        }
        case EM_GETSELTEXT: {
            // The message carries no buffer size: lp must have room for the converted text, with
            // two bytes per paragraph end, and the terminator. A null lp just returns the length.
            if (!s) return 0;
            std::string t = SelectedText(*s);
            if (char* buf = reinterpret_cast<char*>(lp)) {
                std::copy(t.begin(), t.end(), buf);
                buf[t.size()] = '\0';
            }
            return LRESULT(t.size());
        }
        case WM_COPY:
            // An empty selection leaves the clipboard as it was.
            if (s && SelMax(*s) > SelMin(*s)) detail::CopyText(SelectedText(*s));
            return 0;
        case EM_SETREADONLY: return 1;  // always read-only
        // Keeps a dialog from using the arrow keys to move the focus. Tab is not asked for, so it
        // still does.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            // Changing the focus runs other handlers, which may destroy this window, so s is
            // fetched again.
            if (!(s = Rich(h))) return 0;
            int at = HitChar(h, *s, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            if (wp & MK_SHIFT) SetSelection(h, *s, s->selAnchor, at);
            else SetSelection(h, *s, at, at);
            s->dragging = true;
            // Mouse moves keep coming while the pointer is outside the pane, until the button is
            // released.
            SetCapture(h);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s && s->dragging) SetSelection(h, *s, s->selAnchor, HitChar(h, *s, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}));
            return 0;
        case WM_LBUTTONUP:
            if (s) s->dragging = false;
            if (GetCapture() == h) ReleaseCapture();
            return 0;
        case WM_KEYDOWN: {
            if (!s) return 0;
            bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
            int caret = s->selCaret;
            int line = LineOf(*s, caret);
            // Taken before the caret moves; it serves as the Page Up and Page Down distance and
            // for the scroll check below.
            int page = VisibleLines(h, *s);
            switch (int(wp)) {
                case 'A':
                    if (ctrl) SetSelection(h, *s, 0, TextLength(*s));
                    return 0;
                case 'C':
                case VK_INSERT:
                    if (ctrl) SendMessage(h, WM_COPY, 0, 0);
                    return 0;
                case VK_LEFT: caret = std::max(0, caret - 1); break;
                case VK_RIGHT: caret = std::min(TextLength(*s), caret + 1); break;
                case VK_UP:
                case VK_PRIOR:
                case VK_DOWN:
                case VK_NEXT: {
                    int d = (wp == VK_UP ? -1 : wp == VK_DOWN ? 1 : wp == VK_PRIOR ? -page : page);
                    int to = std::clamp(line + d, 0, int(s->lines.size()) - 1);
                    // The column counts characters, not pixels. From column 10 to a line at
                    // positions 30 to 34 the caret lands on 34, and the next move starts from that
                    // shorter column.
                    int col = caret - s->lines[std::size_t(line)].first;
                    caret = std::min(s->lines[std::size_t(to)].first + col, s->lines[std::size_t(to)].end);
                    break;
                }
                case VK_HOME: caret = ctrl ? 0 : s->lines[std::size_t(line)].first; break;
                case VK_END: caret = ctrl ? TextLength(*s) : s->lines[std::size_t(line)].end; break;
                default: return 0;
            }
            // Shift keeps the anchor and extends the selection; without it both ends meet at the
            // new caret.
            SetSelection(h, *s, shift ? s->selAnchor : caret, caret);
            int cl = LineOf(*s, caret);
            if (cl < s->top) s->top = cl;
            else if (cl >= s->top + page) s->top = cl - page + 1;
            UpdateBars(h, *s);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_VSCROLL:
        case WM_MOUSEWHEEL: {
            if (!s) return 0;
            int top = s->top;
            int page = VisibleLines(h, *s);
            if (msg == WM_MOUSEWHEEL) {
                // The high word is signed, with 120 to a notch and three lines each: -240 moves
                // the text down by 6 lines.
                top -= std::int16_t(HIWORD(wp)) / 120 * 3;
            } else {
                switch (int(LOWORD(wp))) {
                    case SB_LINEUP: --top; break;
                    case SB_LINEDOWN: ++top; break;
                    case SB_PAGEUP: top -= page; break;
                    case SB_PAGEDOWN: top += page; break;
                    case SB_THUMBPOSITION:
                    case SB_THUMBTRACK: top = int(HIWORD(wp)); break;
                    case SB_TOP: top = 0; break;
                    case SB_BOTTOM: top = int(s->lines.size()); break;
                    default: return 0;
                }
            }
            // Keeps the last page full: 100 lines with a page of 20 stop at 80. SB_BOTTOM relies
            // on this limit.
            s->top = std::clamp(top, 0, std::max(0, int(s->lines.size()) - page));
            UpdateBars(h, *s);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_HSCROLL: {
            if (!s) return 0;
            RECT r;
            GetClientRect(h, r);
            int x = s->hscroll;
            switch (int(LOWORD(wp))) {
                case SB_LINEUP: x -= 8; break;
                case SB_LINEDOWN: x += 8; break;
                case SB_PAGEUP: x -= r.Width(); break;
                case SB_PAGEDOWN: x += r.Width(); break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK: x = int(HIWORD(wp)); break;
                default: return 0;
            }
            // Only the left limit is set here; UpdateBars takes over the position the bar accepts.
            s->hscroll = std::max(0, x);
            UpdateBars(h, *s);
            InvalidateRect(h, nullptr, false);
            return 0;
        }
        case WM_SETFOCUS:
        // Whether the selection shows depends on the focus, so both changes need a repaint.
        case WM_KILLFOCUS: InvalidateRect(h, nullptr, false); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, ps);
            if (s) Paint(h, dc, *s);
            EndPaint(h, ps);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

// The pointer leads into the window's own state, so the caller must not free it, and the next load
// replaces what it shows. It is null when the window has no such state.
const RtfDocument* RichEditDocument(HWND h) {
    RichState* s = Rich(h);
    return s ? &s->doc : nullptr;
}

void RegisterRichEditClass() {
    WNDCLASS c;
    c.lpszClassName = RICHEDIT_CLASS;
    c.lpfnWndProc = RichProc;
    c.style = CS_DBLCLKS;
    c.background = gdi::clWindow;
    c.cursor = -4;  // crIBeam
    RegisterClass(c);
}

}  // namespace ui::win
