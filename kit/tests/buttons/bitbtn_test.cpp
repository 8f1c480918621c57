// The bitmap and menu buttons: the Kind table with its stored rules and the form's caption kept while
// loading, NumGlyphs from the glyph's size, the caption and picture rectangles of each layout with
// Margin 2 and -1 (hand-computed below), image-list images with and without DisabledIndex, and the
// menu button's drop through the scripted menu driver (no OnClick, Enter without drop-down, the 100 ms
// re-press guard on the fake clock, the right-edge rule).
#include <gtest/gtest.h>

#include "kit/buttons/bitbtn.h"
#include "kit/kit.h"
#include "kit/tests/buttons/button_test_util.h"
#include "kit/test_support/stored_png_codec.h"
#include "platform/gdi/colors.h"
#include "platform/objects/filer.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzBitBtn;
using kit::TQzMenuButton;
using Lines = std::vector<std::string>;

class KitBitBtn : public ::testing::Test {
protected:
    KitBitBtn() { kit::RegisterKitClasses(); }
    template <class T> T* Make(const std::string& name, int left = 10, int top = 10) {
        auto* b = NewComponent<T>(form);
        b->SetName(name);
        b->SetParent(form);
        b->SetLeft(left);
        b->SetTop(top);
        b->SetCaption(name);
        b->OnClick = log.NamedEvent();
        h.Drain();
        return b;
    }
    static std::unique_ptr<TBitmap> Solid(int w, int hgt, gdi::TColor c) {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(w, hgt);
        b->Canvas()->GetBrush()->SetColor(c);
        b->Canvas()->FillRect({0, 0, w, hgt});
        return b;
    }
    static gdi::COLORREF C(gdi::TColor c) { return gdi::ColorToRGB(c); }

    kit::test::ScopedStoredPngCodec codec;
    test::AppHarness h;
    TForm* form = kit::test::ShownForm(h);
    kit::test::EventLog log;
};

TEST_F(KitBitBtn, AKindSetsItsRoleCaptionAndGlyph) {
    auto* b = Make<TQzBitBtn>("B");
    b->SetKind(kit::bkOK);
    EXPECT_EQ(b->GetKind(), kit::bkOK);
    EXPECT_EQ(b->GetCaption(), "OK");
    EXPECT_TRUE(b->GetDefault());
    EXPECT_FALSE(b->GetCancel());
    EXPECT_EQ(b->GetModalResult(), 1);
    EXPECT_EQ(b->GetNumGlyphs(), 2);
    EXPECT_EQ(b->GetGlyph()->GetWidth(), 36);
    b->SetKind(kit::bkNo);
    EXPECT_EQ(b->GetCaption(), "&No");
    EXPECT_FALSE(b->GetDefault());
    EXPECT_TRUE(b->GetCancel());
    EXPECT_EQ(b->GetModalResult(), 7);
    // Every kind has its drawing.
    for (int k = kit::bkOK; k <= kit::bkAll; ++k) EXPECT_NO_THROW(b->SetKind(kit::TBitBtnKind(k))) << k;
    EXPECT_EQ(b->GetCaption(), "&All");
    EXPECT_EQ(b->GetModalResult(), 8);
    // bkCustom changes nothing else.
    b->SetKind(kit::bkCustom);
    EXPECT_EQ(b->GetCaption(), "&All");
}

