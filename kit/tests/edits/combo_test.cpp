// The kit's combo box through the application's input path (AppHarness on NullHost, FakeClock):
// completion of typed text with and without KeepSearchCase, Backspace, AllowEdit, the list-style search
// and its 1.5 s reset, the wheel (with the change reported when it leaves "no selection"), not-in-list,
// read-only (no typing, cutting, pasting, clicking or wheel), Enter-as-Tab, the drop-down width and
// Values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/edits/combo.h"
#include "kit/edits/edit.h"
#include "kit/edits/edits.h"
#include "kit/kit.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/menus/menus.h"
#include "platform/win/messages.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/objects/typinfo.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzComboBox;

// Derives from TObject because TNotifyEvent::Of binds a method of a TObject. Handlers append to
// one list, so a test can check the order in which events fired as well as their number.
struct Log : TObject {
    std::vector<std::string> events;
    void Change(TObject*) { events.push_back("change"); }
    void Click(TObject*) { events.push_back("click"); }
    void Match(TObject*) { events.push_back("match"); }
    void NotInList(TObject*) { events.push_back("notinlist"); }
};

class KitCombo : public ::testing::Test {
protected:
    // The harness member h is constructed before this body runs, so Application() and the form
    // have their services. The class registration comes before any component is made.
    KitCombo() {
        kit::RegisterEditsClasses();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    // Every combo made here reports to the same log, so a count doesn't tell which of two combos
    // fired. The handlers are connected after the items are added, which keeps the filling out of
    // the log.
    TQzComboBox* AddCombo(std::initializer_list<const char*> items, TComboBoxStyle style = csDropDown, int y = 10) {
        auto* c = NewComponent<TQzComboBox>(form);
        c->SetParent(form);
        c->SetStyle(style);
        // The height is read back after the style is set, so the combo keeps the height it has in
        // that style; the width is fixed at 150, which the drop-down width test relies on.
        c->SetBounds(10, y, 150, c->GetHeight());
        for (const char* s : items) c->Add(s);
        c->OnChange = TNotifyEvent::Of(&log, &Log::Change);
        c->OnClick = TNotifyEvent::Of(&log, &Log::Click);
        c->OnMatch = TNotifyEvent::Of(&log, &Log::Match);
        c->OnNotInList = TNotifyEvent::Of(&log, &Log::NotInList);
        h.Drain();
        return c;
    }
    // Drains after the key, so that an expectation on the next line sees the finished result and
    // not a message still in the queue.
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    void Focus(TWinControl* c) {
        c->SetFocus();
        h.Drain();
    }
    // Counts since the log was last cleared, not since the last step; a test that measures a
    // single step clears log.events first.
    int Count(const std::string& e) const { return int(std::count(log.events.begin(), log.events.end(), e)); }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Log log;
};

// Both items begin with "a" whatever the case, and the first in list order is taken. The typed
// part and the completed tail are told apart by the selection: after "ab" the caret part is 2
// characters and the selected "c" is 1.
TEST_F(KitCombo, TypedPrefixCompletesWithTheTailSelectedAndBackspaceShortensIt) {
    auto* c = AddCombo({"Abc", "abd"});
    Focus(c);
    Type("a");
    EXPECT_EQ(c->GetText(), "Abc");
    Type("b");
    EXPECT_EQ(c->GetText(), "Abc");
    EXPECT_EQ(c->GetSelStart(), 2);
    EXPECT_EQ(c->GetSelLength(), 1);
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_EQ(Count("match"), 1);  // the item was chosen once; the second letter kept it
    // Backspace takes a letter off the search and not just the selected tail: "ab" becomes "a",
    // which still completes to "Abc", now with "bc" selected (start 1, length 2).
    Key(VK_BACK);
    EXPECT_EQ(c->GetText(), "Abc");
    EXPECT_EQ(c->GetSelStart(), 1);
    EXPECT_EQ(c->GetSelLength(), 2);
    EXPECT_EQ(c->SearchString(), "a");
    // Typing over the completion with a letter no item continues: the typed text stays as typed.
    Type("x");
    // The "x" replaces the selected "bc". As "ax" begins no item, the text goes back to the
    // letters typed, so the capital "A" borrowed from the item is gone too.
    EXPECT_EQ(c->GetText(), "ax");
    EXPECT_EQ(c->GetSelStart(), 2);
}

TEST_F(KitCombo, KeepSearchCaseKeepsTheTypedLettersAndCyrillicCountsInCharacters) {
    auto* c = AddCombo({"Abc", "abd"});
    c->SetKeepSearchCase(true);
    Focus(c);
    // The two typed letters stay lower case and only the tail comes from the item: "ab" plus the
    // "c" of "Abc".
    Type("ab");
    EXPECT_EQ(c->GetText(), "abc");
    EXPECT_EQ(c->GetSelStart(), 2);
    EXPECT_EQ(c->GetSelLength(), 1);

    // This second combo leaves KeepSearchCase off, so the item's own capitals replace what was
    // typed. "Трос ТК" has 7 characters; 2 are typed and 5 selected, although each Cyrillic letter
    // takes two bytes in UTF-8.
    auto* w = AddCombo({"Провод АС-70", "Провод АС-95", "Трос ТК"}, csDropDown, 40);
    Focus(w);
    Type("тр");
    EXPECT_EQ(w->GetText(), "Трос ТК");
    EXPECT_EQ(w->GetSelStart(), 2);
    EXPECT_EQ(w->GetSelLength(), 5);
    // Emptying the text ends the earlier search; otherwise the next letters would continue "тр".
    w->SetText("");
    // The first ten characters fit both "Провод" items; the "9" is the eleventh and decides for
    // index 1. That leaves one character of twelve, the final "5", selected.
    Type("Провод АС-9");
    EXPECT_EQ(w->GetText(), "Провод АС-95");
    EXPECT_EQ(w->GetItemIndex(), 1);
    EXPECT_EQ(w->GetSelStart(), 11);
    EXPECT_EQ(w->GetSelLength(), 1);
}

TEST_F(KitCombo, WithoutAllowEditACharacterMatchingNoItemBeepsAndChangesNothing) {
    auto* c = AddCombo({"Abc", "abd"});
    c->SetAllowEdit(false);
    Focus(c);
    Type("ab");
    ASSERT_EQ(c->GetText(), "Abc");
    // The beep counter runs on through the test, so the value before the key is kept and the
    // difference is checked.
    unsigned beeps = BeepCount();
    Type("q");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(c->GetText(), "Abc");
    // The refused "q" must not enter the search either; with "abq" as the search, the next valid
    // letter would match nothing.
    EXPECT_EQ(c->SearchString(), "ab");
    // Pasting and cutting are refused as well.
    plat::SetClipboardText("zzz");
    Key(VK_INSERT, {ui::test::ssShift});
    Key('V', {ui::test::ssCtrl});
    Key('X', {ui::test::ssCtrl});
    // Sent straight to the edit part, this message goes round the key handling, so the refusal has
    // to hold for the message as well as for the shortcuts.
    SendMessage(c->EditHandle(), WM_PASTE, 0, 0);
    EXPECT_EQ(c->GetText(), "Abc");
}

TEST_F(KitCombo, TextTypedAfterTextSetBeforeExtendsItAndPasteCompletes) {
    auto* c = AddCombo({"Опора 1", "Опора 12"});
    Focus(c);
    c->SetTextQuietly("Анкер");  // set by the program, not completed
    EXPECT_EQ(c->GetText(), "Анкер");
    // Puts the caret behind the five characters of "Анкер", so the typed letters extend the text
    // and don't go in front of it or replace it.
    c->SetSelStart(5);
    Type("ный");
    EXPECT_EQ(c->GetText(), "Анкерный");
    c->SetText("");
    // Both items begin with the pasted text. The first, which equals it apart from case, is
    // chosen, and its capital letter shows in the text.
    plat::SetClipboardText("опора 1");
    Key('V', {ui::test::ssCtrl});
    EXPECT_EQ(c->GetText(), "Опора 1");
    EXPECT_EQ(c->GetItemIndex(), 0);
}

TEST_F(KitCombo, ListStyleSearchesByTypedPrefixAndStartsAgainAfterAPause) {
    auto* c = AddCombo({"Анкерная", "Бетонная", "Береговая", "Промежуточная"}, csDropDownList);
    Focus(c);
    // "бе" fits both "Бетонная" and "Береговая"; the third letter moves the choice from index 1 to
    // index 2.
    Type("бер");
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(c->SearchString(), "бер");
    // One second is less than the 1.5 s limit, so the next letter extends the search to "бере".
    // The 1.6 s pause further down is over the limit and empties it.
    h.Advance(1000);
    Type("е");
    EXPECT_EQ(c->SearchString(), "бере");
    h.Advance(1600);
    EXPECT_EQ(c->SearchString(), "");
    Type("п");
    EXPECT_EQ(c->GetItemIndex(), 3);
    unsigned beeps = BeepCount();
    Type("ж");  // no item begins "пж": the beep, the choice stays
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(c->GetItemIndex(), 3);
    // One Backspace is enough to empty the search, which shows that the refused "ж" was never
    // added: the search was still "п".
    Key(VK_BACK);
    EXPECT_EQ(c->GetItemIndex(), 0);  // the search emptied: the first item
    EXPECT_EQ(c->SearchString(), "");
}

// One wheel notch is 120, positive for up. The list style is used with nothing chosen at first, so
// the step from index -1 can be seen.
TEST_F(KitCombo, WheelStepsWithEventsAndKeepsTheEndsQuiet) {
    auto* c = AddCombo({"A", "B", "C"}, csDropDownList);
    Focus(c);
    // From no selection, wheel up chooses the first item and says so.
    h.Wheel(c->Handle(), 120);
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 0);
    // The order is part of the check: the click is reported before the change.
    EXPECT_EQ(log.events, (std::vector<std::string>{"click", "change"}));
    log.events.clear();
    h.Wheel(c->Handle(), 120);  // at the first item: nothing
    h.Drain();
    EXPECT_TRUE(log.events.empty());
    // Two notches down go from index 0 to 2, and each step reports its own click and change, so
    // neither is merged with the other.
    h.Wheel(c->Handle(), -120);
    h.Wheel(c->Handle(), -120);
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(Count("change"), 2);
    EXPECT_EQ(Count("click"), 2);
    log.events.clear();
    h.Wheel(c->Handle(), -120);  // at the last item: nothing
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(KitCombo, LeavingWithTextThatIsNoItemFiresNotInList) {
    auto* c = AddCombo({"Abc"});
    // Exists to take the focus. It shares the log, but its text is empty, so leaving it adds no
    // "notinlist" to the counts below.
    auto* other = AddCombo({}, csDropDown, 60);
    Focus(c);
    Type("zq");
    Focus(other);
    EXPECT_EQ(Count("notinlist"), 1);
    EXPECT_EQ(c->GetText(), "zq");  // the typed text stays
    Focus(c);
    // An empty text counts as no entry at all: leaving with it reports nothing, though no item is
    // empty.
    c->SetText("");
    Focus(other);
    EXPECT_EQ(Count("notinlist"), 1);
    Focus(c);
    c->SetText("abc");  // an item, whatever the letter case
    Focus(other);
    EXPECT_EQ(Count("notinlist"), 1);
}

TEST_F(KitCombo, ReadOnlyIgnoresTypingCuttingPastingClicksAndTheWheel) {
    auto* c = AddCombo({"Abc", "Bcd"});
    auto* other = AddCombo({}, csDropDown, 60);
    c->SetReadOnlyColor(gdi::clYellow);
    // The last item is chosen on purpose: typing "A", pasting "Abc", the Up key or a wheel step up
    // would each lead to item 0 if it got through. The index is set before the combo becomes
    // read-only.
    c->SetItemIndex(1);
    c->SetReadOnly(true);
    EXPECT_EQ(c->GetColor(), gdi::clYellow);
    Focus(c);
    // Drops whatever the setup and the focus change reported, so the empty log at the end speaks
    // for the inputs below alone.
    log.events.clear();
    // Serves twice: as text that a paste would bring in, and as a marker that a cut would
    // overwrite with part of "Bcd".
    plat::SetClipboardText("Abc");
    Type("A");
    Key(VK_BACK);
    Key(VK_DELETE);
    Key(VK_DELETE, {ui::test::ssShift});
    Key(VK_INSERT, {ui::test::ssShift});
    Key('V', {ui::test::ssCtrl});
    Key('X', {ui::test::ssCtrl});
    Key(VK_UP);
    Key(VK_F4);
    Key(VK_DOWN, {ui::test::ssAlt});
    SendMessage(c->EditHandle(), WM_CUT, 0, 0);
    h.Wheel(c->Handle(), 120);
    // Eight pixels in from the right edge lies in the drop button's cell, where a click would open
    // the list of a writable combo.
    h.Click(c->Handle(), c->GetWidth() - 8, 8);
    h.Drain();
    EXPECT_EQ(c->GetText(), "Bcd");
    EXPECT_EQ(c->GetItemIndex(), 1);
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(plat::ClipboardText(), "Abc");  // nothing was cut
    // Copying stays possible.
    c->SelectAll();
    Key('C', {ui::test::ssCtrl});
    EXPECT_EQ(plat::ClipboardText(), "Bcd");
    // The button cell shows the control's colour: no drop button.
    Focus(other);
    EXPECT_EQ(c->GetColor(), gdi::clYellow);
    EXPECT_EQ(h.Pixel(c->Handle(), c->GetWidth() - 10, c->GetHeight() / 2), gdi::ColorToRGB(gdi::clYellow));
}

TEST_F(KitCombo, EnterAsTabMovesOnWithoutLosingTheTypedText) {
    auto* c = AddCombo({"Abc"});
    auto* other = AddCombo({}, csDropDown, 60);
    c->SetTabOnEnter(true);
    Focus(c);
    Type("Пролёт");
    Key(VK_RETURN);
    // The focus is in the other combo's edit part: the form's active control tells.
    EXPECT_EQ(form->GetActiveControl(), other);
    EXPECT_EQ(c->GetText(), "Пролёт");
    EXPECT_FALSE(c->InControl());
}

TEST_F(KitCombo, MaxLengthBeepsAndAutoDropDownOpensTheList) {
    auto* c = AddCombo({"Абв"});
    c->SetMaxLength(3);
    c->SetAutoDropDown(true);
    Focus(c);
    // Three letters are six bytes in UTF-8, yet all fit: MaxLength counts characters. They match
    // no item, and the list opens all the same.
    Type("жук");
    EXPECT_TRUE(c->GetDroppedDown());
    Key(VK_ESCAPE);
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_EQ(c->GetText(), "жук");
    // With the caret at the end and nothing selected, a fourth letter could only lengthen the
    // text, so the limit must refuse it.
    c->SetSelStart(3);
    unsigned beeps = BeepCount();
    Type("и");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(c->GetText(), "жук");
}

TEST_F(KitCombo, DropDownWidthFitsTheWidestItem) {
    auto* c = AddCombo({"A", "Очень длинное название провода марки АС"});
    c->SetDropDownCount(8);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_GT(c->ActualDropDownWidth(), c->GetWidth());
    // The list is closed before the width changes and opened again after, so each measurement is
    // of a newly opened list.
    c->SetDroppedDown(false);
    c->SetDropDownWidth(300);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_EQ(c->ActualDropDownWidth(), 300);
    c->SetDroppedDown(false);
    c->GetItems()->Clear();
    c->Add("A");
    // Zero returns from the fixed 300 to fitting the items. "A" needs less than the control's 150,
    // so the control's width is the lower bound.
    c->SetDropDownWidth(0);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_EQ(c->ActualDropDownWidth(), c->GetWidth());  // never narrower than the control
}

// Values run parallel to the items by index. Reading past the end gives an empty string, and
// setting a value that is in neither list clears the choice to -1.
TEST_F(KitCombo, ValuesFollowTheChoiceAndSetValueChoosesTheItem) {
    auto* c = AddCombo({"Медь", "Алюминий", "Сталь"}, csDropDownList);
    c->GetValues()->Add("Cu");
    c->GetValues()->Add("");
    c->GetValues()->Add("Fe");
    EXPECT_EQ(c->GetItemValue(0), "Cu");
    EXPECT_EQ(c->GetItemValue(1), "Алюминий");  // an empty value falls back to the item
    EXPECT_EQ(c->GetItemValue(5), "");
    c->SetValue("Fe");
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(c->GetValue(), "Fe");
    EXPECT_TRUE(log.events.empty());  // setting a value fires no change
    c->SetValue("Sn");
    EXPECT_EQ(c->GetItemIndex(), -1);
    Focus(c);
    // The choice made by typing carries its value along: "м" finds "Медь" at index 0, and index 0
    // of Values is "Cu".
    Type("м");
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_EQ(c->GetValue(), "Cu");
    // A drop-down combo with typed text: changing Values keeps the text.
    auto* d = AddCombo({"Медь"}, csDropDown, 60);
    Focus(d);
    Type("Латунь");
    // The new value belongs to item 0, but the typed text is no item, so GetValue still answers
    // with the text itself.
    d->GetValues()->Add("Cu");
    EXPECT_EQ(d->GetText(), "Латунь");
    EXPECT_EQ(d->GetValue(), "Латунь");
}

}  // namespace

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzComboBox;

