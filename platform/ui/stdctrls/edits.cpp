// The edit controls of the class library on the native EDIT class. The window holds the text, the
// selection, the limit and the modified flag while it exists; the control keeps them across a
// re-creation (DestroyWnd saves, CreateWnd gives back). Notifications arrive reflected as CN_COMMAND,
// colours as CN_CTLCOLOREDIT / CN_CTLCOLORSTATIC.
#include "platform/ui/stdctrls/edits.h"

#include <algorithm>

#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/objects/classbuilder.h"
#include "platform/win/native/edit.h"

namespace ui {

using namespace ui::win;

namespace {

// The positions in these lists equal the enumerator values, so ecLowerCase is entry 2 and lpRight
// entry 3; a change of an enum's order in the header has to be made here too.
const std::vector<std::string> kBorderNames{"bsNone", "bsSingle"};
const std::vector<std::string> kCharCaseNames{"ecNormal", "ecUpperCase", "ecLowerCase"};
const std::vector<std::string> kScrollNames{"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
const std::vector<std::string> kLabelPositionNames{"lpAbove", "lpBelow", "lpLeft", "lpRight"};

// A font whose handle gives no metrics counts as 13 pixels high, the same fallback
// TBoundLabel::AdjustBounds uses.
int FontLineHeight(TFont* font) {
    auto fi = gdi::FontOf(font->Handle());
    return fi ? fi->Metrics().tmHeight : 13;
}

// The lines of a memo, read from and written to its text.
class TMemoStrings : public TStrings {
public:
    // Runs inside the memo's own initialiser list, so it may only store the pointer. The memo owns
    // this object through lines_, hence the pointer stays valid for as long as the strings exist.
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
    // Nothing is cached: the text is fetched and split on each call, so a loop over Count and Get
    // splits the whole text again for every line.
    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int index) const override {
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
        return lines[static_cast<std::size_t>(index)];
    }
    // A value that itself holds a CR LF becomes several lines, because the next Split sees only
    // the joined text.
    void Put(int index, const std::string& s) override {
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
        lines[static_cast<std::size_t>(index)] = s;
        Join(lines);
    }
    void Insert(int index, const std::string& s) override {
        auto lines = Split();
        // Unlike Get, Put and Delete, an index equal to the count is allowed and appends:
        // inserting "c" at 2 into "a\r\nb" gives "a\r\nb\r\nc".
        if (index < 0 || index > static_cast<int>(lines.size()))
            throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void Delete(int index) override {
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
        lines.erase(lines.begin() + index);
        Join(lines);
    }
    void Clear() override { memo_->SetText(""); }
    void SetText(const std::string& text) override {
        // One change of the text, not one per line; a final line break ends the last line.
        std::string t = text;
        // The pair is tested first so that it goes as one break. Only one break is taken off:
        // "a\r\nb\r\n" becomes two lines, while "a\r\n\r\n" becomes "a\r\n", which still has an
        // empty second line.
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
        else if (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        memo_->SetText(t);
    }

private:
    // A text "a\r\nb" has two lines; "" none; "a\r\n" two (the second empty).
    std::vector<std::string> Split() const {
        std::string t = memo_->GetText();
        std::vector<std::string> out;
        if (t.empty()) return out;
        std::size_t start = 0;
        while (true) {
            // Only the CR LF pair separates lines; a lone CR or LF stays inside its line.
            std::size_t e = t.find("\r\n", start);
            if (e == std::string::npos) {
                // The rest after the last separator is always a line. For "a\r\n" start is 3, the
                // size of the text, where substr is still valid and yields the empty second line.
                out.push_back(t.substr(start));
                break;
            }
            out.push_back(t.substr(start, e - start));
            start = e + 2;
        }
        return out;
    }
    // The reverse of Split: separators go between lines and not after the last one, so a split and
    // join leaves the text as it was. The whole text is then set in one go.
    void Join(const std::vector<std::string>& lines) {
        std::string t;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) t += "\r\n";
            t += lines[i];
        }
        memo_->SetText(t);
    }
    // Not owned; the memo owns this object.
    TCustomMemo* memo_;
};

}  // namespace

// ---- TCustomEdit ------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    controlStyle_ = TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
    SetBounds(0, 0, 121, 25);
    SetDefaultTabStop(true);
    SetParentColor(false);
    SetColor(gdi::clWindow);
    // The qualified call skips this class's override, which would adjust the height as well; that
    // is done once, in the next step.
    TControl::SetAutoSize(true);
    // Replaces the height of 25 above by one taken from the font: a line height of 13 gives 21
    // with Ctl3D and 19 without.
    AdjustHeight();
}

