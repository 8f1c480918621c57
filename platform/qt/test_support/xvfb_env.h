// The start-up of test executables that run against a private Xvfb (the platform's Xvfb suite, the report
// library's screen capture): each has a one-line main calling RunQtTestsOnXvfb.
#pragma once

#include <initializer_list>
#include <string>

namespace kvqt {

// Starts a private Xvfb (1024 x 768 x 24) on a free display, runs the tests on Qt's xcb platform against it
// (RunQtTests) and stops it. The keyboard gets a Latin and a Cyrillic group (us,ru) when setxkbmap is there.
// When Xvfb or one of the tools is not on the PATH it answers 77 (skipped) with a message, unless CI=true,
// where that is a failure (1).
int RunQtTestsOnXvfb(int argc, char** argv, std::initializer_list<const char*> tools);

// A window manager (Debian's openbox, EWMH) on the test's display for the life of the object, for the tests
// of what a window manager does to a program's windows (maximize, restore); the other tests run without
// one. Running() once it manages windows (its start-up is over and wmctrl finds it, within 10 s); the
// caller requires openbox and wmctrl first (KV_REQUIRE_PROGRAM). Stopped, and its windows handed back to
// the root, at the end.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Running() const { return running_; }

private:
    int pid_ = 0;
    bool running_ = false;
    std::string folder_;  // where openbox leaves its sign of readiness
};

}  // namespace kvqt
