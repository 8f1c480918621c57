// Helpers of the benchmarks that time a fresh process of themselves: the
// median of a set of times, running this program again with a switch and
// reading the times it prints, and the cost of a first touch of a page.
#pragma once

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace kvbench {

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs this program again as a fresh process with `childSwitch` and returns what it printed; false when
// it could not be started or did not end with exit code 0.
inline bool RunSelfForOutput(const char* childSwitch, std::string& out) {
    out.clear();
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::string self = "/proc/self/exe", sw = childSwitch;
    char* argv[] = {self.data(), sw.data(), nullptr};
    pid_t pid = 0;
    const bool started = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    char buf[512];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The numbers of a text, in order.
inline std::vector<double> NumbersIn(const std::string& text) {
    std::vector<double> numbers;
    const char* p = text.c_str();
    for (char* end = nullptr;; p = end) {
        const double t = std::strtod(p, &end);
        if (end == p) break;
        numbers.push_back(t);
    }
    return numbers;
}

// Runs this program again as a fresh process with `childSwitch` and reads the
// times it prints; none when it failed or printed other than `count` positive times.
inline std::vector<double> RunSelfForTimes(const char* childSwitch, std::size_t count) {
    std::string out;
    if (!RunSelfForOutput(childSwitch, out)) return {};
    const std::vector<double> times = NumbersIn(out);
    if (times.size() != count || *std::min_element(times.begin(), times.end()) <= 0) return {};
    return times;
}

inline constexpr const char* kPageTouchSwitch = "--fresh-process-page-touch";

// In a fresh process: the time of a first touch of a fresh page of memory, in microseconds, printed. Memory
// a process touches for the first time costs a page fault a page, which a virtual machine can charge ten
// times what a desktop does. Huge pages are refused for the mapping: a heap grows by small pages.
inline int FreshProcessPageTouch() {
    constexpr std::size_t kPages = 2048;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* memory = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 1;
    madvise(memory, kPages * page, MADV_NOHUGEPAGE);
    auto* bytes = static_cast<volatile char*>(memory);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kPages; ++i) bytes[i * page] = 1;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    munmap(memory, kPages * page);
    std::printf("%.3f\n", us / kPages);
    return 0;
}

}  // namespace kvbench
