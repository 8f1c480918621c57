// The calculation report and the register written from the shipped templates
// and read back by programs nobody here wrote: python3-xlrd and LibreOffice
// (tools/oracles/crossing_report_check.py), which also recalculates every
// structure with its own implementation of the crossing calculation
// (tools/oracles/crossing_calc.py). The failure paths (missing template,
// unwritable output, missing wire) and the save dialog are checked here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/localization.h"
#include "core/shared_captions.h"
#include "crossing/reports/reports.h"
#include "crossing/tests/reports/report_fixture.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/test_support/scripted_services.h"
#include "platform/base/text.h"
#include "tools/testsupport/testsupport.h"

namespace {

namespace fs = std::filesystem;
using plat::MsgResult;

class KelvReport : public ::testing::Test {
protected:
    void SetUp() override {
        core::RegisterSharedCaptions();
        crossing::RegisterReportCaptions();
        services.catalogue.Add(kvtest::Ac70Wire());
        services.catalogue.Add(kvtest::Ac120Wire());
        kvtest::MakeReportProject(project);
    }

    crossing::ReportContext Context(int language, int units) {
        core::LanguageIndex = language;  // the calculation's messages
        crossing::ReportContext c{project, services, program.Path()};
        c.settings = crossing::ReportSettings{language, units};
        c.wait = &wait;
        return c;
    }

    // Answers of the fixture's three messages: go on after crossing 1's
    // second structure, stop at crossing 3's second, go on after crossing 5's.
    void AnswerFixtureMessages() {
        ui.Answer(MsgResult::Yes);
        ui.Answer(MsgResult::No);
        ui.Answer(MsgResult::Yes);
    }

    std::string Out(const std::string& name) const { return output.File(name); }