TCustomEdit::~TCustomEdit() = default;

// The defaults stated here match the member initialisers in the header and the values the
// constructor sets. Change both places together, or a new control will differ from its declared
// defaults.
void TCustomEdit::Describe(ClassBuilder<TCustomEdit>& c) {
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("AutoSize", &TCustomEdit::GetAutoSize, &TCustomEdit::SetAutoSize).Default(true);
    // Read, kept and written back: form files of the original set them; they change nothing here.
    c.Property("ImeMode", &TWinControl::GetImeMode, &TWinControl::SetImeMode).Enum(kImeModeNames).Default(imDontCare);
    c.Property("ImeName", &TWinControl::GetImeName, &TWinControl::SetImeName);
    c.Property("OEMConvert", &TCustomEdit::GetOEMConvert, &TCustomEdit::SetOEMConvert).Default(false);
    c.Property("ParentCtl3D", &TControl::GetParentCtl3D, &TControl::SetParentCtl3D).Default(true);
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle)
        .Enum(kBorderNames)
        .Default(bsSingle);
    c.Property("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Enum(kCharCaseNames).Default(ecNormal);
    c.Property("HideSelection", &TCustomEdit::GetHideSelection, &TCustomEdit::SetHideSelection).Default(true);
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    c.Property("PasswordChar", &TCustomEdit::GetPasswordCharText, &TCustomEdit::SetPasswordCharText).Default("");
    c.Property("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    c.Property("Text", &TCustomEdit::GetText, &TCustomEdit::SetText);
    c.Event("OnChange", &TCustomEdit::OnChange);
    c.Message(CN_COMMAND, &TCustomEdit::CNCommand);
    c.Message(CN_CTLCOLOREDIT, &TCustomEdit::CNCtlColor);
    // A native edit asks for its colours with the static message while it is disabled or
    // read-only, so both messages need the same handler to keep the control's own colours.
    c.Message(CN_CTLCOLORSTATIC, &TCustomEdit::CNCtlColor);
    c.Message(CM_FONTCHANGED, &TCustomEdit::CMFontChangedEdit);
    c.Message(CM_ENABLEDCHANGED, &TCustomEdit::CMEnabledChangedEdit);
}

// Translates the fields into window styles, so it takes effect only when a window is created.
// Setters for border, case and HideSelection therefore re-create the window, while ReadOnly and
// PasswordChar message the living window and rely on these lines for the next one.
void TCustomEdit::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    p.nativeClass = kEditClass;
    p.style |= ES_AUTOHSCROLL;
    if (borderStyle_ == bsSingle) {
        // The two kinds of border differ in thickness, which is why AdjustHeight adds 8 pixels for
        // the client edge and 6 for the plain border.
        if (GetCtl3D()) p.exStyle |= WS_EX_CLIENTEDGE;
        else p.style |= WS_BORDER;
    }
    if (!hideSelection_) p.style |= ES_NOHIDESEL;
    if (charCase_ == ecUpperCase) p.style |= ES_UPPERCASE;
    if (charCase_ == ecLowerCase) p.style |= ES_LOWERCASE;
    if (readOnly_) p.style |= ES_READONLY;
    if (passwordChar_ != 0) p.style |= ES_PASSWORD;
}

void TCustomEdit::CreateWnd() {
    // While this is set, CNCommand drops EN_CHANGE, so text arriving in the new window does not
    // fire OnChange. The catch below clears it too; otherwise a failed creation would silence
    // OnChange for good.
    creatingHandle_ = true;
    try {
        TWinControl::CreateWnd();
        HWND h = Handle();
        SendMessage(h, EM_LIMITTEXT, WPARAM(maxLength_), 0);
        if (passwordChar_ != 0) SendMessage(h, EM_SETPASSWORDCHAR, WPARAM(passwordChar_), 0);
        // Follows the inherited creation, since from then on the window and not modified_ holds
        // the flag.
        SendMessage(h, EM_SETMODIFY, modified_ ? 1 : 0, 0);
        // EM_SETSEL takes start and end, not a length: a saved start of 2 and length of 3 are sent
        // as 2 and 5.
        if (savedSelStart_ >= 0) SendMessage(h, EM_SETSEL, WPARAM(savedSelStart_), LPARAM(savedSelStart_ + savedSelLength_));
        // The saved selection is used once; a later creation without a save before it leaves the
        // selection alone.
        savedSelStart_ = -1;
    } catch (...) {
        creatingHandle_ = false;
        throw;
    }
    creatingHandle_ = false;
}

