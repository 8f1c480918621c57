// The kit's radio group on NullHost with the fixed-metric font engine (item font Tahoma 8 = height -11:
// advance 7, tmHeight 12). Arrangement, ItemIndex rules, the OnChanging veto, the item font following the
// group's font and the single rebuild of a form read; expected positions are worked out by hand from
// the group's description and the group box's client area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/gdi/colors.h"
#include "platform/ui/controls/forms.h"
#include "platform/objects/filer.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace kit;

struct Log : TObject {
    std::vector<std::string> lines;
    int vetoFrom = 1000;  // OnChanging refuses indices from here on
    void Changing(TObject*, int index, bool& allow) {
        allow = index < vetoFrom;
        lines.push_back("changing " + std::to_string(index) + (allow ? "" : " vetoed"));
    }
    void Click(TObject* sender) {
        lines.push_back("click " + std::to_string(static_cast<TQzCustomRadioGroup*>(sender)->GetItemIndex()));
    }
};

class KitRadioGroup : public ::testing::Test {
protected:
    KitRadioGroup() {
        RegisterKitClasses();
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
    }
    TQzRadioGroup* Group(std::vector<std::string> items, int width = 200) {
        auto* g = NewComponent<TQzRadioGroup>(form);
        g->SetParent(form);
        g->SetBounds(10, 10, width, 105);
        for (const auto& s : items) g->GetItems()->Add(s);
        g->OnChanging = TQzIndexChangingEvent::Of(&log, &Log::Changing);
        g->OnClick = TNotifyEvent::Of(&log, &Log::Click);
        return g;
    }
    static gdi::RECT Bounds(TControl* c) { return c->BoundsRect(); }

    ui::test::AppHarness h;
    TForm* form = nullptr;
    Log log;
};

TEST_F(KitRadioGroup, ButtonsAreArrangedInColumns) {
    TQzRadioGroup* g = Group({"One", "Two", "Three", "Four", "Five"});
    g->SetColumns(2);
    ASSERT_EQ(g->ButtonCount(), 5);
    // gsFlat: the caption row takes TextHeight("Yy") = 12 and the frame 1, so rows start at 13 + StartYPos
    // 2 and follow every ItemHeight 17 + VerticalSpacing 3; three rows per column.
    // Measured columns: caption + glyph 13 + 12; "Three" 35 + 25 = 60, "Four" and "Five" 28 + 25 = 53.
    EXPECT_EQ(Bounds(g->Buttons(0)), (gdi::RECT{8, 15, 8 + 56, 15 + 17}));
    EXPECT_EQ(Bounds(g->Buttons(2)), (gdi::RECT{8, 55, 8 + 56, 55 + 17}));
    EXPECT_EQ(Bounds(g->Buttons(3)), (gdi::RECT{68, 15, 68 + 49, 15 + 17}));
    EXPECT_EQ(Bounds(g->Buttons(4)), (gdi::RECT{68, 35, 68 + 49, 35 + 17}));
    // Evenly: (200 - 8 - 0 - 10) div 2 = 91 each, from 8 and 99.
    g->SetSpaceEvenly(true);
    EXPECT_EQ(Bounds(g->Buttons(1)), (gdi::RECT{8, 35, 99, 52}));
    EXPECT_EQ(Bounds(g->Buttons(4)), (gdi::RECT{99, 35, 190, 52}));
    // Columns stay in 1..16; StartYPos, ItemHeight and VerticalSpacing move the rows.
    g->SetColumns(0);
    EXPECT_EQ(g->GetColumns(), 1);
    g->SetColumns(20);
    EXPECT_EQ(g->GetColumns(), 16);
    g->SetColumns(1);
    g->SetStartYPos(5);
    g->SetItemHeight(20);
    g->SetVerticalSpacing(0);
    EXPECT_EQ(Bounds(g->Buttons(4)), (gdi::RECT{8, 13 + 5 + 4 * 20, 190, 13 + 5 + 5 * 20}));
    // The group's settings reach every button.
    g->SetItemHotTrack(true);
    g->SetItemFrameColor(gdi::clRed);
    g->SetTextStyle(tsRecessed);
    for (int i = 0; i < g->ButtonCount(); ++i) {
        EXPECT_TRUE(g->Buttons(i)->GetHotTrack());
        EXPECT_EQ(g->Buttons(i)->GetFrameColor(), gdi::clRed);
        EXPECT_EQ(g->Buttons(i)->GetTextStyle(), tsRecessed);
        EXPECT_TRUE(g->Buttons(i)->GetVisible());
    }
}

