// The report's screen picture taken from a real X server (a private Xvfb) through the Qt host: a window of
// two known solid colours with a focused control is captured whole-screen and foreground-only, written as
// PNG, and read back by Pillow, which finds the window's pixels exactly where the window lies on the screen
// and the red two-pixel frame exactly on the focused control's screen rectangle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/win/host.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"
#include "reporting/screenshot/screenshot.h"

namespace {

using namespace ui::win;

constexpr int kA[3] = {0, 160, 80};    // the window's client area
constexpr int kB[3] = {40, 60, 200};   // the focused control

// Checks one PNG with Pillow. Arguments: the file, the picture's screen origin and expected size, the
// window's client rectangle and the control's rectangle on the screen, and the pointer's hot spot.
// Prints every mismatch; exit code 0 when there is none.
constexpr const char* kOracle = R"PY(
import sys
from PIL import Image, ImageChops
a = sys.argv
path = a[1]
ox, oy, w, h = map(int, a[2:6])
client = tuple(map(int, a[6:10]))
box = tuple(map(int, a[10:14]))
cx, cy = map(int, a[14:16])
A = tuple(map(int, a[16:19]))
B = tuple(map(int, a[19:22]))
im = Image.open(path)
im.load()
bad = []
if im.format != "PNG": bad.append("format %s" % im.format)
im = im.convert("RGB")
if im.size != (w, h): bad.append("size %s, expected %s" % (im.size, (w, h)))
def mask(colour):
    r, g, b = ImageChops.difference(im, Image.new("RGB", im.size, colour)).split()
    return ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v == 0 else 0)
def shift(r, dx=0):
    return (r[0] - ox + dx, r[1] - oy + dx, r[2] - ox - dx, r[3] - oy - dx)
