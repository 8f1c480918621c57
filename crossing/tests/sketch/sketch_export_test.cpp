// The sketch export as the main window runs it: the scale dialog shown modally, its scales typed and
// Run pressed, the file name offered and the one written, the sketch read back by an independent DXF
// reader (ezdxf), the scales offered again, the question before a file is replaced, and the failures
// that reach the message loop and leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/crossing.h"
#include "core/crossing_services.h"
#include "core/test_support/crossing_fixture.h"
#include "core/tests/dxf_test_util.h"
#include "crossing/sketch/scale_dialog.h"
#include "crossing/sketch/sketch_export.h"
#include "crossing/tests/climate/window_fixture.h"
#include "kit/buttons/button.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/panels/groupbox.h"
#include "platform/base/files.h"
#include "platform/win/gui_thread.h"
#include "platform/ui/stdctrls/label.h"

namespace crossing::test {
namespace {

// What the export takes of the main window: the selection, the wire slot, the catalogue, the wait
// window; its run handler is a method of this object, as the main window's is of the main window.
class FakeMainWindow : public ui::TComponent, public core::ICrossingServices {
public:
    FakeMainWindow() : ui::TComponent(nullptr) {}

    int CrossingIndex() const override { return crossingIndex; }
    core::TWireRecord& CurrentWire() override { return wire; }
    // The scales reach the drawing from the dialog, never from here.
    int HorizontalScale() const override { return 7; }
    int VerticalScale() const override { return 7; }
    const core::TWiresList& WiresCatalogue() const override { return catalogue; }

    void ExportSketchDxf(ui::TObject* sender) {
        EXPECT_EQ(sender, nullptr);
        SketchExportContext context{project, *this, projectPath,
                                    [this](const std::string& text) { events.push_back("wait " + text); },
                                    [this] { events.push_back("close wait"); }};
        written.push_back(crossing::ExportSketchDxf(*dialog, context));
    }

    core::TProject project;
    std::string projectPath;
    int crossingIndex = 0;
    core::TWireRecord wire;
    core::TWiresList catalogue;
    TFormMashtab* dialog = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> written;
};

using Entity = kvtest::DxfEntity;
using kvtest::ReadDxfWithEzdxf;

class KelvSketch : public WindowTest {
protected:
    KelvSketch() {
        kvtest::RegisterWindowCaptions();  // the legend's keys, as the main window registers them
        UseLanguage(0);
        main.catalogue.Add(kvtest::Ac70());
        kvtest::SetClimate(main.project);
        // Three crossings; the third is a 100 m span between level supports (ground 100 m, attachment
        // 20 m) over a road and a line.
        main.project.Crossings.Add(kvtest::MakeCrossing("1"));
        main.project.Crossings.Add(kvtest::MakeCrossing("2"));
        auto crossing = kvtest::MakeCrossing("5");
        crossing->GroundRight = 100;
        crossing->AttachRight = 20;
        crossing->CrossingSpan = 100;
        crossing->EquivalentSpan = 100;
        crossing->Towers.Add(kvtest::MakeTower({.name = "Road", .elevation = 105, .distance = 30, .ambient = 15, .required = 5}));
        crossing->Towers.Add(kvtest::MakeTower({.name = "Line", .elevation = 100, .distance = 70, .ambient = 40, .required = 5}));
        main.project.Crossings.Add(std::move(crossing));
        main.crossingIndex = 2;
        main.projectPath = dir.File("line.kvr");

        owner = ui::Application().CreateForm<ui::TForm>();
        owner->Show();
        h.Drain();
        dialog = ui::NewComponent<TFormMashtab>(owner);
        dialog->SetOnRun(ui::TNotifyEvent::Of(&main, &FakeMainWindow::ExportSketchDxf));
        main.dialog = dialog;
    }

