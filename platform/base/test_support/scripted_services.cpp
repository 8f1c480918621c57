#include "platform/base/test_support/scripted_services.h"

namespace plat {

MsgResult ScriptedDialogs::MessageBox(const MessageBoxRequest& request) {
    log_->calls.push_back(request);
    if (log_->answers.empty())
        throw UnexpectedDialog("unexpected message box [" + request.caption + "] " + request.text);
    MsgResult answer = log_->answers.front();
    log_->answers.pop_front();
    return answer;
}

bool ScriptedShell::Open(const std::string& target) {
    log_->opened.push_back(target);
    return log_->result;
}

ScriptedServices::ScriptedServices()
    : dialogs(std::make_shared<ScriptedDialogs::Log>()), shell(std::make_shared<ScriptedShell::Log>()) {
    previousDialogs_ = SetDialogService(std::make_unique<ScriptedDialogs>(dialogs));
    previousShell_ = SetShellService(std::make_unique<ScriptedShell>(shell));
}

ScriptedServices::~ScriptedServices() {
    SetDialogService(std::move(previousDialogs_));
    SetShellService(std::move(previousShell_));
}

}  // namespace plat
