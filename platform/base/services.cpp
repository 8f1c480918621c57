#include "platform/base/services.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

extern char** environ;

namespace plat {

namespace {

// Without a desktop: boxes go to standard error and take their first button.
class ConsoleDialogs final : public DialogService {
public:
    MsgResult MessageBox(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "[%s] %s\n", request.caption.c_str(), request.text.c_str());
        switch (request.buttons) {
            case MsgButtons::YesNo:
            case MsgButtons::YesNoCancel: return MsgResult::Yes;
            case MsgButtons::RetryCancel: return MsgResult::Retry;
            default: return MsgResult::Ok;
        }
    }
};

// Without a desktop: a file dialog is printed and cancelled.
class ConsoleFileDialogs final : public FileDialogService {
public:
    FileDialogResult Run(const FileDialogRequest& request) override {
        std::fprintf(stderr, "[%s dialog] %s (cancelled: no desktop)\n",
                     request.kind == FileDialogRequest::Save ? "Save" : "Open", request.title.c_str());
        FileDialogResult r;
        r.filterIndex = request.filterIndex;
        return r;
    }
};

// A clipboard private to the process, for runs without a desktop.
class ProcessClipboard final : public ClipboardService {
public:
    void SetData(const std::map<std::string, std::string>& formats) override { formats_ = formats; }
    std::optional<std::string> GetData(const std::string& mime) override {
        auto it = formats_.find(mime);
        if (it == formats_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, std::string> formats_;
};

// The desktop's "open": xdg-open, whose exit status says whether a program took the file. xdg-open exits
// 3 when the desktop has nothing for the file's type (a .xls or .dxf on a bare desktop) and 0 once it has
// handed the file over; an opener that runs the viewer in its own foreground is still running while the
// viewer is open. So the status is awaited for a bounded time: an answer within it decides, an opener still
// running at its end has started a program. The opener runs in a background shell that reports its status
// through a pipe; this process never waits for the viewer nor keeps a child behind.
class XdgShell final : public ShellService {
public:
    bool Open(const std::string& target) override {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::string sh = "sh", flag = "-c";
        // 127 when there is no opener at all; otherwise the opener's status, a line on the pipe.
        std::string script =
            "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
            "{ xdg-open \"$0\" </dev/null >/dev/null 2>&1; echo $?; } &";
        char* argv[] = {sh.data(), flag.data(), script.data(), const_cast<char*>(target.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        int status = 0;
        if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            close(fds[0]);
            return false;
        }
        std::string answer;
        bool stillRunning = false;
        const auto end = std::chrono::steady_clock::now() + kOpenerAnswer;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) stillRunning = true;
            if (ready <= 0) break;
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // the shell ended without a word
            answer.append(buf, static_cast<std::size_t>(n));
            if (answer.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        // Still running at the bound: the opener has started the viewer and waits for it.
        if (stillRunning) return true;
        return answer == "0\n";
    }

private:
    // How long the opener's answer is awaited; openers that hand the file to the desktop answer well within.
    static constexpr std::chrono::seconds kOpenerAnswer{3};
};

std::unique_ptr<DialogService>& DialogSlot() {
    static std::unique_ptr<DialogService> slot = std::make_unique<ConsoleDialogs>();
    return slot;
}

std::unique_ptr<FileDialogService>& FileDialogSlot() {
    static std::unique_ptr<FileDialogService> slot = std::make_unique<ConsoleFileDialogs>();
    return slot;
}

std::unique_ptr<ClipboardService>& ClipboardSlot() {
    static std::unique_ptr<ClipboardService> slot = std::make_unique<ProcessClipboard>();
    return slot;
}

std::unique_ptr<ShellService>& ShellSlot() {
    static std::unique_ptr<ShellService> slot = std::make_unique<XdgShell>();
    return slot;
}

}  // namespace

DialogService& Dialogs() { return *DialogSlot(); }
ShellService& Shell() { return *ShellSlot(); }
FileDialogService& FileDialogs() { return *FileDialogSlot(); }
ClipboardService& Clipboard() { return *ClipboardSlot(); }

std::unique_ptr<FileDialogService> SetFileDialogService(std::unique_ptr<FileDialogService> service) {
    if (!service) service = std::make_unique<ConsoleFileDialogs>();
    FileDialogSlot().swap(service);
    return service;
}

std::unique_ptr<ClipboardService> SetClipboardService(std::unique_ptr<ClipboardService> service) {
    if (!service) service = std::make_unique<ProcessClipboard>();
    ClipboardSlot().swap(service);
    return service;
}

std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service) {
    if (!service) service = std::make_unique<ConsoleDialogs>();
    DialogSlot().swap(service);
    return service;
}

std::unique_ptr<ShellService> SetShellService(std::unique_ptr<ShellService> service) {
    if (!service) service = std::make_unique<XdgShell>();
    ShellSlot().swap(service);
    return service;
}

MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
    return Dialogs().MessageBox({text, caption, icon, buttons});
}

std::optional<std::string> ClipboardText() { return Clipboard().GetData(kClipboardText); }
void SetClipboardText(const std::string& text) { Clipboard().SetData({{kClipboardText, text}}); }

}  // namespace plat
