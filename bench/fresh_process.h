// Helpers of the benchmarks that time a fresh process of themselves: the
// median of a set of times, and running this program again with a switch and
// reading the times it prints.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs this program again as a fresh process with `childSwitch` and reads the
// times it prints; none when it failed or printed other than `count` positive times.
inline std::vector<double> RunSelfForTimes(const char* childSwitch, std::size_t count) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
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
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    if (!started || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    std::vector<double> times;
    const char* p = out.c_str();
    for (char* end = nullptr;; p = end) {
        const double t = std::strtod(p, &end);
        if (end == p) break;
        times.push_back(t);
    }
    if (times.size() != count || *std::min_element(times.begin(), times.end()) <= 0) return {};
    return times;
}

}  // namespace kvbench
