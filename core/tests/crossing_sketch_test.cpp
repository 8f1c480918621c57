#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/crossing_calc.h"
#include "core/crossing_sketch.h"
#include "core/dxf_writer.h"
#include "core/test_support/crossing_fixture.h"
#include "core/tests/dxf_test_util.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/number_text.h"
#include "platform/base/test_support/scripted_services.h"
#include "tools/testsupport/testsupport.h"

namespace core {
namespace {

using kvtest::ReadDxfLines;

using kvtest::Ac70;
using kvtest::FakeCrossingServices;
using kvtest::MakeCrossing;
using kvtest::MakeTower;

using Entity = kvtest::DxfEntity;
using kvtest::ReadDxfWithEzdxf;

class CrossingSketchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLocalization();
        kvtest::RegisterWindowCaptions();
        services.catalogue.Add(Ac70());
        kvtest::SetClimate(project);
    }
    void TearDown() override { ResetLocalization(); }

    // A 100 m crossing between level supports (100 m ground, 20 m attachment)
    // with a road and, in the breakdown mode, a line.
    TIntersect& TwoStructureCrossing() {
        auto crossing = MakeCrossing("5");
        crossing->Mode = TCrossingMode::cmNormalAndBreakdown;
        crossing->GroundRight = 100;
        crossing->AttachRight = 20;
        crossing->CrossingSpan = 100;
        crossing->EquivalentSpan = 100;
        crossing->Towers.Add(MakeTower({.name = "Road", .elevation = 105, .distance = 30, .ambient = 15, .required = 5}));
        crossing->Towers.Add(MakeTower({.name = "Line", .elevation = 100, .distance = 70, .ambient = 40, .required = 5, .requiredBreakdown = 2}));
        project.Crossings.Add(MakeCrossing("other"));
        const int index = project.Crossings.Add(std::move(crossing));
        services.crossingIndex = index;
        return project.Crossings.GetItem(index);
    }

    TProject project;
    FakeCrossingServices services;
    kvtest::TempDir dir;
};

const std::vector<std::string> kEmptyDrawing = {"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"};

std::vector<Entity> Select(const std::vector<Entity>& all, const std::string& type, const std::string& colour) {
    std::vector<Entity> out;
    for (const Entity& e : all)
        if (e.type == type && e.colour == colour) out.push_back(e);
    return out;
}

const Entity* FindText(const std::vector<Entity>& all, const std::string& text) {
    for (const Entity& e : all)
        if (e.type == "TEXT" && e.text == text) return &e;
    return nullptr;
}

std::string Rounded(double value) { return plat::FloatToStr(std::nearbyint(value * 100) / 100); }

