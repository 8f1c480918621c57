// Reviewed snapshots of the toolbar family: a gradient toolbar with its chevron open, and tool buttons of
// each look in their up, hot, pressed, down and disabled states. Regression detectors only (the rules are
// checked pixel by pixel in the other tests). UPDATE_SNAPSHOTS=1 rewrites them.
#include <gtest/gtest.h>

#include <string>

#include "kit/kit.h"
#include "kit/popups/popups.h"
#include "kit/test_support/stored_png_codec.h"
#include "kit/toolbar/toolbar.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;
using kit::TQzToolbar;
using kit::TQzToolButton;

struct Quiet : TObject {
    void Click(TObject*) {}
};

const std::string kDir = std::string(KV_SOURCE_DIR) + "/kit/tests/toolbar/snapshots";

// Sixteen-pixel pictures of the project's own drawing: a coloured square with a dark diagonal, one colour
// per image.
void FillImages(TImageList& images, int count) {
    images.SetWidth(16);
    images.SetHeight(16);
    for (int i = 0; i < count; ++i) {
        gdi::Surface s(16, 16);
        const gdi::COLORREF face = gdi::RGB(40 + 40 * (i % 5), 90 + 30 * (i % 3), 200 - 35 * (i % 4));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const bool inside = x >= 2 && x < 14 && y >= 2 && y < 14;
                s.Set(x, y, !inside ? gdi::RGB(255, 0, 255) : (x == y ? gdi::RGB(20, 20, 20) : face));
            }
        images.AddMasked(s, gdi::RGB(255, 0, 255));
    }
}

// Copies a rectangle of one surface into another.
void Paste(gdi::Surface& to, int x, int y, const gdi::Surface& from, const TRect& r) {
    for (int j = r.top; j < r.bottom; ++j)
        for (int i = r.left; i < r.right; ++i)
            if (from.Contains(i, j) && to.Contains(x + i - r.left, y + j - r.top))
                to.Set(x + i - r.left, y + j - r.top, from.Get(i, j));
}

class KitToolbarSnapshots : public ::testing::Test {
protected:
    KitToolbarSnapshots() {
        kit::RegisterKitClasses();
        images = NewComponent<TImageList>(&Application());
        FillImages(*images, 8);
    }
    ui::test::AppHarness h;
    kit::test::ScopedStoredPngCodec codec;
    TImageList* images = nullptr;
};

TEST_F(KitToolbarSnapshots, GradientToolbarWithItsChevronOpen) {
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 170, 110);
    auto* bar = NewComponent<TQzToolbar>(form);
    bar->SetParent(form);
    bar->SetWrapControls(false);
    bar->SetVisualStyle(kit::vsGradient);
    bar->SetImages(images);
    for (int i = 0; i < 8; ++i) {
        auto* b = NewComponent<TQzToolButton>(form);
        b->SetImageIndex(i);
        b->SetParent(bar);
    }
    form->Show();
    h.Drain();
    bar->PositionControls();  // the chevron test sees the buttons where the first layout put them
    h.Drain();
    ASSERT_TRUE(bar->GetShowChevron());
    gdi::Surface shot;
    h.WhenIdle([&] {
        h.Drain();
        const gdi::Surface formShot = h.Snapshot(form->Handle());
        kit::TQzPopup* popup = bar->Chevron()->OverflowPanel()->CurrentPopup();
        TRect pr;
        GetWindowRect(popup->Handle(), pr);
        const gdi::Surface popupShot = h.Snapshot(popup->Handle());
        // The form and the popup where they are on the screen, relative to the form.
        shot = gdi::Surface(std::max(170, pr.right - 100), std::max(110, pr.bottom - 100));
        Paste(shot, 0, 0, formShot, {0, 0, formShot.Width(), formShot.Height()});
        Paste(shot, pr.left - 100, pr.top - 100, popupShot, {0, 0, popupShot.Width(), popupShot.Height()});
        h.Key(VK_ESCAPE);
    });
    h.Click(bar->Chevron()->Handle(), 7, 10);
    h.Drain();
    ASSERT_GT(shot.Width(), 0);
    ui::test::ExpectSnapshot(shot, kDir, "gradient_toolbar_chevron_open");
}

// Rows: vsGradient, vsWinXP (flat, themes off), vsClassic not flat, and a split button in vsGradient.
// Columns: up, hot, pressed, down (grouped, pointer away), disabled.
TEST_F(KitToolbarSnapshots, ToolButtonLooks) {
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 200);
    struct Row {
        kit::TQzVisualStyle style;
        bool flat;
        bool split;
    } rows[] = {{kit::vsGradient, true, false}, {kit::vsWinXP, true, false}, {kit::vsClassic, false, false},
                {kit::vsGradient, true, true}};
    Quiet quiet;
    const int cellW = 50, cellH = 32;
    gdi::Surface shot(cellW * 5, cellH * 4);
    int r = 0;
    for (const Row& row : rows) {
        auto* b = NewComponent<TQzToolButton>(form);
        b->SetImages(images);
        b->SetImageIndex(r);
        b->SetVisualStyle(row.style);
        b->SetFlat(row.flat);
        if (row.split) {
            b->SetToolStyle(kit::tsDropDown);
            b->OnClick = TNotifyEvent::Of(&quiet, &Quiet::Click);  // any handler makes it a split button
        }
        b->SetParent(form);
        b->SetBounds(10, 10 + r * 40, b->GetWidth(), 25);
        form->Show();
        h.Drain();
        const HWND w = form->Handle();
        const TRect cell{b->GetLeft() - 2, b->GetTop() - 2, b->GetLeft() + cellW - 2, b->GetTop() + cellH - 2};
        auto take = [&](int col) {
            h.Drain();
            Paste(shot, col * cellW, r * cellH, h.Snapshot(w), cell);
        };
        h.Move(w, 300, 190);
        take(0);
        h.Move(w, b->GetLeft() + 5, b->GetTop() + 5);
        take(1);
        h.Press(w, b->GetLeft() + 5, b->GetTop() + 5);
        take(2);
        h.Release(w, b->GetLeft() + 5, b->GetTop() + 5);
        b->SetGroupIndex(row.split ? 0 : 1);
        b->SetDown(true);
        h.Move(w, 300, 190);
        take(3);
        b->SetAllowAllUp(true);
        b->SetDown(false);
        b->SetEnabled(false);
        take(4);
        b->SetVisible(false);
        ++r;
    }
    ui::test::ExpectSnapshot(shot, kDir, "tool_button_looks");
}

}  // namespace
