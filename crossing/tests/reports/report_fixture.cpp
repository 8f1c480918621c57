// The report tests' fixture project, program folder and JSON form.
#include "crossing/tests/reports/report_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/test_support/crossing_fixture.h"

namespace kvtest {

namespace fs = std::filesystem;

// The marks in Cyrillic letters, as the catalogue writes them.
core::TWireRecord Ac70Wire() {
    // Only the mark is replaced; diameter, area, weight and the rest stay those of Ac70(). The
    // crossings below name the wire by exactly this text.
    core::TWireRecord w = Ac70();
    w.Name = "АС 70/11";
    return w;
}

core::TWireRecord Ac120Wire() { return SteelAluminiumWire("АС 120/19", 15.2, 136.8, 0.471); }

namespace {

// Whatever a crossing does not state keeps its default: zero, normal mode, overcrossing, concrete
// supports. Designated initializers must follow the order of declaration, so keep that order when
// adding a field.
struct CrossingInput {
    std::string name, wire;
    double maxStress = 0, meanStress = 0, maxTension = 0, meanTension = 0;
    int useTensions = 0;
    core::TCrossingMode mode = core::TCrossingMode::cmNormal;
    core::TCrossingKind kind = core::TCrossingKind::ckOvercrossing;
    double insulatorWeight = 0, insulatorLength = 0;
    int spanNumber = 0;
    double groundLeft = 0, groundRight = 0, attachLeft = 0, attachRight = 0, span = 0, equivalent = 0;
    core::TSupportMaterial material = core::TSupportMaterial::smConcrete;
};

// Builds the crossing, hands its ownership to the project and returns a reference to the stored
// object, through which the caller adds the structures.
core::TIntersect& AddCrossing(core::TProject& project, const CrossingInput& in) {
    auto c = std::make_unique<core::TIntersect>();
    c->Name = in.name;
    c->WireMark = in.wire;
    c->MaxStress = in.maxStress;
    c->MeanStress = in.meanStress;
    c->MaxTension = in.maxTension;
    c->MeanTension = in.meanTension;
    // Stresses and tensions are both copied, and this flag tells which pair is the given one. The
    // pair not given stays 0.
    c->UseTensions = in.useTensions;
    c->Mode = in.mode;
    c->Kind = in.kind;
    c->InsulatorWeight = in.insulatorWeight;
    c->InsulatorLength = in.insulatorLength;
    c->SpanNumber = in.spanNumber;
    c->GroundLeft = in.groundLeft;
    c->GroundRight = in.groundRight;
    c->AttachLeft = in.attachLeft;
    c->AttachRight = in.attachRight;
    c->CrossingSpan = in.span;
    c->EquivalentSpan = in.equivalent;
    c->Material = in.material;
    // Add returns the index of the new item, and the pointer is empty after the move, so the
    // object is fetched from the list.
    return project.Crossings.GetItem(project.Crossings.Add(std::move(c)));
}

// Seventeen significant digits are enough to read back exactly the same double: 1.1 is written as
// 1.1000000000000001, 10 as plain 10. The value must be finite, since JSON has no notation for
// infinity or NaN.
std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

}  // namespace

// Clears the project first, so repeated calls give the same content. The crossings are added in a
// fixed order, and the messages and answers noted below depend on that order and on the numbers.
void MakeReportProject(core::TProject& project) {
    project.Clear();
    project.Name = "Report fixture";
    core::TKlimat& k = project.Klimat;
    k.IceThickness = 10;
    k.WindMax = 25;
    k.WindIce = 12.5;
    k.TempMin = -40;
    k.TempMax = 40;
    k.TempIce = -5;
    k.TempIceWind = -5;
    k.TempAverage = 0;
    core::TKlimatKoef& c = project.KlimatKoef;
    c.WindResponsibility = 1.0;
    c.WindRegional = 1.1;
    c.WindReliability = 1.0;
    c.IceResponsibility = 1.0;
    c.IceRegional = 1.0;
    c.IceReliability = 1.3;
    c.IceWorkConditions = 1.0;
    c.Height1 = 30;
    c.Height2 = 15;
    c.Terrain = 2;

    // Stresses given, breakdown mode, right support higher; the second
    // structure misses its clearance (a message, answered Yes).
    CrossingInput one{.name = "1", .wire = "АС 70/11", .maxStress = 13.5, .meanStress = 9.0};
    one.mode = core::TCrossingMode::cmNormalAndBreakdown;
    one.insulatorLength = 1.2;
    one.spanNumber = 2;
    // The attachment points are at 100 + 15 = 115 and 103 + 14 = 117, so the right one is higher
    // although its height above ground is smaller.
    one.groundLeft = 100, one.groundRight = 103, one.attachLeft = 15, one.attachRight = 14;
    one.span = 250, one.equivalent = 230;
    one.material = core::TSupportMaterial::smMetal;
    core::TIntersect& c1 = AddCrossing(project, one);
    c1.Towers.Add(MakeTower({.name = "Road A-12", .elevation = 95, .distance = 60, .ambient = 40, .required = 7, .requiredBreakdown = 4.5}));
    // At 125 of 250 m the straight line between the attachment points is at 116. Above the
    // elevation of 98 and the required 8 that leaves 10 m, so a larger sag there misses the
    // clearance. No breakdown clearance is given for this structure.
    c1.Towers.Add(MakeTower({.name = "Power line 10 kV", .elevation = 98, .distance = 125, .ambient = 15, .required = 8}));
    c1.Towers.Add(MakeTower({.name = "Pipeline", .elevation = 96, .distance = 200, .ambient = -5, .required = 6, .requiredBreakdown = 5}));

    // Tensions given, no structures.
    CrossingInput two{.name = "2", .wire = "АС 120/19", .maxTension = 1500, .meanTension = 1000, .useTensions = 1};
    // Both attachment points are at 62, the level case.
    two.groundLeft = 50, two.groundRight = 50, two.attachLeft = 12, two.attachRight = 12;
    two.span = 180, two.equivalent = 200;
    // The returned reference is dropped because this crossing gets no structures.
    AddCrossing(project, two);

    // Tensions given, undercrossing, left support higher; the second
    // structure misses its clearance and the user stops there (No).
    CrossingInput three{.name = "3", .wire = "АС 120/19", .maxTension = 1500, .meanTension = 1000, .useTensions = 1};
    three.kind = core::TCrossingKind::ckUndercrossing;
    // Attachment points at 80 + 16 = 96 and 70 + 18 = 88: the left one is 8 m higher, though its
    // height above ground is smaller.
    three.groundLeft = 80, three.groundRight = 70, three.attachLeft = 16, three.attachRight = 18;
    three.span = 300, three.equivalent = 280;
    core::TIntersect& c3 = AddCrossing(project, three);
    // At 100 of 300 m the line between the attachment points is at about 93.3, so this structure
    // at 100 lies above it.
    c3.Towers.Add(MakeTower({.name = "Cable line", .elevation = 100, .distance = 100, .ambient = 15, .required = 3}));
    // At mid-span that line is at 92, so this structure at 85 lies below it, unlike the one
    // before.
    c3.Towers.Add(MakeTower({.name = "Telecom line", .elevation = 85, .distance = 150, .ambient = 40, .required = 10}));

    // Insulator strings at the ends; the same name as the crossing before.
    CrossingInput four{.name = "3", .wire = "АС 70/11", .maxStress = 12, .meanStress = 8};
    four.mode = core::TCrossingMode::cmNormalWithInsulators;
    // The only crossing with an insulator weight; the first one gives just a length.
    four.insulatorLength = 1.5, four.insulatorWeight = 40;
    four.groundLeft = 20, four.groundRight = 22, four.attachLeft = 14, four.attachRight = 13;
    four.span = 150, four.equivalent = 150;
    // Two crossings are now named "3", so a name does not identify a crossing; tell them apart by
    // index.
    core::TIntersect& c4 = AddCrossing(project, four);
    c4.Towers.Add(MakeTower({.name = "Road", .elevation = 21, .distance = 70, .ambient = 40, .required = 6}));

    // Equal permissible stresses: the calculation stops on a result code
    // (a message, answered Yes).
    CrossingInput five{.name = "5", .wire = "АС 70/11", .maxStress = 10, .meanStress = 10};
    // Level ground and equal heights, 22 on both sides, leave the equal stresses as the only
    // unusual input.
    five.groundLeft = 10, five.groundRight = 10, five.attachLeft = 12, five.attachRight = 12;
    five.span = 120, five.equivalent = 120;
    core::TIntersect& c5 = AddCrossing(project, five);
    c5.Towers.Add(MakeTower({.name = "Field road", .elevation = 10, .distance = 40, .ambient = 15, .required = 6}));
}

// Fills the result fields with 999, so a result that is not calculated anew stands out in a
// report. The input fields are untouched. Call it after the project is built and before the
// calculation, which would otherwise be overwritten.
void MarkStaleResults(core::TProject& project) {
    for (int i = 0; i < project.Crossings.Count(); ++i) {
        core::TIntersect& c = project.Crossings.GetItem(i);
        c.CalcWireLength = 999;
        c.SupportStressLeft = c.SupportStressRight = 999;
        // Marks the false support stresses as set, so they pass for results of an earlier
        // calculation.
        c.SupportStressesSet = true;
        for (int j = 0; j < c.Towers.Count(); ++j) {
            core::TTower& t = c.Towers.GetItem(j);
            t.CalcSag = t.CalcClearance = t.CalcBreakdownClearance = t.CalcBreakdownSag = 999;
            t.ReducedStress = t.GoverningStress = t.SagAbscissa = t.ReferenceTemp = 999;
        }
    }
}

// Returns the text in quotes, with quotes, backslashes and control characters escaped. Bytes from
// 0x80 up are copied unchanged, so Cyrillic names keep their encoding.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", ch);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// Writes the input data only, no calculated field, so the text is the same before and after
// MarkStaleResults. Numbers go through Num to keep their exact value, and names through
// JsonString.
std::string ProjectJson(const core::TProject& project, const core::TWiresList& catalogue) {
    const core::TKlimat& k = project.Klimat;
    const core::TKlimatKoef& c = project.KlimatKoef;
    std::ostringstream s;
    s << "{\"climate\": {\"ice\": " << Num(k.IceThickness) << ", \"wind_max\": " << Num(k.WindMax)
      << ", \"wind_ice\": " << Num(k.WindIce) << ", \"t_min\": " << Num(k.TempMin) << ", \"t_max\": "
      << Num(k.TempMax) << ", \"t_ice\": " << Num(k.TempIce) << ", \"t_ice_wind\": " << Num(k.TempIceWind)
      << ", \"t_average\": " << Num(k.TempAverage) << "},\n";
    s << "\"coefficients\": {\"wind\": [" << Num(c.WindResponsibility) << ", " << Num(c.WindRegional) << ", "
      << Num(c.WindReliability) << "], \"ice\": [" << Num(c.IceResponsibility) << ", " << Num(c.IceRegional) << ", "
      << Num(c.IceReliability) << ", " << Num(c.IceWorkConditions) << "], \"height1\": " << c.Height1
      << ", \"height2\": " << c.Height2 << ", \"terrain\": " << c.Terrain << "},\n";
    // An object keyed by the mark, so the marks in the catalogue must differ. The crossings go
    // into an array, which keeps both of those named "3".
    s << "\"wires\": {";
    for (int i = 0; i < catalogue.Count(); ++i) {
        const core::TWireRecord w = catalogue.GetItem(i);
        // The separator comes before each item but the first, so no comma trails and an empty
        // catalogue gives {}.
        s << (i ? ",\n " : "") << JsonString(w.Name) << ": {\"diameter\": " << Num(w.Diameter) << ", \"area\": "
          << Num(w.Area) << ", \"weight\": " << Num(w.Weight) << ", \"modulus\": " << Num(w.Modulus)
          << ", \"expansion\": " << Num(w.Expansion) << "}";
    }
    s << "},\n\"crossings\": [";
    for (int i = 0; i < project.Crossings.Count(); ++i) {
        const core::TIntersect& x = project.Crossings.GetItem(i);
        // Mode, kind and material are written as the numbers of their enumerators, so reordering
        // an enumeration changes what a reader of this text gets.
        s << (i ? ",\n " : "") << "{\"name\": " << JsonString(x.Name) << ", \"wire\": " << JsonString(x.WireMark)
          << ", \"max_stress\": " << Num(x.MaxStress) << ", \"mean_stress\": " << Num(x.MeanStress)
          << ", \"max_tension\": " << Num(x.MaxTension) << ", \"mean_tension\": " << Num(x.MeanTension)
          << ", \"use_tensions\": " << x.UseTensions << ", \"mode\": " << static_cast<int>(x.Mode)
          << ", \"kind\": " << static_cast<int>(x.Kind) << ", \"insulator_weight\": " << Num(x.InsulatorWeight)
          << ", \"insulator_length\": " << Num(x.InsulatorLength) << ", \"span_number\": " << x.SpanNumber
          << ", \"ground_left\": " << Num(x.GroundLeft) << ", \"ground_right\": " << Num(x.GroundRight)
          << ", \"attach_left\": " << Num(x.AttachLeft) << ", \"attach_right\": " << Num(x.AttachRight)
          << ", \"span\": " << Num(x.CrossingSpan) << ", \"equivalent_span\": " << Num(x.EquivalentSpan)
          << ", \"material\": " << static_cast<int>(x.Material) << ", \"structures\": [";
        for (int j = 0; j < x.Towers.Count(); ++j) {
            const core::TTower& t = x.Towers.GetItem(j);
            s << (j ? ", " : "") << "{\"name\": " << JsonString(t.Name) << ", \"elevation\": " << Num(t.Elevation)
              << ", \"required\": " << Num(t.RequiredClearance) << ", \"ambient\": " << Num(t.AmbientTemp)
              << ", \"distance\": " << Num(t.Distance) << ", \"required_breakdown\": "
              << Num(t.RequiredBreakdownClearance) << "}";
        }
        s << "]}";
    }
    s << "]}\n";
    return s.str();
}

// Binary mode writes line ends as they are in the text on every platform. An existing file is
// replaced; the folder must exist already, as a stream creates none.
void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lays out a temporary program folder with the three report templates, each in English and
// Russian, under Forms. A missing template makes copy_file throw, so the fixture fails at once and
// not later in a report.
ProgramFolder::ProgramFolder() {
    fs::create_directories(dir_.Path() + "/Forms");
    for (const char* name : {"FormCross_en.xls", "FormCross_ru.xls", "FormCrossN_en.xls", "FormCrossN_ru.xls",
                             "FormCrossRoll_en.xls", "FormCrossRoll_ru.xls"})
        fs::copy_file(SourceFile(std::string("crossing/templates/") + name), dir_.Path() + "/Forms/" + name);
}

// Returns bare names without the path, subfolders included but not entered. A folder that does not
// exist throws.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The order of a directory iterator is unspecified; sorting lets a test compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kvtest
