// The native EDIT class. The text is held as code points, so every position, length and limit counts
// characters and nothing can ever be cut inside a UTF-8 sequence; UTF-8 exists only at the edges
// (WM_SETTEXT, WM_GETTEXT, EM_REPLACESEL, the clipboard). Layout is recomputed after each change:
// one line for a single-line edit, CR LF lines (wrapped at the format rectangle unless the edit
// scrolls horizontally) for a multi-line one. Rules beyond §4.2 are in gui-layer.md §4.10.
#include "platform/win/native/edit.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/win/native/list_edit_common.h"

namespace ui::win {
namespace {

// The window property under which each edit window keeps the pointer to its Edit state.
constexpr const char* kProp = "kv.edit";
constexpr std::size_t kDefaultLimit = 32767;   // the platform's limit until EM_LIMITTEXT
constexpr std::size_t kMaxLimit = 0x7FFFFFFE;  // EM_LIMITTEXT(0)
constexpr int kWheelLines = 3;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == 0xA0; }

// A half-open range [start, end) of positions in text. After a hard break the next line starts at
// end + 2, past the CR LF; after a soft wrap it starts exactly at end. PosFromPoint and LineMove
// tell the two cases apart by that difference alone.
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;  // before the CR LF of a hard break, or where a wrapped line goes on
};

// One reversible change: at pos, inserted characters replaced removed. Undoing swaps the two, so
// the same structure also describes the redo. Only one step is held, not a history.
struct UndoStep {
    std::size_t pos = 0;
    std::u32string removed;  // what the change took away
    std::size_t inserted = 0;  // how many characters it put in at pos
    bool typing = false;  // typed characters extend the step
};

// The state of one edit window. anchor, caret and the Line ranges are indexes into text, so a
// change of text must be followed by Layout before anything reads lines. Layout leaves at least
// one line, even for empty text, and the code that indexes lines relies on it.
struct Edit {
    HWND h = 0;
    std::u32string text;
    std::size_t anchor = 0;  // the fixed end of the selection
    std::size_t caret = 0;   // the moving end, where the caret stands
    std::size_t limit = kDefaultLimit;
    gdi::HFONT font = 0;
    // Cached by Font() on first use; WM_SETFONT must reset it, or measuring would go on with the
    // old font.
    std::shared_ptr<const gdi::FontInstance> fi;
    int marginLeft = 1;
    int marginRight = 1;
    // A margin follows the font (set again by each WM_SETFONT) until EM_SETMARGINS gives it a number.
    bool leftFollowsFont = true;
    bool rightFollowsFont = true;
    // Set by EM_SETRECT and EM_SETRECTNP. While it is true DefaultRect leaves rect alone, so
    // neither resizing nor new margins move it.
    bool explicitRect = false;
    RECT rect;  // the format rectangle, client coordinates
    char32_t passwordChar = U'*';
    bool modified = false;
    // Says whether undo holds a usable step; the step itself is not cleared when this goes false.
    bool canUndo = false;
    UndoStep undo;
    std::u32string cue;
    bool cueWhenFocused = false;
    int scrollX = 0;
    // Index into lines of the first line shown. It counts wrapped lines, not hard ones.
    std::size_t topLine = 0;
    std::vector<Line> lines;
    bool focused = false;
    bool dragging = false;
    // In pixels from the left of the unscrolled text; -1 means none is remembered, and LineMove
    // then takes it from the caret.
    int desiredX = -1;  // the column Up and Down keep
};

// Null before WM_NCCREATE has stored the state and after WM_NCDESTROY has removed it.
Edit* Get(HWND h) { return reinterpret_cast<Edit*>(GetProp(h, kProp)); }
// Read from the window each time rather than cached, so a style bit changed through
// SetWindowLongPtr takes effect at once in the tests below.
DWORD Style(const Edit& e) { return DWORD(GetWindowLongPtr(e.h, GWL_STYLE)); }
bool Multi(const Edit& e) { return Style(e) & ES_MULTILINE; }
bool ReadOnly(const Edit& e) { return Style(e) & ES_READONLY; }
// Both the style bit and a nonzero mask character are needed, and a multi-line edit never masks.
// Copy, cutting and drawing all depend on this test.
bool Password(const Edit& e) { return !Multi(e) && (Style(e) & ES_PASSWORD) && e.passwordChar != 0; }
// A multi-line edit wraps unless it scrolls horizontally.
bool Wraps(const Edit& e) { return Multi(e) && !(Style(e) & (DWORD(ES_AUTOHSCROLL) | DWORD(WS_HSCROLL))); }

const gdi::FontInstance& Font(Edit& e) {
    if (!e.fi) e.fi = gdi::FontOf(e.font ? e.font : gdi::HFONT(gdi::GetStockObject(gdi::DEFAULT_GUI_FONT)));
    return *e.fi;
}
int LineHeight(Edit& e) { return std::max(1, Font(e).Metrics().tmHeight); }
// The margin a font asks for (EC_USEFONTINFO): a third of its average character width, at least one
// pixel. Every face is drawn with the pinned TrueType glyphs, the legacy raster names included, so one
// rule serves all; it gives 2 pixels at the dialog sizes, beside the blank column each glyph keeps.
int FontMargin(Edit& e) { return std::max(1, Font(e).Metrics().tmAveCharWidth / 3); }
int TabWidth(Edit& e) { return 8 * std::max(1, Font(e).Metrics().tmAveCharWidth); }

char32_t Shown(const Edit& e, char32_t c) {
    if (Password(e)) return e.passwordChar;
    return c;
}

// Advance of the character at i when the line's pen stands at x (tabs go to the next stop in a
// multi-line edit).
int Advance(Edit& e, std::size_t i, int x) {
    // With a tab width of 48, a tab at x = 50 gives (50 / 48 + 1) * 48 - 50 = 46 and ends at 96. A
    // tab already on a stop, x = 48, gets the full 48, so a tab is never zero wide.
    char32_t c = e.text[i];
    if (c == U'\t' && Multi(e)) {
        int t = TabWidth(e);
        return (x / t + 1) * t - x;
    }
    return Font(e).Advance(Shown(e, c));
}