TEST_F(KitBitBtn, TheFormsCaptionStaysWhileLoadingAndTheKindIsStoredAlone) {
    auto* b = Make<TQzBitBtn>("B");
    b->OnClick = {};
    ReadComponentText(*b, "TQzBitBtn B {\n  Caption = \"Go\"\n  Kind = bkOK\n}\n", "b.form");
    EXPECT_EQ(b->GetCaption(), "Go");
    EXPECT_EQ(b->GetKind(), kit::bkOK);
    // At run time the kind's caption replaces it.
    b->SetKind(kit::bkOK);
    EXPECT_EQ(b->GetCaption(), "OK");
    std::string text = WriteComponentText(*b);
    EXPECT_NE(text.find("Kind = bkOK"), std::string::npos) << text;
    for (const char* absent : {"Caption", "Default", "ModalResult", "NumGlyphs", "Glyph."})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    // After bkYes, Default False: the kind reads bkCustom (its default, so not written) and the five are
    // stored again.
    b->SetKind(kit::bkYes);
    b->SetDefault(false);
    EXPECT_EQ(b->GetKind(), kit::bkCustom);
    text = WriteComponentText(*b);
    for (const char* line : {"Caption = \"&Yes\"", "ModalResult = 6", "NumGlyphs = 2", "Glyph."})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Kind ="), std::string::npos) << text;
    // A glyph of the user's own ends the kind too.
    b->SetKind(kit::bkClose);
    auto mine = Solid(16, 16, gdi::clRed);
    b->SetGlyph(mine.get());
    EXPECT_EQ(b->GetKind(), kit::bkCustom);
    // The properties without a stored rule are left out at their defaults and written otherwise.
    for (const char* absent : {"ImageIndex", "DisabledIndex", "Layout", "Margin", "Spacing"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    b->SetMargin(5);
    b->SetLayout(kit::blGlyphTop);
    text = WriteComponentText(*b);
    for (const char* line : {"Margin = 5", "Layout = blGlyphTop"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(KitBitBtn, GlyphSizesSetNumGlyphsAndTheMarginRefusesBelowMinusOne) {
    auto* b = Make<TQzBitBtn>("B");
    auto set = [&](int w) {
        auto g = Solid(w, 16, gdi::clRed);
        b->SetGlyph(g.get());
        return b->GetNumGlyphs();
    };
    EXPECT_EQ(set(64), 4);
    EXPECT_EQ(set(80), 1);
    EXPECT_EQ(set(48), 3);
    EXPECT_EQ(set(30), 3);
    b->SetMargin(-2);
    EXPECT_EQ(b->GetMargin(), 2);
    b->SetMargin(-1);
    EXPECT_EQ(b->GetMargin(), -1);
}

// Button 75 x 25, caption "Go", glyph 16 x 16, Spacing 4. The push button's caption rectangle is
// (5, 5, 70, 20). Margin 2: the caption moves 2 + 16 + 4 = 22 away from the picture's side; the picture
// is centred across (top + (15 - 16 + 1) / 2 = top, left + (65 - 16 + 1) / 2 = left + 25). Margin -1:
// t = 12 (one line), g = (25 - (16 + 12 + 4)) / 2 = -3 (truncated), the side layouts move by
// -1 + 16 + 4 = 19.
TEST_F(KitBitBtn, CaptionAndPictureRectanglesOfEachLayout) {
    auto* b = Make<TQzBitBtn>("Go");
    b->SetBounds(10, 10, 75, 25);
    auto g = Solid(16, 16, gdi::clRed);
    b->SetGlyph(g.get());
    struct Case {
        kit::TButtonLayout layout;
        int margin;
        TRect caption, picture;
    };
    const Case cases[] = {
        {kit::blGlyphLeft, 2, {27, 5, 70, 20}, {7, 5, 23, 21}},
        {kit::blGlyphRight, 2, {5, 5, 48, 20}, {52, 5, 68, 21}},
        {kit::blGlyphTop, 2, {5, 27, 70, 20}, {30, 7, 46, 23}},
        {kit::blGlyphBottom, 2, {5, 5, 70, -2}, {30, 2, 46, 18}},
        {kit::blGlyphLeft, -1, {24, 5, 70, 20}, {5, 5, 21, 21}},
        {kit::blGlyphRight, -1, {5, 5, 51, 20}, {54, 5, 70, 21}},
        {kit::blGlyphTop, -1, {5, 18, 70, 30}, {30, -3, 46, 13}},
        {kit::blGlyphBottom, -1, {5, 2, 70, 14}, {30, 14, 46, 30}},
    };
    for (const Case& c : cases) {
        b->SetLayout(c.layout);
        b->SetMargin(c.margin);
        EXPECT_EQ(b->CaptionRect(), c.caption) << c.layout << " " << c.margin;
        EXPECT_EQ(b->PictureRect(), c.picture) << c.layout << " " << c.margin;
    }
    // Without a picture the caption keeps the push button's rectangle.
    TBitmap none;
    b->SetGlyph(&none);
    EXPECT_EQ(b->CaptionRect(), (TRect{5, 5, 70, 20}));
    // The menu button's arrow takes 14 from the caption's right and moves a right-hand picture 14 left.
    auto* m = Make<TQzMenuButton>("Menu", 10, 50);
    m->SetBounds(10, 50, 75, 25);
    m->SetGlyph(g.get());
    m->SetLayout(kit::blGlyphRight);
    EXPECT_EQ(m->CaptionRect(), (TRect{5, 5, 34, 20}));
    EXPECT_EQ(m->PictureRect(), (TRect{38, 5, 54, 21}));
}

TEST_F(KitBitBtn, ImageListImagesWithAndWithoutADisabledIndex) {
    auto* list = NewComponent<TCustomImageList>(form);
    list->SetWidth(16);
    list->SetHeight(16);
    auto red = Solid(16, 16, gdi::clRed), blue = Solid(16, 16, gdi::clBlue);
    list->Add(red.get(), nullptr);
    list->Add(blue.get(), nullptr);
    auto* b = Make<TQzBitBtn>("");
    b->SetBounds(10, 10, 75, 25);
    b->SetImages(list);
    b->SetImageIndex(0);
    // The picture at (7, 5) (Margin 2, left layout).
    h.Drain();
    EXPECT_EQ(h.Pixel(b->Handle(), 10, 10), C(gdi::clRed));
    b->SetEnabled(false);
    h.Drain();
    // Greyed by the list: the mask in clBtnShadow.
    EXPECT_EQ(h.Pixel(b->Handle(), 10, 10), C(gdi::clBtnShadow));
    b->SetDisabledIndex(1);
    h.Drain();
    EXPECT_EQ(h.Pixel(b->Handle(), 10, 10), C(gdi::clBlue));
    b->SetEnabled(true);
    h.Drain();
    EXPECT_EQ(h.Pixel(b->Handle(), 10, 10), C(gdi::clRed));
    // The list going clears the reference.
    Free(list);
    EXPECT_EQ(b->GetImages(), nullptr);
}

class KitMenuButton : public KitBitBtn {
protected:
    TQzMenuButton* MakeWithMenu(int left = 10) {
        auto* menu = NewComponent<TPopupMenu>(form);
        auto* item = NewComponent<TMenuItem>(menu);
        item->SetCaption("&Open");
        menu->Items()->Add(item);
        auto* m = Make<TQzMenuButton>("Menu", left, 10);
        m->SetDropDownMenu(menu);
        m->OnDropDown = log.CountEvent();
        return m;
    }
};

TEST_F(KitMenuButton, AClickDropsTheMenuBelowWithoutOnClick) {
    TQzMenuButton* m = MakeWithMenu();
    EXPECT_EQ(m->GetWidth(), 110);
    h.Menus().Close();
    h.Click(m->Handle(), 20, 10);
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    // Below the button's left edge: form client origin (100, 100) + (10, 10 + 25).
    EXPECT_EQ(h.Menus().Menus()[0].at.x, 110);
    EXPECT_EQ(h.Menus().Menus()[0].at.y, 135);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(log.count, 1);
    EXPECT_FALSE(m->ShowingPressed());
    EXPECT_EQ(m->GetDropDownMenu()->PopupComponent, m);
}

TEST_F(KitMenuButton, APressRightAfterTheMenuClosedDoesNotOpenItAgain) {
    TQzMenuButton* m = MakeWithMenu();
    h.Menus().Close();
    h.Click(m->Handle(), 20, 10);
    h.Drain();
    // The press that closed the menu arrives at once: swallowed.
    h.Click(m->Handle(), 20, 10);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_TRUE(log.lines.empty());
    // Later presses drop it again.
    h.Advance(100);
    h.Menus().Close();
    h.Click(m->Handle(), 20, 10);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 2u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(KitMenuButton, EnterDropsTheMenuOrClicksWithoutDropDownOnEnter) {
    TQzMenuButton* m = MakeWithMenu();
    m->SetFocus();
    h.Drain();
    h.Menus().Close();
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_TRUE(log.lines.empty());
    m->SetDropDownOnEnter(false);
    h.Advance(200);
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_EQ(log.lines, Lines{"Menu"});
    // F4 drops it too, and the next key click is not lost.
    h.Menus().Close();
    h.Key(VK_F4);
    h.Drain();
    EXPECT_EQ(h.Menus().Menus().size(), 2u);
    h.Advance(200);
    h.Key(VK_RETURN);
    h.Drain();
    EXPECT_EQ(log.lines, (Lines{"Menu", "Menu"}));
    // Without a menu the button clicks.
    m->SetDropDownMenu(nullptr);
    h.Click(m->Handle(), 20, 10);
    h.Drain();
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST_F(KitMenuButton, NearTheRightEdgeTheMenuEndsAtTheButtonsRightEdge) {
    // Work area right edge 1024. "Open": 4 x 7 + 56 = 84 wide.
    form->SetLeft(800);
    TQzMenuButton* near = MakeWithMenu(150);  // screen x 950: 950 + 84 > 1024
    h.Menus().Close();
    h.Click(near->Handle(), 20, 10);
    h.Drain();
    ASSERT_EQ(h.Menus().Menus().size(), 1u);
    EXPECT_EQ(h.Menus().Menus()[0].at.x, 950 + 110 - 84);
}

TEST_F(KitMenuButton, ReviewSnapshotsOfEachLook) {
    std::vector<gdi::Surface> shots;
    TQzMenuButton* m = MakeWithMenu();
    m->SetKind(kit::bkOK);
    m->SetCaption("Menu");
    auto* ok = Make<TQzBitBtn>("Ok", 10, 50);
    ok->SetKind(kit::bkCancel);
    auto* away = Make<TQzBitBtn>("Away", 200, 150);
    for (TQzBitBtn* b : {static_cast<TQzBitBtn*>(m), ok}) {
        away->SetFocus();
        h.Move(form->Handle(), 5, 190);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // normal
        h.Move(b->Handle(), 30, 12);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // hot
        if (b == ok) {
            h.Press(b->Handle(), 30, 12);
            h.Drain();
            shots.push_back(h.Snapshot(b->Handle()));  // pressed
            h.Release(b->Handle(), 30, 12);
        }
        b->SetFocus();
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // focused
        away->SetFocus();
        b->SetEnabled(false);
        h.Drain();
        shots.push_back(h.Snapshot(b->Handle()));  // disabled
    }
    kit::test::WriteReviewSnapshot("bitbtn_and_menu_button", shots);
    // All the kinds' glyphs, as drawn on buttons.
    std::vector<gdi::Surface> kinds;
    for (int k = kit::bkOK; k <= kit::bkAll; ++k) {
        ok->SetEnabled(true);
        ok->SetKind(kit::TBitBtnKind(k));
        h.Drain();
        kinds.push_back(h.Snapshot(ok->Handle()));
    }
    kit::test::WriteReviewSnapshot("bitbtn_kinds", kinds);
    EXPECT_EQ(shots.size(), 9u);
}

}  // namespace
