// The kit's button edit through the application's input path (AppHarness on NullHost, fixed-metric
// fonts: tmHeight 12): shortcuts (F4 by default) that click without typing, AllowKeyEdit refusing every
// key edit with one beep, read-only hiding the buttons and giving the margin back, the pair's layout and
// margins, growth to the font's line height, the kinds and their glyph resources, the focus-before-click
// rule, and the older form properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/edits/button_edit.h"
#include "kit/kit.h"
#include "kit/services/system.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/win/messages.h"
#include "platform/objects/resources.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/objects/typinfo.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzButtonEdit;
using kit::TQzButtonPair;
using kit::TQzControlButton;
using kit::TQzCustomButtonEdit;

// Exercises an edit that carries a pair of small buttons inside its right edge, through a headless
// application. Keys, clicks and window messages go in, and the tests read back the text, the
// margins, the glyphs and a list of button events. The fixture's Add creates an edit and ties its
// two click events to one Log, so the order of clicks shows as "button" and "alt". Away serves the
// focus test: it sends the focus to the control in elsewhere, which must be set first.
struct Log : TObject {
    std::vector<std::string> events;
    TWinControl* elsewhere = nullptr;
    void Main(TObject*) { events.push_back("button"); }
    void Alt(TObject*) { events.push_back("alt"); }
    void Away(TObject*) { elsewhere->SetFocus(); }
};

// The harness and the scripted services are members, so they are in place before the constructor
// body makes and shows the form. Key and Type drain the queue after the input, so a test can check
// the result on the next line.
class KitButtonEdit : public ::testing::Test {
protected:
    KitButtonEdit() {
        kit::RegisterKitClasses();
        form = NewComponent<TForm>(&Application());
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        h.Drain();
    }
    TQzButtonEdit* Add(int y) {
        auto* e = NewComponent<TQzButtonEdit>(form);
        e->SetParent(form);
        // The height stays what the edit gave itself. The width of 121 is what the layout test's
        // arithmetic starts from.
        e->SetBounds(10, y, 121, e->GetHeight());
        e->OnButtonClick = TNotifyEvent::Of(&log, &Log::Main);
        e->OnAltBtnClick = TNotifyEvent::Of(&log, &Log::Alt);
        h.Drain();
        return e;
    }
    void Key(int vk, ui::test::Modifiers m = {}) {
        h.Key(vk, m);
        h.Drain();
    }
    void Type(const std::string& s) {
        h.Type(s);
        h.Drain();
    }
    // EM_GETMARGINS packs both margins into one value, the left in the low word and the right in
    // the high word.
    static int RightMargin(TQzButtonEdit* e) { return HIWORD(SendMessage(e->Handle(), EM_GETMARGINS, 0, 0)); }
    ui::test::AppHarness h;
    plat::ScriptedServices services;
    TForm* form = nullptr;
    Log log;
};