TEST_F(KitRadioGroup, ItemIndexIsClampedAndFollowsTheItems) {
    TQzRadioGroup* g = Group({"a", "b", "c"});
    g->SetItemIndex(7);
    EXPECT_EQ(g->GetItemIndex(), 2);
    EXPECT_TRUE(g->Buttons(2)->GetChecked());
    // Set in code: OnChanging and OnClick as for a click.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changing 2", "click 2"}));
    g->SetItemIndex(-5);
    EXPECT_EQ(g->GetItemIndex(), -1);
    EXPECT_FALSE(g->Buttons(2)->GetChecked());
    // Deleting the selected last item selects the new last one.
    g->SetItemIndex(2);
    g->GetItems()->Delete(2);
    EXPECT_EQ(g->ButtonCount(), 2);
    EXPECT_EQ(g->GetItemIndex(), 1);
    EXPECT_TRUE(g->Buttons(1)->GetChecked());
    // Checking one button unchecks the others.
    g->SetItemIndex(0);
    EXPECT_TRUE(g->Buttons(0)->GetChecked());
    EXPECT_FALSE(g->Buttons(1)->GetChecked());
}

TEST_F(KitRadioGroup, AVetoKeepsThePreviousSelection) {
    TQzRadioGroup* g = Group({"a", "b", "c"});
    form->Show();
    h.Drain();
    log.vetoFrom = 1;
    // No previous selection: the clicked button is cleared again.
    h.Click(g->Buttons(1)->Handle(), 5, 8);
    h.Drain();
    EXPECT_EQ(g->GetItemIndex(), -1);
    EXPECT_FALSE(g->Buttons(1)->GetChecked());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changing 1 vetoed"}));
    // With a selection: it stays, and its button takes the focus.
    log.lines.clear();
    g->SetItemIndex(0);
    h.Advance(1000);
    h.Click(g->Buttons(2)->Handle(), 5, 8);
    h.Drain();
    EXPECT_EQ(g->GetItemIndex(), 0);
    EXPECT_TRUE(g->Buttons(0)->GetChecked());
    EXPECT_FALSE(g->Buttons(2)->GetChecked());
    EXPECT_TRUE(g->Buttons(0)->Focused());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changing 0", "click 0", "changing 2 vetoed"}));
    // Allowed: the click selects.
    log.lines.clear();
    log.vetoFrom = 1000;
    h.Advance(1000);
    h.Click(g->Buttons(2)->Handle(), 5, 8);
    h.Drain();
    EXPECT_EQ(g->GetItemIndex(), 2);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changing 2", "click 2"}));
}

TEST_F(KitRadioGroup, AVetoOfACodeChangeTakesItBackWithoutTheFocus) {
    // The group's form is not shown: nothing can take the focus.
    TQzRadioGroup* g = Group({"a", "b", "c"});
    g->SetItemIndex(0);
    log.lines.clear();
    log.vetoFrom = 1;
    g->SetItemIndex(2);
    EXPECT_EQ(g->GetItemIndex(), 0);
    EXPECT_TRUE(g->Buttons(0)->GetChecked());
    EXPECT_FALSE(g->Buttons(2)->GetChecked());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"changing 2 vetoed"}));
}