TEST_F(CrossingSketchTest, TwoStructuresReadBackByAnIndependentReader) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    TIntersect& crossing = TwoStructureCrossing();
    const std::string path = dir.File("sketch.dxf");
    WriteSketchDxf(project, services, path);
    EXPECT_EQ(services.messagesProcessed, 0);
    const std::vector<Entity> all = ReadDxfWithEzdxf(path);

    // Curves: 1 m steps of 0.5 unit at 1 : 2000, from support to support.
    for (const char* colour : {"1", "3"}) {
        SCOPED_TRACE(colour);
        std::vector<Entity> curve;
        for (const Entity& e : Select(all, "LINE", colour))
            if (std::fabs(e.x2 - e.x1 - 0.5) < 1e-6) curve.push_back(e);
        ASSERT_EQ(curve.size(), 100u);
        EXPECT_FLOAT_EQ(curve.front().x1, -25);
        EXPECT_FLOAT_EQ(curve.back().x2, 25);
        // Both curves start at the left support's height; level supports: a
        // symmetric curve ends at the same height.
        EXPECT_NEAR(curve.front().y1, curve.back().y2, 1e-3);
        for (std::size_t n = 1; n < curve.size(); ++n) EXPECT_EQ(curve[n].x1, curve[n - 1].x2);
    }
    EXPECT_EQ(Select(all, "LINE", "1").front().y1, Select(all, "LINE", "3").front().y1);

    // Supports 50 units apart, 20 m / 0.2 = 100 units high.
    std::vector<Entity> supports;
    for (const Entity& e : Select(all, "LINE", "7"))
        if (e.x1 == e.x2) supports.push_back(e);
    ASSERT_EQ(supports.size(), 2u);
    EXPECT_FLOAT_EQ(supports[1].x1 - supports[0].x1, 50);
    EXPECT_FLOAT_EQ(supports[0].y2 - supports[0].y1, 100);
    EXPECT_FLOAT_EQ(supports[1].y2 - supports[1].y1, 100);
    const double top = supports[0].y2;
    // Level marks of the supports (and of the line, at 100 m).
    auto marks = [&](const char* mark) {
        return std::count_if(all.begin(), all.end(), [&](const Entity& e) { return e.text == mark; });
    };
    EXPECT_EQ(marks("/120"), 2);
    EXPECT_EQ(marks("/100"), 3);
    EXPECT_EQ(marks("/105"), 1);

    // Legend of the crossing, right of the right support.
    const char* legend[] = {"The number of crossing: 5", "M hor. 1 : 2000", "M ver. 1 : 200",
                            "Type of wire, cord, cable: AC 70/11", "Length of crossing span: 100"};
    const double legendY[] = {top + 1, top - 5, top - 10, top - 15, top - 20};
    for (int n = 0; n < 5; ++n) {
        const Entity* e = FindText(all, legend[n]);
        ASSERT_NE(e, nullptr) << legend[n];
        EXPECT_FLOAT_EQ(e->x1, 75);
        EXPECT_NEAR(e->y1, legendY[n], 1e-4);
        EXPECT_EQ(e->colour, "7");
        EXPECT_EQ(e->height, 2.5);
    }
    // Legend of each structure, with its results rounded to two decimals.
    const TTower& road = crossing.Towers.GetItem(0);
    const TTower& line = crossing.Towers.GetItem(1);
    ASSERT_GT(line.CalcBreakdownClearance, 0);
    EXPECT_EQ(road.CalcBreakdownClearance, 0);
    const std::vector<std::string> texts = {
        "Name of object: Road",
        "Reference temperature: 15 °С",
        "Sag: " + Rounded(road.CalcSag),
        "Clearance: " + Rounded(road.CalcClearance),
        "Name of object: Line",
        "Reference temperature: " + plat::FloatToStr(line.ReferenceTemp) + " °С",
        "Sag: " + Rounded(line.CalcSag),
        "Clearance: " + Rounded(line.CalcClearance),
        "Clearance in breakdown mode: " + Rounded(line.CalcBreakdownClearance),
    };
    double y = top - 20;
    for (std::size_t n = 0; n < texts.size(); ++n) {
        if (n == 0 || n == 4) {
            // The swatch of the structure's colour 10 units below the last line.
            const std::vector<Entity> lines = Select(all, "LINE", n == 0 ? "1" : "3");
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const Entity& e) {
                return e.x1 == 75 && e.x2 == 80 && std::fabs(e.y1 - (y - 10)) < 1e-4;
            });
            EXPECT_TRUE(found) << "swatch before " << texts[n];
            y -= 10;
        }
        y -= 5;
        const Entity* e = FindText(all, texts[n]);
        ASSERT_NE(e, nullptr) << texts[n];
        EXPECT_FLOAT_EQ(e->x1, 75);
        EXPECT_NEAR(e->y1, y, 1e-4) << texts[n];
        EXPECT_EQ(e->colour, "7");
    }
    // The breakdown mark only at the line, in its colour; no breakdown legend line for the road.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Entity& e) { return e.text == "п/ав"; }), 1);
    EXPECT_EQ(FindText(all, "п/ав")->colour, "3");
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const Entity& e) { return e.text.starts_with("Clearance in breakdown mode"); }),
              1);
    // Structures at their distances from the left support; at level supports the
    // structure line reaches the right end's height.
    for (const auto& [colour, distance] : {std::pair{"1", 30.0}, std::pair{"3", 70.0}}) {
        const std::vector<Entity> lines = Select(all, "LINE", colour);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const Entity& e) {
            return e.x1 == e.x2 && std::fabs(e.x1 - (-25 + distance / 2)) < 1e-4 && std::fabs(e.y2 - top) < 1e-3;
        });
        EXPECT_TRUE(found) << colour;
        EXPECT_NE(FindText(all, plat::FloatToStr(distance) + "m"), nullptr);
    }
}

TEST_F(CrossingSketchTest, RussianLegendInTheAnsiCodePage) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    TwoStructureCrossing();
    LanguageIndex = 1;
    const std::string path = dir.File("ru.dxf");
    WriteSketchDxf(project, services, path);
    const std::vector<Entity> all = ReadDxfWithEzdxf(path);
    for (const char* text : {"Номер пересечения: 5", "М гор.  1 : 2000", "М верт. 1 : 200",
                             "Марка провода, троса, кабеля: AC 70/11", "Длина пролета пересечения: 100",
                             "Название сооружения: Road", "Расчетная температура: 15 °С"})
        EXPECT_NE(FindText(all, text), nullptr) << text;
    EXPECT_NE(FindText(all, "30м"), nullptr);
}

