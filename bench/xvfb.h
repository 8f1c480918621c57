// What the benchmarks that start programs on an X display share: a private Xvfb when there is no DISPLAY,
// and the monotonic clock.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

extern char** environ;

namespace kvbench {

inline std::int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A private Xvfb on a free display when there is no DISPLAY (DISPLAY is set to it); its pid, or 0.
// It keeps running as a desktop's server does when its last client leaves (-noreset): a server that
// resets itself then keeps the next client's connection waiting for its reset, tens of milliseconds
// that fall on whichever child starts next.
inline pid_t StartXvfbWhenNoDisplay(const char* who) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return 0;
    int fds[2];
    if (pipe(fds) != 0) return 0;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    const char* args[] = {"Xvfb",     "-displayfd", fd.c_str(), "-screen",  "0", "1024x768x24",
                          "-nolisten", "tcp",       "-noreset", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) != 0) {
        std::fprintf(stderr, "%s: no DISPLAY and no Xvfb to start\n", who);
        std::exit(1);
    }
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 20'000 && display.find('\n') == std::string::npos; waited += 100) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            display.append(buf, std::size_t(n));
        }
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        std::fprintf(stderr, "%s: Xvfb did not start\n", who);
        std::exit(1);
    }
    display = ":" + display.substr(0, display.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

inline void StopXvfb(pid_t xvfb) {
    if (xvfb <= 0) return;
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}

}  // namespace kvbench
