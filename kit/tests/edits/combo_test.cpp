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
#include "platform/base/test_support/scripted_services.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzComboBox;

struct Log : TObject {
    std::vector<std::string> events;
    void Change(TObject*) { events.push_back("change"); }
    void Click(TObject*) { events.push_back("click"); }
    void Match(TObject*) { events.push_back("match"); }
    void NotInList(TObject*) { events.push_back("notinlist"); }
};

class KitCombo : public ::testing::Test {
protected:
    KitCombo() {
        kit::RegisterEditsClasses();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    TQzComboBox* AddCombo(std::initializer_list<const char*> items, TComboBoxStyle style = csDropDown, int y = 10) {
        auto* c = NewComponent<TQzComboBox>(form);
        c->SetParent(form);
        c->SetStyle(style);
        c->SetBounds(10, y, 150, c->GetHeight());
        for (const char* s : items) c->Add(s);
        c->OnChange = TNotifyEvent::Of(&log, &Log::Change);
        c->OnClick = TNotifyEvent::Of(&log, &Log::Click);
        c->OnMatch = TNotifyEvent::Of(&log, &Log::Match);
        c->OnNotInList = TNotifyEvent::Of(&log, &Log::NotInList);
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
    void Focus(TWinControl* c) {
        c->SetFocus();
        h.Drain();
    }
    int Count(const std::string& e) const { return int(std::count(log.events.begin(), log.events.end(), e)); }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Log log;
};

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
    Key(VK_BACK);
    EXPECT_EQ(c->GetText(), "Abc");
    EXPECT_EQ(c->GetSelStart(), 1);
    EXPECT_EQ(c->GetSelLength(), 2);
    EXPECT_EQ(c->SearchString(), "a");
    // Typing over the completion with a letter no item continues: the typed text stays as typed.
    Type("x");
    EXPECT_EQ(c->GetText(), "ax");
    EXPECT_EQ(c->GetSelStart(), 2);
}

TEST_F(KitCombo, KeepSearchCaseKeepsTheTypedLettersAndCyrillicCountsInCharacters) {
    auto* c = AddCombo({"Abc", "abd"});
    c->SetKeepSearchCase(true);
    Focus(c);
    Type("ab");
    EXPECT_EQ(c->GetText(), "abc");
    EXPECT_EQ(c->GetSelStart(), 2);
    EXPECT_EQ(c->GetSelLength(), 1);

    auto* w = AddCombo({"Провод АС-70", "Провод АС-95", "Трос ТК"}, csDropDown, 40);
    Focus(w);
    Type("тр");
    EXPECT_EQ(w->GetText(), "Трос ТК");
    EXPECT_EQ(w->GetSelStart(), 2);
    EXPECT_EQ(w->GetSelLength(), 5);
    w->SetText("");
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
    unsigned beeps = BeepCount();
    Type("q");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(c->GetText(), "Abc");
    EXPECT_EQ(c->SearchString(), "ab");
    // Pasting and cutting are refused as well.
    plat::SetClipboardText("zzz");
    Key(VK_INSERT, {ui::test::ssShift});
    Key('V', {ui::test::ssCtrl});
    Key('X', {ui::test::ssCtrl});
    SendMessage(c->EditHandle(), WM_PASTE, 0, 0);
    EXPECT_EQ(c->GetText(), "Abc");
}

TEST_F(KitCombo, TextTypedAfterTextSetBeforeExtendsItAndPasteCompletes) {
    auto* c = AddCombo({"Опора 1", "Опора 12"});
    Focus(c);
    c->SetTextQuietly("Анкер");  // set by the program, not completed
    EXPECT_EQ(c->GetText(), "Анкер");
    c->SetSelStart(5);
    Type("ный");
    EXPECT_EQ(c->GetText(), "Анкерный");
    c->SetText("");
    plat::SetClipboardText("опора 1");
    Key('V', {ui::test::ssCtrl});
    EXPECT_EQ(c->GetText(), "Опора 1");
    EXPECT_EQ(c->GetItemIndex(), 0);
}

TEST_F(KitCombo, ListStyleSearchesByTypedPrefixAndStartsAgainAfterAPause) {
    auto* c = AddCombo({"Анкерная", "Бетонная", "Береговая", "Промежуточная"}, csDropDownList);
    Focus(c);
    Type("бер");
    EXPECT_EQ(c->GetItemIndex(), 2);
    EXPECT_EQ(c->SearchString(), "бер");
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
    Key(VK_BACK);
    EXPECT_EQ(c->GetItemIndex(), 0);  // the search emptied: the first item
    EXPECT_EQ(c->SearchString(), "");
}

TEST_F(KitCombo, WheelStepsWithEventsAndKeepsTheEndsQuiet) {
    auto* c = AddCombo({"A", "B", "C"}, csDropDownList);
    Focus(c);
    // From no selection, wheel up chooses the first item and says so.
    h.Wheel(c->Handle(), 120);
    h.Drain();
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"click", "change"}));
    log.events.clear();
    h.Wheel(c->Handle(), 120);  // at the first item: nothing
    h.Drain();
    EXPECT_TRUE(log.events.empty());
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
    auto* other = AddCombo({}, csDropDown, 60);
    Focus(c);
    Type("zq");
    Focus(other);
    EXPECT_EQ(Count("notinlist"), 1);
    EXPECT_EQ(c->GetText(), "zq");  // the typed text stays
    Focus(c);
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
    c->SetItemIndex(1);
    c->SetReadOnly(true);
    EXPECT_EQ(c->GetColor(), gdi::clYellow);
    Focus(c);
    log.events.clear();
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

TEST_F(KitCombo, DropDownWidthFitsTheWidestItem) {
    auto* c = AddCombo({"A", "Очень длинное название провода марки АС"});
    c->SetDropDownCount(8);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_GT(c->ActualDropDownWidth(), c->GetWidth());
    c->SetDroppedDown(false);
    c->SetDropDownWidth(300);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_EQ(c->ActualDropDownWidth(), 300);
    c->SetDroppedDown(false);
    c->GetItems()->Clear();
    c->Add("A");
    c->SetDropDownWidth(0);
    c->SetDroppedDown(true);
    h.Drain();
    EXPECT_EQ(c->ActualDropDownWidth(), c->GetWidth());  // never narrower than the control
}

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
    Type("м");
    EXPECT_EQ(c->GetItemIndex(), 0);
    EXPECT_EQ(c->GetValue(), "Cu");
    // A drop-down combo with typed text: changing Values keeps the text.
    auto* d = AddCombo({"Медь"}, csDropDown, 60);
    Focus(d);
    Type("Латунь");
    d->GetValues()->Add("Cu");
    EXPECT_EQ(d->GetText(), "Латунь");
    EXPECT_EQ(d->GetValue(), "Латунь");
}

}  // namespace