TEST_F(CrossingSketchTest, HigherLeftSupportDrawsFromTheLeftEnd) {
    TIntersect& crossing = TwoStructureCrossing();
    crossing.AttachLeft = 30;  // the left support 10 m higher
    crossing.Towers.Delete(1);
    const std::string path = dir.File("left.dxf");
    WriteSketchDxf(project, services, path);
    const std::vector<std::string> lines = ReadDxfLines(path);
    // The lowest point moves to the lower support's side, by σ·Δh/(G·L).
    EXPECT_NEAR(project.LowestPointAbscissa,
                50 + project.ProjectGoverningStress * 10 / (project.GoverningLoad * 100), 1e-9);
    // The first LINE starts at the left end of the curve, the support's top.
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[4], "0");
    EXPECT_EQ(lines[5], "LINE");
    const float x0 = static_cast<float>(-project.LowestPointAbscissa / 2);
    EXPECT_EQ(lines[12], "10");
    EXPECT_EQ(lines[13], FormatDxfReal(x0));
    // The structure line and the support level line end at the left end's height.
    EXPECT_EQ(lines[14], "20");
    const std::string leftTop = lines[15];
    int atLeftTop = 0;
    for (std::size_t n = 0; n + 1 < lines.size(); ++n)
        if ((lines[n] == "21" || lines[n] == "20") && lines[n + 1] == leftTop) ++atLeftTop;
    EXPECT_GE(atLeftTop, 4);  // curve start, support top, its tick, structure line and level line
}

// The drawn curve is the parabola y = G·x²/(2σ) through both support tops: its
// ends differ by the supports' height difference, and at the structure it lies
// the structure's sag below the higher support.
TEST_F(CrossingSketchTest, CurveJoinsTheSupportTopsAndShowsTheSag) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    TIntersect& crossing = TwoStructureCrossing();
    crossing.Towers.Delete(1);  // the road at 30 m, at +15 °C: its own state governs
    for (double attachLeft : {20.0, 30.0}) {  // level supports, then the left one 10 m higher
        SCOPED_TRACE(attachLeft);
        crossing.AttachLeft = attachLeft;
        const std::string path = dir.File("curve.dxf");
        WriteSketchDxf(project, services, path);
        const std::vector<Entity> curve = Select(ReadDxfWithEzdxf(path), "LINE", "1");
        ASSERT_GE(curve.size(), 100u);  // 100 segments, then the structure's lines
        const double ky = 0.2;          // 1 : 200
        const double dh = attachLeft - 20;
        // 1 m steps from the left support reach the right one after 100 segments.
        EXPECT_NEAR((curve[0].y1 - curve[99].y2) * ky, dh, 1e-3);
        // 30 m from the left support (segment 30 starts there).
        const TTower& road = crossing.Towers.GetItem(0);
        EXPECT_NEAR(curve[30].x1 - curve[0].x1, 15, 1e-4);
        EXPECT_NEAR((curve[0].y1 - curve[30].y1) * ky, road.CalcSag, 1e-3);
    }
}

TEST_F(CrossingSketchTest, SixthAndLaterStructuresTakeTheColoursAgain) {
    TIntersect& crossing = TwoStructureCrossing();
    crossing.Towers.Clear();
    for (int n = 0; n < 7; ++n) crossing.Towers.Add(MakeTower({.name = "S" + std::to_string(n), .elevation = 95, .distance = 10.0 + 10 * n, .ambient = 15}));
    const std::string path = dir.File("seven.dxf");
    WriteSketchDxf(project, services, path);
    // The swatches: the only 5-unit horizontal lines at the legend.
    const std::vector<std::string> lines = ReadDxfLines(path);
    std::vector<std::string> swatchColours;
    for (std::size_t n = 0; n + 15 < lines.size(); ++n)
        if (lines[n] == "LINE" && lines[n + 7] == "10" && lines[n + 8] == "75.0" && lines[n + 11] == "11" &&
            lines[n + 12] == "80.0")
            swatchColours.push_back(lines[n + 6]);
    EXPECT_EQ(swatchColours, (std::vector<std::string>{"  1", "  3", "  2", "  5", "  6", "  1", "  3"}));
}

TEST_F(CrossingSketchTest, CrossingWithoutStructuresIsTheEmptyDrawing) {
    TwoStructureCrossing().Towers.Clear();
    const std::string path = dir.File("empty.dxf");
    plat::WriteFileText(path, "an older sketch");
    WriteSketchDxf(project, services, path);
    EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
}

// A sketch that cannot be saved is named in the program's language, with the system's reason.
TEST_F(CrossingSketchTest, SaveErrorInRussian) {
    TwoStructureCrossing();
    LanguageIndex = 1;
    const std::string path = dir.File("none/sketch.dxf");
    try {
        WriteSketchDxf(project, services, path);
        ADD_FAILURE() << "no error";
    } catch (const plat::EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Не удаётся сохранить файл \"" + path + "\": нет такого файла или папки");
    }
}

