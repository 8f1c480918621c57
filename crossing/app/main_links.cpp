// The main window's links to the windows of other folders (links.h): the editors are filled, shown
// modally and read back only on OK; the reports, the import and the sketch export get what they need
// of the main window as parameters.
#include "crossing/app/links.h"

#include "crossing/app/main_form.h"
#include "crossing/app/small_windows.h"
#include "crossing/editors/editors.h"
#include "crossing/import/brannok_import.h"
#include "crossing/reports/reports.h"
#include "crossing/sketch/scale_dialog.h"
#include "crossing/sketch/sketch_export.h"

namespace crossing::links {

namespace {

// The wait window as the reports see it.
class ReportWait final : public IReportWait {
public:
    explicit ReportWait(TFormWait& form) : form_(form) {}
    void ShowWait(const std::string& text) override { form_.ShowWait(text); }
    void CloseWait() override { form_.Close(); }

private:
    TFormWait& form_;
};

ReportContext Context(TFormMain& main, IReportWait* wait) {
    return ReportContext{main.CurrentProject(), main, main.ExeFolder, ReportSettings::Current(), wait};
}

}  // namespace

bool EditCrossing(TFormMain& main, core::TIntersect& crossing) {
    TFormCross& editor = *main.Windows.Cross;
    editor.ShowIntersect(crossing);
    if (editor.ShowModal() != ui::mrOk) return false;
    editor.StoreIntersect(crossing);
    return true;
}

bool EditTower(TFormMain& main, core::TTower& tower, core::TCrossingMode mode) {
    TFormTower& editor = *main.Windows.Tower;
    editor.ShowTower(tower, mode);
    if (editor.ShowModal() != ui::mrOk) return false;
    editor.StoreTower(tower);
    return true;
}

void CalculationReport(TFormMain& main) {
    ReportWait wait(*main.Windows.Wait);
    ReportCalculation(Context(main, &wait));
}

void RegisterReport(TFormMain& main) {
    ReportWait wait(*main.Windows.Wait);
    ReportRegister(Context(main, &wait));
}

bool ImportClimate(TFormMain& main) { return ActImportFromBrannokExecute(main.CurrentProject()); }

void ShowScaleDialog(TFormMain& main) { ActCadExecute(*main.Windows.Mashtab, main.CurrentProject()); }

void ExportSketch(TFormMain& main) {
    TFormWait& wait = *main.Windows.Wait;
    SketchExportContext context{main.CurrentProject(), main, main.ProjectPath,
                                [&wait](const std::string& text) { wait.ShowWait(text); },
                                [&wait] { wait.Close(); }};
    ExportSketchDxf(*main.Windows.Mashtab, context);
}

int SketchScale(const TFormMain& main, bool horizontal) {
    TFormMashtab* dialog = main.Windows.Mashtab;
    return horizontal ? dialog->HorizontalScale() : dialog->VerticalScale();
}

}  // namespace crossing::links