// Distance from the line's left edge to pos. It has to walk from the line start because a tab's
// width depends on where it begins. A pos beyond the line stops at l.end, which lets callers pass
// any position.
int XIn(Edit& e, const Line& l, std::size_t pos) {
    int x = 0;
    for (std::size_t i = l.start; i < pos && i < l.end; ++i) x += Advance(e, i, x);
    return x;
}

int RectWidth(const Edit& e) { return std::max(0, int(e.rect.right - e.rect.left)); }
// Counts whole lines only and is never below 1, so paging and scrolling still move in an edit
// lower than one line. A height of 50 with 13-pixel lines gives 3; Paint adds one for the partly
// visible row.
std::size_t VisibleLines(Edit& e) {
    return std::size_t(std::max(1, int(e.rect.bottom - e.rect.top) / LineHeight(e)));
}

int AlignOffset(Edit& e, const Line& l) {
    DWORD s = Style(e);
    // For a 100-pixel rectangle and a 60-pixel line, 40 are free: centring shifts by 20, right
    // alignment by 40. A line that fills or overflows the rectangle is not shifted, so its start
    // stays reachable by scrolling.
    int free = RectWidth(e) - XIn(e, l, l.end);
    if (free <= 0) return 0;
    if (s & ES_CENTER) return free / 2;
    if (s & ES_RIGHT) return free;
    return 0;
}

void DefaultRect(Edit& e) {
    if (e.explicitRect) return;
    RECT c;
    GetClientRect(e.h, c);
    // The right and bottom edges are held at or beyond the left and top ones, so a window smaller
    // than its margins gives an empty rectangle, not an inverted one.
    e.rect = RECT{c.left + e.marginLeft, c.top + 1, std::max(c.left + e.marginLeft, c.right - e.marginRight),
                  std::max(c.top + 1, c.bottom)};
}

// Splits one hard line [s, end) into lines that fit the format rectangle. With 10-pixel characters
// and a width of 50, "one two" overflows at the "w" (50 + 10 > 50); the last break is after the
// blank, so the lines are [0, 4) and [4, 7). An empty hard line still yields one empty line.
void WrapHardLine(Edit& e, std::size_t s, std::size_t end) {
    int width = RectWidth(e);
    std::size_t pos = s;
    while (true) {
        int x = 0;
        std::size_t lastBreak = std::u32string::npos;
        std::size_t cut = std::u32string::npos;
        for (std::size_t i = pos; i < end; ++i) {
            int w = Advance(e, i, x);
            if (IsBlank(e.text[i])) {
                lastBreak = i + 1;  // blanks stay at the end of the line they end
            } else if (x + w > width && i > pos) {
                // A word longer than the line has no break to go back to and is cut before the
                // character that overflows. Since i > pos is required, a line takes at least one
                // character even at width 0; otherwise the outer loop would never advance.
                cut = (lastBreak != std::u32string::npos && lastBreak > pos) ? lastBreak : i;
                break;
            }
            x += w;
        }
        if (cut == std::u32string::npos) {
            e.lines.push_back({pos, end});
            return;
        }
        e.lines.push_back({pos, cut});
        pos = cut;
    }
}

// Rebuilds lines from text, format rectangle, font and style. It must run after a change to any of
// these and before EnsureVisible and Refresh, which read the result.
void Layout(Edit& e) {
    DefaultRect(e);
    e.lines.clear();
    if (!Multi(e)) {
        e.lines.push_back({0, e.text.size()});
        return;
    }
    bool wrap = Wraps(e);
    std::size_t s = 0;
    while (true) {
        // A break at the very end leaves an empty last line for the caret: "a" followed by CR LF
        // gives [0, 1) and [3, 3). The loop ends only when no further break is found, so empty
        // text gives [0, 0).
        std::size_t crlf = e.text.find(U"\r\n", s);
        std::size_t end = crlf == std::u32string::npos ? e.text.size() : crlf;
        if (wrap) WrapHardLine(e, s, end);
        else e.lines.push_back({s, end});
        if (crlf == std::u32string::npos) break;
        s = crlf + 2;
    }
}

// Finds the last line whose start is at or before pos. A position on a soft wrap, where one line's
// end equals the next one's start, therefore belongs to the later line.
std::size_t LineOf(const Edit& e, std::size_t pos) {
    auto it = std::upper_bound(e.lines.begin(), e.lines.end(), pos,
                               [](std::size_t p, const Line& l) { return p < l.start; });
    return it == e.lines.begin() ? 0 : std::size_t(it - e.lines.begin() - 1);
}

// A position never stands between the CR and the LF of a line break.
std::size_t Valid(const Edit& e, std::size_t pos) {
    // In "ab", CR, LF, "cd" the position 3 lies inside the break and becomes 2; anything past the
    // end becomes the text size.
    pos = std::min(pos, e.text.size());
    if (pos > 0 && pos < e.text.size() && e.text[pos - 1] == U'\r' && e.text[pos] == U'\n') --pos;
    return pos;
}

// Client coordinates of the caret at pos, scrolling included. The result may lie outside the
// format rectangle, for instance after VScroll has moved the view away from the caret.
POINT CaretPoint(Edit& e, std::size_t pos) {
    std::size_t li = LineOf(e, pos);
    const Line& l = e.lines[li];
    int x = e.rect.left + AlignOffset(e, l) + XIn(e, l, pos) - e.scrollX;
    int y = e.rect.top + (int(li) - int(e.topLine)) * LineHeight(e);
    return {x, y};
}

