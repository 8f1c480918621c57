// Services through which the programs reach the user and the desktop: message
// boxes and the shell's "open". Each has a production implementation and a
// scripted one for tests (ScriptedServices in test_support/, which only tests
// link). Exactly one implementation of each is installed process-wide.
#pragma once

#include <memory>
#include <string>

namespace plat {

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };

struct MessageBoxRequest {
    std::string text;
    std::string caption;  // the title bar; English on the platform ("Error", "Confirm", ...)
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    virtual MsgResult MessageBox(const MessageBoxRequest& request) = 0;
};

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a document or link with the desktop's default application, as the
    // shell's "open" verb does. Returns false when nothing could be started.
    virtual bool Open(const std::string& target) = 0;
};

// The installed services. Before any is installed, Dialogs() answers every box
// with its first button after printing it to standard error, and Shell() hands
// the target to xdg-open.
DialogService& Dialogs();
ShellService& Shell();
// Installs a service (nullptr: the default one) and returns the previous one.
std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service);
std::unique_ptr<ShellService> SetShellService(std::unique_ptr<ShellService> service);

// Shorthands.
MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::None,
                      MsgButtons buttons = MsgButtons::Ok);

}  // namespace plat
