// The layer's clock (platform/docs/gui-layer.md §1.5): a 64-bit millisecond count that timers, double
// clicks, the caret and GetTickCount read. Production uses the steady clock; tests inject FakeClock, so
// time moves only when a test moves it.
#pragma once

#include <atomic>
#include <cstdint>

namespace ui {

class Clock {
public:
    virtual ~Clock() = default;
    // Any thread.
    virtual std::int64_t NowMs() const = 0;
};

class SteadyClock : public Clock {
public:
    std::int64_t NowMs() const override;
};

// Starts at 1,000,000 ms; Set and Advance move it (never backwards by the harness, but a test may).
class FakeClock : public Clock {
public:
    explicit FakeClock(std::int64_t start = 1'000'000) : now_(start) {}
    std::int64_t NowMs() const override { return now_.load(); }
    void Set(std::int64_t ms) { now_.store(ms); }
    void Advance(std::int64_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace ui