    // ActCad with a script for the modal dialog: check what it shows, type the scales (empty: keep)
    // and press Run from the message loop, as a click would.
    void RunExport(const std::string& mg, const std::string& mv, int expectMg = 0, int expectMv = 0) {
        h.WhenIdle([=, this] {
            EXPECT_TRUE(dialog->GetVisible());
            if (expectMg != 0) {
                EXPECT_EQ(dialog->MG->GetValue(), expectMg);
            }
            if (expectMv != 0) {
                EXPECT_EQ(dialog->MV->GetValue(), expectMv);
            }
            if (!mg.empty()) dialog->MG->SetText(mg);
            if (!mv.empty()) dialog->MV->SetText(mv);
            ui::GuiThread::Post([this] { dialog->ButtonRun->Click(); });
        });
        ActCadExecute(*dialog, main.project);
        EXPECT_FALSE(dialog->GetVisible());
    }

    FakeMainWindow main;
    ui::TForm* owner = nullptr;
    TFormMashtab* dialog = nullptr;
};

TEST_F(KelvSketch, TheDialogShowsItsCaptionsAndStartsAtTwoThousandAndTwoHundred) {
    EXPECT_EQ(dialog->GetClientWidth(), 288);
    EXPECT_EQ(dialog->GetClientHeight(), 155);
    EXPECT_EQ(dialog->GetBorderStyle(), ui::bsDialog);
    EXPECT_EQ(dialog->MG->GetValue(), 2000);
    EXPECT_EQ(dialog->MV->GetValue(), 200);
    struct Texts {
        int language;
        const char *caption, *run, *close, *group, *hor, *ver;
    };
    for (const Texts& t :
         {Texts{0, "Cossing's draft in Cad", "Port to Cad", "Close", "Scale", "Horizontal, 1 : ", "Vertical, 1 : "},
          Texts{1, "Эскиз пересечений в Cad", "Вывод в CAD", "Закрыть", "Масштаб",
                "Горизонтальный, 1 : ", "Вертикальный, 1 : "}}) {
        SCOPED_TRACE(t.language);
        UseLanguage(t.language);
        h.WhenIdle([&] {
            EXPECT_EQ(dialog->GetCaption(), t.caption);
            EXPECT_EQ(dialog->ButtonRun->GetCaption(), t.run);
            EXPECT_EQ(dialog->ButtonClose->GetCaption(), t.close);
            EXPECT_EQ(dialog->GroupBox->GetCaption(), t.group);
            EXPECT_EQ(dialog->LabHor->GetCaption(), t.hor);
            EXPECT_EQ(dialog->LabVer->GetCaption(), t.ver);
            dialog->ButtonClose->Click();
        });
        ActCadExecute(*dialog, main.project);
    }
    // Close runs nothing.
    EXPECT_TRUE(main.written.empty());
    EXPECT_TRUE(h.Services().FileRequests().empty());
}

TEST_F(KelvSketch, WithoutCrossingsTheActionShowsNothing) {
    main.project.Crossings.Clear();
    // A dialog shown would go idle without a script and fail the test.
    ActCadExecute(*dialog, main.project);
    EXPECT_FALSE(dialog->GetVisible());
    EXPECT_TRUE(h.Services().FileRequests().empty());
}

// Flow: the third crossing of line.kvr at 1 : 1000 and 1 : 100, read back by ezdxf.
TEST_F(KelvSketch, ExportOffersTheProjectsNameWritesTheSketchAtTheDialogsScalesAndOpensIt) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    const std::string path = dir.File("line(3).dxf");
    h.Services().AnswerFile(path);
    RunExport("1000", "100");