std::size_t PosFromPoint(Edit& e, int x, int y) {
    // Integer division rounds toward zero, so a point slightly above the rectangle would count as
    // row 0. The explicit -1 picks the line before topLine instead, and a selection dragged
    // upwards then scrolls the text through EnsureVisible.
    int row = (y - e.rect.top) >= 0 ? (y - e.rect.top) / LineHeight(e) : -1;
    long li = long(e.topLine) + row;
    li = std::clamp<long>(li, 0, long(e.lines.size()) - 1);
    const Line& l = e.lines[std::size_t(li)];
    int rel = x - e.rect.left + e.scrollX - AlignOffset(e, l);
    int cx = 0;
    for (std::size_t i = l.start; i < l.end; ++i) {
        int w = Advance(e, i, cx);
        // The boundary is the middle of the character, rounded up: at width 7 the offsets 0 to 3
        // go before it and 4 to 6 after it. LineMove writes the same rounding as (w + 1) / 2.
        if (rel < cx + w / 2 + (w % 2)) return i;
        cx += w;
    }
    // The end of a wrapped line is the start of the next: stay before this line's last character.
    if (std::size_t(li) + 1 < e.lines.size() && e.lines[std::size_t(li) + 1].start == l.end && l.end > l.start)
        return l.end - 1;
    return l.end;
}

int TextWidth(Edit& e) {
    int w = 0;
    for (const Line& l : e.lines) w = std::max(w, XIn(e, l, l.end));
    return w;
}

void UpdateScrollBar(Edit& e) {
    if (!(Style(e) & WS_VSCROLL) || !Multi(e)) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive and the page is taken off its end: 30 lines with 10 visible give nMax
    // 29 and a last top position of 20, the same as maxTop in VScroll.
    si.nMax = int(e.lines.size()) - 1;
    si.nPage = UINT(VisibleLines(e));
    si.nPos = int(e.topLine);
    SetScrollInfo(e.h, SB_VERT, si, true);
}

void UpdateCaret(Edit& e) {
    // Only the focused edit moves the caret, because the caret is shared between windows and may
    // belong to another one.
    if (!e.focused) return;
    POINT p = CaretPoint(e, e.caret);
    SetCaretPos(p.x, p.y);
}

// Brings the caret into view: lines scroll one at a time, the text sideways by a quarter of the width.
void EnsureVisible(Edit& e) {
    std::size_t li = LineOf(e, e.caret);
    if (Multi(e)) {
        std::size_t vis = VisibleLines(e);
        if (li < e.topLine) e.topLine = li;
        else if (li >= e.topLine + vis) e.topLine = li - vis + 1;
    }
    if (!Wraps(e)) {
        int width = RectWidth(e);
        const Line& l = e.lines[li];
        int cx = AlignOffset(e, l) + XIn(e, l, e.caret);
        // At width 100 and no scroll, a caret at 150 is past 99 and sets scrollX to 150 - 75 = 75,
        // which leaves a quarter of the width free to its right. Moving back to 40 sets it to 40 -
        // 25 = 15. The jump spares a scroll for each further character. The test is a strict "less
        // than" because the caret needs a pixel of its own after the text.
        if (TextWidth(e) < width) e.scrollX = 0;
        else if (cx > e.scrollX + width - 1) e.scrollX = cx - (width - width / 4);
        else if (cx < e.scrollX) e.scrollX = std::max(0, cx - width / 4);
    } else {
        e.scrollX = 0;
    }
}

void Refresh(Edit& e) {
    InvalidateRect(e.h, nullptr, true);
    UpdateScrollBar(e);
    UpdateCaret(e);
}

void Notify(Edit& e, unsigned code) { native::NotifyParent(e.h, code); }

std::size_t SelMin(const Edit& e) { return std::min(e.anchor, e.caret); }
std::size_t SelMax(const Edit& e) { return std::max(e.anchor, e.caret); }

// Both ends are corrected first, so stored positions never split a CR LF. An unchanged selection
// returns early, which avoids a repaint for mouse moves within one character. anchor may be
// greater than caret; SelMin and SelMax give the ordered range.
void SetSelection(Edit& e, std::size_t anchor, std::size_t caret) {
    anchor = Valid(e, anchor);
    caret = Valid(e, caret);
    if (anchor == e.anchor && caret == e.caret) return;
    e.anchor = anchor;
    e.caret = caret;
    EnsureVisible(e);
    Refresh(e);
}

// Replaces [from, to) by s: the one path of every change of the text.
void Replace(Edit& e, std::size_t from, std::size_t to, const std::u32string& s, bool undoable, bool typing,
             bool user = true) {
    // Taken before the text is overwritten, since the undo step needs it. The caller must pass
    // from <= to, both within the text.
    std::u32string removed = e.text.substr(from, to - from);
    e.text.replace(from, to - from, s);
    if (undoable) {
        // Typing "a" at 4 stores pos 4, inserted 1; "b" at 5 meets 4 + 1 and extends the step to
        // 2, so one undo removes both. Moving the caret or replacing a selection starts a new
        // step. Characters typed after such a replacement extend that step, so its undo also
        // brings the replaced text back.
        if (typing && e.canUndo && e.undo.typing && removed.empty() && e.undo.pos + e.undo.inserted == from) {
            e.undo.inserted += s.size();
        } else {
            e.undo = UndoStep{from, std::move(removed), s.size(), typing};
        }
        e.canUndo = true;
    }
    if (user) e.modified = true;
    e.anchor = e.caret = from + s.size();
    e.desiredX = -1;
    Layout(e);
    EnsureVisible(e);
    Refresh(e);
    // Sent last, when text, lines, scroll position and caret agree, because the parent may read or
    // change the edit from within its handler.
    Notify(e, EN_CHANGE);
}

// Makes text that arrives from outside fit the edit: it ends at the first NUL, line breaks become
// CR LF in a multi-line edit and are dropped in a single-line one, and the case styles apply.
std::u32string Normalise(const Edit& e, const std::u32string& in) {
    // Without a NUL, find returns npos and substr takes the whole string.
    std::u32string s = in.substr(0, in.find(U'\0'));
    std::u32string out;
    out.reserve(s.size());
    bool multi = Multi(e);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c == U'\r' || c == U'\n') {
            if (!multi) continue;
            // The CR LF pair is consumed as one break. A lone CR or a lone LF also becomes a full
            // pair, and the rest of the file can then look for CR LF alone.
            if (c == U'\r' && i + 1 < s.size() && s[i + 1] == U'\n') ++i;
            out += U"\r\n";
            continue;
        }
        DWORD st = Style(e);
        if (st & ES_UPPERCASE) c = plat::UpperCaseChar(c);
        else if (st & ES_LOWERCASE) c = plat::LowerCaseChar(c);
        out += c;
    }
    return out;
}

