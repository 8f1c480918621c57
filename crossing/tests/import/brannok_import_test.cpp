// The climate import from the sibling program's file, driven as the main window's action: the open
// dialog, both layouts of the file, decimal commas, what is left alone, and failures that show their
// message through the message loop and leave the project as it was.
//
// The fixtures are written by hand from the layout of the part of the file that is read, one value
// per line with CR LF ends (the sibling program is a Windows program):
//   line 1        "version 3.4" (newer layout) or any other text (older layout)
//   line 2        newer layout only: skipped
//   next          temperature of ice with wind
//   next          temperature of ice without wind
//   next          skipped
//   next 6        minimum, maximum and average annual temperature, wind speed with ice, maximum wind
//                 speed, ice wall thickness
//   next 6        skipped
//   next 7        coefficients: wind responsibility, region, reliability; ice responsibility, region,
//                 reliability, working conditions
//   next 2        newer layout only: "height1;height2" (an empty part is 15), then the terrain type
// Every value differs from every other and from the defaults, so a value read from the wrong line
// or into the wrong field shows. The skipped lines hold numbers that would be plausible values, so
// a reader that forgot to skip one takes a wrong value instead of failing by chance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crossing.h"
#include "core/test_support/crossing_fixture.h"
#include "crossing/import/brannok_import.h"
#include "crossing/tests/climate/window_fixture.h"
#include "platform/base/files.h"
#include "platform/win/gui_thread.h"

namespace crossing::test {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// clang-format off
// The newer layout, decimal commas in some values, heights 20 and 25, terrain C, and the rest of the
// sibling program's file after it (not read).
const std::vector<std::string> kNewer = {
    "version 3.4",
    "\xcb\xc8\xcd\xc8\xdf 110",  // the line's name in the ANSI code page ("ЛИНИЯ 110"): skipped
    "-7",                        // ice with wind
    "-3,5",                      // ice without wind
    "17",                        // skipped
    "-42",                       // minimum
    "38,5",                      // maximum
    "4,2",                       // average annual
    "14",                        // wind with ice
    "31",                        // maximum wind
    "22,5",                      // ice wall
    "1", "2", "3", "4", "5", "6",  // skipped
    "1,1", "1,2", "1,3",           // wind coefficients
    "1,4", "1,5", "1,6", "0,9",    // ice coefficients
    "20;25",                       // reduced heights
    "3",                           // terrain C
    "sections of the sibling program", "x;y;z",
};

// The older layout: no version line and no second line, no heights and terrain; what follows the
// coefficients is not read even when it would convert.
const std::vector<std::string> kOlder = {
    "Line 35 kV",  // any text other than the version line
    "-6",          // ice with wind
    "-2",          // ice without wind
    "9",           // skipped
    "-36",         // minimum
    "41",          // maximum
    "3",           // average annual
    "11",          // wind with ice
    "27",          // maximum wind
    "15",          // ice wall
    "1", "2", "3", "4", "5", "6",
    "1.05", "1.15", "1.25",
    "1.35", "1.45", "1.55", "0.95",
    "30;40",  // not read: the older layout has no heights
    "2",
};
// clang-format on

class KelvImport : public WindowTest {
protected:
    KelvImport() {
        project.Name = "Route 7";
        project.Crossings.Add(kvtest::MakeCrossing("12"));
        project.KlimatKoef.Height1 = 10;
        project.KlimatKoef.Height2 = 12;
        project.KlimatKoef.Terrain = 2;
        saved.Assign(project);
    }

    std::string Fixture(const std::string& name, const std::string& bytes) {
        const std::string path = dir.File(name);
        plat::WriteFileText(path, bytes);
        return path;
    }