// The state has to be read before the inherited call, which takes the window away. Without a
// window the fields already hold the current values and are left untouched.
void TCustomEdit::DestroyWnd() {
    if (HandleAllocated()) {
        modified_ = SendMessage(Handle(), EM_GETMODIFY, 0, 0) != 0;
        savedSelStart_ = GetSelStart();
        savedSelLength_ = GetSelLength();
    }
    TWinControl::DestroyWnd();
}

void TCustomEdit::CNCommand(TMessage& m) {
    // The high word of WParam carries the notification code; the other codes are ignored here.
    if (HIWORD(m.WParam) == EN_CHANGE && !creatingHandle_) Change();
}

void TCustomEdit::CNCtlColor(TMessage& m) {
    auto dc = static_cast<gdi::HDC>(m.WParam);
    gdi::SetTextColor(dc, gdi::ColorToRGB(GetFont()->GetColor()));
    gdi::SetBkColor(dc, gdi::ColorToRGB(GetColor()));
    // Both colours are needed: the background colour fills the cells behind the characters, the
    // returned brush the rest of the edit's area.
    m.Result = static_cast<std::intptr_t>(Brush()->Handle());
}

void TCustomEdit::CMFontChangedEdit(TMessage& m) {
    Inherited(m);
    AdjustHeight();
}

void TCustomEdit::CMEnabledChangedEdit(TMessage& m) {
    Inherited(m);
    if (HandleAllocated()) InvalidateRect(Handle(), nullptr, true);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
    // A click that brings the focus places the caret itself, so the selection is not widened then.
    // The multiline style is read from the window, which keeps memos out without a virtual method.
    if (autoSelect_ && !controlState_.Contains(csLButtonDown) && HandleAllocated() &&
        !(GetWindowLongPtr(Handle(), GWL_STYLE) & ES_MULTILINE))
        SelectAll();
    TWinControl::DoEnter();
}

// Does nothing without a border, so a bsNone edit keeps the height it has. The comparison before
// SetBounds avoids a needless move when the font's line height has not changed.
void TCustomEdit::AdjustHeight() {
    if (!GetAutoSize() || borderStyle_ == bsNone) return;
    int h = FontLineHeight(GetFont()) + (GetCtl3D() ? 8 : 6);
    if (GetHeight() != h) SetBounds(GetLeft(), GetTop(), GetWidth(), h);
}

void TCustomEdit::SetAutoSize(bool v) {
    TControl::SetAutoSize(v);
    AdjustHeight();
}

void TCustomEdit::SetBorderStyle(TFormBorderStyle v) {
    // Every style other than bsNone is folded into bsSingle before the comparison, so assigning
    // another form border style to an edit with a border does not re-create the window.
    if (v != bsNone) v = bsSingle;
    if (borderStyle_ == v) return;
    borderStyle_ = v;
    RecreateWnd();
    AdjustHeight();
}

void TCustomEdit::SetCtl3D(bool v) {
    if (GetCtl3D() == v) return;
    // The flag must be stored before the re-creation and the height, as CreateParams and
    // AdjustHeight both read it.
    TWinControl::SetCtl3D(v);
    RecreateWnd();
    AdjustHeight();
}

// An unchanged value returns early to spare a re-creation. The field is set before RecreateWnd
// because CreateParams takes the style from it; the other setters that re-create the window follow
// the same order.
void TCustomEdit::SetCharCase(TEditCharCase v) {
    if (charCase_ == v) return;
    charCase_ = v;
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool v) {
    if (hideSelection_ == v) return;
    hideSelection_ = v;
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int v) {
    // Negative values become 0, which means no limit. Without a window the value waits for
    // CreateWnd to send it.
    maxLength_ = std::max(0, v);
    if (HandleAllocated()) SendMessage(Handle(), EM_LIMITTEXT, WPARAM(maxLength_), 0);
}