// Inserts user input over the selection within the limit (and, for a single-line edit that does not
// scroll, within the width). False when nothing could go in.
bool InsertUser(Edit& e, std::u32string s, bool typing) {
    if (ReadOnly(e)) {
        MessageBeep(0);
        return false;
    }
    std::size_t a = SelMin(e), b = SelMax(e);
    // What the selection gives up counts as room: with a limit of 10, 9 characters and 2 of them
    // selected, 7 are kept and 3 may go in. A limit set below the present length gives 0 rather
    // than wrapping round, since the sizes are unsigned.
    std::size_t kept = e.text.size() - (b - a);
    std::size_t room = e.limit > kept ? e.limit - kept : 0;
    bool cut = false;
    if (s.size() > room) {
        s.resize(room);
        // never between a CR and its LF
        if (!s.empty() && s.back() == U'\r') s.pop_back();
        cut = true;
    }
    if (!Multi(e) && !(Style(e) & ES_AUTOHSCROLL)) {
        Line whole{0, e.text.size()};
        // The width the text will have without the selection; the new characters are then added
        // one by one until the next would pass the right edge. Masked input is measured by the
        // mask character, as it will be drawn.
        int used = XIn(e, whole, whole.end) - (XIn(e, whole, b) - XIn(e, whole, a));
        int width = RectWidth(e);
        std::size_t n = 0;
        for (; n < s.size(); ++n) {
            int w = Font(e).Advance(Password(e) ? e.passwordChar : s[n]);
            if (used + w > width) break;
            used += w;
        }
        if (n < s.size()) {
            s.resize(n);
            cut = true;
        }
    }
    if (cut) MessageBeep(0);
    // An empty insertion over a selection still goes on and deletes it. With no selection either,
    // returning here avoids an undo step and an EN_CHANGE for no change.
    if (s.empty() && a == b) return false;
    Replace(e, a, b, s, true, typing);
    return true;
}

void Copy(Edit& e) {
    // A masked edit never puts its text on the clipboard. An empty selection returns too, which
    // leaves the present clipboard content in place.
    if (Password(e) || SelMin(e) == SelMax(e)) return;
    plat::SetClipboardText(plat::Utf32ToUtf8(e.text.substr(SelMin(e), SelMax(e) - SelMin(e))));
}

void Clear(Edit& e) {
    if (ReadOnly(e) || SelMin(e) == SelMax(e)) return;
    Replace(e, SelMin(e), SelMax(e), U"", true, false);
}

void Paste(Edit& e) {
    std::optional<std::string> t = plat::ClipboardText();
    if (!t) return;
    std::u32string s = plat::Utf8ToUtf32(*t);
    // A single-line edit takes the first line, as the platform's does: the lines after it joined onto it
    // would make another value ("120", "135.5", "98" would become 120135.598).
    if (!Multi(e)) s.resize(std::min(s.size(), s.find_first_of(U"\r\n")));
    InsertUser(e, Normalise(e, s), false);
}

bool Undo(Edit& e) {
    if (!e.canUndo || ReadOnly(e)) return false;
    // After typing "abc" at 0 the step is pos 0, removed "", inserted 3. Undo takes the three
    // characters out and stores pos 0, removed "abc", inserted 0; the next undo puts them back.
    // The stored step is not marked as typing, so later input cannot merge into it.
    UndoStep u = std::move(e.undo);
    std::size_t end = std::min(e.text.size(), u.pos + u.inserted);
    std::u32string putIn = u.removed;
    // The reverse step, so a second undo redoes.
    e.undo = UndoStep{u.pos, e.text.substr(u.pos, end - u.pos), putIn.size(), false};
    e.text.replace(u.pos, end - u.pos, putIn);
    e.modified = true;
    // The text put back is left selected, with the caret at its end.
    e.anchor = u.pos;
    e.caret = u.pos + putIn.size();
    Layout(e);
    EnsureVisible(e);
    Refresh(e);
    Notify(e, EN_CHANGE);
    return true;
}

// ---- moves -----------------------------------------------------------------------------------------

std::size_t Prev(const Edit& e, std::size_t p) {
    if (p == 0) return 0;
    if (p >= 2 && e.text[p - 1] == U'\n' && e.text[p - 2] == U'\r') return p - 2;
    return p - 1;
}
std::size_t Next(const Edit& e, std::size_t p) {
    if (p >= e.text.size()) return e.text.size();
    if (e.text[p] == U'\r' && p + 1 < e.text.size() && e.text[p + 1] == U'\n') return p + 2;
    return p + 1;
}
// A word is a run of non-blanks: Ctrl+Right goes to the start of the next word, Ctrl+Left to the
// start of this or the previous one.
std::size_t WordRight(const Edit& e, std::size_t p) {
    std::size_t n = e.text.size();
    while (p < n && !IsBlank(e.text[p])) ++p;
    while (p < n && IsBlank(e.text[p])) ++p;
    return p;
}
// CR and LF count as blanks, so word moves cross line breaks. In "one  two" with two blanks,
// Ctrl+Right from 1 goes to 5, and Ctrl+Left from 7 returns to 5.
std::size_t WordLeft(const Edit& e, std::size_t p) {
    while (p > 0 && IsBlank(e.text[p - 1])) --p;
    while (p > 0 && !IsBlank(e.text[p - 1])) --p;
    return p;
}

// Moves the caret, taking the anchor along unless extend is set. Vertical moves pass keepColumn so
// that a passage through a short line does not lose the column; other moves forget it.
void MoveTo(Edit& e, std::size_t pos, bool extend, bool keepColumn = false) {
    if (!keepColumn) e.desiredX = -1;
    SetSelection(e, extend ? e.anchor : pos, pos);
}

