// A watch, from outside the programs, for the top-level windows of the X display: when one is mapped (with
// its name) and when it is visible, that is when its pixels on the screen hold more than one colour (a
// window mapped but not yet painted shows one). The pointer clicks through the XTEST extension when libXtst
// is there (loaded at run time: no headers are needed), else through xdotool. Xlib's macros clash with the
// project's names: only benchmarks that include no project header use it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/xvfb.h"

namespace kvbench {

// Watches the top-level windows of the display (there is no window manager: they are the root's children).
class TopLevelWatch {
public:
    TopLevelWatch() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        netName_ = XInternAtom(display_, "_NET_WM_NAME", False);
        XSync(display_, False);
        if (void* xtst = dlopen("libXtst.so.6", RTLD_NOW)) {
            fakeMotion_ = reinterpret_cast<FakeMotion>(dlsym(xtst, "XTestFakeMotionEvent"));
            fakeButton_ = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
        }
    }
    ~TopLevelWatch() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    TopLevelWatch(const TopLevelWatch&) = delete;
    TopLevelWatch& operator=(const TopLevelWatch&) = delete;

    bool Ok() const { return display_ != nullptr; }

    // Forgets the windows mapped so far.
    void Drain() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
        }
    }

    // The next top-level window mapped whose name starts with the prefix; 0 when none came within the
    // time (milliseconds).
    Window WaitMapped(const std::string& prefix, int limitMs) {
        const std::int64_t end = MonotonicNs() + std::int64_t(limitMs) * 1'000'000;
        const int fd = ConnectionNumber(display_);
        while (MonotonicNs() < end) {
            while (XPending(display_) > 0) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == MapNotify && e.xmap.event == root_ && Name(e.xmap.window).rfind(prefix, 0) == 0)
                    return e.xmap.window;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 5);
        }
        return 0;
    }

    // True once the window's pixels on the screen hold more than one colour (within the time).
    bool WaitVisible(Window window, int limitMs) {
        const std::int64_t end = MonotonicNs() + std::int64_t(limitMs) * 1'000'000;
        while (MonotonicNs() < end) {
            if (Painted(window)) return true;
            usleep(1000);
        }
        return false;
    }

    // The window's position on the screen and its size.
    bool Geometry(Window window, int& x, int& y, int& width, int& height) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, window, &a)) return false;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return false;
        width = a.width;
        height = a.height;
        return true;
    }

    // A left click at the screen position; false when neither XTEST nor xdotool could send it.
    bool Click(int x, int y) {
        if (fakeMotion_ != nullptr && fakeButton_ != nullptr) {
            fakeMotion_(display_, -1, x, y, 0);
            fakeButton_(display_, 1, True, 0);
            fakeButton_(display_, 1, False, 0);
            XFlush(display_);
            return true;
        }
        const std::string sx = std::to_string(x), sy = std::to_string(y);
        const char* args[] = {"xdotool", "mousemove", sx.c_str(), sy.c_str(), "click", "1", nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, const_cast<char**>(args), environ) != 0) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);

    std::string Property(Window window, Atom name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display_, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return text;
    }
    std::string Name(Window window) {
        std::string name = Property(window, netName_);
        return name.empty() ? Property(window, XA_WM_NAME) : name;
    }

    bool Painted(Window window) {
        int x = 0, y = 0, width = 0, height = 0;
        if (!Geometry(window, x, y, width, height) || width <= 0 || height <= 0) return false;
        const int screenW = DisplayWidth(display_, DefaultScreen(display_));
        const int screenH = DisplayHeight(display_, DefaultScreen(display_));
        if (x < 0) width += x, x = 0;
        if (y < 0) height += y, y = 0;
        if (x + width > screenW) width = screenW - x;
        if (y + height > screenH) height = screenH - y;
        if (width <= 0 || height <= 0) return false;
        XImage* image = XGetImage(display_, root_, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        const unsigned long first = XGetPixel(image, 0, 0);
        bool more = false;
        for (int row = 0; row < height && !more; ++row)
            for (int col = 0; col < width && !more; ++col) more = XGetPixel(image, col, row) != first;
        XDestroyImage(image);
        return more;
    }

    Display* display_;
    Window root_ = 0;
    Atom netName_ = 0;
    FakeMotion fakeMotion_ = nullptr;
    FakeButton fakeButton_ = nullptr;
};

}  // namespace kvbench
