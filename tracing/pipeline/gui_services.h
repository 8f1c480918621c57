// What the exception processing asks of the GUI layer, registered by it:
// one pass of its event loop while the raising GUI thread waits, the focused
// control, the heartbeat of the hang watchdog, the clipboard and message
// boxes. Without them the program counts as a console program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace tracing {

// The focused control of the GUI thread.
struct TFocusedControl {
    std::string ClassName;
    std::string Text;
    bool MultiLine = false;
    bool Password = false;
};

// The window in front (the program's own windows only: the GUI layer knows no others).
struct TForegroundWindow {
    std::string ClassName;
    std::string Text;
};

// The primary screen; 0 where the GUI layer cannot tell.
struct TDisplayInfo {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 0;
    int Dpi = 0;
};

enum class TProgramKind { Console, Gui };

struct TGuiServices {
    // The thread that runs the GUI's event loop (0 = the program's main thread); read through GuiThread().
    pid_t GuiThreadId = 0;
    // One pass of the event loop while a library dialog is up; the GUI layer
    // discards mouse and key input with a beep meanwhile. False ends the
    // pumping for the rest of this dispatch (a quit request, or a failure).
    std::function<bool()> PumpOnce;
    std::function<TFocusedControl()> FocusedControl;
    // The report's active-form and display fields.
    std::function<TForegroundWindow()> ForegroundWindow;
    std::function<TDisplayInfo()> Display;
    // Posts a no-op to the GUI thread and waits up to the time-out for it to
    // run: true when it ran. Called by the hang watchdog's thread.
    std::function<bool(std::chrono::milliseconds timeout)> Heartbeat;
    // Whether the program has a visible main window (the watchdog waits for one).
    std::function<bool()> MainWindowExists;
    // Puts the text on the clipboard (the GUI layer runs it on its thread).
    std::function<bool(const std::string& text)> SetClipboardText;
    // Restores a minimized main window and brings it to the front.
    std::function<void()> RestoreMainWindow;
    // A message box (title, text, flags); returns the button pressed.
    std::function<int(const std::string& title, const std::string& text, unsigned flags)> MessageBox;
};
// Registers the GUI services (an empty set makes the program a console one).
void SetGuiServices(TGuiServices services);
const TGuiServices& GuiServices();
TProgramKind ProgramKind();
// The GUI thread: the one the GUI layer registered, else the program's main thread. The one answer the
// processing and the report services use.
pid_t GuiThread();

}  // namespace tracing