// Keeps the address handed over by the deletion event for comparison; the object behind it is not
// used.
struct Events : TObject {
    std::vector<std::string> log;
    void* deleted = nullptr;
    void SelOk(TObject*) { log.push_back("selendok"); }
    void SelCancel(TObject*) { log.push_back("selendcancel"); }
    void Delete(TObject*, void* item) { deleted = item; }
};

class KitComboLook : public ::testing::Test {
protected:
    KitComboLook() {
        kit::RegisterKitClasses();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    // Gives every combo the same two items, so an item added later by a test has index 2. No
    // events are connected here; the tests that need them do so themselves.
    TQzComboBox* Add(int y, TComboBoxStyle style = csDropDown) {
        auto* c = NewComponent<TQzComboBox>(form);
        c->SetParent(form);
        c->SetStyle(style);
        c->SetBounds(10, y, 150, c->GetHeight());
        c->Add("Анкерная");
        c->Add("Промежуточная");
        h.Drain();
        return c;
    }
    gdi::COLORREF Rgb(TColor c) { return gdi::ColorToRGB(c); }
    // The button cell: the scroll-bar width wide, two pixels in from the right, top and bottom.
    int CellLeft(TQzComboBox* c) { return c->GetClientWidth() - 2 - gdi::GetSystemMetrics(gdi::SM_CXVSCROLL); }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Events events;
};

TEST_F(KitComboLook, FrameCoversThePlatformBorderAndTakesTheHotColourWhileHot) {
    auto* c = Add(10);
    c->SetFramingPreference(kit::fpCustomFraming);
    c->SetFrameColor(gdi::clRed);
    c->SetFrameHotColor(gdi::clBlue);
    c->SetFrameVisible(true);
    h.Drain();
    // Half height keeps the sampled points clear of the top and bottom frame lines, so the left
    // and right sides are tested alone.
    const int mid = c->GetClientHeight() / 2;
    EXPECT_EQ(h.Pixel(c->Handle(), 0, mid), Rgb(gdi::clRed));     // fsFlat: one line
    EXPECT_EQ(h.Pixel(c->Handle(), 1, mid), Rgb(gdi::clWindow));  // the platform's edge covered in Color
    EXPECT_EQ(h.Pixel(c->Handle(), c->GetClientWidth() - 1, mid), Rgb(gdi::clRed));
    c->SetFrameSides(kit::TSides{kit::sdTop});
    h.Drain();
    EXPECT_EQ(h.Pixel(c->Handle(), 0, mid), Rgb(gdi::clWindow));
    EXPECT_EQ(h.Pixel(c->Handle(), 30, 0), Rgb(gdi::clRed));
    c->SetFrameHotTrack(true);  // at run time: all four sides
    EXPECT_EQ(c->GetFrameSides(), kit::kAllSides);
    h.Move(c->Handle(), 30, mid);
    h.Drain();
    EXPECT_TRUE(c->OverControl());
    EXPECT_EQ(h.Pixel(c->Handle(), 0, mid), Rgb(gdi::clBlue));  // fsFlatBold: two pixels
    EXPECT_EQ(h.Pixel(c->Handle(), 1, mid), Rgb(gdi::clBlue));
    // Point (300, 250) of the form is outside the combo, which ends at x = 160. Leaving brings
    // back the one-pixel frame, and the second pixel is covered in the control's colour again.
    h.Move(form->Handle(), 300, 250);
    h.Drain();
    EXPECT_FALSE(c->OverControl());
    EXPECT_EQ(h.Pixel(c->Handle(), 1, mid), Rgb(gdi::clWindow));
}

TEST_F(KitComboLook, FlatButtonShowsOnlyItsGlyphUntilHot) {
    auto* c = Add(10);
    c->SetFlatButtons(true);
    h.Drain();
    // The point (x, 2) is the top left corner of the button's cell, where the bevel starts; (x +
    // 1, 3) is the first pixel inside it.
    const int x = CellLeft(c), mid = c->GetClientHeight() / 2;
    EXPECT_EQ(h.Pixel(c->Handle(), x, 2), Rgb(gdi::clWindow));  // no face: the control's colour
    h.Move(c->Handle(), 30, mid);
    h.Drain();
    EXPECT_EQ(h.Pixel(c->Handle(), x, 2), Rgb(gdi::clBtnHighlight));  // the raised one-pixel bevel
    EXPECT_EQ(h.Pixel(c->Handle(), x + 1, 3), Rgb(gdi::clBtnFace));   // FlatButtonColor inside
    c->SetFlatButtonColor(gdi::clYellow);
    h.Drain();
    EXPECT_EQ(h.Pixel(c->Handle(), x + 3, 4), Rgb(gdi::clYellow));
    c->SetFlatButtons(false);
    h.Drain();
    // FlatButtonColor is still yellow and the mouse still over the control, but the colour applies
    // to flat buttons alone.
    EXPECT_EQ(h.Pixel(c->Handle(), x + 3, 4), Rgb(gdi::clBtnFace));  // the platform's button again
}

// Assigning the controller copies its settings to the combo at once. While it is attached,
// FrameColor is not stored with the combo; once the controller is freed the combo drops the
// reference and stores the property itself.
TEST_F(KitComboLook, ControllerSettingsReachTheComboAndAreNotStored) {
    auto* ctl = NewComponent<kit::TQzFrameController>(form);
    ctl->SetFrameColor(gdi::clGreen);
    ctl->SetFlatButtons(true);
    auto* c = Add(10);
    c->SetFrameController(ctl);
    EXPECT_EQ(c->GetFrameColor(), gdi::clGreen);
    EXPECT_TRUE(c->GetFlatButtons());
    EXPECT_FALSE(GetPropInfo(*c, "FrameColor")->IsStored(*c));
    Free(ctl);
    EXPECT_EQ(c->GetFrameController(), nullptr);
    EXPECT_TRUE(GetPropInfo(*c, "FrameColor")->IsStored(*c));
}

TEST_F(KitComboLook, SelectionEndAndItemDeletionEvents) {
    auto* c = Add(10, csDropDownList);
    c->OnSelEndOk = TNotifyEvent::Of(&events, &Events::SelOk);
    c->OnSelEndCancel = TNotifyEvent::Of(&events, &Events::SelCancel);
    c->OnDeleteItem = kit::TQzDeleteComboItemEvent::Of(&events, &Events::Delete);
    c->SetFocus();
    h.Drain();
    c->SetDroppedDown(true);
    // Nothing is chosen yet, so Down moves to index 0 and Enter accepts it, giving "selendok". The
    // second opening ends with Escape and gives "selendcancel".
    h.Key(VK_DOWN);
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 0);
    c->SetDroppedDown(true);
    h.Key(VK_ESCAPE);
    h.Drain();
    EXPECT_EQ(events.log, (std::vector<std::string>{"selendok", "selendcancel"}));
    // A local object is enough because its item is deleted before the test ends, so the list keeps
    // no pointer to it afterwards.
    TObject data;
    c->GetItems()->AddObject("Концевая", &data);
    c->GetItems()->Delete(2);
    EXPECT_EQ(events.deleted, &data);
}

