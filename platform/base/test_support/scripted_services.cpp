/*
 * Stands in for the user's dialogs, file dialogs, shell and clipboard during a test. Each service
 * writes to a log shared with ScriptedServices, so a test can queue answers and read calls after
 * handing the service itself over. Message boxes and file dialogs use up queued answers in order,
 * while the shell gives fixed results and the clipboard keeps its content in memory.
 */
#include "platform/base/test_support/scripted_services.h"

namespace plat {

MsgResult ScriptedDialogs::MessageBox(const MessageBoxRequest& request) {
    // Recorded before the answer check, so a refused box still counts: one queued answer and two
    // boxes leave two calls.
    log_->calls.push_back(request);
    if (log_->answers.empty())
        throw UnexpectedDialog("unexpected message box [" + request.caption + "] " + request.text);
    MsgResult answer = log_->answers.front();
    log_->answers.pop_front();
    return answer;
}

FileDialogResult ScriptedFileDialogs::Run(const FileDialogRequest& request) {
    log_->calls.push_back(request);
    if (log_->answers.empty())
        throw UnexpectedDialog(std::string("unexpected ") + (request.kind == FileDialogRequest::Save ? "save" : "open") +
                               " dialog [" + request.title + "] " + request.fileName);
    FileDialogResult answer = log_->answers.front();
    log_->answers.pop_front();
    return answer;
}

void ScriptedClipboard::SetData(const std::map<std::string, std::string>& formats) {
    // Replaces the whole content, so formats from an earlier write are gone.
    log_->content = formats;
    ++log_->writes;
}

std::optional<std::string> ScriptedClipboard::GetData(const std::string& mime) {
    auto it = log_->content.find(mime);
    if (it == log_->content.end()) return std::nullopt;
    return it->second;
}

bool ScriptedShell::Open(const std::string& target) {
    log_->opened.push_back(target);
    // Not used up: every call returns the same flag until the test changes it.
    return log_->result;
}

bool ScriptedShell::OpenWith(const std::string& pattern) {
    log_->openedWith.push_back(pattern);
    return log_->openWithResult;
}

ScriptedServices::ScriptedServices()
    : dialogs(std::make_shared<ScriptedDialogs::Log>()),
      files(std::make_shared<ScriptedFileDialogs::Log>()),
      shell(std::make_shared<ScriptedShell::Log>()),
      clipboard(std::make_shared<ScriptedClipboard::Log>()) {
    previousDialogs_ = SetDialogService(std::make_unique<ScriptedDialogs>(dialogs));
    previousFiles_ = SetFileDialogService(std::make_unique<ScriptedFileDialogs>(files));
    previousShell_ = SetShellService(std::make_unique<ScriptedShell>(shell));
    previousClipboard_ = SetClipboardService(std::make_unique<ScriptedClipboard>(clipboard));
}

ScriptedServices::~ScriptedServices() {
    // Nested instances must end in reverse order, since each reinstalls what it found.
    SetDialogService(std::move(previousDialogs_));
    SetFileDialogService(std::move(previousFiles_));
    SetShellService(std::move(previousShell_));
    SetClipboardService(std::move(previousClipboard_));
}

}  // namespace plat