// Returns the position delta lines away that is nearest to the remembered column, without moving
// the caret. Targets beyond the first or last line are clamped, and if that leaves the same line
// the caret stays where it is.
std::size_t LineMove(Edit& e, long delta) {
    std::size_t li = LineOf(e, e.caret);
    const Line& cur = e.lines[li];
    if (e.desiredX < 0) e.desiredX = AlignOffset(e, cur) + XIn(e, cur, e.caret);
    long target = std::clamp<long>(long(li) + delta, 0, long(e.lines.size()) - 1);
    if (target == long(li)) return e.caret;
    const Line& l = e.lines[std::size_t(target)];
    int rel = e.desiredX - AlignOffset(e, l);
    int cx = 0;
    for (std::size_t i = l.start; i < l.end; ++i) {
        int w = Advance(e, i, cx);
        if (rel < cx + (w + 1) / 2) return i;
        cx += w;
    }
    // On a soft wrap l.end is already the start of the following line, so returning it would put
    // the caret one line too low. The position before the last character keeps it on the target
    // line.
    if (std::size_t(target) + 1 < e.lines.size() && e.lines[std::size_t(target) + 1].start == l.end &&
        l.end > l.start)
        return l.end - 1;
    return l.end;
}

void KeyDown(Edit& e, int vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool multi = Multi(e);
    bool hasSel = e.anchor != e.caret;
    switch (vk) {
        case VK_LEFT:
            // A plain arrow with a selection only collapses it to the edge on that side. With Ctrl
            // the word move starts from the caret instead, and with Shift the selection is
            // extended.
            if (!shift && hasSel && !ctrl) MoveTo(e, SelMin(e), false);
            else MoveTo(e, ctrl ? WordLeft(e, e.caret) : Prev(e, e.caret), shift);
            return;
        case VK_RIGHT:
            if (!shift && hasSel && !ctrl) MoveTo(e, SelMax(e), false);
            else MoveTo(e, ctrl ? WordRight(e, e.caret) : Next(e, e.caret), shift);
            return;
        case VK_UP:
            // In a single-line edit Up and Down act as Left and Right by one character, though
            // they do not collapse a selection to its edge first.
            if (!multi) MoveTo(e, Prev(e, e.caret), shift);
            else MoveTo(e, LineMove(e, -1), shift, true);
            return;
        case VK_DOWN:
            if (!multi) MoveTo(e, Next(e, e.caret), shift);
            else MoveTo(e, LineMove(e, 1), shift, true);
            return;
        case VK_PRIOR:
        case VK_NEXT:
            if (multi) {
                long page = long(VisibleLines(e));
                MoveTo(e, LineMove(e, vk == VK_PRIOR ? -page : page), shift, true);
            }
            return;
        case VK_HOME:
            if (ctrl || !multi) MoveTo(e, 0, shift);
            else MoveTo(e, e.lines[LineOf(e, e.caret)].start, shift);
            return;
        case VK_END:
            if (ctrl || !multi) MoveTo(e, e.text.size(), shift);
            else MoveTo(e, e.lines[LineOf(e, e.caret)].end, shift);
            return;
        case VK_DELETE:
            // Handled before the read-only test, so in a read-only edit Shift+Delete still copies;
            // Clear then does nothing.
            if (shift) {  // Shift+Delete cuts
                Copy(e);
                if (!Password(e)) Clear(e);
                return;
            }
            if (ReadOnly(e)) {
                MessageBeep(0);
                return;
            }
            if (hasSel) Clear(e);
            else if (e.caret < e.text.size()) Replace(e, e.caret, Next(e, e.caret), U"", true, false);
            return;
        case VK_INSERT:
            if (ctrl) Copy(e);
            else if (shift) Paste(e);
            return;
        default: break;
    }
    // Clipboard keys by their virtual key, so they work whatever the keyboard layout.
    if (ctrl && !shift && GetKeyState(VK_MENU) >= 0) {
        switch (vk) {
            case 'C': Copy(e); return;
            case 'X':
                if (!Password(e)) {
                    Copy(e);
                    Clear(e);
                }
                return;
            case 'V': Paste(e); return;
            case 'Z': Undo(e); return;
            case 'A':
                e.desiredX = -1;
                SetSelection(e, 0, e.text.size());
                return;
            default: return;
        }
    }
}

void Char(Edit& e, char32_t c) {
    if (c == 8) {  // Backspace
        if (ReadOnly(e)) {
            MessageBeep(0);
            return;
        }
        if (e.anchor != e.caret) Clear(e);
        else if (e.caret > 0) Replace(e, Prev(e, e.caret), e.caret, U"", true, false);
        return;
    }
    if (c == 13) {
        // Enter is inserted here whatever ES_WANTRETURN says; that style acts earlier, through the
        // answer to WM_GETDLGCODE. Returning for a single-line edit keeps the CR out of the text.
        if (Multi(e)) InsertUser(e, U"\r\n", true);
        return;
    }
    if (c == 9) {
        if (Multi(e)) InsertUser(e, U"\t", true);
        return;
    }
    // Other control characters (Ctrl+letters, Esc) are not text; the clipboard keys act on the key.
    if (c < 32 || c == 127) return;
    // This filter sees typed characters only; Paste and EM_REPLACESEL do not pass through Char.
    if ((Style(e) & ES_NUMBER) && !(c >= U'0' && c <= U'9')) {
        MessageBeep(0);
        return;
    }
    InsertUser(e, Normalise(e, std::u32string(1, c)), true);
}

// Selects the run of blanks or non-blanks around pos without crossing a line break: in "one two"
// position 5 selects [4, 7). At the end of the text there is no character at pos, so the one
// before decides which kind of run it is.
void SelectWordAt(Edit& e, std::size_t pos) {
    std::size_t n = e.text.size();
    std::size_t a = pos, b = pos;
    bool blank = pos < n ? IsBlank(e.text[pos]) : (pos > 0 && IsBlank(e.text[pos - 1]));
    if (pos == n && pos > 0) blank = IsBlank(e.text[pos - 1]);
    while (a > 0 && IsBlank(e.text[a - 1]) == blank && e.text[a - 1] != U'\n') --a;
    while (b < n && IsBlank(e.text[b]) == blank && e.text[b] != U'\r') ++b;
    e.desiredX = -1;
    SetSelection(e, a, b);
}

// ---- painting --------------------------------------------------------------------------------------

