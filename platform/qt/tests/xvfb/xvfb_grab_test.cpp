// The host's screen grab against Qt's own (QScreen::grabWindow) on a real X server: two windows of known
// colours, one in the screen's top left corner and one reaching past its bottom right corner, are grabbed
// through rectangles inside the screen, across its edges and wholly off it; every pixel must be the one
// Qt's grab gives (black off the screen), and the windows' colours must be where the windows lie.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace {

using namespace ui;

// A control filling its form with one colour.
class TSolid : public TCustomControl {
    KV_OBJECT(TSolid, TCustomControl)
public:
    TSolid(TComponent* owner, gdi::COLORREF colour) : TCustomControl(owner), colour_(colour) {}

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(colour_);
        Canvas()->FillRect(GetClientRect());
    }

private:
    gdi::COLORREF colour_;
};

TForm* SolidForm(int left, int top, int width, int height, gdi::COLORREF colour) {
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->SetBounds(left, top, width, height);
    auto* solid = NewComponent<TSolid>(form, colour);
    solid->SetParent(form);
    solid->SetAlign(alClient);
    form->Show();
    return form;
}

// Qt's picture of the rectangle as 0x00RRGGBB words.
std::uint32_t QtPixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

TEST(XvfbScreenGrab, EveryPixelIsQtsOwnAndOffTheScreenBlack) {
    test::AppHarness harness(qthost::CreateHost());
    // 0x00BBGGRR colours with three different channels, so that swapped channels show.
    constexpr gdi::COLORREF kNearCorner = 0x3010E0, kFarCorner = 0x20C040;
    TForm* near = SolidForm(0, 0, 200, 150, kNearCorner);
    TForm* far = SolidForm(900, 650, 300, 200, kFarCorner);
    harness.Drain();
    for (TForm* f : {near, far}) {
        QWidget* w = qthost::WidgetOf(f->Handle());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    }
    // Both windows painted, as Qt's grab sees the screen.
    ASSERT_TRUE(xvfbtest::PumpUntil(harness, [&] {
        const QImage s = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1024, 768).toImage();
        return QtPixel(s, 10, 10) == gdi::Surface::ToWord(kNearCorner) &&
               QtPixel(s, 1000, 700) == gdi::Surface::ToWord(kFarCorner);
    }));

    struct Case {
        const char* what;
        gdi::RECT r;
    };
    const Case cases[] = {
        {"the whole screen", {0, 0, 1024, 768}},
        {"inside the screen, away from its origin", {150, 100, 950, 700}},
        {"past the right and bottom edges", {850, 600, 1200, 900}},
        {"before the left and top edges", {-60, -40, 120, 90}},
        {"wholly off the screen", {1100, 800, 1150, 830}},
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int width = c.r.right - c.r.left, height = c.r.bottom - c.r.top;
        gdi::Surface ours;
        ASSERT_TRUE(win::GetHost()->GrabScreen(c.r, ours));
        ASSERT_EQ(ours.Width(), width);
        ASSERT_EQ(ours.Height(), height);
        const QImage theirs = screen->grabWindow(0, c.r.left, c.r.top, width, height).toImage();
        ASSERT_EQ(theirs.width(), width);
        ASSERT_EQ(theirs.height(), height);
        int differing = 0;
        std::string first;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((ours.Row(y)[x] & 0xFFFFFFu) != QtPixel(theirs, x, y) && differing++ == 0)
                    first = "at " + std::to_string(x) + "," + std::to_string(y) + ": ours " +
                            std::to_string(ours.Row(y)[x]) + ", Qt's " + std::to_string(QtPixel(theirs, x, y));
        EXPECT_EQ(differing, 0) << first;
        // The windows' colours where they lie, and black off the screen.
        auto at = [&](int sx, int sy) { return ours.Row(sy - c.r.top)[sx - c.r.left] & 0xFFFFFFu; };
        auto inside = [&](int sx, int sy) {
            return sx >= c.r.left && sx < c.r.right && sy >= c.r.top && sy < c.r.bottom;
        };
        if (inside(10, 10)) EXPECT_EQ(at(10, 10), gdi::Surface::ToWord(kNearCorner));
        if (inside(1000, 700)) EXPECT_EQ(at(1000, 700), gdi::Surface::ToWord(kFarCorner));
        if (inside(1100, 800)) EXPECT_EQ(at(1100, 800), 0u);
        if (inside(-30, -20)) EXPECT_EQ(at(-30, -20), 0u);
    }
}

}  // namespace