// While a window exists modified_ may be out of date; it is refreshed in DestroyWnd and handed to
// the next window by CreateWnd.
bool TCustomEdit::GetModified() {
    if (HandleAllocated()) return SendMessage(Handle(), EM_GETMODIFY, 0, 0) != 0;
    return modified_;
}

void TCustomEdit::SetModified(bool v) {
    if (HandleAllocated()) SendMessage(Handle(), EM_SETMODIFY, v ? 1 : 0, 0);
    else modified_ = v;
}

void TCustomEdit::SetPasswordChar(char32_t v) {
    if (passwordChar_ == v) return;
    passwordChar_ = v;
    if (HandleAllocated()) {
        SendMessage(Handle(), EM_SETPASSWORDCHAR, WPARAM(v), 0);
        // The characters already on screen have to be drawn again in their new form.
        Invalidate();
    }
}

std::string TCustomEdit::GetPasswordCharText() const {
    std::string s;
    if (passwordChar_ != 0) plat::AppendUtf8(s, passwordChar_);
    return s;
}

void TCustomEdit::SetPasswordCharText(const std::string& v) {
    std::u32string u = plat::Utf8ToUtf32(v);
    // Only the first character counts: "*x" gives '*', and an empty string turns masking off.
    SetPasswordChar(u.empty() ? 0 : u[0]);
}

void TCustomEdit::SetReadOnly(bool v) {
    if (readOnly_ == v) return;
    readOnly_ = v;
    if (HandleAllocated()) SendMessage(Handle(), EM_SETREADONLY, v ? 1 : 0, 0);
}

// The positions come back through the two pointers at full width; the message's packed result has
// just 16 bits for each.
int TCustomEdit::GetSelStart() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(&a), LPARAM(&b));
    return int(a);
}

// Start and end are sent equal, so any selection collapses to a caret. Set SelStart first and
// SelLength after it: 2 then 3 selects positions 2 to 5, while the reverse order loses the length.
void TCustomEdit::SetSelStart(int v) { SendMessage(Handle(), EM_SETSEL, WPARAM(std::max(0, v)), LPARAM(std::max(0, v))); }

int TCustomEdit::GetSelLength() {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(&a), LPARAM(&b));
    return int(b - a);
}

void TCustomEdit::SetSelLength(int v) {
    DWORD a = 0, b = 0;
    SendMessage(Handle(), EM_GETSEL, WPARAM(&a), LPARAM(&b));
    // The start stays and only the end moves. The sum is made in 64 bits so that a large length
    // cannot overflow.
    SendMessage(Handle(), EM_SETSEL, WPARAM(a), LPARAM(std::int64_t(a) + std::max(0, v)));
}

std::string TCustomEdit::GetSelText() {
    // Selection positions count characters but the text is UTF-8, so it is cut as UTF-32. In "äb"
    // the selection at 1 of length 1 is "b", whereas byte 1 lies inside the "ä".
    std::u32string t = plat::Utf8ToUtf32(GetText());
    std::size_t a = std::size_t(GetSelStart()), n = std::size_t(GetSelLength());
    // substr throws for a start beyond the end; a length that reaches too far is simply cut.
    if (a > t.size()) return {};
    return plat::Utf32ToUtf8(t.substr(a, n));
}

// With nothing selected the text is inserted at the caret. The 0 in WParam means the replacement
// cannot be undone.
void TCustomEdit::SetSelText(const std::string& v) { SendMessage(Handle(), EM_REPLACESEL, 0, LPARAM(v.c_str())); }

void TCustomEdit::SelectAll() {
    if (HandleAllocated()) SendMessage(Handle(), EM_SETSEL, 0, -1);
}