mA, mB, mRed = mask(A), mask(B), mask((255, 0, 0))
# The window: its colours fill exactly its client rectangle (the frame and pointer lie inside or outside).
got = ImageChops.lighter(ImageChops.lighter(mA, mB), mRed).getbbox()
if got != shift(client): bad.append("window pixels at %s, expected %s" % (got, shift(client)))
# The control keeps its colour inside the two red rings.
if mB.getbbox() != shift(box, 2): bad.append("control pixels at %s, expected %s" % (mB.getbbox(), shift(box, 2)))
# The frame: nothing red outside the control's rectangle, every pixel of its two outer rings red.
if mRed.getbbox() != shift(box): bad.append("red at %s, expected %s" % (mRed.getbbox(), shift(box)))
l, t, r, b = shift(box)
ring = [(x, y) for k in (0, 1) for x in range(l + k, r - k) for y in (t + k, b - 1 - k)]
ring += [(x, y) for k in (0, 1) for y in range(t + k, b - k) for x in (l + k, r - 1 - k)]
notred = [p for p in ring if im.getpixel(p) != (255, 0, 0)]
if notred: bad.append("%d frame pixels not red, first %s" % (len(notred), notred[0]))
# Just outside the frame the window, just inside it the control.
for p, want in (((l - 1, (t + b) // 2), A), ((l + 2, (t + b) // 2), B), (((l + r) // 2, t - 1), A)):
    if im.getpixel(p) != want: bad.append("pixel %s is %s, expected %s" % (p, im.getpixel(p), want))
# The pointer is drawn in: black tip at its hot spot, white inside.
px, py = cx - ox, cy - oy
if 0 <= px < w - 1 and 0 <= py < h - 3:
    if im.getpixel((px, py)) != (0, 0, 0) or im.getpixel((px + 1, py + 3)) != (255, 255, 255):
        bad.append("pointer at %s not drawn" % ((px, py),))
print("\n".join(bad))
sys.exit(1 if bad else 0)
)PY";

std::string Numbers(std::initializer_list<long> values) {
    std::string out;
    for (long v : values) out += " " + std::to_string(v);
    return out;
}

// Runs the oracle on a PNG; answers its exit code and puts its output in `out`.
int RunOracle(const std::string& args, std::string& out) {
    const std::string script = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/capture_oracle.py";
    std::ofstream(script) << kOracle;
    FILE* p = popen((std::string(KV_ORACLE_PYTHON) + " " + script + args + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LRESULT Plain(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); }

TEST(XvfbCapture, TheWindowAndItsFocusFrameLieWhereTheScreenShowsThem) {
    ui::test::Harness harness(qthost::CreateHost());
    ASSERT_TRUE(RegisterClass({0, Plain, 0, gdi::TColor(gdi::RGB(kA[0], kA[1], kA[2])), "KvCaptureWindow"}));
    ASSERT_TRUE(RegisterClass({0, Plain, 0, gdi::TColor(gdi::RGB(kB[0], kB[1], kB[2])), "KvCaptureControl"}));
    HWND top = CreateWindowEx(0, "KvCaptureWindow", "Capture", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 80, 360, 240, 0);
    HWND control = CreateWindowEx(0, "KvCaptureControl", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 37, 41, 150, 60, top, 1);
    ASSERT_NE(control, 0u);
    SetForegroundWindow(top);
    SetFocus(control);
    RECT client{}, box{}, window{};
    GetClientRect(top, client);
    POINT origin{0, 0};
    ClientToScreen(top, origin);
    client = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    GetWindowRect(control, box);
    GetWindowRect(top, window);

    // Until the X server shows the client area's colour in its middle (at most 5 s).
    const POINT middle{(client.left + client.right) / 2 + 120, (client.top + client.bottom) / 2 + 60};
    bool shown = false;
    for (int i = 0; i < 250 && !shown; ++i) {
        GetHost()->ProcessEvents();
        harness.Drain();
        gdi::Surface s;
        shown = GetHost()->GrabScreen({middle.x, middle.y, middle.x + 1, middle.y + 1}, s) &&
                (s.Row(0)[0] & 0xFFFFFF) == std::uint32_t(kA[0] << 16 | kA[1] << 8 | kA[2]);
        if (!shown) usleep(20'000);
    }
    ASSERT_TRUE(shown) << "the window never reached the screen";
    ASSERT_EQ(GetFocus(), control);
    // The pointer (drawn into the picture) must not cover what is checked; a fresh Xvfb keeps it in a corner.
    POINT cursor{};
    GetCursorPos(cursor);
    ASSERT_FALSE(cursor.x + 12 > window.left && cursor.x < window.right && cursor.y + 19 > window.top &&
                 cursor.y < window.bottom)
        << "the pointer lies over the window at " << cursor.x << "," << cursor.y;

    const std::string dir = KV_SNAPSHOT_DIR;
    std::filesystem::create_directories(dir);
    struct Case {
        bool foregroundOnly;
        const char* file;
        RECT area;
    };
    for (const Case& c : {Case{false, "/capture_screen.png", {0, 0, 1024, 768}},
                          Case{true, "/capture_foreground.png", window}}) {
        SCOPED_TRACE(c.file);
        reporting::TCaptureRequest request;
        request.ForegroundWindowOnly = c.foregroundOnly;
        request.FocusWindow = GetFocus();
        EXPECT_EQ(reporting::ScreenshotArea(request), c.area);
        ASSERT_TRUE(reporting::CaptureScreenshot(request));
        ASSERT_TRUE(reporting::SaveScreenshotPng(dir + c.file));
        std::string out;
        EXPECT_EQ(RunOracle(" " + dir + c.file +
                                Numbers({c.area.left, c.area.top, c.area.right - c.area.left, c.area.bottom - c.area.top,
                                         client.left, client.top, client.right, client.bottom, box.left, box.top,
                                         box.right, box.bottom, cursor.x, cursor.y, kA[0], kA[1], kA[2], kB[0], kB[1],
                                         kB[2]}),
                            out),
                  0)
            << out;
    }
    reporting::ReleaseScreenshot();
    DestroyWindow(top);
}

}  // namespace