    kvtest::ScopedRestore language{core::LanguageIndex};
    kvtest::ScopedRestore unitSystem{core::UnitSystem};
    plat::ScriptedServices ui;
    kvtest::ReportServices services;
    kvtest::RecordedWait wait;
    kvtest::ProgramFolder program;
    kvtest::TempDir output;
    core::TProject project;
};

struct ReportRun {
    std::string kind, path, templ, language;
    int units;
    std::vector<std::string> answers;
    std::vector<std::string> sheets;
};

// Runs the outside check over the reports; libreoffice adds the CSV reading.
void CheckReports(const kvtest::TempDir& dir, const std::string& projectJson, const std::vector<ReportRun>& runs,
                  bool libreoffice) {
    kvtest::WriteTextFile(dir.File("project.json"), projectJson);
    std::string m = "{\"project\": " + kvtest::JsonString(dir.File("project.json")) +
                    ", \"libreoffice\": " + (libreoffice ? "true" : "false") + ", \"reports\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const ReportRun& r = runs[i];
        m += (i ? ",\n" : "\n");
        m += "{\"kind\": " + kvtest::JsonString(r.kind) + ", \"path\": " + kvtest::JsonString(r.path) +
             ", \"template\": " + kvtest::JsonString(r.templ) + ", \"language\": " + kvtest::JsonString(r.language) +
             ", \"units\": " + std::to_string(r.units) + ", \"answers\": [";
        for (std::size_t a = 0; a < r.answers.size(); ++a) m += (a ? ", " : "") + kvtest::JsonString(r.answers[a]);
        m += "], \"sheets\": [";
        for (std::size_t s = 0; s < r.sheets.size(); ++s) m += (s ? ", " : "") + kvtest::JsonString(r.sheets[s]);
        m += "]}";
    }
    m += "]}\n";
    kvtest::WriteTextFile(dir.File("manifest.json"), m);
    const kvtest::ProcessResult r = kvtest::RunOracle("crossing_report_check.py", {dir.File("manifest.json")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

bool LibreOfficeWanted() { return kvtest::HaveOracle(kvtest::ProgramAvailable("soffice"), "the program soffice"); }

// Flow 6: both languages and both unit systems, read back by xlrd and
// LibreOffice, values against the independent calculation.
TEST_F(KelvReport, CalculationReportInBothLanguagesAndUnitSystems) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    const std::vector<std::string> answers{"Yes", "No", "Yes"};
    std::vector<ReportRun> runs;
    for (int language : {0, 1}) {
        for (int units : {0, 1}) {
            SCOPED_TRACE("language " + std::to_string(language) + ", units " + std::to_string(units));
            kvtest::MarkStaleResults(project);
            AnswerFixtureMessages();
            const crossing::ReportContext context = Context(language, units);
            const std::string out = Out("calc_" + std::to_string(language) + std::to_string(units) + ".xls");
            const std::size_t boxes = ui.Boxes().size();
            wait.calls.clear();
            ASSERT_TRUE(crossing::WriteCalculationReport(context, out));

            // The three messages, each with the question whether to go on.
            ASSERT_EQ(ui.Boxes().size(), boxes + 3);
            for (std::size_t b = boxes; b < ui.Boxes().size(); ++b) {
                EXPECT_EQ(ui.Boxes()[b].buttons, plat::MsgButtons::YesNo);
                EXPECT_NE(ui.Boxes()[b].text.find(core::GetText("Continue_calculation")), std::string::npos);
            }
            EXPECT_NE(ui.Boxes()[boxes + 1].text.find("Telecom line"), std::string::npos);
            ASSERT_FALSE(ui.Opened().empty());
            EXPECT_EQ(ui.Opened().back(), out);
            EXPECT_EQ(wait.calls, (std::vector<std::string>{
                                      "show " + std::string(language == 0 ? "Port to Excel" : "Вывод в Excel"),
                                      "close"}));
            // The main window's wire slot holds the last crossing's wire.
            EXPECT_EQ(services.wireSlot.Name, "АС 70/11");

            const std::string prefix = language == 0 ? "Crossing " : "Пересечение ";
            runs.push_back({"calc", out, program.Template(crossing::CalculationTemplateName(context.settings)),
                            language == 0 ? "en" : "ru", units, answers,
                            {prefix + "1", prefix + "2", prefix + "3", prefix + "3 (2)", prefix + "5"}});
        }
    }
    EXPECT_EQ(kvtest::FilesIn(output.Path()).size(), 4u);  // no temporary file left beside them
    CheckReports(output, kvtest::ProjectJson(project, services.catalogue), runs, LibreOfficeWanted());
}

// A template saved again by LibreOffice (other record kinds and orders than
// the generator's) gives the same report.
TEST_F(KelvReport, CalculationReportFromATemplateSavedByLibreOffice) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    fs::copy_file(kvtest::SourceFile("crossing/tests/reports/data/FormCross_ru_libreoffice.xls"),
                  program.Template("Forms/FormCross_ru.xls"), fs::copy_options::overwrite_existing);
    kvtest::MarkStaleResults(project);
    AnswerFixtureMessages();
    const std::string out = Out("calc_lo.xls");
    ASSERT_TRUE(crossing::WriteCalculationReport(Context(1, 0), out));
    CheckReports(output, kvtest::ProjectJson(project, services.catalogue),
                 {{"calc", out, program.Template("Forms/FormCross_ru.xls"), "ru", 0, {"Yes", "No", "Yes"},
                   {"Пересечение 1", "Пересечение 2", "Пересечение 3", "Пересечение 3 (2)", "Пересечение 5"}}},
                 false);
}

// Flow 7: the register, with a crossing without structures and a crossing
// stopped at its second structure; the unit system changes no cell; its row
// lines in a colour every reader draws.
TEST_F(KelvReport, RegisterInBothLanguages) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    std::vector<ReportRun> runs;
    for (int language : {0, 1}) {
        for (int units : {0, 1}) {
            kvtest::MarkStaleResults(project);
            AnswerFixtureMessages();
            const crossing::ReportContext context = Context(language, units);
            const std::string out = Out("register_" + std::to_string(language) + std::to_string(units) + ".xls");
            wait.calls.clear();
            ASSERT_TRUE(crossing::WriteRegisterReport(context, out));
            EXPECT_EQ(wait.calls.size(), 2u);
            EXPECT_EQ(ui.Opened().back(), out);
            runs.push_back({"register", out, program.Template(crossing::RegisterTemplateName(context.settings)),
                            language == 0 ? "en" : "ru", units, {"Yes", "No", "Yes"}, {}});
        }
    }
    // LibreOffice reads the cells and draws the row lines (their colour as it reads it).
    CheckReports(output, kvtest::ProjectJson(project, services.catalogue), runs, LibreOfficeWanted());
}