TEST_F(KitButtonEdit, ShortcutsClickTheirButtonAndTypeNothing) {
    auto* e = Add(10);
    e->SetFocus();
    Type("Провод");
    Key(VK_F4);
    EXPECT_EQ(log.events, (std::vector<std::string>{"button"}));
    EXPECT_EQ(e->GetText(), "Провод");
    // The alternate button's shortcut works once it is visible; a letter shortcut types no letter.
    e->SetAltBtnShortCut(kit::TShortCut('Z'));
    Key('Z');
    EXPECT_EQ(e->GetText(), "Проводz");  // hidden: the key is text
    e->SetAltBtnVisible(true);
    Key('Z');
    EXPECT_EQ(log.events, (std::vector<std::string>{"button", "alt"}));
    EXPECT_EQ(e->GetText(), "Проводz");
    // The new shortcut replaces F4 and is not added to it: of the two keys that follow, only
    // Ctrl+L logs a click.
    e->SetButtonShortCut(TextToShortCut("Ctrl+L"));
    Key(VK_F4);
    Key('L', {ui::test::ssCtrl});
    EXPECT_EQ(log.events, (std::vector<std::string>{"button", "alt", "button"}));
    // A disabled button does not answer its shortcut.
    e->GetButton(TQzCustomButtonEdit::kMain)->SetEnabled(false);
    Key('L', {ui::test::ssCtrl});
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(KitButtonEdit, WithoutKeyEditingNothingTypedDeletedCutOrPastedChangesTheText) {
    auto* e = Add(10);
    e->SetText("АС-70");
    e->SetAllowKeyEdit(false);
    e->SetFocus();
    h.Drain();
    // Something has to be selected, or cutting would have nothing to take and the unchanged text
    // would prove little.
    e->SetSelStart(2);
    e->SetSelLength(1);
    // Differs from the edit's text, so a paste that got through would show, and so would a cut
    // that overwrote the clipboard.
    plat::SetClipboardText("зз");
    using ui::test::ssCtrl;
    using ui::test::ssShift;
    // The counter runs on, so the check below works with the difference from this starting value.
    unsigned beeps = BeepCount();
    int refused = 0;
    // Counts its own calls, so the expected number of beeps follows when keys are added. With the
    // eight keys below it is beeps + 8.
    auto refuse = [&](int vk, ui::test::Modifiers mods) {
        ++refused;
        h.Key(vk, mods);
        h.Drain();
        EXPECT_EQ(e->GetText(), "АС-70") << vk;
    };
    refuse('Q', {});
    refuse(VK_SPACE, {});
    refuse(VK_BACK, {});
    refuse(VK_DELETE, {});
    refuse('V', {ssCtrl});
    refuse('X', {ssCtrl});
    refuse(VK_INSERT, {ssShift});
    refuse(VK_DELETE, {ssShift});
    EXPECT_EQ(BeepCount(), beeps + unsigned(refused));  // one beep per refused key
    // Sent straight to the window, past the keyboard, so refusing the keys alone would not be
    // enough. The beeps were compared before this and are not checked here.
    SendMessage(e->Handle(), WM_PASTE, 0, 0);
    SendMessage(e->Handle(), WM_CUT, 0, 0);
    EXPECT_EQ(e->GetText(), "АС-70");
    EXPECT_EQ(plat::ClipboardText(), "зз");
    // The buttons still work, by key and by mouse.
    Key(VK_F4);
    TQzControlButton* b = e->GetButton(TQzCustomButtonEdit::kMain);
    // The click goes to the pair's window, and the button's left edge is measured within the pair.
    h.Click(e->Pair()->Handle(), b->GetLeft() + 5, 5);
    h.Drain();
    EXPECT_EQ(log.events, (std::vector<std::string>{"button", "button"}));
}

TEST_F(KitButtonEdit, PairLayoutMarginsAndReadOnlyHiding) {
    auto* e = Add(10);
    TQzButtonPair* pair = e->Pair();
    EXPECT_EQ(pair->GetWidth(), 17);
    // The margin is the pair's width plus 2: 17 + 2 = 19 for one button, 34 + 2 = 36 for both.
    EXPECT_EQ(RightMargin(e), 19);
    EXPECT_EQ(pair->GetLeft(), 121 - 17 - 4);  // inside the sunken border's right edge
    EXPECT_EQ(pair->GetHeight(), e->GetHeight() - 3);
    e->SetAltBtnVisible(true);
    EXPECT_EQ(pair->GetWidth(), 34);
    EXPECT_EQ(e->GetButton(TQzCustomButtonEdit::kMain)->GetLeft(), 0);
    EXPECT_EQ(e->GetButton(TQzCustomButtonEdit::kAlt)->GetLeft(), 17);
    EXPECT_EQ(RightMargin(e), 36);
    EXPECT_EQ(e->GetEditRect().right, e->GetClientWidth() - 36);
    // A new font leaves the margins the buttons asked for (the edit's own follow the font only).
    e->GetFont()->SetSize(12);
    h.Drain();
    EXPECT_EQ(SendMessage(e->Handle(), EM_GETMARGINS, 0, 0), MAKELPARAM(0, 36));
    // The remaining button moves up to the pair's left edge, from 17 to 0, and leaves no gap.
    e->SetButtonVisible(false);
    EXPECT_EQ(e->GetButton(TQzCustomButtonEdit::kAlt)->GetLeft(), 0);
    e->SetButtonVisible(true);

    e->SetReadOnly(true);
    h.Drain();
    EXPECT_FALSE(pair->GetVisible());
    EXPECT_EQ(RightMargin(e), 0);
    EXPECT_EQ(e->GetEditRect().right, e->GetClientWidth());
    Key(VK_F4);
    EXPECT_TRUE(log.events.empty());
    // Takes effect at once while the edit is still read-only: the pair comes back and so does its
    // margin of 36.
    e->SetHideButtonsOnReadOnly(false);
    EXPECT_TRUE(pair->GetVisible());
    EXPECT_EQ(RightMargin(e), 36);
    e->SetReadOnly(false);
    EXPECT_TRUE(pair->GetVisible());
}

TEST_F(KitButtonEdit, HeightGrowsToTheFontLineHeight) {
    auto* e = Add(10);
    // With auto size off the edit does not choose its own height, so the 8 asked for is held up
    // only by the minimum from the font.
    e->SetAutoSize(false);
    e->SetHeight(8);
    h.Drain();
    EXPECT_EQ(e->GetHeight(), kit::FontLineHeight(*e->GetFont()));
    EXPECT_EQ(e->GetHeight(), 12 + 2);
}

TEST_F(KitButtonEdit, KindsGiveTheirGlyphsAndTheDropDownStyle) {
    auto* e = Add(10);
    TQzControlButton* b = e->GetButton(TQzCustomButtonEdit::kMain);
    EXPECT_EQ(b->GetNumGlyphs(), 2);
    EXPECT_EQ(b->GetStyle(), kit::cbsNone);
    e->SetButtonKind(kit::TButtonKind::bkDropDown);
    EXPECT_EQ(b->GetStyle(), kit::cbsDropDown);
    // The drop-down kind is shown by the button's style, so it needs no bitmap. Choosing the
    // calendar kind next puts the style back to cbsNone.
    EXPECT_TRUE(b->GetGlyph()->Empty());
    e->SetButtonKind(kit::TButtonKind::bkCalendar);
    EXPECT_EQ(b->GetStyle(), kit::cbsNone);
    // Giving a glyph directly makes the kind custom, even when the bitmap is one of the built-in
    // ones.
    e->SetButtonGlyph(kit::ButtonKindBitmap(kit::TButtonKind::bkFind));
    EXPECT_EQ(e->GetButtonKind(), kit::TButtonKind::bkCustom);
    // The built-in glyphs: one PNG per kind, 20 x 10 at 8 bits per pixel (palette), two 10 x 10 glyphs.
    EXPECT_EQ(kit::ButtonKindBitmap(kit::TButtonKind::bkCustom), nullptr);
    // Adding 128 to a kind's value leads to the same bitmap object, as comparing the pointers
    // shows.
    EXPECT_EQ(kit::ButtonKindBitmap(kit::TButtonKind::bkLookup), kit::ButtonKindBitmap(kit::TButtonKind(static_cast<int>(kit::TButtonKind::bkLookup) + 128)));
    for (const char* name : {"LOOKUP", "DROPDOWN", "CALENDAR", "ACCEPT", "REJECT", "FOLDER", "FIND", "SEARCH"}) {
        auto bytes = FindResource(std::string("kit/resources/edits/QZBTNEDT_") + name + ".png");
        ASSERT_TRUE(bytes.has_value()) << name;
        // The header is read up to byte 25, so the size is asserted before any byte is looked at.
        ASSERT_GT(bytes->size(), 26u);
        // A char may be signed, so each byte goes through unsigned char first; a value above 127
        // would otherwise spoil the sums.
        auto u = [&](std::size_t i) { return unsigned(static_cast<unsigned char>((*bytes)[i])); };
        EXPECT_EQ(bytes->substr(1, 3), "PNG");
        // PNG stores its numbers with the high byte first, so the bytes 0, 0, 0, 20 give 20.
        EXPECT_EQ((u(16) << 24) | (u(17) << 16) | (u(18) << 8) | u(19), 20u) << name;  // width
        EXPECT_EQ((u(20) << 24) | (u(21) << 16) | (u(22) << 8) | u(23), 10u) << name;  // height
        EXPECT_EQ(u(24), 8u) << name;                                                  // bits
        EXPECT_EQ(u(25), 3u) << name;                                                  // palette
    }
}

TEST_F(KitButtonEdit, AClickIsAbandonedWhenTheEditRefusesTheFocus) {
    auto* other = Add(40);
    auto* e = Add(10);
    other->SetFocus();
    h.Drain();
    TQzControlButton* b = e->GetButton(TQzCustomButtonEdit::kMain);
    h.Click(e->Pair()->Handle(), b->GetLeft() + 5, 5);
    h.Drain();
    EXPECT_TRUE(e->Focused());  // focused first, then clicked
    EXPECT_EQ(log.events, (std::vector<std::string>{"button"}));
    // The focus has to leave first, since OnEnter runs only when the edit gains it.
    other->SetFocus();
    h.Drain();
    log.elsewhere = other;
    e->OnEnter = TNotifyEvent::Of(&log, &Log::Away);
    // The press focuses the edit, its OnEnter hands the focus straight back, and the click is
    // dropped: the log stays at one event and the button is not left down.
    h.Click(e->Pair()->Handle(), b->GetLeft() + 5, 5);
    h.Drain();
    EXPECT_FALSE(e->Focused());
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_FALSE(b->Down());
}

TEST_F(KitButtonEdit, OlderFormPropertiesAreReadAndThePairIsNotWritten) {
    // ButtonShortCutText and AltBtnShortCutText give the shortcuts as words, and
    // FlatButtonParentColor is accepted too. The shortcuts must end up in the present properties.
    const std::string text = R"(TForm F {
  Left = 0  Top = 0  Width = 300  Height = 200
  TQzButtonEdit W { Left = 8  Top = 8  Width = 121  Height = 21  ButtonShortCutText = "Ctrl+K"
    AltBtnShortCutText = "F3"  FlatButtonParentColor = True  AltBtnVisible = True  ButtonKind = bkFolder
    Text = "Марка" }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "buttonedit.form");
    auto* w = dynamic_cast<TQzButtonEdit*>(f->FindComponent("W"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetButtonShortCut(), TextToShortCut("Ctrl+K"));
    EXPECT_EQ(w->GetAltBtnShortCut(), TextToShortCut("F3"));
    EXPECT_EQ(w->GetButtonKind(), kit::TButtonKind::bkFolder);
    EXPECT_TRUE(w->GetAltBtnVisible());
    EXPECT_EQ(w->Pair()->GetWidth(), 34);  // arranged at the end of loading
    std::string out = WriteComponentText(*f);
    // The shared ending covers both old shortcut names in one search.
    EXPECT_EQ(out.find("ShortCutText"), std::string::npos);
    EXPECT_EQ(out.find("TQzButtonPair"), std::string::npos);
    EXPECT_NE(out.find("ButtonShortCut = "), std::string::npos);
    EXPECT_NE(out.find("ButtonKind = bkFolder"), std::string::npos);
    EXPECT_EQ(out.find("ButtonGlyph"), std::string::npos);  // stored only for a custom kind
}

}  // namespace