void DrawRun(Edit& e, HDC dc, const Line& l, std::size_t a, std::size_t b, int x0, int y, bool selected,
             gdi::COLORREF fg, gdi::COLORREF bg) {
    if (a >= b) return;
    // Only the characters inside the format rectangle are drawn, so a long line costs what shows.
    std::string s;
    std::vector<int> dx;
    int x = XIn(e, l, a);
    int first = -1, end = x;
    for (std::size_t i = a; i < b; ++i) {
        int w = Advance(e, i, x);
        // Keeps a character that shows even partly. Layout positions only grow along the line, so
        // the first one beyond the right edge ends the loop.
        if (x0 + x + w > e.rect.left && x0 + x < e.rect.right) {
            if (first < 0) first = x;
            char32_t c = e.text[i] == U'\t' ? U' ' : Shown(e, e.text[i]);
            plat::AppendUtf8(s, c);
            // The measured advances are passed to ExtTextOut, so the glyphs stand exactly where
            // CaretPoint and PosFromPoint expect them. A tab becomes one space with the tab's full
            // advance, and s and dx stay in step with one entry per character.
            dx.push_back(w);
            end = x + w;
        } else if (x0 + x >= e.rect.right) {
            break;
        }
        x += w;
    }
    if (first < 0) return;
    gdi::SetTextColor(dc, fg);
    if (selected) {
        gdi::SetBkColor(dc, bg);
        gdi::SetBkMode(dc, gdi::OPAQUE);
        RECT r{x0 + first, y, x0 + end, y + LineHeight(e)};
        gdi::ExtTextOut(dc, x0 + first, y, gdi::ETO_OPAQUE, &r, s, dx.data());
    } else {
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::ExtTextOut(dc, x0 + first, y, 0, nullptr, s, dx.data());
    }
}

void Paint(Edit& e) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(e.h, ps);
    if (!dc) return;
    RECT client;
    GetClientRect(e.h, client);
    bool enabled = IsWindowEnabled(e.h);
    bool readOnly = ReadOnly(e);
    gdi::SetTextColor(dc, gdi::ColorToRGB(enabled ? gdi::clWindowText : gdi::clGrayText));
    gdi::SetBkColor(dc, gdi::ColorToRGB(gdi::clWindow));
    gdi::SelectObject(dc, e.font ? e.font : gdi::GetStockObject(gdi::DEFAULT_GUI_FONT));
    // The text colour, background colour and font are set on dc before this call, and the text
    // colour is read back after it, so a colour chosen during the call is used for unselected
    // text. Disabled and read-only edits ask with the static message.
    gdi::HBRUSH brush = native::ControlColor(e.h, dc, (readOnly || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                             gdi::COLOR_WINDOW);
    gdi::FillRect(dc, client, brush);
    gdi::COLORREF fg = gdi::GetTextColor(dc);
    gdi::IntersectClipRect(dc, e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
    int lh = LineHeight(e);
    if (e.text.empty() && !e.cue.empty() && (!e.focused || e.cueWhenFocused)) {
        gdi::SetTextColor(dc, gdi::ColorToRGB(gdi::clGrayText));
        gdi::SetBkMode(dc, gdi::TRANSPARENT);
        gdi::TextOut(dc, e.rect.left, e.rect.top, plat::Utf32ToUtf8(e.cue));
    } else {
        bool showSel = e.focused || (Style(e) & ES_NOHIDESEL);
        // A hidden selection becomes the empty range at 0, which the clamp below turns into the
        // line start, so the whole line is drawn as plain text.
        std::size_t sa = showSel ? SelMin(e) : 0, sb = showSel ? SelMax(e) : 0;
        gdi::COLORREF hiFg = gdi::ColorToRGB(gdi::clHighlightText), hiBg = gdi::ColorToRGB(gdi::clHighlight);
        std::size_t vis = VisibleLines(e) + 1;
        for (std::size_t li = e.topLine; li < e.lines.size() && li < e.topLine + vis; ++li) {
            const Line& l = e.lines[li];
            int y = e.rect.top + int(li - e.topLine) * lh;
            int x0 = e.rect.left + AlignOffset(e, l) - e.scrollX;
            // Cuts the selection to this line: for the line [10, 20) and a selection [5, 14) the
            // three runs are empty, [10, 14) highlighted and [14, 20) plain. DrawRun returns at
            // once for an empty run.
            std::size_t a = std::clamp(sa, l.start, l.end), b = std::clamp(sb, l.start, l.end);
            DrawRun(e, dc, l, l.start, a, x0, y, false, fg, 0);
            DrawRun(e, dc, l, a, b, x0, y, true, hiFg, hiBg);
            DrawRun(e, dc, l, b, l.end, x0, y, false, fg, 0);
        }
    }
    EndPaint(e.h, ps);
}

// Scrolls the view only; caret and selection stay where they are, possibly out of sight, until a
// later EnsureVisible brings the caret back.
void VScroll(Edit& e, int code) {
    if (!Multi(e)) return;
    long top = long(e.topLine);
    long page = long(VisibleLines(e));
    long maxTop = std::max<long>(0, long(e.lines.size()) - page);
    switch (code) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = maxTop; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            GetScrollInfo(e.h, SB_VERT, si);
            top = code == SB_THUMBTRACK ? si.nTrackPos : si.nPos;
            break;
        }
        default: return;
    }
    top = std::clamp<long>(top, 0, maxTop);
    if (std::size_t(top) == e.topLine) return;
    e.topLine = std::size_t(top);
    Refresh(e);
}

// Replaces the whole content without going through Replace: the character limit is not applied,
// undo is disabled and the modified flag is cleared, so the new text counts as the starting state.
// The parent still gets EN_CHANGE.
void SetText(Edit& e, const char* t) {
    e.text = Normalise(e, plat::Utf8ToUtf32(t ? t : ""));
    // Normalise applied the case styles; text set by code keeps its case only without them.
    e.anchor = e.caret = 0;
    e.scrollX = 0;
    e.topLine = 0;
    e.canUndo = false;
    e.modified = false;
    e.desiredX = -1;
    Layout(e);
    Refresh(e);
    Notify(e, EN_CHANGE);
}

