// The class library's edit, memo, labeled and mask edit, list box and combo box on the native classes,
// with the application's key pipeline (AppHarness on NullHost, fixed-metric fonts: tmHeight 12 for
// the default font): OnChange and the other events, re-creation keeping text, selection, items and the
// modified flag, AutoSize and AutoSelect, MaxLength in characters, memo lines, the bound label's place,
// mask validation, the combo's subclassed edit part, and the classes' property tables in a form file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/test_support/scripted_services.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/native/combobox.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using ui::test::ssAlt;
using ui::test::ssCtrl;
using ui::test::ssShift;

// Receives the controls' events.
struct Sink : TObject {
    std::vector<std::string> log;
    // Item 0 is recorded as 0 whether selected or not, since -0 equals 0, so a test that checks
    // the selection needs a later item selected.
    std::vector<int> drawn;
    std::vector<int> measured;
    void Change(TObject*) { log.push_back("change"); }
    void Click(TObject*) { log.push_back("click"); }
    void DblClick(TObject*) { log.push_back("dblclick"); }
    void DropDown(TObject*) { log.push_back("dropdown"); }
    void CloseUp(TObject*) { log.push_back("closeup"); }
    void Enter(TObject*) { log.push_back("enter"); }
    void Exit(TObject*) { log.push_back("exit"); }
    // The combo's key press reaches its edit's characters.
    void KeyPress(TObject*, char32_t& k) {
        // The key comes by reference, so the new value is what goes on to the edit part; other
        // keys pass unchanged.
        if (k == U'a') k = U'б';
    }
    void Draw(TWinControl*, int index, TRect, TOwnerDrawState state) {
        drawn.push_back(state.Contains(odSelected) ? -index : index);
    }
    void Measure(TWinControl*, int index, int& height) {
        measured.push_back(index);
        // The height differs for each item and from any ItemHeight the tests set, so a measured
        // height shows which index was asked for: item 1 gives 21.
        height = 20 + index;
    }
};

// A combo that logs what its edit part's procedure sees.
class TLoggingCombo : public TComboBox {
    KV_OBJECT(TLoggingCombo, TComboBox)
public:
    using TComboBox::TComboBox;
    static void Describe(ClassBuilder<TLoggingCombo>&) {}
    int chars = 0;

protected:
    // Sees the edit part's messages ahead of the base class. Returning without the base call drops
    // the message, so whatever isn't swallowed must be passed on.
    void EditWndProc(TMessage& m) override {
        if (m.Msg == WM_CHAR) {
            // Counted before the test for '#', so a swallowed character is counted too.
            ++chars;
            if (m.WParam == '#') return;  // swallowed before the edit
        }
        TComboBox::EditWndProc(m);
    }
};

// A mask edit that reports instead of raising.
class TQuietMaskEdit : public TMaskEdit {
    KV_OBJECT(TQuietMaskEdit, TMaskEdit)
public:
    using TMaskEdit::TMaskEdit;
    static void Describe(ClassBuilder<TQuietMaskEdit>&) {}
    int errors = 0;

protected:
    // Leaves out the base call, so ValidateEdit returns normally and the failures can be counted;
    // a plain TMaskEdit throws EDBEditError instead.
    void ValidateError() override { ++errors; }
};