    core::TProject project;
    core::TProject saved;  // the main window's saved copy
};

TEST_F(KelvImport, BothLayoutsFillTheClimateAndTheCoefficients) {
    struct Case {
        const char* name;
        const std::vector<std::string>* lines;
        core::TKlimat klimat;
        core::TKlimatKoef koef;
    };
    core::TKlimat newerKlimat;
    newerKlimat.TempIceWind = -7;
    newerKlimat.TempIce = -3.5;
    newerKlimat.TempMin = -42;
    newerKlimat.TempMax = 38.5;
    newerKlimat.TempAverage = 4.2;
    newerKlimat.WindIce = 14;
    newerKlimat.WindMax = 31;
    newerKlimat.IceThickness = 22.5;
    core::TKlimatKoef newerKoef;
    newerKoef.WindResponsibility = 1.1;
    newerKoef.WindRegional = 1.2;
    newerKoef.WindReliability = 1.3;
    newerKoef.IceResponsibility = 1.4;
    newerKoef.IceRegional = 1.5;
    newerKoef.IceReliability = 1.6;
    newerKoef.IceWorkConditions = 0.9;
    newerKoef.Height1 = 20;
    newerKoef.Height2 = 25;
    newerKoef.Terrain = 3;
    core::TKlimat olderKlimat;
    olderKlimat.TempIceWind = -6;
    olderKlimat.TempIce = -2;
    olderKlimat.TempMin = -36;
    olderKlimat.TempMax = 41;
    olderKlimat.TempAverage = 3;
    olderKlimat.WindIce = 11;
    olderKlimat.WindMax = 27;
    olderKlimat.IceThickness = 15;
    core::TKlimatKoef olderKoef;
    olderKoef.WindResponsibility = 1.05;
    olderKoef.WindRegional = 1.15;
    olderKoef.WindReliability = 1.25;
    olderKoef.IceResponsibility = 1.35;
    olderKoef.IceRegional = 1.45;
    olderKoef.IceReliability = 1.55;
    olderKoef.IceWorkConditions = 0.95;
    olderKoef.Height1 = 15;  // the older layout: 15 and 15, terrain A
    olderKoef.Height2 = 15;
    olderKoef.Terrain = 1;

    for (const Case& c :
         {Case{"newer.bnh", &kNewer, newerKlimat, newerKoef}, Case{"older.bnh", &kOlder, olderKlimat, olderKoef}}) {
        SCOPED_TRACE(c.name);
        project.Assign(saved);
        const std::string path = Fixture(c.name, Lines(*c.lines));
        h.Services().AnswerFile(path);
        ASSERT_TRUE(ActImportFromBrannokExecute(project));

        const plat::FileDialogRequest& request = h.Services().FileRequests().back();
        EXPECT_EQ(request.kind, plat::FileDialogRequest::Open);
        EXPECT_EQ(request.filter, "*.bnh|*.bnh");
        EXPECT_EQ(request.defaultExt, "bnh");
        EXPECT_EQ(request.title, "Импорт данных из Brannok");

        EXPECT_TRUE(project.Klimat.Equals(c.klimat));
        EXPECT_EQ(project.Klimat.TempIceWind, c.klimat.TempIceWind);
        EXPECT_EQ(project.Klimat.TempIce, c.klimat.TempIce);
        EXPECT_EQ(project.Klimat.TempMin, c.klimat.TempMin);
        EXPECT_EQ(project.Klimat.TempMax, c.klimat.TempMax);
        EXPECT_EQ(project.Klimat.TempAverage, c.klimat.TempAverage);
        EXPECT_EQ(project.Klimat.WindIce, c.klimat.WindIce);
        EXPECT_EQ(project.Klimat.WindMax, c.klimat.WindMax);
        EXPECT_EQ(project.Klimat.IceThickness, c.klimat.IceThickness);
        EXPECT_TRUE(project.KlimatKoef.Equals(c.koef));
        EXPECT_EQ(project.KlimatKoef.Height1, c.koef.Height1);
        EXPECT_EQ(project.KlimatKoef.Height2, c.koef.Height2);
        EXPECT_EQ(project.KlimatKoef.TerrainLetter(), c.koef.TerrainLetter());

        // Name and crossings are the project's own; the import is a change the save prompt must see.
        EXPECT_EQ(project.Name, "Route 7");
        ASSERT_EQ(project.Crossings.Count(), 1);
        EXPECT_TRUE(project.Crossings.GetItem(0).Equals(saved.Crossings.GetItem(0)));
        EXPECT_FALSE(project.Equals(saved));
        // The file is only read.
        EXPECT_EQ(plat::ReadFileText(path), Lines(*c.lines));
    }
    EXPECT_TRUE(h.Services().Boxes().empty());
}

TEST_F(KelvImport, AnEmptyHeightReadsAsFifteen) {
    for (const auto& [line, h1, h2] : {std::tuple{"20;", 20, 15}, std::tuple{";25", 15, 25}, std::tuple{"", 15, 15}}) {
        SCOPED_TRACE(line);
        std::vector<std::string> lines = kNewer;
        lines[24] = line;
        project.Assign(saved);
        h.Services().AnswerFile(Fixture("h.bnh", Lines(lines)));
        ASSERT_TRUE(ActImportFromBrannokExecute(project));
        EXPECT_EQ(project.KlimatKoef.Height1, h1);
        EXPECT_EQ(project.KlimatKoef.Height2, h2);
        EXPECT_EQ(project.KlimatKoef.Terrain, 3);
    }
}

TEST_F(KelvImport, ACancelledDialogChangesNothing) {
    h.Services().CancelFile();
    EXPECT_FALSE(ActImportFromBrannokExecute(project));
    EXPECT_TRUE(project.Equals(saved));
    EXPECT_TRUE(h.Services().Boxes().empty());
}

// A failure reaches the message loop, which shows its message; the project keeps every value it had,
// also those read before the failing line (the heights and terrain of the newer layout are the last
// lines, so a reader writing straight into the project would leave the climate and coefficients
// changed and the pages showing the old ones).
TEST_F(KelvImport, AFailedImportShowsItsMessageAndLeavesTheProjectAsItWas) {
    struct Case {
        const char* what;
        std::string file;
        std::string fragment;  // in the message, in the program's language (Russian here)
        bool exists = true;
    };
    auto with = [](std::size_t index, const char* value) {
        std::vector<std::string> lines = kNewer;
        lines[index] = value;
        return Lines(lines);
    };
    const std::vector<Case> cases = {
        {"missing file", "", "Не удаётся открыть файл", false},
        {"maximum temperature not a number", with(6, "38.5 C"), "Строка 7: ожидается число"},
        {"terrain not a number", with(25, "C"), "Строка 26: ожидается целое число"},
        {"height not a number", with(24, "20;x"), "Строка 25"},
        {"file ends in the coefficients", Lines(std::vector<std::string>(kNewer.begin(), kNewer.begin() + 20)),
         "кончается перед строкой 21"},
        {"older layout ends before the ice wall", Lines(std::vector<std::string>(kOlder.begin(), kOlder.begin() + 9)),
         "кончается перед строкой 10"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.Assign(saved);
        const std::string path = dir.File(c.exists ? "bad.bnh" : "missing.bnh");
        if (c.exists) plat::WriteFileText(path, c.file);
        const std::size_t boxes = h.Services().Boxes().size();
        h.Services().AnswerFile(path);
        h.Services().Answer(plat::MsgResult::Ok);
        // As the main window's action runs: from the message loop, which shows what it raises.
        bool imported = false;
        ui::GuiThread::Post([&] { imported = ActImportFromBrannokExecute(project); });
        h.Drain();
        EXPECT_FALSE(imported);
        ASSERT_EQ(h.Services().Boxes().size(), boxes + 1);
        const plat::MessageBoxRequest& box = h.Services().Boxes().back();
        EXPECT_EQ(box.icon, plat::MsgIcon::Error);
        EXPECT_NE(box.text.find(path), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.fragment), std::string::npos) << box.text;
        EXPECT_TRUE(project.Equals(saved));
        EXPECT_EQ(project.KlimatKoef.Height2, 12);
    }
}

}  // namespace
}  // namespace crossing::test
