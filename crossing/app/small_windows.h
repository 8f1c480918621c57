// The two small windows the main window uses directly: the prompt for unsaved changes and the wait
// window shown during long work.
#pragma once

#include <string>

#include "platform/ui/controls/forms.h"

namespace ui {
class TButton;
class TLabel;
}
namespace kit {
class TQzPanel;
}

namespace crossing {

// "Save the project?": modal, no caption, centred on the main window; OK gives modal result 1,
// Cancel (or closing it) 2. The buttons keep their captions in both languages.
class TFormSave_Project : public ui::TForm {
    KV_OBJECT(TFormSave_Project, ui::TForm)
public:
    explicit TFormSave_Project(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormSave_Project>& c);

    // The question in the current language.
    void FormShow(ui::TObject* sender);

    ui::TLabel* LabText = nullptr;
    ui::TButton* BtnOk = nullptr;
    ui::TButton* BtnCancel = nullptr;
};

// A tool window with one line of text, shown without blocking; the caller closes it.
class TFormWait : public ui::TForm {
    KV_OBJECT(TFormWait, ui::TForm)
public:
    explicit TFormWait(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormWait>& c);

    // Shows the text and paints the window before the caller's long work starts.
    void ShowWait(const std::string& text);
    void FormShow(ui::TObject* sender);

    kit::TQzPanel* Panel = nullptr;
};

// Keeps the wait window up for a scope: shown by the constructor, closed by the destructor (also when
// the work fails).
class WaitScope {
public:
    WaitScope(TFormWait& form, const std::string& text) : form_(form) { form_.ShowWait(text); }
    ~WaitScope() { form_.Close(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    TFormWait& form_;
};

}  // namespace crossing
