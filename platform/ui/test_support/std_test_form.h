// The form of the standard controls' tests (platform/ui/tests/forms/std_controls.form), shared by the
// headless tests and the Qt-offscreen snapshot: its fields, and handlers that log what they saw.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/stdctrls/stdctrls.h"

namespace ui::test {

class TStdTestForm : public TForm {
    KV_OBJECT(TStdTestForm, TForm)
public:
    explicit TStdTestForm(TComponent* owner);
    static void Describe(ClassBuilder<TStdTestForm>& c);

    TPanel* Top = nullptr;
    TLabel* NameLabel = nullptr;
    TCheckBox* Check = nullptr;
    TPanel* Side = nullptr;
    TSplitter* Split = nullptr;
    TRadioGroup* Choice = nullptr;
    TBevel* Line = nullptr;
    TButton* OkButton = nullptr;
    TButton* CancelButton = nullptr;
    // "OkClick", "CheckClick <state>", "ChoiceClick <index>" in order.
    std::vector<std::string> log;

    void OkClick(TObject*);
    void CheckClick(TObject*);
    void ChoiceClick(TObject*);
};

// Registers the standard controls and the form class (idempotent).
void RegisterStdTestForm();

}  // namespace ui::test
