// What the start benchmarks' children share: the monotonic clock, the watch for a widget's first paint,
// the report of its time and of the painted window's size to the parent (one line on stdout, then the
// process ends), and the durations of the steps of a start printed to stderr when KV_BENCH_PHASES is set.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kvbench {

inline std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Notes the first paint of the widget it watches.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// "<monotonic ns> <width> <height> <ms>": the size is the painted window's, so that the parent can open
// the minimal window at the size of the program's; ms is how long the start spent on what the program must
// do before its first paint and a bare window does not (building all its windows, starting the tracing
// library), 0 for a bare window.
[[noreturn]] inline void Report(const QWidget& window, double ownWorkMs = 0) {
    const std::int64_t now = NowNs();
    std::printf("%lld %d %d %.3f\n", static_cast<long long>(now), window.width(), window.height(), ownWorkMs);
    std::fflush(stdout);
    std::_Exit(0);  // what follows the first paint is not measured
}

inline void Phase(const char* name) {
    static std::int64_t last = NowNs();
    if (std::getenv("KV_BENCH_PHASES") == nullptr) return;
    const std::int64_t now = NowNs();
    std::fprintf(stderr, "%-28s %7.1f ms\n", name, double(now - last) / 1e6);
    last = now;
}

}  // namespace kvbench
