// Screen capture for the reports, through the host's screen grab on the GUI thread.
#include "reporting/screenshot/screenshot.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/win/dialogs/window_services.h"
#include "platform/win/gui_thread.h"
#include "platform/win/host.h"

namespace reporting {

namespace {

using gdi::RECT;

// Held wherever gPicture is stored, read, saved or released, since the GUI thread stores it while
// another thread may use it.
std::mutex gLock;
std::optional<TRgbImage> gPicture;  // the one picture of the process

// Right and bottom are exclusive, so a zeroed rectangle counts as empty, which the accumulating
// loops below rely on for their start value.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty a is dropped, or its corner at 0,0 would stretch the result: {0,0,0,0} with
// {300,200,900,700} gives the second, not {0,0,900,700}. Only a is tested, so callers keep empty
// rectangles out of b.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The comparison is strict: an area ending at x = 1920 does not touch a monitor that starts there.
bool Intersects(const RECT& a, const RECT& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

RECT PrimaryMonitor() {
    ui::Host* host = ui::win::GetHost();
    if (host != nullptr) {
        const auto monitors = host->Monitors();
        for (const auto& m : monitors)
            if (m.primary) return m.bounds;
        // With no monitor flagged primary the first one stands in; the fixed size below serves
        // when there is no host or no monitor.
        if (!monitors.empty()) return monitors.front().bounds;
    }
    return {0, 0, 1024, 768};
}

// Widened to every monitor the rectangle touches; unchanged when it touches none.
RECT ExtendToMonitors(const RECT& area) {
    RECT out{};
    if (ui::Host* host = ui::win::GetHost())
        for (const auto& m : host->Monitors())
            if (Intersects(area, m.bounds)) out = Union(out, m.bounds);
    // The area is joined in again so that parts lying off every monitor are kept: a window from x
    // = 1800 to 2000 on a single monitor 0 to 1920 gives 0 to 2000.
    return IsEmpty(out) ? area : Union(out, area);
}

// Enumeration callback; param carries the address of the caller's RECT, which grows by each
// visible, non-empty window.
bool AddVisibleWindow(ui::win::HWND h, ui::win::LPARAM param) {
    auto* bounds = reinterpret_cast<RECT*>(param);
    RECT r{};
    if (ui::win::IsWindowVisible(h) && ui::win::GetWindowRect(h, r) && !IsEmpty(r)) *bounds = Union(*bounds, r);
    return true;
}

// The classic arrow pointer, 12 x 19 with its hot spot at the tip: 'X' outline, '.' fill.
constexpr const char* kArrow[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.........X ", "X......XXXXX",
    "X...X..X    ", "X..XX..X    ", "X.X  X..X   ", "XX   X..X   ", "X     X..X  ", "      X..X  ",
    "       XX   ",
};

// Clips to the picture, so the frame and pointer code may pass negative or too large coordinates.
void SetPixel(TRgbImage& image, int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < image.Width && y < image.Height)
        image.Pixels[std::size_t(y) * std::size_t(image.Width) + std::size_t(x)] = rgb;
}

void FrameRect(TRgbImage& image, const RECT& r, std::uint32_t rgb) {
    if (IsEmpty(r)) return;
    for (int x = r.left; x < r.right; ++x) {
        SetPixel(image, x, r.top, rgb);
        SetPixel(image, x, r.bottom - 1, rgb);
    }
    for (int y = r.top; y < r.bottom; ++y) {
        SetPixel(image, r.left, y, rgb);
        SetPixel(image, r.right - 1, y, rgb);
    }
}

bool CaptureOnGuiThread(const TCaptureRequest& request) {
    ui::Host* host = ui::win::GetHost();
    if (host == nullptr) return false;
    const RECT area = ScreenshotArea(request);
    const int width = std::max(1, static_cast<int>(area.right - area.left));
    const int height = std::max(1, static_cast<int>(area.bottom - area.top));
    gdi::Surface grabbed;
    // The rectangle is rebuilt from the clamped width and height, so the grab asks for exactly the
    // size of the picture.
    if (!host->GrabScreen({area.left, area.top, area.left + width, area.top + height}, grabbed)) return false;
    TRgbImage image{width, height, {}};
    if (grabbed.Width() == width && grabbed.Height() == height && !grabbed.Monochrome()) {
        // The grabbed words (0x00RRGGBB, as the picture's) become the picture: a screen is megabytes, and the
        // user waits for the dialog.
        image.Pixels = grabbed.TakeColourWords();
    } else {
        // A grab of another size or a monochrome one is copied pixel by pixel; whatever it does
        // not cover stays black.
        image.Pixels.assign(std::size_t(width) * std::size_t(height), 0);
        for (int y = 0; y < height && y < grabbed.Height(); ++y)
            for (int x = 0; x < width && x < grabbed.Width(); ++x)
                image.Pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                    gdi::Surface::ToWord(grabbed.Get(x, y));
    }

    // The focused control, framed in red two pixels wide.
    RECT focus{};
    // The window was noted when the exception was raised and may be gone by now; then no frame is
    // drawn.
    if (request.FocusWindow != 0 && ui::win::IsWindow(request.FocusWindow) &&
        ui::win::GetWindowRect(request.FocusWindow, focus)) {
        // Screen to picture coordinates: a control at x = 500 in an area starting at 300 is framed
        // from 200.
        RECT r{focus.left - area.left, focus.top - area.top, focus.right - area.left, focus.bottom - area.top};
        FrameRect(image, r, 0xFF0000);
        // The second frame, one pixel further in, gives the double width; for a control at most
        // two pixels wide or high it is empty and FrameRect skips it.
        FrameRect(image, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, 0xFF0000);
    }
    // The pointer, hot spot at its position.
    gdi::POINT cursor{};
    if (ui::win::GetCursorPos(cursor)) {
        const int cx = cursor.x - area.left, cy = cursor.y - area.top;
        for (int y = 0; y < static_cast<int>(std::size(kArrow)); ++y)
            for (int x = 0; kArrow[y][x] != '\0'; ++x) {
                // Blank cells match neither test and leave the picture showing through.
                if (kArrow[y][x] == 'X') SetPixel(image, cx + x, cy + y, 0x000000);
                if (kArrow[y][x] == '.') SetPixel(image, cx + x, cy + y, 0xFFFFFF);
            }
    }
    // Locked only for the store, as all drawing was done on the local image.
    std::lock_guard<std::mutex> guard(gLock);
    gPicture = std::move(image);
    return true;
}

}  // namespace

RECT ScreenshotArea(const TCaptureRequest& request) {
    if (request.ForegroundWindowOnly) {
        RECT r{};
        const ui::win::HWND foreground = ui::win::GetForegroundWindow();
        if (foreground != 0 && ui::win::GetWindowRect(foreground, r) && !IsEmpty(r)) return r;
        return PrimaryMonitor();
    }
    RECT bounds{};
    ui::win::EnumWindows(&AddVisibleWindow, reinterpret_cast<ui::win::LPARAM>(&bounds));
    if (IsEmpty(bounds)) return PrimaryMonitor();
    return ExtendToMonitors(bounds);
}

bool CaptureScreenshot(const TCaptureRequest& request) {
    // Released first, so a failed capture leaves no picture rather than the one of an earlier
    // report.
    ReleaseScreenshot();
    if (ui::GuiThread::IsGuiThread()) return CaptureOnGuiThread(request);
    bool taken = false;
    const auto result = ui::GuiThread::Invoke([&] { taken = CaptureOnGuiThread(request); }, 5000);
    // Both are needed: the status tells that the call completed, taken that the grab itself
    // succeeded.
    return result.status == ui::GuiThread::Status::Done && taken;
}

const TRgbImage* CapturedScreenshot() {
    std::lock_guard<std::mutex> guard(gLock);
    // Points into gPicture, not to a copy: it holds only until the next capture or release.
    return gPicture ? &*gPicture : nullptr;
}

bool SaveScreenshotPng(const std::string& path) {
    if (path.empty()) return false;
    // Held through the encoding and writing, so the picture cannot be replaced or freed midway.
    std::lock_guard<std::mutex> guard(gLock);
    if (!gPicture) return false;
    return SaveScreenshotPng(*gPicture, path);
}

void ReleaseScreenshot() {
    std::lock_guard<std::mutex> guard(gLock);
    gPicture.reset();
}

}  // namespace reporting