// A height of 30 is ignored by a plain drop-down, whose item height and own height both stay as
// they were, and is taken by the owner-drawn one.
TEST_F(KitComboLook, ItemHeightChangesOnlyOwnerDrawnCombos) {
    auto* c = Add(10);
    int before = c->GetItemHeight();
    int height = c->GetHeight();
    c->SetItemHeight(30);
    h.Drain();
    EXPECT_EQ(c->GetItemHeight(), before);
    EXPECT_EQ(c->GetHeight(), height);
    auto* o = Add(60, csOwnerDrawFixed);
    o->SetItemHeight(30);
    h.Drain();
    EXPECT_EQ(o->GetItemHeight(), 30);
}

}  // namespace

namespace {

using namespace ui;
using namespace ui::win;

struct MenuLog : TObject {
    int clicks = 0;
    void Info(TObject*) { ++clicks; }
};

// Nothing typed is lost when a menu runs in the middle of typing: the text, the completion and the edit's
// own text go on where they were.
TEST(KitEditsMenus, TypingGoesOnAfterAPopupMenuRan) {
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    kit::RegisterKitClasses();
    auto* form = NewComponent<TForm>(&Application());
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    MenuLog log;
    // One menu serves both controls, so the click count goes from 1 after the combo to 2 after the
    // edit.
    auto* popup = NewComponent<TPopupMenu>(form);
    auto* item = NewComponent<TMenuItem>(form);
    item->SetCaption("Сведения");
    item->OnClick = TNotifyEvent::Of(&log, &MenuLog::Info);
    popup->Items()->Add(item);
    auto* c = NewComponent<kit::TQzComboBox>(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 150, c->GetHeight());
    c->Add("Анкерная");
    c->Add("Анкерно-угловая");
    c->SetPopupMenu(popup);
    auto* e = NewComponent<kit::TQzEdit>(form);
    e->SetParent(form);
    e->SetBounds(10, 60, 150, e->GetHeight());
    e->SetPopupMenu(popup);
    form->Show();
    h.Drain();

    c->SetFocus();
    // "анкерн" fits both items; the seventh letter, "о", settles it for the second.
    h.Type("анкерно");
    h.Drain();
    EXPECT_EQ(c->GetText(), "Анкерно-угловая");
    // The choice is given before the right click, because the menu runs while that click is being
    // handled and needs its answer by then.
    h.Menus().Choose("Сведения");
    h.Click(c->EditHandle(), 5, 5, 2);
    h.Drain();
    EXPECT_EQ(log.clicks, 1);
    EXPECT_EQ(c->GetText(), "Анкерно-угловая");
    EXPECT_EQ(c->SearchString(), "анкерно");
    // Continues the search kept across the menu: 7 characters plus 2 make the caret position 9.
    // Had the search or the selection been lost, the two characters would not complete the same
    // item.
    h.Type("-у");
    h.Drain();
    EXPECT_EQ(c->GetText(), "Анкерно-угловая");
    EXPECT_EQ(c->GetSelStart(), 9);

    e->SetFocus();
    h.Type("Пролёт 1");
    h.Drain();
    h.Menus().Choose("Сведения");
    h.Click(e->Handle(), 5, 5, 2);
    h.Drain();
    // The right click near the left edge must not have moved the caret, or the "2" would land
    // inside "Пролёт 1" and not behind it.
    h.Type("2");
    h.Drain();
    EXPECT_EQ(log.clicks, 2);
    EXPECT_EQ(e->GetText(), "Пролёт 12");
}

// Text pasted into the kit's edits ends at its first NUL.
TEST(KitEditsClipboard, PastedTextEndsAtTheFirstNul) {
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    kit::RegisterKitClasses();
    auto* form = NewComponent<TForm>(&Application());
    form->SetBounds(100, 100, 400, 300);
    auto* e = NewComponent<kit::TQzEdit>(form);
    e->SetParent(form);
    auto* c = NewComponent<kit::TQzComboBox>(form);
    c->SetParent(form);
    c->SetBounds(10, 40, 150, c->GetHeight());
    form->Show();
    h.Drain();
    // The explicit length is needed, since building the string from the literal alone would stop
    // at the NUL. It counts bytes: 4 for "12,5", 1 for the NUL and 10 for the five Cyrillic
    // letters.
    plat::SetClipboardText(std::string("12,5\0мусор", 15));
    e->SetFocus();
    h.Key('V', {ui::test::ssCtrl});
    h.Drain();
    EXPECT_EQ(e->GetText(), "12,5");
    c->SetFocus();
    // Uses the other paste shortcut, so both key combinations are covered. The combo has no items,
    // so no completion can alter the pasted text.
    h.Key(VK_INSERT, {ui::test::ssShift});
    h.Drain();
    EXPECT_EQ(c->GetText(), "12,5");
}

}  // namespace

