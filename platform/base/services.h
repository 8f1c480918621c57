// Services through which the programs reach the user and the desktop: message
// boxes, open and save dialogs, the shell's "open" and the clipboard. Each has
// a production implementation (platform/qt installs the Qt ones) and a
// scripted one for tests (ScriptedServices in test_support/, which only tests
// link). Exactly one implementation of each is installed process-wide.
#pragma once

#include <map>
#include <memory>
#include <optional>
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
    int defaultButton = 0;  // index of the default button in the order of `buttons`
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
    // The desktop's "open with" chooser for files matching a pattern ("*.htm"); false when none was
    // started. The desktops here have no such dialog to start on its own, so the default starts
    // nothing and says so, and callers tell the user instead; the scripted shell records the call.
    virtual bool OpenWith(const std::string& /*pattern*/) { return false; }
};

struct FileDialogRequest {
    enum Kind { Open, Save };
    Kind kind = Open;
    std::string title;        // "" : the dialog's own ("Open", "Save As")
    std::string filter;       // "Text files|*.txt|All files|*.*": pairs of text and masks ("*.a;*.b")
    int filterIndex = 1;      // 1-based
    std::string initialDir;
    std::string fileName;     // proposed name (may hold a folder)
    std::string defaultExt;   // without "." : appended when the chosen name has no extension
    bool overwritePrompt = false;  // Save: ask before replacing an existing file
    bool fileMustExist = false;
    bool pathMustExist = false;
};

struct FileDialogResult {
    bool accepted = false;
    std::string fileName;     // absolute path when accepted
    int filterIndex = 1;      // the filter chosen
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual FileDialogResult Run(const FileDialogRequest& request) = 0;
};

// The desktop clipboard as blocks of bytes per MIME type. Text is the UTF-8 of
// kClipboardText; other formats are the program's own.
inline constexpr const char* kClipboardText = "text/plain;charset=utf-8";
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Replaces the whole content by these formats (empty: clears it).
    virtual void SetData(const std::map<std::string, std::string>& formats) = 0;
    // The block of one format, none when the clipboard does not hold it.
    virtual std::optional<std::string> GetData(const std::string& mime) = 0;
    bool HasFormat(const std::string& mime) { return GetData(mime).has_value(); }
};

// The installed services. Before any is installed, Dialogs() answers every box
// with its first button after printing it to standard error, FileDialogs()
// cancels every dialog after printing it, Shell() hands the target to
// xdg-open, and Clipboard() keeps its content in the process.
DialogService& Dialogs();
FileDialogService& FileDialogs();
ShellService& Shell();
ClipboardService& Clipboard();
// Installs a service (nullptr: the default one) and returns the previous one.
std::unique_ptr<DialogService> SetDialogService(std::unique_ptr<DialogService> service);
std::unique_ptr<FileDialogService> SetFileDialogService(std::unique_ptr<FileDialogService> service);
std::unique_ptr<ShellService> SetShellService(std::unique_ptr<ShellService> service);
std::unique_ptr<ClipboardService> SetClipboardService(std::unique_ptr<ClipboardService> service);

// Shorthands.
MsgResult ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon = MsgIcon::None,
                      MsgButtons buttons = MsgButtons::Ok);
std::optional<std::string> ClipboardText();
void SetClipboardText(const std::string& text);

}  // namespace plat
