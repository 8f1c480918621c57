// The scale dialog of the crossing sketch: the denominators of the horizontal and vertical scales and
// the button that runs the export. The main window creates it once and keeps it for the whole run of
// the program, so the scales typed in one export are offered again in the next.
#pragma once

#include "platform/ui/controls/forms.h"

namespace ui {
class TLabel;
}
namespace kit {
class TQzButton;
class TQzGroupBox;
}  // namespace kit
namespace kit::flat {
class TFlatSpinEditInteger;
}

namespace crossing {

// Form crossing/forms/TFormMashtab.form.
class TFormMashtab : public ui::TForm {
    KV_OBJECT(TFormMashtab, ui::TForm)
public:
    explicit TFormMashtab(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFormMashtab>& c);

    // The run handler: a method of the main window that exports the sketch (ExportSketchDxf).
    void SetOnRun(ui::TNotifyEvent handler) { onRun_ = handler; }
    ui::TNotifyEvent GetOnRun() const { return onRun_; }

    // The two denominators (1 : MG, 1 : MV) as the export uses them: never below 1, a text that is
    // not a number reads as 1.
    int HorizontalScale();
    int VerticalScale();

    // Handlers bound by the form file.
    void FormShow(ui::TObject* sender);
    // Calls the run handler with no sender.
    void ButtonRunClick(ui::TObject* sender);
    void ButtonCloseClick(ui::TObject* sender);

    kit::TQzGroupBox* GroupBox = nullptr;
    ui::TLabel* LabHor = nullptr;
    ui::TLabel* LabVer = nullptr;
    kit::flat::TFlatSpinEditInteger* MG = nullptr;
    kit::flat::TFlatSpinEditInteger* MV = nullptr;
    kit::TQzButton* ButtonRun = nullptr;
    kit::TQzButton* ButtonClose = nullptr;

private:
    ui::TNotifyEvent onRun_;
};

// The caption keys of the export's messages: the question before a file is replaced (Replace_file_1
// and Replace_file_2) and a sketch no program opens (Sketch_not_opened, "%1" the file); the dialog
// registers them when it is created.
void RegisterSketchCaptions();

// Registers the dialog's class for the form reader (called by RegisterCrossingClasses).
void RegisterSketchClasses();

}  // namespace crossing
