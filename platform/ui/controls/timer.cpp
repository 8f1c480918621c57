// TTimer on thread timers of the window system: each running timer is found again by its id.
#include "platform/ui/controls/timer.h"

#include <unordered_map>

namespace ui {

namespace {
std::unordered_map<win::UINT_PTR, TTimer*>& Timers() {
    static std::unordered_map<win::UINT_PTR, TTimer*> map;
    return map;
}
}  // namespace

void TTimer::Describe(ClassBuilder<TTimer>& c) {
    c.Property("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled).Default(true);
    c.Property("Interval", &TTimer::GetInterval, &TTimer::SetInterval).Default(1000u);
    c.Property("OnTimer", &TTimer::GetOnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    if (id_ != 0) {
        Timers().erase(id_);
        if (win::Initialized()) win::KillTimer(0, id_);
    }
}

void TTimer::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned v) {
    if (interval_ == v) return;
    interval_ = v;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent v) {
    OnTimer = v;
    UpdateTimer();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (id_ != 0) {
        Timers().erase(id_);
        if (win::Initialized()) win::KillTimer(0, id_);
        id_ = 0;
    }
    // A timer runs only with an interval, a handler and a window system, and not while it is read.
    if (!enabled_ || interval_ == 0 || !OnTimer || (ComponentState() & csLoading) || !win::Initialized()) return;
    id_ = win::SetTimer(0, 0, interval_, &TTimer::TimerProc);
    if (id_ == 0) throw EOutOfResources("Not enough timers available");
    Timers()[id_] = this;
}

void TTimer::TimerProc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    auto it = Timers().find(id);
    if (it != Timers().end()) it->second->Timer();
}

void TTimer::Timer() {
    if (OnTimer) OnTimer(this);
}

void RegisterTimerClass() { RegisterClass<TTimer>(); }

}  // namespace ui