void CopyOut(const std::string& s, WPARAM size, LPARAM buf, LRESULT& n) {
    char* out = reinterpret_cast<char*>(buf);
    if (!out || size == 0) {
        n = 0;
        return;
    }
    // One byte is reserved for the final NUL, and n does not count it. The two-byte "é" with a
    // size of 2 leaves room for one byte; the loop moves back to 0 and an empty string is
    // returned.
    std::size_t len = std::min<std::size_t>(s.size(), size - 1);
    // never cut inside a UTF-8 sequence
    while (len > 0 && len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) --len;
    std::copy(s.begin(), s.begin() + std::ptrdiff_t(len), out);
    out[len] = '\0';
    n = LRESULT(len);
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Edit* ep = Get(h);
    if (msg == WM_NCCREATE) {
        auto e = std::make_unique<Edit>();
        // Needed before Normalise, which reads the window style through this handle.
        e->h = h;
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
        // The window now owns the state; WM_NCDESTROY takes it back into a unique_ptr.
        SetProp(h, kProp, LONG_PTR(e.release()));
        ep = Get(h);
        if (cs) ep->text = Normalise(*ep, plat::Utf8ToUtf32(cs->name));
        DefWindowProc(h, msg, wp, lp);
        Layout(*ep);
        return 1;
    }
    if (!ep) return DefWindowProc(h, msg, wp, lp);
    Edit& e = *ep;
    switch (msg) {
        case WM_NCDESTROY: {
            // The property goes first, so a message arriving during the default handling finds no
            // state. owned is destroyed only after DefWindowProc has returned.
            RemoveProp(h, kProp);
            std::unique_ptr<Edit> owned(ep);
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_SIZE:
            Layout(e);
            EnsureVisible(e);
            Refresh(e);
            return 0;
        case WM_PAINT: Paint(e); return 0;
        case WM_ERASEBKGND: return 1;  // WM_PAINT fills the whole client area
        case WM_ENABLE: InvalidateRect(h, nullptr, true); return 0;
        case WM_SETFONT:
            e.font = gdi::HFONT(wp);
            // Must come before FontMargin, which measures through the cached instance. The margins
            // in turn must be set before Layout, because they define the default format rectangle.
            e.fi.reset();
            if (e.leftFollowsFont) e.marginLeft = FontMargin(e);
            if (e.rightFollowsFont) e.marginRight = FontMargin(e);
            Layout(e);
            EnsureVisible(e);
            if (e.focused) {
                // The caret's height is fixed when it is created, so a new line height needs a new
                // caret.
                CreateCaret(h, 0, 1, LineHeight(e));
                ShowCaret(h);
            }
            if (lp) Refresh(e);
            return 0;
        case WM_GETFONT: return LRESULT(e.font);
        case WM_SETTEXT: SetText(e, reinterpret_cast<const char*>(lp)); return 1;
        // Counts UTF-8 bytes without the NUL, to match what WM_GETTEXT writes: one "é" gives 2.
        // The EM_ positions and the limit count characters instead.
        case WM_GETTEXTLENGTH: return LRESULT(plat::Utf32ToUtf8(e.text).size());
        case WM_GETTEXT: {
            LRESULT n = 0;
            CopyOut(plat::Utf32ToUtf8(e.text), wp, lp, n);
            return n;
        }
        case WM_GETDLGCODE: {
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            if (Multi(e)) {
                code |= DLGC_WANTALLKEYS;
                // Enter belongs to the dialog unless the edit wants returns; Escape always does (the edit
                // does nothing with it, so a dialog is cancelled from a multi-line field too).
                auto* m = reinterpret_cast<const MSG*>(lp);
                if (m && m->message == WM_KEYDOWN &&
                    ((m->wParam == WPARAM(VK_RETURN) && !(Style(e) & ES_WANTRETURN)) || m->wParam == WPARAM(VK_ESCAPE)))
                    code &= ~LRESULT(DLGC_WANTALLKEYS);
            }
            return code;
        }
        case WM_SETFOCUS:
            e.focused = true;
            CreateCaret(h, 0, 1, LineHeight(e));
            UpdateCaret(e);
            ShowCaret(h);
            InvalidateRect(h, nullptr, true);
            Notify(e, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            e.focused = false;
            e.dragging = false;
            DestroyCaret();
            InvalidateRect(h, nullptr, true);
            Notify(e, EN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            // A multi-line edit keeps Esc from the dialog manager (it wants all keys), so inside a dialog
            // it hands Esc on itself: the dialog is asked to close, as its close box would.
            if (int(wp) == VK_ESCAPE && Multi(e) && GetParent(h) && GetClassName(GetParent(h)) == "#32770") {
                PostMessage(GetParent(h), WM_CLOSE, 0, 0);
                return 0;
            }
            KeyDown(e, int(wp));
            return 0;
        case WM_CHAR: Char(e, char32_t(wp)); return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            // SetFocus makes this and other windows run their focus handlers, and one of them may
            // destroy the edit; e would then refer to freed memory.
            if (!Get(h)) return 0;
            std::size_t pos = Valid(e, PosFromPoint(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
            e.desiredX = -1;
            SetSelection(e, (wp & MK_SHIFT) ? e.anchor : pos, pos);
            e.dragging = true;
            // Capture keeps the mouse messages coming while the pointer is outside the window, so
            // the drag goes on and its button release is seen.
            SetCapture(h);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (e.dragging && (wp & MK_LBUTTON)) {
                std::size_t pos = Valid(e, PosFromPoint(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
                SetSelection(e, e.anchor, pos);
            }
            return 0;
        case WM_LBUTTONUP:
            if (e.dragging) {
                e.dragging = false;
                if (GetCapture() == h) ReleaseCapture();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            SelectWordAt(e, Valid(e, PosFromPoint(e, GET_X_LPARAM(lp), GET_Y_LPARAM(lp))));
            return 0;
        // Capture can also be taken away without a button release; the drag must end then too.
        case WM_CAPTURECHANGED: e.dragging = false; return 0;
        case WM_MOUSEWHEEL:
            if (Multi(e)) {
                // The high word is signed, so it has to pass through int16_t for a turn towards
                // the user to come out negative. A delta of 240 is 2 notches and scrolls 6 lines
                // up.
                int notches = int(std::int16_t(HIWORD(wp))) / 120;
                for (int i = 0; i < std::abs(notches) * kWheelLines; ++i) VScroll(e, notches > 0 ? SB_LINEUP : SB_LINEDOWN);
                return 0;
            }
            return DefWindowProc(h, msg, wp, lp);
        case WM_VSCROLL: VScroll(e, int(LOWORD(wp))); return 0;
        case WM_CUT:
            if (!Password(e)) {
                Copy(e);
                Clear(e);
            }
            return 0;
        case WM_COPY: Copy(e); return 0;
        case WM_PASTE: Paste(e); return 0;
        case WM_CLEAR: Clear(e); return 0;
        case WM_UNDO:
        case EM_UNDO: return Undo(e) ? 1 : 0;
        case EM_CANUNDO: return e.canUndo ? 1 : 0;
        case EM_EMPTYUNDOBUFFER: e.canUndo = false; return 0;
        case EM_GETSEL: {
            std::size_t a = SelMin(e), b = SelMax(e);
            if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
            if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(b);
            // The packed result has 16 bits per end and stops at 65535; the two pointers receive
            // the positions as DWORDs.
            return LRESULT((std::min<std::size_t>(b, 0xFFFF) << 16) | std::min<std::size_t>(a, 0xFFFF));
        }
        case EM_SETSEL: {
            long a = long(std::intptr_t(wp)), b = long(lp);
            if (a == -1) {  // no selection; the caret stays
                SetSelection(e, e.caret, e.caret);
                return 0;
            }
            std::size_t n = e.text.size();
            // A negative end means the end of the text, so (0, -1) selects everything. The first
            // value becomes the anchor and the second the caret, even when the second is smaller.
            std::size_t sa = a < 0 ? n : std::min<std::size_t>(std::size_t(a), n);
            std::size_t sb = b < 0 ? n : std::min<std::size_t>(std::size_t(b), n);
            e.desiredX = -1;
            SetSelection(e, sa, sb);
            return 0;
        }
        case EM_REPLACESEL: {
            // Works without the read-only test of InsertUser, so the program can write to an edit
            // the user cannot change. Text over the limit is dropped without a beep.
            std::u32string s = Normalise(e, plat::Utf8ToUtf32(lp ? reinterpret_cast<const char*>(lp) : ""));
            std::size_t a = SelMin(e), b = SelMax(e);
            std::size_t kept = e.text.size() - (b - a);
            std::size_t room = e.limit > kept ? e.limit - kept : 0;
            if (s.size() > room) s.resize(room);
            Replace(e, a, b, s, wp != 0, false);
            return 0;
        }
        // A limit below the present length does not shorten the text; it only stops further input.
        case EM_LIMITTEXT: e.limit = wp == 0 ? kMaxLimit : std::min<std::size_t>(wp, kMaxLimit); return 0;
        case EM_SETREADONLY: {
            DWORD s = Style(e);
            SetWindowLongPtr(h, GWL_STYLE, LONG_PTR(wp ? (s | ES_READONLY) : (s & ~DWORD(ES_READONLY))));
            InvalidateRect(h, nullptr, true);
            return 1;
        }
        case EM_SETMARGINS: {
            // EC_USEFONTINFO as a value makes that margin follow the font again.
            auto set = [&](unsigned v, int& margin, bool& follows) {
                follows = v == EC_USEFONTINFO;
                margin = follows ? FontMargin(e) : int(v);
            };
            if (wp & EC_LEFTMARGIN) set(LOWORD(std::uintptr_t(lp)), e.marginLeft, e.leftFollowsFont);
            if (wp & EC_RIGHTMARGIN) set(HIWORD(std::uintptr_t(lp)), e.marginRight, e.rightFollowsFont);
            // The margins act through DefaultRect, so they change the layout only while no
            // explicit format rectangle is set.
            Layout(e);
            EnsureVisible(e);
            Refresh(e);
            return 0;
        }
        case EM_GETMARGINS: return MAKELPARAM(e.marginLeft, e.marginRight);
        case EM_GETRECT:
            if (lp) *reinterpret_cast<RECT*>(lp) = e.rect;
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (lp) {
                e.rect = *reinterpret_cast<const RECT*>(lp);
                e.explicitRect = true;
            } else {
                // A null pointer returns to the rectangle derived from client area and margins,
                // which the Layout below computes.
                e.explicitRect = false;
            }
            Layout(e);
            EnsureVisible(e);
            // EM_SETRECTNP differs only in not repainting; the caret still moves to its new place.
            if (msg == EM_SETRECT) Refresh(e);
            else UpdateCaret(e);
            return 0;
        case EM_SCROLLCARET:
            EnsureVisible(e);
            Refresh(e);
            return 1;
        case EM_GETLINECOUNT: return LRESULT(e.lines.size());
        case EM_GETMODIFY: return e.modified ? 1 : 0;
        case EM_SETMODIFY: e.modified = wp != 0; return 0;
        case EM_SETPASSWORDCHAR:
            e.passwordChar = char32_t(wp);
            {
                DWORD s = Style(e);
                // The style bit follows the character, because Password tests both. The mask has
                // its own width, so text positions change and the layout must be redone.
                SetWindowLongPtr(h, GWL_STYLE, LONG_PTR(wp ? (s | ES_PASSWORD) : (s & ~DWORD(ES_PASSWORD))));
            }
            Layout(e);
            EnsureVisible(e);
            Refresh(e);
            return 0;
        case EM_SETCUEBANNER:
            e.cueWhenFocused = wp != 0;
            e.cue = plat::Utf8ToUtf32(lp ? reinterpret_cast<const char*>(lp) : "");
            InvalidateRect(h, nullptr, true);
            return 1;
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace

void RegisterEditClass() {
    WNDCLASS c;
    // Without this class style the system sends a second WM_LBUTTONDOWN in place of
    // WM_LBUTTONDBLCLK, and the word selection would never run.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = EditProc;
    c.cursor = kCursorIBeam;
    c.background = gdi::clNone;
    c.lpszClassName = kEditClass;
    RegisterClass(c);
}

}  // namespace ui::win