namespace {

using namespace ui;

// A combo read from a form: the style is known before the item height, the list is filled before the
// item index applies, and the values follow; writing gives the same properties back.
TEST(KitComboForm, ReadsItemsIndexAndValuesAndWritesThemBack) {
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    kit::RegisterKitClasses();
    // FrameFlat is an older property: it is read as hot tracking with the fsStatus style and
    // written back under the current properties, which is why the output must not contain it.
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzComboBox G { Left = 8  Top = 8  Width = 145  Height = 21  Style = csDropDownList  ItemHeight = 13
    TabOrder = 0  FrameFlat = True  Items.Strings = ("Медь" "Алюминий" "Сталь")  ItemIndex = 2
    Values.Strings = ("Cu" "Al" "Fe") }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "combo.form");
    auto* g = dynamic_cast<kit::TQzComboBox*>(f->FindComponent("G"));
    ASSERT_NE(g, nullptr);
    f->Show();
    h.Drain();
    // Checked after the form is shown, so the index has to survive the making of the window as
    // well as the reading. Index 2 is "Сталь", whose value is "Fe".
    EXPECT_EQ(g->GetItemIndex(), 2);
    EXPECT_EQ(g->GetValue(), "Fe");
    EXPECT_TRUE(g->GetFrameHotTrack());
    EXPECT_EQ(g->GetFrameStyle(), kit::fsStatus);
    std::string out = WriteComponentText(*f);
    EXPECT_EQ(out.find("FrameFlat"), std::string::npos);
    Free(f);  // the copy takes the same names
    auto* copy = NewComponent<TForm>(&Application());
    ReadComponentText(*copy, out, "copy.form");
    auto* g2 = dynamic_cast<kit::TQzComboBox*>(copy->FindComponent("G"));
    ASSERT_NE(g2, nullptr);
    copy->Show();
    h.Drain();
    EXPECT_EQ(g2->GetItemIndex(), 2);
    EXPECT_EQ(g2->GetValue(), "Fe");
    EXPECT_EQ(g2->GetFrameStyle(), kit::fsStatus);
    // Writing the copy gives the very same text, so nothing is lost or added by a second round of
    // reading and writing.
    EXPECT_EQ(WriteComponentText(*copy), out);
}

}  // namespace
