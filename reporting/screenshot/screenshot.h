// The picture of the program's windows taken when a report is processed, before any library dialog covers
// them: the area is the foreground window, or the program's visible windows widened to whole monitors; the
// control that had the focus when the exception was raised is framed in red, two pixels wide, and the mouse
// pointer is drawn in. One picture at a time, kept for the process until it is released.
#pragma once

#include <string>

#include "platform/win/win.h"
#include "reporting/png/png_encoder.h"

namespace reporting {

struct TCaptureRequest {
    // The foreground window alone (the options' send flag for it), else every visible window of the program.
    bool ForegroundWindowOnly = false;
    // The window that had the keyboard focus when the exception was raised (0: none).
    ui::win::HWND FocusWindow = 0;
};

// The screen area the picture covers: the foreground window's rectangle (the primary monitor when there is
// none), or the bounding rectangle of the program's visible top-level windows widened to the monitors it
// touches (the primary monitor when no window is visible).
gdi::RECT ScreenshotArea(const TCaptureRequest& request);

// Takes the picture, replacing one kept before. Runs on the GUI thread; from another thread it is handed to
// the GUI thread and waited for. False (and no picture) when there is no GUI or the host cannot read the
// screen (the offscreen host).
bool CaptureScreenshot(const TCaptureRequest& request);
// The picture kept, or null.
const TRgbImage* CapturedScreenshot();
// Writes the kept picture as a PNG file; nothing when the path is empty or no picture is kept. A failure to
// write is ignored (false).
bool SaveScreenshotPng(const std::string& path);
// Frees the picture.
void ReleaseScreenshot();

}  // namespace reporting