// Gives each test a shown, borderless form, the key and mouse harness, and one sink for events.
// The helpers drain the message queue after each action, so a test can check its results on the
// next line.
class EditControls : public ::testing::Test {
protected:
    EditControls() {
        RegisterEditClasses();
        RegisterListClasses();
        RegisterClass<TLoggingCombo>();
        RegisterClass<TQuietMaskEdit>();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    // A height of 0 keeps the height the control has once it is parented, which lets the tests
    // check the automatic height; a nonzero one is set as given.
    template <class T> T* Add(int x, int y, int w = 120, int ht = 0) {
        T* c = NewComponent<T>(form);
        c->SetParent(form);
        c->SetBounds(x, y, w, ht ? ht : c->GetHeight());
        h.Drain();
        return c;
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    // Moves the focus by code, not by a key; tests that depend on keyboard focus send VK_TAB
    // through Key instead.
    void Focus(TWinControl* c) {
        c->SetFocus();
        h.Drain();
    }
    TNotifyEvent On(void (Sink::*member)(TObject*)) { return TNotifyEvent::Of(&sink, member); }

    // Declared first, so it is built before the constructor's body calls Application() and is
    // destroyed after the other members.
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Sink sink;
    // Another name for the sink's own log: clearing it discards what the handlers wrote so far. It
    // is bound to sink, which therefore stands before it.
    std::vector<std::string>& g_log = sink.log;
};

TEST_F(EditControls, EditChangeEventsAutoSizeAndMaxLengthInCharacters) {
    auto* e = Add<TEdit>(10, 10);
    EXPECT_EQ(e->GetHeight(), 12 + 8);  // tmHeight + 8 with a client edge
    // The automatic height follows the edge at once: 20 with it, 18 without.
    e->SetCtl3D(false);
    EXPECT_EQ(e->GetHeight(), 12 + 6);
    e->SetCtl3D(true);
    e->OnChange = On(&Sink::Change);
    Focus(e);
    Type("Жук");
    EXPECT_EQ(e->GetText(), "Жук");
    // One change per typed character, though the three letters take six bytes in UTF-8.
    EXPECT_EQ(g_log.size(), 3u);
    e->SetText("ёж");
    // Text set by code runs OnChange once for the whole string, 3 + 1 = 4, and leaves the modified
    // flag off.
    EXPECT_EQ(g_log.size(), 4u);
    EXPECT_FALSE(e->GetModified());
    e->SetMaxLength(3);
    e->SelectAll();
    // The selection is replaced by the first letter, the next two fill the limit of 3, and the
    // last two are refused.
    Type("абвгд");
    EXPECT_EQ(e->GetText(), "абв");
    EXPECT_TRUE(e->GetModified());
    EXPECT_EQ(e->GetSelStart(), 3);
    e->SetSelStart(1);
    e->SetSelLength(1);
    EXPECT_EQ(e->GetSelText(), "б");
    e->SetSelText("ЮЯ");  // EM_REPLACESEL keeps within the limit
    // "а" and "в" stay and use 2 of the 3 characters, so only "Ю" of the two letters fits.
    EXPECT_EQ(e->GetText(), "аЮв");
}

TEST_F(EditControls, ColorAndFontColourReachTheNativePaintingThroughReflection) {
    auto* e = Add<TEdit>(10, 10);
    e->SetColor(gdi::clYellow);
    e->GetFont()->SetColor(gdi::clRed);
    e->SetText("Ж");
    // The pixels are read from what was painted, so the queued painting has to run first.
    h.Drain();
    // the first glyph starts at the font's margin: a third of the 7-pixel average width, 2
    EXPECT_EQ(h.Pixel(e->Handle(), 2, 1), gdi::ColorToRGB(gdi::clRed));
    EXPECT_EQ(h.Pixel(e->Handle(), 0, 0), gdi::ColorToRGB(gdi::clYellow));
    e->SetReadOnly(true);  // asked as a static then, with the same answer
    h.Drain();
    EXPECT_EQ(h.Pixel(e->Handle(), 0, 0), gdi::ColorToRGB(gdi::clYellow));
    auto* l = Add<TListBox>(10, 40, 100, 50);
    l->SetColor(gdi::clAqua);
    l->GetItems()->Add("x");
    h.Drain();
    // The only item takes the top row, 12 pixels high, so y 30 tests the empty part of the list.
    EXPECT_EQ(h.Pixel(l->Handle(), 50, 30), gdi::ColorToRGB(gdi::clAqua));
    auto* c = Add<TComboBox>(150, 10, 100);
    // This style has no edit part, so the pixel read below belongs to the combo's own face.
    c->SetStyle(csDropDownList);
    c->SetColor(gdi::clLime);
    h.Drain();
    EXPECT_EQ(h.Pixel(c->Handle(), 10, 10), gdi::ColorToRGB(gdi::clLime));
}

TEST_F(EditControls, RecreationKeepsTextSelectionAndModified) {
    auto* e = Add<TEdit>(10, 10);
    Focus(e);
    Type("Провод АС");
    e->SetSelStart(2);
    e->SetSelLength(4);
    HWND before = e->Handle();
    e->SetHideSelection(false);  // a style change re-creates the window
    // If the window were kept, the checks below would pass without testing anything, so the test
    // stops here.
    ASSERT_NE(e->Handle(), before);
    EXPECT_FALSE(IsWindow(before));
    EXPECT_EQ(e->GetText(), "Провод АС");
    EXPECT_EQ(e->GetSelStart(), 2);
    EXPECT_EQ(e->GetSelLength(), 4);
    EXPECT_TRUE(e->GetModified());
    EXPECT_EQ(GetWindowLongPtr(e->Handle(), GWL_STYLE) & ES_NOHIDESEL, ES_NOHIDESEL);
    // The text already in the edit is converted too, and the selection start stays where it was.
    e->SetCharCase(ecUpperCase);
    EXPECT_EQ(e->GetText(), "ПРОВОД АС");
    EXPECT_EQ(e->GetSelStart(), 2);

    auto* m = Add<TMemo>(10, 40, 200, 80);
    m->GetLines()->Add("первая");
    m->GetLines()->Add("вторая");
    m->SetSelStart(3);
    // Turning the wrap off needs ES_AUTOHSCROLL in the window's style; the lines and the caret
    // must come through the change.
    m->SetWordWrap(false);
    EXPECT_EQ(m->GetLines()->Count(), 2);
    EXPECT_EQ(m->GetLines()->Get(1), "вторая");
    EXPECT_EQ(m->GetSelStart(), 3);
    EXPECT_EQ(GetWindowLongPtr(m->Handle(), GWL_STYLE) & ES_AUTOHSCROLL, ES_AUTOHSCROLL);
}

TEST_F(EditControls, AutoSelectOnKeyboardFocusAndPasswordAndReadOnly) {
    auto* a = Add<TEdit>(10, 10);
    auto* b = Add<TEdit>(10, 40);
    b->SetText("выделить");
    Focus(a);
    // The focus arrives by keyboard, so AutoSelect selects all 8 letters.
    Key(VK_TAB);
    ASSERT_TRUE(b->Focused());
    EXPECT_EQ(b->GetSelStart(), 0);
    EXPECT_EQ(b->GetSelLength(), 8);
    b->SetAutoSelect(false);
    b->SetSelStart(2);
    // Back to the first edit and forward again: b gets the focus by keyboard a second time, now
    // with AutoSelect off, and nothing is selected.
    Key(VK_TAB, {ssShift});
    Key(VK_TAB);
    EXPECT_EQ(b->GetSelLength(), 0);

    b->SetPasswordChar(U'•');
    EXPECT_EQ(b->GetPasswordChar(), U'•');
    EXPECT_EQ(GetWindowLongPtr(b->Handle(), GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);
    b->SetReadOnly(true);
    // b still has the focus, so the key reaches it and is refused because it is read-only.
    Type("x");
    EXPECT_EQ(b->GetText(), "выделить");
    b->SetReadOnly(false);
    // A zero character means no password, and the style bit goes with it.
    b->SetPasswordChar(0);
    EXPECT_EQ(GetWindowLongPtr(b->Handle(), GWL_STYLE) & ES_PASSWORD, 0);
}

TEST_F(EditControls, MemoLinesAndItsSpecialKeys) {
    auto* m = Add<TMemo>(10, 10, 200, 100);
    m->GetLines()->SetText("один\r\nдва\r\n");
    // The final line break ends the second line and does not start a third, so the memo's text
    // comes back without it.
    EXPECT_EQ(m->GetText(), "один\r\nдва");
    EXPECT_EQ(m->GetLines()->Count(), 2);
    m->GetLines()->Insert(1, "полтора");
    m->GetLines()->Delete(0);
    EXPECT_EQ(m->GetText(), "полтора\r\nдва");
    // The lines' text ends every line with a break, the last one too, unlike the memo's own text
    // above.
    EXPECT_EQ(m->GetLines()->GetText(), "полтора\r\nдва\r\n");
    EXPECT_THROW(m->GetLines()->Get(5), plat::EListError);
    Add<TEdit>(10, 150);  // somewhere for Tab to go
    Focus(m);
    // 7 is the length of "полтора", so the caret is at the end of the first line and Enter adds an
    // empty line after it, making 3.
    m->SetSelStart(7);
    Key(VK_RETURN);  // wanted by a memo
    EXPECT_EQ(m->GetLines()->Count(), 3);
    m->SetWantReturns(false);
    Key(VK_RETURN);
    EXPECT_EQ(m->GetLines()->Count(), 3);
    Key(VK_TAB);  // without WantTabs, Tab moves the focus
    EXPECT_FALSE(m->Focused());
}

TEST_F(EditControls, LabeledEditPlacesItsLabel) {
    auto* e = Add<TLabeledEdit>(50, 60, 100);
    e->GetEditLabel()->SetCaption("Пролёт");
    TBoundLabel* l = e->GetEditLabel();
    // The label is a child of the form, not of the edit, so the edit has to pass its moves and its
    // visibility on to it.
    EXPECT_EQ(l->GetParent(), form);
    EXPECT_EQ(l->GetWidth(), 6 * 7);
    // Above the edit with a gap of 3: 6 letters of 7 make it 42 wide, and its 12 rows run from 45
    // to 57.
    EXPECT_EQ(l->BoundsRect(), (TRect{50, 60 - 12 - 3, 50 + 42, 60 - 3}));
    e->SetLabelPosition(lpLeft);
    // To the left, it ends 3 before the edit, from x 5 to 47, and is centred on the edit's height
    // of 20: (20 - 12) / 2 = 4 gives 64 to 76.
    EXPECT_EQ(l->BoundsRect(), (TRect{50 - 42 - 3, 60 + (20 - 12) / 2, 50 - 3, 60 + (20 - 12) / 2 + 12}));
    e->SetLeft(70);
    EXPECT_EQ(l->GetLeft(), 70 - 42 - 3);
    e->SetVisible(false);
    EXPECT_FALSE(l->GetVisible());
}

// The label is drawn over its parent like any label: its glyphs (fixed-metric boxes one pixel narrower
// than the 7-pixel advance) in the font's colour, the column between them the parent's colour.
TEST_F(EditControls, LabeledEditsLabelIsDrawnOnItsParentsColour) {
    form->SetColor(gdi::clMoneyGreen);
    auto* e = Add<TLabeledEdit>(80, 60, 100);
    e->GetEditLabel()->SetCaption("AB");
    e->GetEditLabel()->GetFont()->SetColor(gdi::clNavy);
    h.Drain();
    const TRect l = e->GetEditLabel()->BoundsRect();
    ASSERT_EQ(l.Width(), 14);
    const int y = l.top + 6;
    // Read through the form's window in the form's coordinates, since the label paints on its
    // parent. Columns 0 to 5 are the first glyph, 6 the gap, 7 to 12 the second glyph, 13 the gap.
    EXPECT_EQ(h.Pixel(form->Handle(), l.left + 0, y), gdi::ColorToRGB(gdi::clNavy));
    EXPECT_EQ(h.Pixel(form->Handle(), l.left + 6, y), gdi::ColorToRGB(gdi::clMoneyGreen));
    EXPECT_EQ(h.Pixel(form->Handle(), l.left + 7, y), gdi::ColorToRGB(gdi::clNavy));
    EXPECT_EQ(h.Pixel(form->Handle(), l.left + 13, y), gdi::ColorToRGB(gdi::clMoneyGreen));
}

TEST_F(EditControls, MaskEditWithoutMaskIsTheEditAndValidatesWithOne) {
    auto* e = Add<TQuietMaskEdit>(10, 10);
    e->SetText("anything");
    e->ValidateEdit();
    EXPECT_EQ(e->errors, 0);
    // The C++ literal holds a single backslash: two digits, a literal "-", two letters, then the
    // fields after the semicolons.
    e->SetEditMask("00\\-LL;1;_");
    e->SetText("12-АБ");
    e->ValidateEdit();
    EXPECT_EQ(e->errors, 0);
    // The "-" stands where the second digit is required, so there is exactly one error.
    e->SetText("1-АБ");
    e->ValidateEdit();
    EXPECT_EQ(e->errors, 1);
    auto* plain = Add<TMaskEdit>(10, 40);
    plain->SetEditMask("000");
    plain->SetText("12");
    EXPECT_THROW(plain->ValidateEdit(), EDBEditError);
    // An empty mask fits only empty text here, although the control without a mask accepts
    // anything. "9" also takes a blank, ">" uses up no character, "\L" is the letter itself, and
    // text longer than its mask, such as "12" for "0", fails.
    struct Case {
        const char* text;
        const char* mask;
        bool fits;
    } cases[] = {{"", "", true},          {"abc", "", false},     {"7", "9", true},       {" ", "9", true},
                 {"x", "9", false},       {"Ж", "L", true},       {"5", "L", false},      {"a5", "AA", true},
                 {"+1", "#0", true},      {"12:30", "00:00", true}, {"12.30", "00:00", false},
                 {"ab", ">LL", true},     {"L", "\\L", true},     {"12", "0", false}};
    for (const Case& c : cases) EXPECT_EQ(TextFitsMask(c.text, c.mask), c.fits) << c.text << " / " << c.mask;
}

TEST_F(EditControls, ListBoxItemsBeforeAndAfterTheWindowAndItsEvents) {
    // Made without Add, so it has no parent and no window yet: the items, their order and the
    // index are held by the control.
    auto* l = NewComponent<TListBox>(form);
    l->SetSorted(true);
    l->GetItems()->Add("медь");
    l->GetItems()->Add("алюминий");
    l->GetItems()->Add("Бронза");
    // The index counts in sorted order, which ignores case: "алюминий", "Бронза", "медь". So 1 is
    // "Бронза", though it was added last.
    l->SetItemIndex(1);
    EXPECT_FALSE(l->HandleAllocated());
    EXPECT_EQ(l->GetItems()->Get(0), "алюминий");
    l->SetParent(form);
    l->SetBounds(10, 10, 120, 60);
    h.Drain();
    ASSERT_TRUE(l->HandleAllocated());
    EXPECT_EQ(SendMessage(l->Handle(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(l->GetItemIndex(), 1);
    EXPECT_EQ(l->GetItems()->Get(1), "Бронза");
    l->OnClick = On(&Sink::Click);
    l->OnDblClick = On(&Sink::DblClick);
    // y 27 lies in the third row, 24 to 35, so item 2 is chosen.
    h.Click(l->Handle(), 5, 2 * 12 + 3);
    h.Drain();
    EXPECT_EQ(l->GetItemIndex(), 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"click"}));
    HWND before = l->Handle();
    l->SetStyle(lbOwnerDrawFixed);
    ASSERT_NE(l->Handle(), before);
    EXPECT_EQ(l->GetItems()->Count(), 3);
    EXPECT_EQ(l->GetItemIndex(), 2);
    l->OnDrawItem = TDrawItemEvent::Of(&sink, &Sink::Draw);
    // Asks for a full repaint now that the handler is set; each item is drawn once, and the
    // selected one, 2, is logged negative.
    l->Invalidate();
    h.Drain();
    EXPECT_EQ(sink.drawn, (std::vector<int>{0, 1, -2}));
    EXPECT_EQ(l->ItemAtPos({5, 20}, true), 1);
    // y 59 is inside the box but below the last item, and with true as the second argument that
    // gives -1.
    EXPECT_EQ(l->ItemAtPos({5, 59}, true), -1);
}

TEST_F(EditControls, ComboEventsRecreationAndTheSubclassedEdit) {
    auto* c = Add<TLoggingCombo>(10, 10, 150);
    EXPECT_EQ(c->GetHeight(), 12 + 8);
    for (const char* s : {"АС-70", "АС-95", "АС-120"}) c->GetItems()->Add(s);
    c->OnChange = On(&Sink::Change);
    c->OnClick = On(&Sink::Click);
    c->OnDropDown = On(&Sink::DropDown);
    c->OnCloseUp = On(&Sink::CloseUp);
    c->OnKeyPress = TKeyPressEvent::Of(&sink, &Sink::KeyPress);
    auto* other = Add<TEdit>(10, 100);
    // The focus is parked here before OnEnter and OnExit are set, so the log holds only the move
    // to the combo.
    Focus(other);
    c->OnEnter = On(&Sink::Enter);
    other->OnExit = On(&Sink::Exit);
    Focus(c);
    EXPECT_EQ(GetFocus(), c->EditHandle());
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit", "enter"}));  // the edit part's focus is the combo's
    g_log.clear();
    // "x" passes, "a" is turned into "б" by OnKeyPress, and "#" is counted but dropped: 3
    // characters seen, 2 changes.
    Type("xa#");
    EXPECT_EQ(c->GetText(), "xб");
    EXPECT_EQ(c->chars, 3);
    EXPECT_EQ(g_log, (std::vector<std::string>{"change", "change"}));
    g_log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_EQ(c->GetText(), "АС-70");
    EXPECT_EQ(g_log, (std::vector<std::string>{"click", "change"}));
    g_log.clear();
    Key(VK_DOWN, {ssAlt});
    EXPECT_TRUE(c->GetDroppedDown());
    // In the open list Down goes from item 0 to 1 and reports click and change at once; Enter then
    // only closes it.
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_EQ(c->GetText(), "АС-95");
    EXPECT_EQ(g_log, (std::vector<std::string>{"dropdown", "click", "change", "closeup"}));
    // Enter closed the list: it went to the combo, not to the form's default button

    c->SetSelStart(1);
    c->SetSelLength(2);
    HWND before = c->Handle();
    // The order is by characters, not by number: "1" comes before "7" and "9", so "АС-120" is
    // first and "АС-95" moves from index 1 to 2.
    c->SetSorted(true);
    ASSERT_NE(c->Handle(), before);
    EXPECT_EQ(c->GetItems()->Count(), 3);
    EXPECT_EQ(c->GetItems()->Get(0), "АС-120");  // sorted again by the new window
    EXPECT_EQ(c->GetText(), "АС-95");
    EXPECT_EQ(c->GetSelStart(), 1);
    EXPECT_EQ(c->GetSelLength(), 2);

    c->SetStyle(csDropDownList);
    EXPECT_EQ(c->EditHandle(), 0u);
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(c->GetText(), "АС-95");
    Focus(c);
    // Focusing the combo may log "enter", so the log is cleared after it and holds only what Home
    // causes.
    g_log.clear();
    Key(VK_HOME);
    EXPECT_EQ(c->GetText(), "АС-120");
    EXPECT_EQ(g_log, (std::vector<std::string>{"click", "change"}));
    c->SetItemIndex(-1);  // by code: no events
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_EQ(c->GetText(), "");
}

TEST_F(EditControls, ComboItemsAndIndexSurviveBeforeCreationAndOwnerDrawMeasures) {
    auto* c = NewComponent<TComboBox>(form);
    c->SetStyle(csOwnerDrawVariable);
    c->GetItems()->Add("a");
    c->GetItems()->Add("b");
    c->SetItemIndex(1);
    c->SetItemHeight(18);
    // Set before the parent, because the heights are asked for while the window is being made and
    // filled; a handler set later would miss that.
    c->OnMeasureItem = TMeasureItemEvent::Of(&sink, &Sink::Measure);
    c->SetParent(form);
    c->SetBounds(10, 10, 150, 30);
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 1);
    // 18 + 8 = 26 replaces the 30 given to SetBounds. The handler is not run for the face, so only
    // items 0 and 1 are measured.
    EXPECT_EQ(c->GetHeight(), 18 + 8);  // the face: the item height asked for item -1
    EXPECT_EQ(sink.measured, (std::vector<int>{0, 1}));
    EXPECT_EQ(SendMessage(c->ListHandle(), LB_GETITEMHEIGHT, 1, 0), 21);
}

TEST_F(EditControls, ControlsReadFromAFormFile) {
    // Items.Strings stands before ItemIndex, so index 1 already has an item when it is read. The
    // dotted EditLabel names set properties of the label through its edit.
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TEdit E { Left = 8  Top = 8  Width = 100  Height = 21  MaxLength = 5  PasswordChar = "*"  TabOrder = 0
    Text = "пароль" }
  TMemo M { Left = 8  Top = 40  Width = 100  Height = 60  Lines.Strings = ("строка 1" "строка 2")
    ScrollBars = ssVertical  TabOrder = 1  WordWrap = False }
  TComboBox C { Left = 120  Top = 8  Width = 100  Height = 21  Style = csDropDownList  ItemHeight = 13
    TabOrder = 2  Items.Strings = ("один" "два")  ItemIndex = 1 }
  TLabeledEdit L { Left = 120  Top = 60  Width = 100  Height = 21  EditLabel.Width = 35  EditLabel.Height = 13
    EditLabel.Caption = "Метка"  LabelPosition = lpLeft  TabOrder = 3 }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "edits.form");
    auto* e = dynamic_cast<TEdit*>(f->FindComponent("E"));
    auto* m = dynamic_cast<TMemo*>(f->FindComponent("M"));
    auto* c = dynamic_cast<TComboBox*>(f->FindComponent("C"));
    auto* l = dynamic_cast<TLabeledEdit*>(f->FindComponent("L"));
    // A cast gives null when the component is missing or of another class, so this checks both
    // before the pointers are used.
    ASSERT_TRUE(e && m && c && l);
    EXPECT_EQ(c->GetItemIndex(), 1);  // kept by the control until its window exists
    f->Show();
    h.Drain();
    EXPECT_EQ(e->GetMaxLength(), 5);
    EXPECT_EQ(e->GetPasswordChar(), U'*');
    EXPECT_EQ(e->GetText(), "пароль");
    EXPECT_EQ(m->GetLines()->Count(), 2);
    EXPECT_EQ(m->GetScrollBars(), ssVertical);
    EXPECT_FALSE(m->GetWordWrap());
    EXPECT_EQ(c->GetStyle(), csDropDownList);
    EXPECT_EQ(c->GetItemIndex(), 1);
    EXPECT_EQ(c->GetText(), "два");
    EXPECT_EQ(l->GetEditLabel()->GetCaption(), "Метка");
    EXPECT_EQ(l->GetLabelPosition(), lpLeft);
    // Written back, the label is part of the edit, not a component of the form.
    std::string written = WriteComponentText(*f);
    EXPECT_NE(written.find("EditLabel.Caption = "), std::string::npos);
    EXPECT_EQ(written.find("SubLabel"), std::string::npos);
    EXPECT_NE(written.find("PasswordChar = \"*\""), std::string::npos);
    EXPECT_EQ(written.find("ItemIndex = -1"), std::string::npos);
}

}  // namespace
