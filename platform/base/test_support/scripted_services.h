// Scripted implementations of the user services for tests: every call is
// recorded, answers come from a script, and a call with no scripted answer
// raises UnexpectedDialog so the test fails where the dialog appeared.
#pragma once

#include <deque>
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

class ScriptedShell final : public ShellService {
public:
    struct Log {
        std::vector<std::string> opened;
        bool result = true;
    };
    explicit ScriptedShell(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    bool Open(const std::string& target) override;

private:
    std::shared_ptr<Log> log_;
};

// Installs both scripted services for the lifetime of the object and restores
// the previous ones afterwards.
class ScriptedServices {
public:
    ScriptedServices();
    ~ScriptedServices();
    ScriptedServices(const ScriptedServices&) = delete;
    ScriptedServices& operator=(const ScriptedServices&) = delete;

    // Queue the answer of the next message box.
    void Answer(MsgResult result) { dialogs->answers.push_back(result); }
    const std::vector<MessageBoxRequest>& Boxes() const { return dialogs->calls; }
    const std::vector<std::string>& Opened() const { return shell->opened; }

    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    std::shared_ptr<ScriptedShell::Log> shell;

private:
    std::unique_ptr<DialogService> previousDialogs_;
    std::unique_ptr<ShellService> previousShell_;
};

}  // namespace plat
