#include "platform/base/services.h"

#include <spawn.h>
#include <sys/wait.h>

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

// The desktop's "open": xdg-open started in the background through the shell,
// so a viewer that stays open does not block the program.
class XdgShell final : public ShellService {
public:
    bool Open(const std::string& target) override {
        std::string sh = "sh", flag = "-c";
        std::string script = "command -v xdg-open >/dev/null || exit 1; xdg-open \"$0\" >/dev/null 2>&1 &";
        char* argv[] = {sh.data(), flag.data(), script.data(), const_cast<char*>(target.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return false;
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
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