TEST_F(KitRadioGroup, TheItemFontFollowsTheGroupFontUntilSetOnItsOwn) {
    TQzRadioGroup* g = Group({"a", "b"});
    g->GetFont()->SetName("Arial");
    g->GetFont()->SetHeight(-13);
    EXPECT_EQ(g->GetItemFont()->GetName(), "Arial");
    EXPECT_EQ(g->GetItemFont()->GetHeight(), -13);
    EXPECT_EQ(g->Buttons(0)->GetFont()->GetHeight(), -13);
    EXPECT_FALSE(g->IsItemFontStored());
    g->GetItemFont()->SetHeight(-16);
    EXPECT_TRUE(g->IsItemFontStored());
    g->GetFont()->SetHeight(-20);
    EXPECT_EQ(g->GetItemFont()->GetHeight(), -16);
    EXPECT_EQ(g->Buttons(1)->GetFont()->GetHeight(), -16);
}

TEST_F(KitRadioGroup, EnabledAndGlyphSizeReachTheButtons) {
    TQzRadioGroup* g = Group({"ab", "c"});
    g->SetEnabled(false);
    EXPECT_FALSE(g->Buttons(0)->GetEnabled());
    g->SetEnabled(true);
    EXPECT_TRUE(g->Buttons(1)->GetEnabled());
    // A strip of 6 cells 20 x 20: measured width "ab" 14 + 20 + 12 = 46, the button 4 narrower.
    ui::TBitmap strip;
    strip.SetWidth(120);
    strip.SetHeight(20);
    g->SetCustomGlyphs(&strip);
    EXPECT_TRUE(g->GetUseCustomGlyphs());
    EXPECT_EQ(g->Buttons(0)->GetWidth(), 42);
    EXPECT_TRUE(g->Buttons(0)->GetUseCustomGlyphs());
    // Without glyphs the 13 x 13 glyph: 14 + 13 + 12 - 4.
    g->SetUseCustomGlyphs(false);
    EXPECT_EQ(g->Buttons(0)->GetWidth(), 35);
}

class TRadioTestForm : public TForm {
    KV_OBJECT(TRadioTestForm, TForm)
public:
    explicit TRadioTestForm(TComponent* owner) : TForm(owner) {}
    static void Describe(ClassBuilder<TRadioTestForm>& c) {
        c.Field("Mode", &TRadioTestForm::Mode);
        c.Handler("ModeClick", &TRadioTestForm::ModeClick);
    }
    void ModeClick(TObject*) { ++clicks; }
    TQzRadioGroup* Mode = nullptr;
    int clicks = 0;
};

TEST_F(KitRadioGroup, AFormReadRebuildsOnceWithoutClicks) {
    RegisterClass<TRadioTestForm>();
    const std::string text =
        "TRadioTestForm RadioTestForm {\n"
        "  TQzRadioGroup Mode {\n"
        "    ItemIndex = 1\n"
        "    Items.Strings = (\"Concrete\" \"Metal\" \"Wood\")\n"
        "    Columns = 2\n"
        "    OnClick = ModeClick\n"
        "    Flat = True\n"
        "  }\n"
        "}\n";
    auto* f = Application().CreateForm<TRadioTestForm>();
    ReadComponentText(*f, text, "radio.form");
    ASSERT_NE(f->Mode, nullptr);
    EXPECT_EQ(f->Mode->RebuildCount(), 1);
    EXPECT_EQ(f->clicks, 0);
    ASSERT_EQ(f->Mode->ButtonCount(), 3);
    EXPECT_EQ(f->Mode->GetItemIndex(), 1);
    EXPECT_TRUE(f->Mode->Buttons(1)->GetChecked());
    EXPECT_TRUE(f->Mode->GetItemHotTrack());  // the obsolete "Flat"
    // Written back: the buttons are not, the obsolete name is not.
    const std::string written = WriteComponentText(*f);
    EXPECT_EQ(written.find("TQzGroupButton"), std::string::npos) << written;
    EXPECT_EQ(written.find("Flat ="), std::string::npos) << written;
    EXPECT_NE(written.find("ItemHotTrack = True"), std::string::npos) << written;
    f->Mode->Buttons(2)->SetChecked(true);
    EXPECT_EQ(f->clicks, 1);
    EXPECT_EQ(f->Mode->GetItemIndex(), 2);

    // A stored index beyond the items selects the last one when the buttons are made.
    Free(f);
    auto* g = Application().CreateForm<TRadioTestForm>();
    ReadComponentText(*g,
                      "TRadioTestForm RadioTestForm {\n  TQzRadioGroup Mode {\n    ItemIndex = 5\n"
                      "    Items.Strings = (\"a\" \"b\")\n  }\n}\n",
                      "beyond.form");
    EXPECT_EQ(g->Mode->GetItemIndex(), 1);
    EXPECT_TRUE(g->Mode->Buttons(1)->GetChecked());
}

