// NullHost: the in-memory host of tests that need no Qt (platform/docs/gui-layer.md §1.1, §7).
#include <algorithm>
#include <chrono>

#include "platform/win/host.h"

namespace ui {

namespace {
template <class V> auto FindWindow(V& windows, HWND h) {
    return std::find_if(windows.begin(), windows.end(), [h](const auto& p) { return p.first == h; });
}
}  // namespace

void NullHost::CreateWindow(const HostWindowSpec& spec) {
    WindowState st;
    st.spec = spec;
    windows_.emplace_back(spec.hwnd, st);
}

void NullHost::DestroyWindow(HWND h) {
    auto it = FindWindow(windows_, h);
    if (it != windows_.end()) windows_.erase(it);
}

void NullHost::ShowWindow(HWND h, bool show, bool) {
    auto it = FindWindow(windows_, h);
    if (it != windows_.end()) it->second.visible = show;
}

void NullHost::SetGeometry(HWND h, const RECT& windowRect, const RECT& shown) {
    auto it = FindWindow(windows_, h);
    if (it == windows_.end()) return;
    it->second.spec.windowRect = windowRect;
    it->second.spec.shown = shown;
}

void NullHost::SetTitle(HWND h, const std::string& title) {
    auto it = FindWindow(windows_, h);
    if (it != windows_.end()) it->second.spec.title = title;
}

void NullHost::Activate(HWND h) { activations_.push_back(h); }

void NullHost::Flush(HWND h, const gdi::Surface&, const RECT& dirty, const RECT* caret) {
    auto it = FindWindow(windows_, h);
    if (it == windows_.end()) return;
    ++it->second.flushes;
    it->second.lastDirty = dirty;
    it->second.caretShown = caret != nullptr;
    if (caret) it->second.caret = *caret;
}

void NullHost::WaitEvents(std::int64_t) {
    // Only a wake (a post or call from another thread) can end the wait: the in-memory host has no
    // input of its own and cannot know when a fake clock moves. A bound keeps a lost wake from hanging.
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return woken_; });
    woken_ = false;
}

void NullHost::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
}

void NullHost::RunQtModal(const std::function<void()>& loop) {
    loop();
    if (win::Initialized()) win::SyncPointer();
}

bool NullHost::PointerPosition(POINT& p) {
    if (pointerKnown_) p = pointer_;
    return pointerKnown_;
}

const NullHost::WindowState* NullHost::State(HWND h) const {
    auto it = std::find_if(windows_.begin(), windows_.end(), [h](const auto& p) { return p.first == h; });
    return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace ui
