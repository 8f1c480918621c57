// The sketch export of the main window: the scale dialog, the file name offered and written, the
// question before a file is replaced, the wait window and the desktop's opening of the file.
#include "crossing/sketch/sketch_export.h"

#include "core/crossing_sketch.h"
#include "core/localization.h"
#include "core/text_helpers.h"
#include "crossing/sketch/scale_dialog.h"
#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/ui/dialogs_std/std_dialogs.h"

namespace crossing {

namespace {

// The main window's services with the scales of the dialog: the core reads both through one
// interface, and the dialog's values are the ones in force while it runs.
class ScaledServices final : public core::ICrossingServices {
public:
    ScaledServices(core::ICrossingServices& window, int horizontal, int vertical)
        : window_(window), horizontal_(horizontal), vertical_(vertical) {}
    int CrossingIndex() const override { return window_.CrossingIndex(); }
    core::TWireRecord& CurrentWire() override { return window_.CurrentWire(); }
    int HorizontalScale() const override { return horizontal_; }
    int VerticalScale() const override { return vertical_; }
    const core::TWiresList& WiresCatalogue() const override { return window_.WiresCatalogue(); }
    void ProcessMessages() override { window_.ProcessMessages(); }

private:
    core::ICrossingServices& window_;
    int horizontal_;
    int vertical_;
};

// Closes the wait window when the export ends, also when writing failed.
class WaitWindow {
public:
    explicit WaitWindow(const SketchExportContext& context) : context_(context) {
        if (context_.showWait) context_.showWait(core::GetText("Port_to_Cad"));
    }
    ~WaitWindow() {
        if (context_.closeWait) context_.closeWait();
    }
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

private:
    const SketchExportContext& context_;
};

}  // namespace

void ActCadExecute(TFormMashtab& dialog, const core::TProject& project) {
    if (project.Crossings.Count() == 0) return;
    dialog.ShowModal();
}

std::string ProposedSketchName(const std::string& projectPath, int crossingIndex) {
    return core::FileNameWithoutExt(projectPath) + "(" + std::to_string(crossingIndex + 1) + ").dxf";
}

std::string SketchFileName(const std::string& chosen) {
    const std::string folder = plat::ExtractFilePath(chosen);
    std::string name = plat::ExtractFileName(chosen);
    // Only the last extension goes: cutting at the first point would write "line v1.dxf" for
    // "line v1.2.dxf", a file the user never chose and may not want replaced.
    const std::size_t point = name.rfind('.');
    if (point != std::string::npos) name.erase(point);
    return folder + name + ".dxf";
}

std::string ExportSketchDxf(TFormMashtab& dialog, const SketchExportContext& context) {
    // The scales are read before the dialog closes; its modal run ends once the export returns.
    const int horizontal = dialog.HorizontalScale();
    const int vertical = dialog.VerticalScale();
    dialog.Hide();
    dialog.Close();

    const int crossingIndex = context.services.CrossingIndex();
    if (crossingIndex < 0 || crossingIndex >= context.project.Crossings.Count()) return std::string();

    ui::TSaveDialog save(nullptr);
    save.SetFilter(kSketchFilter);
    save.SetTitle(kSketchDialogTitle);
    save.SetFileName(ProposedSketchName(context.projectPath, crossingIndex));
    if (!save.Execute()) return std::string();

    const std::string fileName = SketchFileName(save.GetFileName());
    // The dialog asks for nothing: the name written may differ from the one chosen, so the one
    // question is asked here, about the file that would really be replaced.
    if (plat::FileExists(fileName) &&
        ui::MessageDlg(core::GetText("Replace_file_1") + "\"" + fileName + "\"" + core::GetText("Replace_file_2"),
                       ui::mtConfirmation, {ui::mbYes, ui::mbNo}) != ui::mrYes)
        return std::string();

    {
        WaitWindow wait(context);
        ScaledServices services(context.services, horizontal, vertical);
        core::WriteSketchDxf(context.project, services, fileName);
    }
    // Where no program opens the sketch, the user is told where it was written: otherwise nothing
    // seems to have come of the command.
    if (!plat::Shell().Open(fileName))
        ui::ShowMessage(core::FormatText(core::GetText("Sketch_not_opened"), {fileName}));
    return fileName;
}

}  // namespace crossing