TEST_F(CrossingSketchTest, AnErrorAfterTheFileBeganEndsTheDrawingAndKeepsIt) {
    KV_REQUIRE_PYTHON_MODULE("ezdxf");
    TIntersect& crossing = TwoStructureCrossing();
    // The second structure's calculation fails with a math error.
    crossing.Towers.GetItem(1).Elevation = std::numeric_limits<double>::infinity();
    const std::string path = dir.File("partial.dxf");
    plat::WriteFileText(path, "an older sketch");
    EXPECT_NO_THROW(WriteSketchDxf(project, services, path));
    EXPECT_EQ(services.messagesProcessed, 1);
    // The file holds the first structure's drawing, ended properly.
    const std::vector<Entity> all = ReadDxfWithEzdxf(path);
    EXPECT_EQ(Select(all, "LINE", "1").size(), 100u + 3);  // curve, structure, level line, swatch
    EXPECT_TRUE(Select(all, "LINE", "3").empty());
    EXPECT_NE(FindText(all, "Name of object: Road"), nullptr);
    EXPECT_EQ(FindText(all, "Name of object: Line"), nullptr);
    const std::vector<std::string> lines = ReadDxfLines(path);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"0", "ENDSEC", "0", "EOF"}));
}

TEST_F(CrossingSketchTest, ZeroScalesAndMissingWiresEndTheDrawingEmpty) {
    TwoStructureCrossing();
    const std::string path = dir.File("s.dxf");
    for (auto [mg, mv] : {std::pair{2000, 0}, std::pair{0, 200}}) {
        services.mg = mg;
        services.mv = mv;
        plat::WriteFileText(path, "old");
        WriteSketchDxf(project, services, path);
        EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
    }
    // A missing wire: its message once, then the drawing ends.
    services.mg = 2000;
    services.mv = 200;
    services.catalogue.Clear();
    plat::ScriptedServices dialogs;
    dialogs.Answer(plat::MsgResult::Ok);
    WriteSketchDxf(project, services, path);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              "Input the data for this wire, cord, cable into the reference catalog and restart the program.");
    EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
    // So does a result code (here: no maximum stress).
    services.catalogue.Add(Ac70());
    project.Crossings.GetItem(services.crossingIndex).MaxStress = 0;
    WriteSketchDxf(project, services, path);
    EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
    // And an index outside the crossings.
    services.crossingIndex = 7;
    WriteSketchDxf(project, services, path);
    EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
}

// The calculation takes a catalogue record without a name for a missing wire;
// the sketch must not then draw with the values of an earlier calculation.
TEST_F(CrossingSketchTest, AWireRecordWithoutANameCountsAsMissing) {
    TIntersect& crossing = TwoStructureCrossing();
    ASSERT_EQ(CalculateStructure(project, services, services.crossingIndex + 1, 1), TCalcResult::crOk);
    ASSERT_GT(project.GoverningLoad, 0);  // what a drawing with stale values would use
    TWireRecord unnamed = Ac70();
    unnamed.Name.clear();
    services.catalogue.Clear();
    services.catalogue.Add(unnamed);
    crossing.WireMark.clear();
    const std::string path = dir.File("unnamed.dxf");
    plat::ScriptedServices dialogs;
    dialogs.Answer(plat::MsgResult::Ok);
    WriteSketchDxf(project, services, path);
    ASSERT_EQ(dialogs.Boxes().size(), 1u);
    EXPECT_EQ(dialogs.Boxes()[0].text,
              "Input the data for this wire, cord, cable into the reference catalog and restart the program.");
    EXPECT_EQ(ReadDxfLines(path), kEmptyDrawing);
}

TEST_F(CrossingSketchTest, AFileThatCannotBeBegunRaisesAndTouchesNothing) {
    TwoStructureCrossing();
    EXPECT_THROW(WriteSketchDxf(project, services, dir.File("missing/s.dxf")), plat::EInOutError);
    EXPECT_FALSE(plat::DirectoryExists(dir.File("missing")));
    // A target that is a folder stays a folder, with its content.
    ASSERT_TRUE(plat::ForceDirectories(dir.File("folder.dxf")));
    plat::WriteFileText(dir.File("folder.dxf/keep.txt"), "kept");
    EXPECT_THROW(WriteSketchDxf(project, services, dir.File("folder.dxf")), plat::EInOutError);
    EXPECT_EQ(plat::ReadFileText(dir.File("folder.dxf/keep.txt")), "kept");
    EXPECT_EQ(services.messagesProcessed, 0);
}

}  // namespace
}  // namespace core
