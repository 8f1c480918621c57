// Starting and stopping the loopback peers of the delivery tests.
#include "reporting/tests/delivery/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "tools/testsupport/testsupport.h"

// Runs a Python script as a child with pipes on its standard input and output and talks to it in
// lines. The constructor waits for the first line and takes the port from it; text read beyond
// that line stays in pending_. Stop() closes the child's input, adds the rest of its output to
// pending_, reaps the process and returns pending_ split into lines. The destructor calls Stop()
// as well.
extern char** environ;

namespace kvtest {

namespace {

using Clock = std::chrono::steady_clock;

// Reads from fd until `until` says enough or the deadline passed.
template <typename Done>
void ReadUntil(int fd, std::string& text, Clock::time_point deadline, Done done) {
    char buffer[4096];
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& args) {
    int inPipe[2], outPipe[2];
    // Close-on-exec keeps these ends out of peers spawned later; a stray copy of a write end would
    // hold back the end of file that Stop() relies on.
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    std::vector<std::string> argv = {"/usr/bin/python3", kvtest::SourceFile("tools/peers/" + script)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const int rc = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; with outPipe[1] still open here, out_ would not reach end
    // of file.
    close(inPipe[0]);
    close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start the peer";
        return;
    }
    ReadUntil(out_, pending_, Clock::now() + std::chrono::seconds(10),
              [this] { return pending_.find('\n') != std::string::npos; });
    const std::size_t eol = pending_.find('\n');
    // For "READY 40123" and a line end, eol is 11 and substr(6, 5) gives 40123.
    if (eol == std::string::npos || pending_.rfind("READY ", 0) != 0) {
        error_ = "the peer did not start: " + pending_;
        return;
    }
    port_ = static_cast<std::uint16_t>(std::stoi(pending_.substr(6, eol - 6)));
    pending_.erase(0, eol + 1);
}

std::vector<std::string> PeerProcess::Stop() {
    std::vector<std::string> lines;
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
    if (out_ >= 0) {
        bool eof = false;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        // Output is drained before the wait, so a peer cannot block on a full pipe; the 200 ms
        // poll lets the deadline be checked again.
        while (!eof && Clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) eof = true;
            else pending_.append(buffer, static_cast<std::size_t>(n));
        }
        close(out_);
        out_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        // Up to 50 tries of 20 ms, about one second. Once the peer is reaped here, the next
        // waitpid gives -1, not 0, so no kill follows.
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    std::istringstream in(pending_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    pending_.clear();
    return lines;
}

PeerProcess::~PeerProcess() { Stop(); }

bool PeerModuleAvailable(const std::string& module) { return kvtest::PythonModuleAvailable(module); }

}  // namespace kvtest