// The edge cases of the register's rows: two crossings of two and three
// structures give rows 3..7; stopping at the second of three leaves one row
// without a bottom border.
TEST_F(KelvReport, RegisterRowsAndBordersOfEachCrossing) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    project.Crossings.Delete(4);
    project.Crossings.Delete(3);
    project.Crossings.Delete(1);  // left: crossing 1 (3 structures, one message) and 3 (2, one message)
    project.Crossings.GetItem(1).Towers.GetItem(1).RequiredClearance = 2;  // no message at "Telecom line"
    std::vector<ReportRun> runs;
    for (const std::vector<std::string>& answers :
         {std::vector<std::string>{"Yes"}, std::vector<std::string>{"No"}}) {
        ui.Answer(answers[0] == "Yes" ? MsgResult::Yes : MsgResult::No);
        const std::string out = Out("register_" + answers[0] + ".xls");
        ASSERT_TRUE(crossing::WriteRegisterReport(Context(0, 0), out));
        runs.push_back({"register", out, program.Template("Forms/FormCrossRoll_en.xls"), "en", 0, answers, {}});
    }
    CheckReports(output, kvtest::ProjectJson(project, services.catalogue), runs, false);
}

// The independent calculation reproduces the examples of the wire mechanics'
// description before the report tests trust it.
TEST(KelvReportOracle, IndependentCalculationMeetsTheDescribedExamples) {
    const kvtest::ProcessResult r = kvtest::RunOracle("crossing_calc.py", {"--self-test"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// A crossing given by tensions on a wire of area 0: the calculation reports
// the wire's data (answered Yes) and the report is written, with the tensions
// and without stresses.
TEST_F(KelvReport, TensionsOnAWireOfAreaZeroLeaveTheStressesEmpty) {
    KV_REQUIRE_PYTHON_MODULE("xlrd");
    core::TWireRecord zero = kvtest::Ac70Wire();
    zero.Name = "Bad wire";
    zero.Area = 0;
    services.catalogue.Add(zero);
    while (project.Crossings.Count() > 1) project.Crossings.Delete(1);
    core::TIntersect& c = project.Crossings.GetItem(0);
    c.WireMark = "Bad wire";
    c.UseTensions = 1;
    c.MaxTension = 900;
    c.MeanTension = 600;
    kvtest::MarkStaleResults(project);
    for (int i = 0; i < c.Towers.Count(); ++i) ui.Answer(MsgResult::Yes);
    const std::string out = Out("zero.xls");
    ASSERT_TRUE(crossing::WriteCalculationReport(Context(0, 1), out));
    EXPECT_EQ(ui.Boxes().size(), static_cast<std::size_t>(c.Towers.Count()));
    CheckReports(output, kvtest::ProjectJson(project, services.catalogue),
                 {{"calc", out, program.Template("Forms/FormCrossN_en.xls"), "en", 1, {"Yes", "Yes", "Yes"},
                   {"Crossing 1"}}},
                 false);
}

// Flow 14: a report whose template cannot be opened shows which file it
// needs and stops; nothing is written and the wait window is closed.
TEST_F(KelvReport, MissingTemplateShowsItsNameAndWritesNothing) {
    struct Case {
        const char* kind;
        int language, units;
        const char* templ;
    };
    for (const Case& c : {Case{"calc", 0, 0, "Forms/FormCross_en.xls"}, Case{"calc", 1, 1, "Forms/FormCrossN_ru.xls"},
                          Case{"register", 0, 1, "Forms/FormCrossRoll_en.xls"},
                          Case{"register", 1, 0, "Forms/FormCrossRoll_ru.xls"}}) {
        SCOPED_TRACE(c.templ);
        fs::remove(program.Template(c.templ));
        ui.Answer(MsgResult::Ok);
        const crossing::ReportContext context = Context(c.language, c.units);
        const std::string out = Out("out.xls");
        wait.calls.clear();
        const bool written = std::string(c.kind) == "calc" ? crossing::WriteCalculationReport(context, out)
                                                           : crossing::WriteRegisterReport(context, out);
        EXPECT_FALSE(written);
        ASSERT_FALSE(ui.Boxes().empty());
        const std::string lead = c.language == 0 ? "Cannot open the report template " : "Не удаётся открыть шаблон отчёта ";
        EXPECT_EQ(ui.Boxes().back().text, lead + program.Template(c.templ) + ".");
        EXPECT_TRUE(kvtest::FilesIn(output.Path()).empty());
        EXPECT_TRUE(ui.Opened().empty());
        ASSERT_EQ(wait.calls.size(), 2u);
        EXPECT_EQ(wait.calls[1], "close");
        // No structure was calculated.
        EXPECT_EQ(project.Crossings.GetItem(0).Towers.GetItem(0).CalcSag, 0);
    }
}

// A file that is not a workbook is treated as a missing template.
TEST_F(KelvReport, DamagedTemplateIsReportedLikeAMissingOne) {
    kvtest::WriteTextFile(program.Template("Forms/FormCross_en.xls"), "not a workbook");
    ui.Answer(MsgResult::Ok);
    EXPECT_FALSE(crossing::WriteCalculationReport(Context(0, 0), Out("out.xls")));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Cannot open the report template " + program.Template("Forms/FormCross_en.xls") + ".");
    EXPECT_TRUE(kvtest::FilesIn(output.Path()).empty());
}

// Flow 14: the output cannot be written. The error reaches the caller's
// message loop before anything is calculated: no question about a structure is
// asked and no wait window shown for a report that cannot be saved, and no
// file (not even a temporary one) is left in the output folder.
TEST_F(KelvReport, UnwritableOutputRaisesBeforeTheQuestionsAndLeavesNoFile) {
    fs::create_directory(Out("taken.xls"));  // a folder where the file should go
    struct Case {
        const char* kind;
        std::string path;
        const char* reason;
        int language;
    };
    for (const Case& c : {Case{"calc", Out("taken.xls"), "Is a directory", 0},
                          Case{"register", Out("taken.xls"), "Is a directory", 0},
                          Case{"calc", Out("missing/folder/out.xls"), "No such file or directory", 0},
                          // In Russian the message is the program's own in Russian, the system's reason too.
                          Case{"register", Out("taken.xls"), "это папка", 1},
                          Case{"calc", Out("missing/folder/out.xls"), "нет такого файла или папки", 1}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        wait.calls.clear();
        const std::size_t boxes = ui.Boxes().size();
        const crossing::ReportContext context = Context(c.language, 0);
        try {
            if (std::string(c.kind) == "calc")
                crossing::WriteCalculationReport(context, c.path);
            else
                crossing::WriteRegisterReport(context, c.path);
            ADD_FAILURE() << "the report was saved";
        } catch (const std::exception& e) {
            // The message loop shows the error: the library's text, the file and the system's reason.
            EXPECT_EQ(std::string(e.what()), std::string(c.language == 0 ? "Can not create a file" : "Не удаётся создать файл") +
                                                 " \"" + c.path + "\": " + c.reason);
        }
        EXPECT_EQ(kvtest::FilesIn(output.Path()), (std::vector<std::string>{"taken.xls"}));
        EXPECT_TRUE(fs::is_empty(Out("taken.xls")));
        EXPECT_TRUE(ui.Opened().empty());
        EXPECT_EQ(ui.Boxes().size(), boxes);
        EXPECT_TRUE(wait.calls.empty());
    }
}

// A floating-point fault the result codes do not screen (no ice and no wind:
// the largest load equals the weight, and a critical span divides by zero)
// ends either report unsaved, with the wait window closed.
TEST_F(KelvReport, MathErrorOfTheCalculationEndsTheReportUnsaved) {
    project.Klimat.IceThickness = 0;
    project.Klimat.WindMax = 0;
    project.Klimat.WindIce = 0;
    for (const char* kind : {"calc", "register"}) {
        SCOPED_TRACE(kind);
        wait.calls.clear();
        const crossing::ReportContext context = Context(0, 0);
        EXPECT_THROW(std::string(kind) == "calc" ? crossing::WriteCalculationReport(context, Out("out.xls"))
                                                 : crossing::WriteRegisterReport(context, Out("out.xls")),
                     plat::EMathError);
        EXPECT_TRUE(kvtest::FilesIn(output.Path()).empty());
        EXPECT_EQ(wait.calls.size(), 2u);
        EXPECT_TRUE(ui.Opened().empty());
    }
}

// Flow 14: a crossing whose wire left the catalogue after the main window's
// check ends either report with the error box, unsaved.
TEST_F(KelvReport, MissingWireEndsTheReportUnsaved) {
    services.catalogue.Delete(services.catalogue.IndexOfName("АС 120/19"));  // crossings 2 and 3
    for (const char* kind : {"calc", "register"}) {
        SCOPED_TRACE(kind);
        ui.Answer(MsgResult::Yes);  // crossing 1's message
        ui.Answer(MsgResult::Ok);   // the missing wire
        const crossing::ReportContext context = Context(0, 0);
        const std::size_t before = ui.Boxes().size();
        const bool written = std::string(kind) == "calc" ? crossing::WriteCalculationReport(context, Out("out.xls"))
                                                         : crossing::WriteRegisterReport(context, Out("out.xls"));
        EXPECT_FALSE(written);
        ASSERT_EQ(ui.Boxes().size(), before + 2);
        EXPECT_EQ(ui.Boxes().back().text, core::GetText("Input_wire"));
        EXPECT_EQ(ui.Boxes().back().icon, plat::MsgIcon::Error);
        EXPECT_TRUE(kvtest::FilesIn(output.Path()).empty());
        EXPECT_TRUE(ui.Opened().empty());
        EXPECT_TRUE(services.wireSlot.Name.empty());  // the slot holds the failed lookup
    }
}

// A report written where no program opens it: the user is told which file was written, in the report's
// language, and the file is there.
TEST_F(KelvReport, AReportNoProgramOpensNamesTheFileItWasWrittenTo) {
    ui.shell->result = false;
    const std::pair<int, std::string> cases[] = {
        {0, "The report was written to the file \"%1\", but no program to open it was found on this computer."},
        {1, "Отчёт записан в файл \"%1\", но на компьютере не найдена программа, которая его открывает."},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language);
        kvtest::MarkStaleResults(project);
        AnswerFixtureMessages();
        ui.Answer(MsgResult::Ok);
        const std::string out = Out("register_" + std::to_string(language) + ".xls");
        ASSERT_TRUE(crossing::WriteRegisterReport(Context(language, 0), out));
        EXPECT_EQ(ui.Opened().back(), out);
        ASSERT_FALSE(ui.Boxes().empty());
        std::string text = expected;
        text.replace(text.find("%1"), 2, out);
        EXPECT_EQ(ui.Boxes().back().text, text);
        EXPECT_TRUE(fs::exists(out));
    }
}

// The desktop's opener found on PATH and failing as it does where no program takes .xls files (exit 3):
// the report is written and the user is told so, as where there is no opener, and one that takes the file
// (exit 0) brings no box. The wait window stands until the opener has answered and is gone before the box.
TEST_F(KelvReport, AnOpenerThatFailsIsToldAsNoOpenerAndTheWaitWindowGoesFirst) {
    const std::string bin = output.File("bin");
    ASSERT_TRUE(plat::ForceDirectories(bin));
    kvtest::ScopedEnv path{{"PATH", bin.c_str()}};
    plat::ScopedDesktopShell desktop;
    // The wait window's calls, each with the number of boxes shown before it.
    struct OrderedWait : crossing::IReportWait {
        explicit OrderedWait(const plat::ScriptedServices& ui) : ui(ui) {}
        void ShowWait(const std::string&) override { calls.push_back("show " + std::to_string(ui.Boxes().size())); }
        void CloseWait() override { calls.push_back("close " + std::to_string(ui.Boxes().size())); }
        const plat::ScriptedServices& ui;
        std::vector<std::string> calls;
    } ordered(ui);
    struct Case {
        const char* report;
        int exitCode;
    } cases[] = {{"calc", 3}, {"register", 3}, {"calc", 0}, {"register", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.report) + " " + std::to_string(c.exitCode));
        const std::string out = Out(std::string(c.report) + std::to_string(c.exitCode) + ".xls");
        plat::WriteFileText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".opened'\nexit " +
                                                   std::to_string(c.exitCode) + "\n");
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        kvtest::MarkStaleResults(project);
        AnswerFixtureMessages();
        if (c.exitCode != 0) ui.Answer(MsgResult::Ok);
        crossing::ReportContext context = Context(0, 0);
        context.wait = &ordered;
        ordered.calls.clear();
        const std::size_t boxes = ui.Boxes().size();
        ASSERT_TRUE(std::string(c.report) == "calc" ? crossing::WriteCalculationReport(context, out)
                                                    : crossing::WriteRegisterReport(context, out));
        EXPECT_TRUE(fs::exists(out));
        EXPECT_EQ(plat::ReadFileText(out + ".opened"), out);  // the opener was given the file
        // The calculation's three questions come while the window stands; the last box after it is gone.
        const std::size_t questions = boxes + 3;
        ASSERT_EQ(ui.Boxes().size(), questions + (c.exitCode != 0 ? 1 : 0));
        EXPECT_EQ(ordered.calls, (std::vector<std::string>{"show " + std::to_string(boxes),
                                                            "close " + std::to_string(questions)}));
        if (c.exitCode != 0) {
            EXPECT_EQ(ui.Boxes().back().text, "The report was written to the file \"" + out +
                                                  "\", but no program to open it was found on this computer.");
        }
    }
}

// The entry points the main window calls: no crossings or a cancelled
// dialog do nothing; a name typed without extension gets ".xls".
TEST_F(KelvReport, SaveDialogOfTheEntryPoints) {
    const crossing::ReportContext context = Context(0, 0);
    ui.CancelFile();
    EXPECT_FALSE(crossing::ReportCalculation(context));
    ASSERT_EQ(ui.FileRequests().size(), 1u);
    EXPECT_EQ(ui.FileRequests()[0].kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(ui.FileRequests()[0].filter, "Excel file(*.xls)|*.xls");
    EXPECT_EQ(ui.FileRequests()[0].defaultExt, "xls");
    EXPECT_TRUE(wait.calls.empty());

    ui.AnswerFile(Out("register"));
    AnswerFixtureMessages();
    EXPECT_TRUE(crossing::ReportRegister(context));
    EXPECT_EQ(kvtest::FilesIn(output.Path()), (std::vector<std::string>{"register.xls"}));
    EXPECT_EQ(ui.Opened(), (std::vector<std::string>{Out("register.xls")}));

    core::TProject empty;
    crossing::ReportContext none{empty, services, program.Path()};
    EXPECT_FALSE(crossing::ReportCalculation(none));
    EXPECT_FALSE(crossing::ReportRegister(none));
    EXPECT_EQ(ui.FileRequests().size(), 2u);
}

TEST(KelvReportSheetNames, AcceptableToSpreadsheetPrograms) {
    using plat::Utf8ToUtf16;
    struct Case {
        std::string wanted;
        std::vector<std::string> taken;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Crossing 1", {}, "Crossing 1"},
        {"Crossing A/B: river [x]?*\\", {}, "Crossing A_B_ river _x____"},
        {"Crossing 1", {"Crossing 1"}, "Crossing 1 (2)"},
        {"Crossing a", {"CROSSING A", "Crossing A (2)"}, "Crossing a (3)"},
        {"Пересечение я", {"ПЕРЕСЕЧЕНИЕ Я"}, "Пересечение я (2)"},
        {"Crossing with a very long name beyond the limit", {}, "Crossing with a very long name "},
        {"Crossing with a very long name beyond the limit", {"Crossing with a very long name "},
         "Crossing with a very long n (2)"},
        {"'quoted'", {}, "_quoted_"},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> taken;
        for (const std::string& t : c.taken) taken.push_back(Utf8ToUtf16(t));
        const std::u16string got = crossing::AcceptableSheetName(Utf8ToUtf16(c.wanted), taken);
        EXPECT_EQ(got, Utf8ToUtf16(c.expected)) << c.wanted;
        EXPECT_LE(got.size(), 31u);
    }
}

TEST(KelvReportTemplates, NameByLanguageAndUnitSystem) {
    using crossing::ReportSettings;
    EXPECT_EQ(crossing::CalculationTemplateName(ReportSettings{0, 0}), "Forms/FormCross_en.xls");
    EXPECT_EQ(crossing::CalculationTemplateName(ReportSettings{1, 0}), "Forms/FormCross_ru.xls");
    EXPECT_EQ(crossing::CalculationTemplateName(ReportSettings{0, 1}), "Forms/FormCrossN_en.xls");
    EXPECT_EQ(crossing::CalculationTemplateName(ReportSettings{1, 1}), "Forms/FormCrossN_ru.xls");
    EXPECT_EQ(crossing::RegisterTemplateName(ReportSettings{0, 1}), "Forms/FormCrossRoll_en.xls");
    EXPECT_EQ(crossing::RegisterTemplateName(ReportSettings{1, 0}), "Forms/FormCrossRoll_ru.xls");
}

}  // namespace
