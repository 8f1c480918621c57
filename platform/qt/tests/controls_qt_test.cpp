// The class library on the Qt host offscreen: a form's controls get clicks and keys that QTest gives its
// widget, and an exception thrown in a handler — from the application's loop or from the self-drain pump
// under a Qt modal loop — reaches Application.HandleException once while the loop goes on; none crosses Qt.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gdi/colors.h"
#include "platform/qt/qt_host.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;
using namespace ui::win;

constexpr UINT WM_THROW = WM_USER + 10;
constexpr UINT WM_QUITLOOP = WM_USER + 11;
QEventLoop* g_loop = nullptr;

// A focusable pad that throws from its click and from one message, and quits a Qt loop on another.
class TPad : public TCustomControl {
    KV_OBJECT(TPad, TCustomControl)
public:
    explicit TPad(TComponent* owner) : TCustomControl(owner) { SetDefaultTabStop(true); }
    static void Describe(ClassBuilder<TPad>& c) {
        c.Message(WM_THROW, &TPad::Throw);
        c.Message(WM_QUITLOOP, &TPad::Quit);
    }
    void Click() override {
        ++clicks;
        throw EInvalidOperation("click failed");
    }
    void Throw(TMessage&) { throw EInvalidOperation("message failed"); }
    void Quit(TMessage&) {
        if (g_loop) g_loop->quit();
    }
    int clicks = 0;

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(gdi::clGreen);
        Canvas()->FillRect(GetClientRect());
    }
};

struct Catcher : TObject {
    std::vector<std::string> seen;
    void On(TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            seen.push_back(x.what());
        }
    }
};

TEST(ControlsOnQt, ClicksAndKeysReachControlsAndExceptionsStopAtHandleException) {
    ui::test::AppHarness h(qthost::CreateHost());
    Catcher catcher;
    Application().OnException = TExceptionEvent::Of(&catcher, &Catcher::On);
    auto* form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsSingle);
    form->SetBounds(40, 40, 200, 120);
    auto* a = NewComponent<TPad>(form);
    a->SetBounds(10, 10, 50, 30);
    a->SetParent(form);
    auto* b = NewComponent<TPad>(form);
    b->SetBounds(80, 10, 50, 30);
    b->SetParent(form);
    form->Show();
    h.Drain();
    QWidget* widget = qthost::WidgetOf(form->Handle());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(GetFocus(), a->Handle());

    // The widget shows the client area: client coordinates are widget coordinates.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(20, 20));
    h.Drain();
    EXPECT_EQ(a->clicks, 1);
    EXPECT_EQ(catcher.seen, (std::vector<std::string>{"click failed"}));
    QTest::keyClick(widget, Qt::Key_Tab);
    h.Drain();
    EXPECT_EQ(GetFocus(), b->Handle());

    // Under a Qt modal loop the self-drain pump processes the layer's messages through the application.
    PostMessage(b->Handle(), WM_THROW, 0, 0);
    PostMessage(b->Handle(), WM_QUITLOOP, 0, 0);
    bool timedOut = false;
    GetHost()->RunQtModal([&] {
        QEventLoop loop;
        g_loop = &loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            loop.quit();
        });
        guard.start(10'000);
        loop.exec();
        g_loop = nullptr;
    });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(catcher.seen, (std::vector<std::string>{"click failed", "message failed"}));
}

// A control that paints itself in one colour.
class TSwatch : public TCustomControl {
    KV_OBJECT(TSwatch, TCustomControl)
public:
    explicit TSwatch(TComponent* owner) : TCustomControl(owner) {}
    TColor colour = gdi::clGreen;

protected:
    void Paint() override {
        Canvas()->GetBrush()->SetColor(colour);
        Canvas()->FillRect(GetClientRect());
    }
};

gdi::COLORREF Shown(QWidget* w, int x, int y) {
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb p = img.pixel(x, y);
    return gdi::RGB(qRed(p), qGreen(p), qBlue(p));
}

// The window manager (here: a resize of the widget itself, as Qt reports one) resizes a form: the layer's
// form takes the size, its aligned and anchored controls follow, and the widget shows the whole new
// client area, the grown strips included.
TEST(ControlsOnQt, AResizeFromTheHostReachesTheFormItsLayoutAndTheWidgetsPicture) {
    ui::test::AppHarness h(qthost::CreateHost());
    auto* form = Application().CreateForm<TForm>();
    form->SetBounds(40, 40, 300, 200);
    auto* bottom = NewComponent<TSwatch>(form);
    bottom->SetAlign(alBottom);
    bottom->SetHeight(20);
    bottom->SetParent(form);
    auto* corner = NewComponent<TSwatch>(form);
    corner->colour = gdi::clBlue;
    corner->SetBounds(form->GetClientWidth() - 40, form->GetClientHeight() - 60, 30, 30);
    corner->SetAnchors({akRight, akBottom});
    corner->SetParent(form);
    form->Show();
    h.Drain();
    QWidget* widget = qthost::WidgetOf(form->Handle());
    ASSERT_NE(widget, nullptr);
    const int cw = form->GetClientWidth(), ch = form->GetClientHeight();
    ASSERT_EQ(widget->size(), QSize(cw, ch));  // the widget shows the client area (no menu bar)
    const TRect cornerBefore = corner->BoundsRect();

    widget->resize(cw + 120, ch + 70);
    h.Drain();
    EXPECT_EQ(form->GetWidth(), 300 + 120);
    EXPECT_EQ(form->GetHeight(), 200 + 70);
    ASSERT_EQ(form->GetClientWidth(), cw + 120);
    ASSERT_EQ(form->GetClientHeight(), ch + 70);
    EXPECT_EQ(widget->size(), QSize(cw + 120, ch + 70));
    EXPECT_EQ(bottom->BoundsRect(), (TRect{0, ch + 70 - 20, cw + 120, ch + 70}));
    EXPECT_EQ(corner->BoundsRect(), (TRect{cornerBefore.left + 120, cornerBefore.top + 70, cornerBefore.right + 120,
                                           cornerBefore.bottom + 70}));
    // What the widget shows: the form's face in the strips it grew by, the bottom control across the new
    // width, the anchored one at its new place.
    struct Probe {
        int x, y;
        gdi::TColor colour;
    };
    const Probe probes[] = {
        {cw + 100, 10, gdi::clBtnFace},         {10, ch + 30, gdi::clBtnFace},
        {cw + 115, ch + 40, gdi::clBtnFace},    {5, ch + 60, gdi::clGreen},
        {cw + 115, ch + 65, gdi::clGreen},      {cornerBefore.left + 135, cornerBefore.top + 85, gdi::clBlue},
    };
    for (const Probe& p : probes) EXPECT_EQ(Shown(widget, p.x, p.y), gdi::ColorToRGB(p.colour)) << p.x << "," << p.y;
}

}  // namespace
