// The report's screen picture on a host whose screen is a known pattern (each pixel encodes its screen
// position): the area chosen, the red focus frame, the pointer drawn at its hot spot, handing the capture to
// the GUI thread from another thread, a host that cannot read the screen, and the PNG file as Pillow reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/win/dialogs/dialogs.h"
#include "platform/win/gui_thread.h"
#include "platform/win/host.h"
#include "platform/win/test_support/harness.h"
#include "reporting/screenshot/screenshot.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace ui::win;

// Screen pixel (x, y) reads 0x00 XX YY (low bytes of x and y) with red 0x20.
std::uint32_t ScreenPixel(int x, int y) { return 0x200000u | (std::uint32_t(x & 0xFF) << 8) | std::uint32_t(y & 0xFF); }

class PatternHost : public ui::NullHost {
public:
    bool GrabScreen(const gdi::RECT& r, gdi::Surface& out) override {
        grabbed = r;
        out = gdi::Surface(r.right - r.left, r.bottom - r.top);
        for (int y = 0; y < out.Height(); ++y)
            for (int x = 0; x < out.Width(); ++x) out.Row(y)[x] = ScreenPixel(r.left + x, r.top + y);
        return true;
    }
    gdi::RECT grabbed{};
};

class Screenshot : public ::testing::Test {
public:
    Screenshot() : harness(MakeHost()) {
        host->SetMonitors({{{0, 0, 1024, 768}, {0, 0, 1024, 738}, true},
                           {{1024, 0, 2048, 768}, {1024, 0, 2048, 738}, false}});
        top = CreateWindowEx(0, "#32770", "main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 120, 300, 200, 0);
        button = CreateWindowEx(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 20, 30, 80, 24, top, 1);
        harness.Drain();
    }
    ~Screenshot() override { reporting::ReleaseScreenshot(); }

    std::unique_ptr<ui::Host> MakeHost() {
        auto h = std::make_unique<PatternHost>();
        host = h.get();
        return h;
    }
    std::uint32_t At(int x, int y) const {
        const reporting::TRgbImage* p = reporting::CapturedScreenshot();
        return p->Pixels[std::size_t(y) * std::size_t(p->Width) + std::size_t(x)];
    }

    PatternHost* host = nullptr;
    ui::test::Harness harness;
    HWND top = 0, button = 0;
};

TEST_F(Screenshot, TheProgramsWindowsWidenedToTheMonitorsTheyTouch) {
    reporting::TCaptureRequest request;
    EXPECT_EQ(reporting::ScreenshotArea(request), (gdi::RECT{0, 0, 1024, 768}));
    // Across the monitors' border both are taken.
    SetWindowPos(top, 0, 900, 120, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(reporting::ScreenshotArea(request), (gdi::RECT{0, 0, 2048, 768}));
    // Entirely on the second monitor.
    SetWindowPos(top, 0, 1100, 120, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(reporting::ScreenshotArea(request), (gdi::RECT{1024, 0, 2048, 768}));
    // No visible window: the primary monitor.
    ShowWindow(top, SW_HIDE);
    EXPECT_EQ(reporting::ScreenshotArea(request), (gdi::RECT{0, 0, 1024, 768}));
}

TEST_F(Screenshot, FramesTheFocusedControlInRedAndDrawsThePointer) {
    harness.ActivateApp(true);
    SetForegroundWindow(top);
    harness.Move(top, 250, 150);
    harness.Drain();  // screen (350, 270) with the window at (100, 120)
    POINT cursor{};
    GetCursorPos(cursor);
    ASSERT_TRUE(reporting::CaptureScreenshot({true, button}));
    const reporting::TRgbImage* picture = reporting::CapturedScreenshot();
    ASSERT_NE(picture, nullptr);
    // The foreground window alone: its rectangle, read from the screen where it lies.
    RECT w{};
    GetWindowRect(top, w);
    EXPECT_EQ(host->grabbed, w);
    EXPECT_EQ(picture->Width, w.right - w.left);
    EXPECT_EQ(picture->Height, w.bottom - w.top);
    EXPECT_EQ(At(5, 5), ScreenPixel(w.left + 5, w.top + 5));
    // The button's rectangle, relative to the picture: two red rings, the screen inside them.
    RECT b{};
    GetWindowRect(button, b);
    const int l = b.left - w.left, t = b.top - w.top, r = b.right - w.left - 1, btm = b.bottom - w.top - 1;
    for (auto [x, y] : {std::pair{l, t}, {r, btm}, {l + 1, t + 1}, {r - 1, btm - 1}, {l + 40, t}, {l, t + 12},
                        {l + 40, t + 1}})
        EXPECT_EQ(At(x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(At(l + 2, t + 2), ScreenPixel(b.left + 2, b.top + 2));
    EXPECT_EQ(At(l - 1, t), ScreenPixel(b.left - 1, b.top));
    // The pointer: black tip at the hot spot, white inside, the screen beside it.
    const int cx = cursor.x - w.left, cy = cursor.y - w.top;
    EXPECT_EQ(At(cx, cy), 0x000000u);
    EXPECT_EQ(At(cx + 1, cy + 3), 0xFFFFFFu);
    EXPECT_EQ(At(cx + 1, cy), ScreenPixel(cursor.x + 1, cursor.y));
    EXPECT_EQ(At(cx - 1, cy + 3), ScreenPixel(cursor.x - 1, cursor.y + 3));
}

TEST_F(Screenshot, FromAnotherThreadRunsOnTheGuiThread) {
    std::atomic<bool> taken{false}, finished{false};
    std::thread worker([&] {
        taken = reporting::CaptureScreenshot({false, 0});
        finished = true;
    });
    for (int i = 0; i < 5000 && !finished; ++i) {
        ui::GuiThread::ServiceCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(taken);
    ASSERT_NE(reporting::CapturedScreenshot(), nullptr);
    EXPECT_EQ(reporting::CapturedScreenshot()->Width, 1024);
}

TEST(ScreenshotOffscreen, AHostThatCannotReadTheScreenGivesNoPictureAndNoFile) {
    ui::test::Harness plain;
    EXPECT_FALSE(reporting::CaptureScreenshot({false, 0}));
    EXPECT_EQ(reporting::CapturedScreenshot(), nullptr);
    kvtest::TempDir dir;
    EXPECT_FALSE(reporting::SaveScreenshotPng(dir.File("none.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.png")));
}

TEST_F(Screenshot, ThePngFileHoldsThePictureAsPillowReadsIt) {
    KV_REQUIRE_PYTHON_MODULE("PIL");
    harness.ActivateApp(true);
    SetForegroundWindow(top);
    harness.Move(top, 250, 150);
    harness.Drain();
    ASSERT_TRUE(reporting::CaptureScreenshot({true, button}));
    kvtest::TempDir dir;
    EXPECT_FALSE(reporting::SaveScreenshotPng(""));
    ASSERT_TRUE(reporting::SaveScreenshotPng(dir.File("Screenshot.png")));
    RECT b{}, w{};
    GetWindowRect(button, b);
    GetWindowRect(top, w);
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.size[0], im.size[1], *im.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\n";
    const auto r = kvtest::RunProcess({std::string(std::getenv("KV_ORACLE_PYTHON") ? std::getenv("KV_ORACLE_PYTHON") : "/usr/bin/python3"), "-c", script, dir.File("Screenshot.png"),
                                       std::to_string(b.left - w.left), std::to_string(b.top - w.top)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(w.right - w.left) + " " + std::to_string(w.bottom - w.top) + " 255 0 0\n");
}

}  // namespace