    ASSERT_EQ(h.Services().FileRequests().size(), 1u);
    const plat::FileDialogRequest& request = h.Services().FileRequests()[0];
    EXPECT_EQ(request.kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(request.fileName, "line(3).dxf");
    EXPECT_EQ(request.filter, "CAD file(*.dxf)|*.dxf");
    EXPECT_EQ(request.title, "Вывод в CAD - Kelvara");
    EXPECT_EQ(request.defaultExt, "");
    EXPECT_EQ(main.written, std::vector<std::string>{path});
    EXPECT_EQ(main.events, (std::vector<std::string>{"wait Port to Cad", "close wait"}));
    EXPECT_EQ(h.Services().Opened(), std::vector<std::string>{path});
    EXPECT_TRUE(h.Services().Boxes().empty());

    const std::vector<Entity> all = ReadDxfWithEzdxf(path);
    auto select = [&](const std::string& type, const std::string& colour) {
        std::vector<Entity> out;
        for (const Entity& e : all)
            if (e.type == type && e.colour == colour) out.push_back(e);
        return out;
    };
    // Supports: the two vertical white lines, 100 m apart at 1 : 1000 = 100 units, 20 m high at
    // 1 : 100 = 200 units.
    std::vector<Entity> supports;
    for (const Entity& e : select("LINE", "7"))
        if (e.x1 == e.x2) supports.push_back(e);
    ASSERT_EQ(supports.size(), 2u);
    EXPECT_NEAR(supports[0].x1, -50, 1e-4);
    EXPECT_NEAR(supports[1].x1, 50, 1e-4);
    EXPECT_NEAR(supports[0].y2 - supports[0].y1, 200, 1e-3);
    EXPECT_NEAR(supports[1].y2 - supports[1].y1, 200, 1e-3);
    const double top = supports[0].y2;
    // One curve per structure, in colours 1 and 3: 100 steps of 1 m (1 unit) from support to support,
    // starting at the support's top.
    for (const char* colour : {"1", "3"}) {
        SCOPED_TRACE(colour);
        std::vector<Entity> curve;
        for (const Entity& e : select("LINE", colour))
            if (std::fabs(e.x2 - e.x1 - 1) < 1e-6) curve.push_back(e);
        ASSERT_EQ(curve.size(), 100u);
        EXPECT_NEAR(curve.front().x1, -50, 1e-4);
        EXPECT_NEAR(curve.back().x2, 50, 1e-4);
        EXPECT_NEAR(curve.front().y1, top, 1e-3);
        // The wire sags between the supports.
        EXPECT_LT(curve[50].y1, top);
    }
    // The legend, right of the right support by 50 units, white, naming the crossing and the scales
    // typed in the dialog.
    const std::vector<std::pair<std::string, double>> legend = {{"The number of crossing: 5", top + 1},
                                                                {"M hor. 1 : 1000", top - 5},
                                                                {"M ver. 1 : 100", top - 10},
                                                                {"Type of wire, cord, cable: AC 70/11", top - 15},
                                                                {"Length of crossing span: 100", top - 20}};
    for (const auto& [text, y] : legend) {
        auto it = std::find_if(all.begin(), all.end(), [&](const Entity& e) { return e.text == text; });
        ASSERT_NE(it, all.end()) << text;
        EXPECT_NEAR(it->x1, 100, 1e-4) << text;
        EXPECT_NEAR(it->y1, y, 1e-3) << text;
        EXPECT_EQ(it->colour, "7") << text;
    }
    for (const char* name : {"Name of object: Road", "Name of object: Line"})
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Entity& e) { return e.text == name; })) << name;
}