void TCustomEdit::ClearSelection() { SendMessage(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessage(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessage(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessage(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() { SendMessage(Handle(), WM_UNDO, 0, 0); }
// Without a window there is no undo history, so the answer is false.
bool TCustomEdit::CanUndo() { return HandleAllocated() && SendMessage(Handle(), EM_CANUNDO, 0, 0) != 0; }
void TCustomEdit::ClearUndo() {
    if (HandleAllocated()) SendMessage(Handle(), EM_EMPTYUNDOBUFFER, 0, 0);
}
void TCustomEdit::Clear() { SetText(""); }

// ---- TBoundLabel and TCustomLabeledEdit ----------------------------------------------------------------

TBoundLabel::TBoundLabel(TComponent* owner) : TGraphicControl(owner) {
    SetName("SubLabel");
    SetBounds(0, 0, 0, 0);
}

void TBoundLabel::Describe(ClassBuilder<TBoundLabel>& c) {
    c.Property("Caption", &TBoundLabel::GetCaption, &TBoundLabel::SetCaption);
    c.Message(CM_TEXTCHANGED, &TBoundLabel::CMTextChangedLabel);
    c.Message(CM_FONTCHANGED, &TBoundLabel::CMFontChangedLabel);
}

// A caption with line breaks (CR LF, LF or CR) is drawn in lines, as a label draws it: the size is the
// widest line by the lines' height.
void TBoundLabel::AdjustBounds() {
    auto fi = gdi::FontOf(GetFont()->Handle());
    const std::u32string text = plat::Utf8ToUtf32(GetCaption());
    int w = 0, line = 0, lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        if (ch == U'\r' || ch == U'\n') {
            // A CR LF pair is one break. "ab\r\nc" with advances of 7 and a line height of 13
            // measures 14 by 26; an empty caption is 0 wide and one line high.
            if (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            ++lines;
            line = 0;
            continue;
        }
        line += fi ? fi->Advance(ch) : 0;
        w = std::max(w, line);
    }
    int h = (fi ? fi->Metrics().tmHeight : 13) * lines;
    if (w != GetWidth() || h != GetHeight()) SetBounds(GetLeft(), GetTop(), w, h);
    // Done even when the size is unchanged, since PlaceLabel compares positions itself. A label
    // with a different kind of owner is only resized.
    if (auto* edit = dynamic_cast<TCustomLabeledEdit*>(Owner())) edit->PlaceLabel();
}

// Drawn over its parent, as a label: the canvas's handle carries neither font nor background mode.
void TBoundLabel::Paint() {
    gdi::HDC dc = Canvas()->GetHandle();
    gdi::HGDIOBJ oldFont = gdi::SelectObject(dc, GetFont()->Handle());
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::ColorToRGB(GetFont()->GetColor()));
    gdi::RECT r{0, 0, GetWidth(), GetHeight()};
    gdi::DrawText(dc, GetCaption(), -1, r, gdi::DT_NOCLIP);
    // Puts the previous font back so that the canvas's handle does not keep the label's font
    // selected.
    gdi::SelectObject(dc, oldFont);
}

void TBoundLabel::CMTextChangedLabel(TMessage& m) {
    Inherited(m);
    AdjustBounds();
    // A new caption may have the same size as the old one, in which case AdjustBounds moves
    // nothing and would cause no redraw.
    Invalidate();
}

void TBoundLabel::CMFontChangedLabel(TMessage& m) {
    Inherited(m);
    AdjustBounds();
}

TCustomLabeledEdit::TCustomLabeledEdit(TComponent* owner) : TCustomEdit(owner) {
    label_ = NewComponent<TBoundLabel>(this);
    // The label can be freed apart from the edit; Notification then clears label_, which is why
    // its users test for null.
    label_->FreeNotification(this);
}

TCustomLabeledEdit::~TCustomLabeledEdit() = default;

void TCustomLabeledEdit::Describe(ClassBuilder<TCustomLabeledEdit>& c) {
    c.Property("EditLabel", &TCustomLabeledEdit::GetEditLabel, nullptr).SubComponent();
    c.Property("LabelPosition", &TCustomLabeledEdit::GetLabelPosition, &TCustomLabeledEdit::SetLabelPosition)
        .Enum(kLabelPositionNames)
        .Default(lpAbove);
    c.Property("LabelSpacing", &TCustomLabeledEdit::GetLabelSpacing, &TCustomLabeledEdit::SetLabelSpacing).Default(3);
    // The label is a sibling on the same parent and not a child of the edit, so visibility and
    // enabling have to be passed on by hand.
    c.Message(CM_VISIBLECHANGED, &TCustomLabeledEdit::CMVisibleChangedLabeled);
    c.Message(CM_ENABLEDCHANGED, &TCustomLabeledEdit::CMEnabledChangedLabeled);
}

// For an edit at (100, 50) of 121 by 21, a label of 30 by 13 and a spacing of 3, the label goes to
// (100, 34) above, (100, 74) below, (67, 54) left and (224, 54) right. Left and right centre it
// vertically.
void TCustomLabeledEdit::PlaceLabel() {
    if (label_ == nullptr) return;
    int lw = label_->GetWidth(), lh = label_->GetHeight();
    int x = GetLeft(), y = GetTop();
    switch (labelPosition_) {
        case lpAbove: y = GetTop() - lh - labelSpacing_; break;
        case lpBelow: y = GetTop() + GetHeight() + labelSpacing_; break;
        case lpLeft:
            x = GetLeft() - lw - labelSpacing_;
            y = GetTop() + (GetHeight() - lh) / 2;
            break;
        case lpRight:
            x = GetLeft() + GetWidth() + labelSpacing_;
            y = GetTop() + (GetHeight() - lh) / 2;
            break;
    }
    if (x != label_->GetLeft() || y != label_->GetTop()) label_->SetBounds(x, y, lw, lh);
}

void TCustomLabeledEdit::SetLabelPosition(TLabelPosition v) {
    labelPosition_ = v;
    PlaceLabel();
}

void TCustomLabeledEdit::SetLabelSpacing(int v) {
    labelSpacing_ = v;
    PlaceLabel();
}

void TCustomLabeledEdit::SetBounds(int left, int top, int width, int height) {
    // The inherited call comes first because PlaceLabel reads the edit's new position and size.
    TCustomEdit::SetBounds(left, top, width, height);
    PlaceLabel();
}

void TCustomLabeledEdit::SetParent(TWinControl* parent) {
    TCustomEdit::SetParent(parent);
    if (label_ != nullptr) {
        label_->SetParent(parent);
        label_->SetVisible(GetVisible());
        PlaceLabel();
    }
}

void TCustomLabeledEdit::Notification(TComponent* component, TOperation operation) {
    TCustomEdit::Notification(component, operation);
    if (component == label_ && operation == opRemove) label_ = nullptr;
}

void TCustomLabeledEdit::CMVisibleChangedLabeled(TMessage& m) {
    Inherited(m);
    if (label_ != nullptr) label_->SetVisible(GetVisible());
}

void TCustomLabeledEdit::CMEnabledChangedLabeled(TMessage& m) {
    Inherited(m);
    if (label_ != nullptr) label_->SetEnabled(GetEnabled());
}

// ---- TCustomMaskEdit -------------------------------------------------------------------------------------

bool TextFitsMask(const std::string& text, const std::string& mask) {
    // Walks mask and text side by side. With "!L0-\A;1" only "!L0-\A" counts: '!' is skipped, then
    // "x5-A" matches letter, digit, literal '-' and literal 'A', and fits; "x5-" fails because the
    // missing fourth place reads as a blank.
    std::u32string m = plat::Utf8ToUtf32(mask.substr(0, mask.find(';')));
    std::u32string t = plat::Utf8ToUtf32(text);
    // A letter is a character whose upper and lower case differ, so characters of scripts without
    // case do not count as letters.
    auto isLetter = [](char32_t c) { return plat::UpperCaseChar(c) != plat::LowerCaseChar(c); };
    auto isDigit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
    std::size_t ti = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        char32_t mc = m[i];
        if (mc == U'!' || mc == U'>' || mc == U'<') continue;
        bool literal = false;
        // A backslash at the very end of the mask has nothing to escape and is compared as a
        // literal itself.
        if (mc == U'\\' && i + 1 < m.size()) {
            mc = m[++i];
            literal = true;
        }
        // Text that is too short is read as if padded with blanks: "1" fits the mask "99" but not
        // "00".
        char32_t c = ti < t.size() ? t[ti] : U' ';
        ++ti;
        bool blank = c == U' ';
        if (literal) {
            if (c != mc) return false;
            continue;
        }
        switch (mc) {
            case U'L': if (!isLetter(c)) return false; break;
            case U'l': if (!blank && !isLetter(c)) return false; break;
            case U'A': if (!isLetter(c) && !isDigit(c)) return false; break;
            case U'a': if (!blank && !isLetter(c) && !isDigit(c)) return false; break;
            case U'C': if (blank) return false; break;
            case U'c': break;
            case U'0': if (!isDigit(c)) return false; break;
            case U'9': if (!blank && !isDigit(c)) return false; break;
            case U'#': if (!blank && !isDigit(c) && c != U'+' && c != U'-') return false; break;
            default: if (c != mc) return false; break;
        }
    }
    // ti has advanced once per mask place, even past the end of the text, so this fails only for
    // text longer than the mask.
    return ti >= t.size();
}

void TCustomMaskEdit::Describe(ClassBuilder<TCustomMaskEdit>& c) {
    c.Property("EditMask", &TCustomMaskEdit::GetEditMask, &TCustomMaskEdit::SetEditMask);
}

void TCustomMaskEdit::ValidateEdit() {
    if (IsMasked() && !TextFitsMask(GetText(), editMask_)) ValidateError();
}

void TCustomMaskEdit::ValidateError() {
    MessageBeep(0);
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::DoExit() {
    // When ValidateError throws, the inherited exit handling does not run. A descendant whose
    // ValidateError returns normally lets the exit go on.
    ValidateEdit();
    TCustomEdit::DoExit();
}

// ---- TCustomMemo -------------------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this)) {
    controlStyle_.Exclude(csFixedHeight);
    // Turns off what the TCustomEdit constructor turned on; otherwise a font change would shrink
    // the memo to the height of one line through AdjustHeight.
    TControl::SetAutoSize(false);
    SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::Describe(ClassBuilder<TCustomMemo>& c) {
    c.Property("Alignment", &TCustomMemo::GetAlignment, &TCustomMemo::SetAlignment)
        .Enum(kAlignmentNames)
        .Default(taLeftJustify);
    // Described again because a memo's default differs from the edit's.
    c.Property("AutoSize", &TCustomMemo::GetAutoSize, &TCustomMemo::SetAutoSize).Default(false);
    c.Property("Lines", &TCustomMemo::GetLines, &TCustomMemo::SetLines);
    c.Property("ScrollBars", &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars).Enum(kScrollNames).Default(ssNone);
    c.Property("WantReturns", &TCustomMemo::GetWantReturns, &TCustomMemo::SetWantReturns).Default(true);
    c.Property("WantTabs", &TCustomMemo::GetWantTabs, &TCustomMemo::SetWantTabs).Default(false);
    c.Property("WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap).Default(true);
    c.Message(WM_GETDLGCODE, &TCustomMemo::WMGetDlgCode);
}

void TCustomMemo::CreateParams(TCreateParams& p) {
    TCustomEdit::CreateParams(p);
    // The inherited method has set these for a single line. A multiline edit wraps only without
    // ES_AUTOHSCROLL, so that style returns below when WordWrap is off.
    p.style &= ~DWORD(ES_AUTOHSCROLL | ES_PASSWORD);
    p.style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (!wordWrap_) p.style |= ES_AUTOHSCROLL;
    if (alignment_ == taRightJustify) p.style |= ES_RIGHT;
    if (alignment_ == taCenter) p.style |= ES_CENTER;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) p.style |= WS_HSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) p.style |= WS_VSCROLL;
}

void TCustomMemo::SetAlignment(TAlignment v) {
    if (alignment_ == v) return;
    alignment_ = v;
    RecreateWnd();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
    if (scrollBars_ == v) return;
    scrollBars_ = v;
    RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool v) {
    if (wordWrap_ == v) return;
    wordWrap_ = v;
    RecreateWnd();
}

void TCustomMemo::WMGetDlgCode(TMessage& m) {
    Inherited(m);
    // WANTTAB sends the Tab key to the memo instead of moving the focus. Both branches write the
    // bit, so the result does not depend on what the inherited handler answered.
    if (wantTabs_) m.Result |= DLGC_WANTTAB;
    else m.Result &= ~std::intptr_t(DLGC_WANTTAB);
    // Without this bit the Enter key is left to the form's own key handling.
    if (!wantReturns_) m.Result &= ~std::intptr_t(DLGC_WANTALLKEYS);
}

void TCustomMemo::KeyPress(char32_t& key) {
    TCustomEdit::KeyPress(key);
    // Key 13 is Enter. It is cancelled after the inherited call, which still gets to see it, so no
    // line break enters the text.
    if (key == 13 && !wantReturns_) key = 0;
}

// ---- registration ----------------------------------------------------------------------------------------

void RegisterEditClasses() {
    RegisterClass<TCustomEdit>();
    RegisterClass<TEdit>();
    RegisterClass<TBoundLabel>();
    RegisterClass<TCustomLabeledEdit>();
    RegisterClass<TLabeledEdit>();
    RegisterClass<TCustomMaskEdit>();
    RegisterClass<TMaskEdit>();
    RegisterClass<TCustomMemo>();
    RegisterClass<TMemo>();
}

}  // namespace ui
