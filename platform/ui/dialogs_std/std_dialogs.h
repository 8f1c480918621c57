// The class library's dialog wrappers over the platform/base user services (platform/docs/gui-layer.md
// §4.5, §4.9): TOpenDialog and TSaveDialog, ShowMessage, MessageDlg and MessageBox. In production the Qt
// services answer (QMessageBox, QFileDialog); in tests the scripted ones record every call.
#pragma once

#include <string>

#include "platform/ui/controls/forms.h"
#include "platform/objects/object.h"
#include "platform/win/win.h"

namespace ui {

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
    ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
    ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks,
    ofEnableIncludeNotify, ofEnableSizing,
};
using TOpenOptions = Set<TOpenOption>;

class TOpenDialog : public TComponent {
    KV_OBJECT(TOpenDialog, TComponent)
public:
    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}
    static void Describe(ClassBuilder<TOpenDialog>& c);

    const std::string& GetDefaultExt() const { return defaultExt_; }
    // A leading "*." or "." is dropped.
    void SetDefaultExt(const std::string& ext);
    const std::string& GetFileName() const { return fileName_; }
    void SetFileName(const std::string& v) { fileName_ = v; }
    const std::string& GetFilter() const { return filter_; }
    void SetFilter(const std::string& v) { filter_ = v; }
    int GetFilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const std::string& GetInitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& v) { initialDir_ = v; }
    TOpenOptions GetOptions() const { return options_; }
    void SetOptions(TOpenOptions v) { options_ = v; }
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& v) { title_ = v; }

    // Shows the dialog; true with FileName (DefaultExt appended when it has no extension) and
    // FilterIndex set when the user chose a file.
    virtual bool Execute();

protected:
    virtual bool IsSave() const { return false; }

private:
    std::string defaultExt_, fileName_, filter_, initialDir_, title_;
    int filterIndex_ = 1;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
    KV_OBJECT(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}

protected:
    bool IsSave() const override { return true; }
};

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = Set<TMsgDlgBtn>;

// A box with the text and an OK button, titled with Application.Title.
void ShowMessage(const std::string& text);
// A box of the type's title ("Warning", "Error", "Information", "Confirm"; mtCustom:
// Application.Title) and icon with the buttons; answers the modal result (mrYes, mrOk, ...). Button sets the
// services cannot show are shown as the nearest they can (see §4.9).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);
// The platform's MessageBox: MB_ flags in, ID answers out.
int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, unsigned flags);


}  // namespace ui