TEST_F(KitRadioGroup, LooksForReview) {
    form->SetColor(gdi::clBtnFace);
    TQzRadioGroup* plain = Group({"Concrete", "Metal"}, 140);
    plain->SetCaption("Material");
    plain->SetItemIndex(0);
    TQzRadioGroup* hot = Group({"One", "Two", "Three"}, 140);
    hot->SetLeft(155);
    hot->SetCaption("Hot");
    hot->SetItemHotTrack(true);
    hot->SetTextStyle(tsRecessed);
    hot->SetTextShadowColor(gdi::clBtnFace);
    hot->SetStartYPos(5);
    hot->SetItemIndex(1);
    hot->Buttons(2)->SetEnabled(false);
    form->Show();
    h.Drain();
    h.Move(form->Handle(), 299, 199);
    h.Move(hot->Buttons(0)->Handle(), 5, 8);
    h.Drain();
    // Normal, focused and checked (left); hot, checked and disabled (right).
    gdi::Surface shot = h.Snapshot(form->Handle());
    ASSERT_EQ(shot.Width(), 300);
    EXPECT_TRUE(plain->Buttons(0)->Focused());
    kit::test::WriteSnapshot(shot, "radiogroup/radio_groups", 4);
    // Pressed: the mouse held down on the second plain button.
    h.Press(plain->Buttons(1)->Handle(), 5, 8);
    h.Drain();
    kit::test::WriteSnapshot(h.Snapshot(plain->Handle()), "radiogroup/radio_group_pressed", 4);
    h.Release(plain->Buttons(1)->Handle(), 5, 8);
    h.Drain();
    EXPECT_EQ(plain->GetItemIndex(), 1);
}

}  // namespace

namespace {

TEST_F(KitRadioGroup, RightToLeftColumnsRunFromTheRightEdge) {
    TQzRadioGroup* g = Group({"One", "Two", "Three", "Four", "Five"});
    g->SetColumns(2);
    g->SetBiDiMode(bdRightToLeft);
    ASSERT_EQ(g->ButtonCount(), 5);
    // The mirror of the left-to-right columns (8..64 and 68..117 of 200): 136..192 and 83..132.
    EXPECT_EQ(Bounds(g->Buttons(0)), (gdi::RECT{136, 15, 192, 15 + 17}));
    EXPECT_EQ(Bounds(g->Buttons(3)), (gdi::RECT{83, 15, 132, 15 + 17}));
    // Evenly, 91 wide: the first column ends StartXPos (8) before the right edge.
    g->SetSpaceEvenly(true);
    EXPECT_EQ(Bounds(g->Buttons(1)), (gdi::RECT{101, 35, 192, 52}));
    EXPECT_EQ(Bounds(g->Buttons(4)), (gdi::RECT{10, 35, 101, 52}));
    for (int i = 0; i < g->ButtonCount(); ++i) EXPECT_EQ(g->Buttons(i)->GetBiDiMode(), bdRightToLeft);
}

}  // namespace
