// TTimer: a component that calls OnTimer every Interval milliseconds while Enabled, on the window
// system's timers (the layer's clock, so tests drive it with Harness::Advance). A timer fires only
// while the message loop runs; an exception in OnTimer goes to Application.HandleException.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"
#include "platform/win/win.h"

namespace ui {

class TTimer : public TComponent {
    KV_OBJECT(TTimer, TComponent)
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    static void Describe(ClassBuilder<TTimer>& c);

    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool v);
    unsigned GetInterval() const { return interval_; }
    void SetInterval(unsigned v);
    TNotifyEvent GetOnTimer() const { return OnTimer; }
    void SetOnTimer(TNotifyEvent v);
    void Loaded() override;

    TNotifyEvent OnTimer;

protected:
    virtual void Timer();

private:
    void UpdateTimer();
    static void TimerProc(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD);
    bool enabled_ = true;
    unsigned interval_ = 1000;
    win::UINT_PTR id_ = 0;
};

void RegisterTimerClass();

}  // namespace ui
