// Starts a private Xvfb on a free display (Xvfb picks it and reports it through -displayfd), runs the tests
// on Qt's xcb platform against it, and stops it. Without Xvfb the suite is skipped (exit code 77) with a
// message, unless CI=true, where that is a failure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/qt/test_support/test_env.h"
#include "platform/qt/test_support/xvfb_env.h"
#include "tools/testsupport/testsupport.h"

extern char** environ;

// Qt's xcb platform talks to the session bus through libdbus, which keeps one
// buffer to the end of the process; the leak checker is told so, and nothing more.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so"; }

namespace {

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string p = path;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string file = p.substr(start, end - start) + "/" + program;
        if (access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The programs the tests start (a sanitized build of Kelvarin or Tarvel) use the same library on the
// same display; they learn the same suppression through their environment. Returns the file to remove.
std::string SuppressLeaksOfChildren() {
    char path[] = "/tmp/kv-lsan-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    const char line[] = "leak:libdbus-1.so\n";
    const bool written = write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    close(fd);
    if (!written) {
        unlink(path);
        return {};
    }
    const char* existing = std::getenv("LSAN_OPTIONS");
    std::string options = existing && *existing ? std::string(existing) + ":" : std::string();
    options += std::string("suppressions=") + path;
    setenv("LSAN_OPTIONS", options.c_str(), 1);
    return path;
}

}  // namespace

int kvqt::RunQtTestsOnXvfb(int argc, char** argv, std::initializer_list<const char*> tools) {
    // The tests' one rule for what they need from outside: a failure under CI=true, else skipped (77).
    for (const char* tool : tools) {
        if (!OnPath(tool)) {
            std::fprintf(stderr, "%s: %s\n", kvtest::InCi() ? "FAILED" : "SKIPPED",
                         kvtest::MissingOracleMessage(std::string("the program ") + tool).c_str());
            return kvtest::InCi() ? 1 : 77;
        }
    }
    int fds[2];
    if (pipe(fds) != 0) return 1;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(fds[1]);
    const char* args[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(args), environ) != 0) {
        std::fprintf(stderr, "FAILED: cannot start Xvfb\n");
        return 1;
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections; wait at most 20 s.
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 20'000 && display.find('\n') == std::string::npos; waited += 100) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            display.append(buf, std::size_t(n));
        }
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) {
        std::fprintf(stderr, "FAILED: Xvfb did not report a display\n");
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    display = ":" + display.substr(0, display.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::fprintf(stderr, "Xvfb on %s\n", display.c_str());
    // The keyboard has a Latin and a Cyrillic group before Qt reads the keymap (the layer's key tests
    // type Cyrillic; Qt reads the keymap once, when it connects).
    if (OnPath("setxkbmap")) std::system("setxkbmap -layout us,ru");
    const std::string suppressions = SuppressLeaksOfChildren();
    int rc = kvqt::RunQtTests(argc, argv);
    if (!suppressions.empty()) unlink(suppressions.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return rc;
}

kvqt::WindowManager::WindowManager() {
    // openbox runs its --startup command once it has taken the display and manages windows (before that,
    // a window mapped may be left unmapped); the command leaves a file in a folder of the test's own.
    std::string folder = std::filesystem::temp_directory_path().string() + "/kv-wm-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    folder_ = folder;
    const std::string ready = folder_ + "/ready";
    const std::string startup = "touch '" + ready + "'";
    // The package's configuration, whatever the user's home holds.
    const char* args[] = {"openbox", "--sm-disable", "--config-file", "/etc/xdg/openbox/rc.xml",
                          "--startup", startup.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "openbox", nullptr, nullptr, const_cast<char**>(args), environ) != 0) return;
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!running_ && std::chrono::steady_clock::now() < end) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = 0;
            return;
        }
        running_ = access(ready.c_str(), F_OK) == 0 && std::system("wmctrl -m >/dev/null 2>&1") == 0;
        if (!running_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

kvqt::WindowManager::~WindowManager() {
    if (pid_ != 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}
