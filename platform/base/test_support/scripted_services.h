// Scripted implementations of the user services for tests: every call is
// recorded, answers come from a script, and a call with no scripted answer
// raises UnexpectedDialog so the test fails where the dialog appeared.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/services.h"

namespace plat {

class UnexpectedDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedDialogs final : public DialogService {
public:
    struct Log {
        std::vector<MessageBoxRequest> calls;
        std::deque<MsgResult> answers;
    };
    explicit ScriptedDialogs(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    MsgResult MessageBox(const MessageBoxRequest& request) override;

private:
    std::shared_ptr<Log> log_;
};

class ScriptedFileDialogs final : public FileDialogService {
public:
    struct Log {
        std::vector<FileDialogRequest> calls;
        std::deque<FileDialogResult> answers;
    };
    explicit ScriptedFileDialogs(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    FileDialogResult Run(const FileDialogRequest& request) override;

private:
    std::shared_ptr<Log> log_;
};

// A clipboard in memory that records how often it was written.
class ScriptedClipboard final : public ClipboardService {
public:
    struct Log {
        std::map<std::string, std::string> content;
        int writes = 0;
    };
    explicit ScriptedClipboard(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void SetData(const std::map<std::string, std::string>& formats) override;
    std::optional<std::string> GetData(const std::string& mime) override;

private:
    std::shared_ptr<Log> log_;
};

class ScriptedShell final : public ShellService {
public:
    struct Log {
        std::vector<std::string> opened;
        bool result = true;
        std::vector<std::string> openedWith;  // patterns given to OpenWith
        bool openWithResult = false;          // whether a chooser "started"
    };
    explicit ScriptedShell(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    bool Open(const std::string& target) override;
    bool OpenWith(const std::string& pattern) override;

private:
    std::shared_ptr<Log> log_;
};

// Puts the desktop's own shell (xdg-open found on PATH) in place of the installed one for the lifetime of
// the object, for tests that play the desktop with an opener of their own on PATH.
class ScopedDesktopShell {
public:
    ScopedDesktopShell() : previous_(SetShellService(nullptr)) {}
    ~ScopedDesktopShell() { SetShellService(std::move(previous_)); }
    ScopedDesktopShell(const ScopedDesktopShell&) = delete;
    ScopedDesktopShell& operator=(const ScopedDesktopShell&) = delete;

private:
    std::unique_ptr<ShellService> previous_;
};

// Installs every scripted service for the lifetime of the object and restores
// the previous ones afterwards.
class ScriptedServices {
public:
    ScriptedServices();
    ~ScriptedServices();
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    // Queue the answer of the next message box.
    void Answer(MsgResult result) { dialogs->answers.push_back(result); }
    // Queue the answer of the next file dialog: the chosen file (and filter), or a cancel.
    void AnswerFile(const std::string& fileName, int filterIndex = 1) {
        files->answers.push_back({true, fileName, filterIndex});
    }
    void CancelFile() { files->answers.push_back({false, "", 1}); }
    const std::vector<MessageBoxRequest>& Boxes() const { return dialogs->calls; }
    const std::vector<FileDialogRequest>& FileRequests() const { return files->calls; }
    const std::vector<std::string>& Opened() const { return shell->opened; }

    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    std::shared_ptr<ScriptedFileDialogs::Log> files;
    std::shared_ptr<ScriptedShell::Log> shell;
    std::shared_ptr<ScriptedClipboard::Log> clipboard;

private:
    std::unique_ptr<DialogService> previousDialogs_;
    std::unique_ptr<FileDialogService> previousFiles_;
    std::unique_ptr<ShellService> previousShell_;
    std::unique_ptr<ClipboardService> previousClipboard_;
};

}  // namespace plat
