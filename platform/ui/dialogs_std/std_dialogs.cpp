// Dialog wrappers: see std_dialogs.h.
#include "platform/ui/dialogs_std/std_dialogs.h"

#include "platform/base/services.h"
#include "platform/base/ui_language.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"

namespace ui {

// Turns dialog calls written against component properties or Win32-style flags into requests for
// the platform's dialog services, and turns the answers back into the codes the callers expect.
// The open dialog keeps its settings as published properties, copies them into a request in
// Execute and takes back the file name and filter index only when the user accepts. The message
// functions keep no state: each fills a request, runs it through the same service and, where the
// caller needs an answer, maps the button pressed to an mr or ID code.
void TOpenDialog::Describe(ClassBuilder<TOpenDialog>& c) {
    c.Property("DefaultExt", &TOpenDialog::GetDefaultExt, &TOpenDialog::SetDefaultExt);
    c.Property("FileName", &TOpenDialog::GetFileName, &TOpenDialog::SetFileName);
    c.Property("Filter", &TOpenDialog::GetFilter, &TOpenDialog::SetFilter);
    c.Property("FilterIndex", &TOpenDialog::GetFilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
    c.Property("InitialDir", &TOpenDialog::GetInitialDir, &TOpenDialog::SetInitialDir);
    c.Property("Options", &TOpenDialog::GetOptions, &TOpenDialog::SetOptions)
        .Enum({"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
               "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
               "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
               "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing"})
        .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
    c.Property("Title", &TOpenDialog::GetTitle, &TOpenDialog::SetTitle);
}

// Stores the extension bare, since Execute adds the dot itself: "*.txt", ".txt" and "txt" are all
// kept as "txt". Only one leading prefix is removed, so "tar.gz" stays whole.
void TOpenDialog::SetDefaultExt(const std::string& ext) {
    std::string e = ext;
    if (e.rfind("*.", 0) == 0) e.erase(0, 2);
    else if (e.rfind(".", 0) == 0) e.erase(0, 1);
    defaultExt_ = e;
}

namespace {
// True when the last path component holds a "." after its first character.
bool HasExtension(const std::string& path) {
    // Looking only past the last slash keeps a dot in a folder name from counting: "v1.2/report"
    // has no extension.
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    // A leading dot alone (".profile") or a trailing one ("report.") does not count as an
    // extension.
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}
}  // namespace

bool TOpenDialog::Execute() {
    plat::FileDialogRequest r;
    r.kind = IsSave() ? plat::FileDialogRequest::Save : plat::FileDialogRequest::Open;
    r.title = title_;
    r.filter = filter_;
    r.filterIndex = filterIndex_;
    r.initialDir = initialDir_;
    r.fileName = fileName_;
    r.defaultExt = defaultExt_;
    r.overwritePrompt = options_.Contains(ofOverwritePrompt);
    r.fileMustExist = options_.Contains(ofFileMustExist);
    // A file that must exist implies a path that must exist, so the first option switches on both
    // checks.
    r.pathMustExist = options_.Contains(ofPathMustExist) || r.fileMustExist;
    plat::FileDialogResult answer = plat::FileDialogs().Run(r);
    // Leaving before any assignment keeps the file name and filter index as they were when the
    // dialog is cancelled.
    if (!answer.accepted) return false;
    fileName_ = answer.fileName;
    // With the default "txt", "report" and "report." both become "report.txt", while "report.csv"
    // is kept. The empty test must come before back(), which is undefined on an empty string.
    if (!defaultExt_.empty() && !HasExtension(fileName_)) {
        if (!fileName_.empty() && fileName_.back() != '.') fileName_ += '.';
        fileName_ += defaultExt_;
    }
    filterIndex_ = answer.filterIndex;
    return true;
}

// The request is filled by position, so this line depends on the field order text, caption, icon,
// buttons.
void ShowMessage(const std::string& text) { plat::Dialogs().MessageBox({text, Application().GetTitle(), plat::MsgIcon::None, plat::MsgButtons::Ok}); }

namespace {
int ResultOf(plat::MsgResult r) {
    switch (r) {
        case plat::MsgResult::Ok: return mrOk;
        case plat::MsgResult::Cancel: return mrCancel;
        case plat::MsgResult::Yes: return mrYes;
        case plat::MsgResult::No: return mrNo;
        case plat::MsgResult::Retry: return mrRetry;
    }
    // Reached only by a value outside the cases above.
    return mrNone;
}
}  // namespace

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    plat::MessageBoxRequest r;
    r.text = text;
    switch (type) {
        case mtWarning: r.caption = plat::UiText("Warning"); r.icon = plat::MsgIcon::Warning; break;
        case mtError: r.caption = plat::UiText("Error"); r.icon = plat::MsgIcon::Error; break;
        case mtInformation: r.caption = plat::UiText("Information"); r.icon = plat::MsgIcon::Information; break;
        case mtConfirmation: r.caption = plat::UiText("Confirm"); r.icon = plat::MsgIcon::Question; break;
        // A custom dialog sets no icon, so the request keeps its default one.
        case mtCustom: r.caption = Application().GetTitle(); break;
    }
    // The requested set is reduced to the nearest fixed layout the service offers, so related
    // buttons are folded together here and the answer is one of the plain codes in ResultOf.
    bool yes = buttons.Contains(mbYes) || buttons.Contains(mbYesToAll) || buttons.Contains(mbAll);
    bool no = buttons.Contains(mbNo) || buttons.Contains(mbNoToAll);
    bool cancel = buttons.Contains(mbCancel) || buttons.Contains(mbAbort) || buttons.Contains(mbIgnore);
    bool retry = buttons.Contains(mbRetry);
    // The order sets the priority: yes or no wins over retry, and retry over cancel. Yes, No and
    // Cancel give YesNoCancel; Abort, Retry and Ignore give RetryCancel; an empty set gives a lone
    // Ok.
    if (yes || no) r.buttons = cancel ? plat::MsgButtons::YesNoCancel : plat::MsgButtons::YesNo;
    else if (retry) r.buttons = plat::MsgButtons::RetryCancel;
    else if (cancel) r.buttons = plat::MsgButtons::OkCancel;
    else r.buttons = plat::MsgButtons::Ok;
    return ResultOf(plat::Dialogs().MessageBox(r));
}

int MessageBox(win::HWND, const std::string& text, const std::string& caption, unsigned flags) {
    plat::MessageBoxRequest r;
    r.text = text;
    r.caption = caption;
    // The flags pack separate choices: the lowest four bits pick the buttons and the next four the
    // icon, so each is masked out before its switch.
    switch (flags & 0xF) {
        case win::MB_OKCANCEL: r.buttons = plat::MsgButtons::OkCancel; break;
        case win::MB_ABORTRETRYIGNORE:  // shown as Retry / Cancel: the services have no three-way abort box
        case win::MB_RETRYCANCEL: r.buttons = plat::MsgButtons::RetryCancel; break;
        case win::MB_YESNOCANCEL: r.buttons = plat::MsgButtons::YesNoCancel; break;
        case win::MB_YESNO: r.buttons = plat::MsgButtons::YesNo; break;
        default: r.buttons = plat::MsgButtons::Ok; break;
    }
    switch (flags & 0xF0) {
        case win::MB_ICONHAND: r.icon = plat::MsgIcon::Error; break;
        case win::MB_ICONQUESTION: r.icon = plat::MsgIcon::Question; break;
        case win::MB_ICONEXCLAMATION: r.icon = plat::MsgIcon::Warning; break;
        case win::MB_ICONASTERISK: r.icon = plat::MsgIcon::Information; break;
        default: break;
    }
    // The index is zero-based: MB_DEFBUTTON2 gives 1, and no default-button flag gives 0, the
    // first button.
    r.defaultButton = (flags & win::MB_DEFBUTTON3) ? 2 : (flags & win::MB_DEFBUTTON2) ? 1 : 0;
    switch (plat::Dialogs().MessageBox(r)) {
        case plat::MsgResult::Ok: return win::IDOK;
        case plat::MsgResult::Cancel: return win::IDCANCEL;
        case plat::MsgResult::Yes: return win::IDYES;
        case plat::MsgResult::No: return win::IDNO;
        case plat::MsgResult::Retry: return win::IDRETRY;
    }
    return win::IDCANCEL;
}

}  // namespace ui