TEST_F(KelvSketch, TheScalesTypedOnceAreOfferedAgainAndNoneIsBelowOne) {
    h.Services().AnswerFile(dir.File("a.dxf"));
    RunExport("1500", "150");
    ASSERT_EQ(main.written.size(), 1u);
    // The next export offers them; a scale typed as 0, or as no number, is drawn at 1 : 1.
    h.Services().AnswerFile(dir.File("b.dxf"));
    RunExport("0", "x", 1500, 150);
    ASSERT_EQ(main.written.size(), 2u);
    const std::vector<std::string> lines = kvtest::ReadDxfLines(dir.File("b.dxf"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "M hor. 1 : 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "M ver. 1 : 1"), lines.end());
    // The edits themselves take no value below 1.
    dialog->MG->SetValue(0);
    dialog->MV->SetValue(-5);
    EXPECT_EQ(dialog->MG->GetValue(), 1);
    EXPECT_EQ(dialog->MV->GetValue(), 1);
}

TEST_F(KelvSketch, TheNameOfferedAndTheNameWritten) {
    EXPECT_EQ(ProposedSketchName("/home/u/p/line.kvr", 2), "line(3).dxf");
    EXPECT_EQ(ProposedSketchName("", 2), "(3).dxf");
    EXPECT_EQ(ProposedSketchName("/home/u/p/line.kvr", 0), "line(1).dxf");
    // Only the last extension is replaced: "a.b.dxf" is written as chosen, not as "a.dxf".
    const std::vector<std::pair<std::string, std::string>> names = {
        {"/p/a.b.dxf", "/p/a.b.dxf"},   {"/p/line v1.2.dxf", "/p/line v1.2.dxf"}, {"/p/plan", "/p/plan.dxf"},
        {"/p/plan.txt", "/p/plan.dxf"}, {"/p/PLAN.DXF", "/p/PLAN.dxf"},           {"/p.q/plan", "/p.q/plan.dxf"},
        {"/p/plan.", "/p/plan.dxf"},
    };
    for (const auto& [chosen, written] : names) EXPECT_EQ(SketchFileName(chosen), written) << chosen;

    // A project without a file offers "(3).dxf"; choosing "a.b.dxf" writes that file and no "a.dxf".
    main.projectPath.clear();
    h.Services().AnswerFile(dir.File("a.b.dxf"));
    RunExport("", "");
    EXPECT_EQ(h.Services().FileRequests().back().fileName, "(3).dxf");
    EXPECT_TRUE(plat::FileExists(dir.File("a.b.dxf")));
    EXPECT_FALSE(plat::FileExists(dir.File("a.dxf")));
    EXPECT_EQ(h.Services().Opened(), std::vector<std::string>{dir.File("a.b.dxf")});
}

TEST_F(KelvSketch, AFileThatWouldBeReplacedIsAskedAbout) {
    const std::string path = dir.File("plan.dxf");
    plat::WriteFileText(path, "an older sketch");
    // Chosen "plan.txt": the file written would be plan.dxf, which exists.
    h.Services().AnswerFile(dir.File("plan.txt"));
    h.Services().Answer(plat::MsgResult::No);
    RunExport("", "");
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes()[0].text, "The file \"" + path + "\" already exists. Replace it?");
    EXPECT_EQ(h.Services().Boxes()[0].buttons, plat::MsgButtons::YesNo);
    EXPECT_EQ(plat::ReadFileText(path), "an older sketch");
    EXPECT_TRUE(main.events.empty());
    EXPECT_TRUE(h.Services().Opened().empty());
    EXPECT_FALSE(plat::FileExists(dir.File("plan.txt")));

    UseLanguage(1);
    h.Services().AnswerFile(path);
    h.Services().Answer(plat::MsgResult::Yes);
    RunExport("", "");
    ASSERT_EQ(h.Services().Boxes().size(), 2u);
    EXPECT_EQ(h.Services().Boxes()[1].text, "Файл \"" + path + "\" уже существует. Заменить его?");
    EXPECT_EQ(plat::ReadFileText(path).substr(0, 7), "0\r\nSECT");
    EXPECT_EQ(h.Services().Opened(), std::vector<std::string>{path});
}

TEST_F(KelvSketch, AFileThatCannotBeWrittenShowsItsErrorAndLeavesNothing) {
    // In a folder of its own: the test's folder also holds the settings.
    const std::string out = dir.File("out/");
    ASSERT_TRUE(plat::ForceDirectories(out + "folder.dxf"));
    plat::WriteFileText(out + "folder.dxf/keep.txt", "kept");
    plat::WriteFileText(out + "file", "a file, not a folder");
    const std::vector<std::string> targets = {out + "missing/s.dxf", out + "folder.dxf", out + "file/s.dxf"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        main.events.clear();
        const std::size_t boxes = h.Services().Boxes().size();
        h.Services().AnswerFile(target);
        h.Services().Answer(plat::MsgResult::Ok);
        RunExport("", "");
        // The message loop showed the error; the wait window was closed; nothing was opened.
        ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
        EXPECT_EQ(h.Services().Boxes().back().icon, plat::MsgIcon::Error);
        EXPECT_NE(h.Services().Boxes().back().text.find(target), std::string::npos) << h.Services().Boxes().back().text;
        EXPECT_EQ(main.events, (std::vector<std::string>{"wait Port to Cad", "close wait"}));
        EXPECT_TRUE(h.Services().Opened().empty());
        EXPECT_TRUE(main.written.empty());
    }
    EXPECT_FALSE(plat::DirectoryExists(out + "missing"));
    EXPECT_TRUE(plat::DirectoryExists(out + "folder.dxf"));
    EXPECT_EQ(plat::ReadFileText(out + "folder.dxf/keep.txt"), "kept");
    EXPECT_EQ(plat::ReadFileText(out + "file"), "a file, not a folder");
    // No temporary file is left beside a target.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"file", "folder.dxf"}));
}

// A sketch written where no program opens it: the user is told which file was written, in the
// program's language, and the file is there. A ";" in the name must not cut the path short, as it
// separates the two languages of the text.
TEST_F(KelvSketch, ASketchNoProgramOpensNamesTheFileItWasWrittenTo) {
    h.Services().shell->result = false;
    const std::pair<int, std::string> cases[] = {
        {0, "The sketch was written to the file \"%1\", but no program to open it was found on this computer."},
        {1, "Эскиз записан в файл \"%1\", но на компьютере не найдена программа, которая его открывает."},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const std::string path = dir.File("line;" + std::to_string(language) + ".dxf");
        const std::size_t boxes = h.Services().Boxes().size();
        h.Services().AnswerFile(path);
        h.Services().Answer(plat::MsgResult::Ok);
        RunExport("", "");
        EXPECT_EQ(main.written.back(), path);
        EXPECT_EQ(h.Services().Opened().back(), path);
        ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
        std::string text = expected;
        text.replace(text.find("%1"), 2, path);
        EXPECT_EQ(h.Services().Boxes().back().text, text);
        EXPECT_EQ(plat::ReadFileText(path).substr(0, 7), "0\r\nSECT");
    }
}

// The desktop's opener found on PATH and failing as it does where no program takes .dxf files (exit 3):
// the sketch is written and the user is told so, as where there is no opener.
TEST_F(KelvSketch, AnOpenerThatFailsIsToldAsNoOpener) {
    const std::string bin = dir.File("bin");
    ASSERT_TRUE(plat::ForceDirectories(bin));
    const std::string path = dir.File("line.dxf");
    plat::WriteFileText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + path + ".opened'\nexit 3\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    kvtest::ScopedEnv pathEnv{{"PATH", bin.c_str()}};
    plat::ScopedDesktopShell desktop;
    h.Services().AnswerFile(path);
    h.Services().Answer(plat::MsgResult::Ok);
    RunExport("", "");
    EXPECT_EQ(main.written.back(), path);
    EXPECT_EQ(plat::ReadFileText(path + ".opened"), path);
    ASSERT_EQ(h.Services().Boxes().size(), 1u);
    EXPECT_EQ(h.Services().Boxes().back().text,
              "The sketch was written to the file \"" + path + "\", but no program to open it was found on this computer.");
    EXPECT_EQ(main.events, (std::vector<std::string>{"wait Port to Cad", "close wait"}));
}

TEST_F(KelvSketch, ACancelledSaveDialogWritesNothing) {
    h.Services().CancelFile();
    RunExport("", "");
    EXPECT_EQ(main.written, std::vector<std::string>{""});
    EXPECT_TRUE(main.events.empty());
    EXPECT_TRUE(h.Services().Opened().empty());
}

}  // namespace
}  // namespace crossing::test
