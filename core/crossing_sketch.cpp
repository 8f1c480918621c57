#include "core/crossing_sketch.h"

#include <array>
#include <cmath>
#include <exception>

#include "core/crossing_calc.h"
#include "core/dxf_writer.h"
#include "core/localization.h"
#include "platform/base/exceptions.h"
#include "platform/base/number_text.h"

namespace core {

namespace {

using plat::CheckedDivide;

// Colours of the structures in turn; supports, ticks and legend texts use 7.
constexpr std::array<std::uint8_t, 5> kStructureColours = {1, 3, 2, 5, 6};
constexpr std::uint8_t kFrameColour = 7;

TDxfPoint Pt(double x, double y) { return {ToDxfSingle(x), ToDxfSingle(y)}; }

// Rounds to two decimals, halves to even.
double RoundTo2(double value) { return plat::CheckFinite(std::nearbyint(value * 100) / 100); }

// An elevation symbol: "/" and the level at the point, a "\" to its left and a
// bar above that.
struct LevelMarkStyle {
    float textHeight, barHeight;
    double backslashOffset, barRise;
};
constexpr LevelMarkStyle kSupportMark = {2.5f, 5.0f, 1.68, 3.33};
constexpr LevelMarkStyle kStructureMark = {1.2f, 2.5f, 0.82, 1.62};

void LevelMark(TAcadDxf& dxf, double x, double y, double level, const LevelMarkStyle& style) {
    dxf.TextAtPoint("/" + plat::FloatToStr(level), Pt(x, y), style.textHeight);
    dxf.TextAtPoint("\\", Pt(x - style.backslashOffset, y), style.textHeight);
    dxf.TextAtPoint("_", Pt(x - style.backslashOffset, y + style.barRise), style.barHeight);
}

void Draw(TAcadDxf& dxf, TProject& project, ICrossingServices& services) {
    const int mg = services.HorizontalScale();
    const int mv = services.VerticalScale();
    const double kx = mg / 1000.0, ky = mv / 1000.0;
    const int crossingIndex = services.CrossingIndex();
    TIntersect& crossing = project.Crossings.GetItem(crossingIndex);
    const int count = crossing.Towers.Count();

    double xs0 = 0, xs1 = 0, y0 = 0;   // ends of the first curve and the height of its left end
    double legendX = 0, legendY = 0;  // the legend cursor
    for (int i = 1; i <= count; ++i) {
        const TCalcResult code = CalculateStructure(project, services, crossingIndex + 1, i);
        // A structure that was not calculated (its wire missing, or a result
        // code) has no curve: the values at hand belong to another calculation.
        // The calculation takes a record without a name for a missing wire.
        if (services.WiresCatalogue().FindWire(crossing.WireMark).Name.empty())
            throw plat::Exception("The wire of the crossing is not in the catalogue");
        if (code != TCalcResult::crOk) throw plat::Exception("The structure cannot be calculated");
        const TTower& tower = crossing.Towers.GetItem(i - 1);
        const std::uint8_t colour = kStructureColours[static_cast<std::size_t>(i - 1) % kStructureColours.size()];

        const double g = project.GoverningLoad, sigma = project.ProjectGoverningStress;
        const double span = crossing.CrossingSpan;
        // The lowest point of the wire, from the left support, as the calculation finds it.
        const calc::Supports supports = calc::SupportsAt(crossing, 0);
        const bool leftHigher = supports.leftHigher;
        const double a = calc::LowestPointAbscissa(supports, span, sigma, g);
        project.LowestPointAbscissa = a;

        // Abscissas from the lowest point; every curve starts at the height of
        // the first curve's left end.
        const double x0 = -a, x1 = span - a;
        if (i == 1) {
            xs0 = x0;
            xs1 = x1;
        }
        const double s = xs0 == x0 ? 0 : CheckedDivide(xs0 - x0, kx);
        const double b = CheckedDivide(10000 * g, 2 * sigma);
        if (i == 1) y0 = CheckedDivide((xs0 / 100) * (xs0 / 100) * b, ky);
        const double d = y0 - CheckedDivide((x0 / 100) * (x0 / 100) * b, ky);
        auto curveY = [&](double x) { return CheckedDivide((x / 100) * (x / 100) * b, ky) + d; };

        // The wire in steps of 1 m.
        double x = x0;
        for (long long n = 1; x < x1; ++n) {
            const double next = x0 + static_cast<double>(n);
            dxf.ColoredLine(Pt(CheckedDivide(x, kx) + s, curveY(x)), Pt(CheckedDivide(next, kx) + s, curveY(next)),
                            colour);
            x = next;
        }
        // Heights in metres of the curve's two ends, as drawn.
        const double yL = static_cast<double>(ToDxfSingle(curveY(x0))) * ky;
        const double yR = static_cast<double>(ToDxfSingle(curveY(x))) * ky;

        if (i == 1) {
            const double left = CheckedDivide(x0, kx), right = CheckedDivide(x1, kx);
            const double leftGround = CheckedDivide(yL - crossing.AttachLeft, ky) + d;
            const double leftTop = CheckedDivide(yL, ky) + d;
            dxf.ColoredLine(Pt(left, leftGround), Pt(left, leftTop), kFrameColour);
            dxf.ColoredLine(Pt(left - 2, leftGround), Pt(left + 2, leftGround), kFrameColour);
            dxf.ColoredLine(Pt(left - 2, leftTop), Pt(left + 2, leftTop), kFrameColour);
            LevelMark(dxf, left - 16, leftGround + 1, crossing.GroundLeft, kSupportMark);
            LevelMark(dxf, left - 16, leftTop + 1, crossing.GroundLeft + crossing.AttachLeft, kSupportMark);

            const double rightGround = CheckedDivide(yR - crossing.AttachRight, ky) + d;
            const double rightTop = CheckedDivide(yR, ky) + d;
            dxf.ColoredLine(Pt(right, rightGround), Pt(right, rightTop), kFrameColour);
            dxf.ColoredLine(Pt(right + 2, rightGround), Pt(right - 2, rightGround), kFrameColour);
            dxf.ColoredLine(Pt(right + 2, rightTop), Pt(right - 2, rightTop), kFrameColour);
            LevelMark(dxf, right + 5, rightGround + 1, crossing.GroundRight, kSupportMark);
            LevelMark(dxf, right + 5, rightTop + 1, crossing.GroundRight + crossing.AttachRight, kSupportMark);

            // Legend of the crossing.
            dxf.SelectColor(kFrameColour);
            const double lx = right + 50, ly = rightTop;
            dxf.TextAtPoint(GetText("Number_of_crossing") + ": " + crossing.Name, Pt(lx, ly + 1), 2.5f);
            dxf.TextAtPoint(GetText("M_hor") + " 1 : " + plat::IntToStr(mg), Pt(lx, ly - 5), 2.5f);
            dxf.TextAtPoint(GetText("M_ver") + " 1 : " + plat::IntToStr(mv), Pt(lx, ly - 10), 2.5f);
            dxf.TextAtPoint(GetText("Type_of_wire") + ": " + crossing.WireMark, Pt(lx, ly - 15), 2.5f);
            dxf.TextAtPoint(GetText("Length_of_crossing") + " " + plat::FloatToStr(crossing.CrossingSpan),
                            Pt(lx, ly - 20), 2.5f);
            legendX = lx;
            legendY = ly - 20;
        }

        // The structure: elevation z is drawn at (z + p) / ky.
        const double p = yR - (crossing.GroundRight + crossing.AttachRight);
        const double rx = CheckedDivide(tower.Distance + xs0, kx);
        const double top = CheckedDivide(tower.Elevation + p, ky);
        const double wireY = CheckedDivide(leftHigher ? yL : yR, ky);
        dxf.ColoredLine(Pt(rx, top), Pt(rx, wireY), colour);
        const bool breakdownMark = tower.CalcBreakdownClearance > 0;
        if (breakdownMark) {
            const double yb = CheckedDivide(tower.Elevation + p + tower.CalcBreakdownClearance, ky);
            dxf.ColoredLine(Pt(rx - 2, yb), Pt(rx + 2, yb), colour);
            dxf.TextAtPoint("п/ав", Pt(rx + 2, yb - 2), 1.2f);
        }
        // The level of the higher support carried to the structure.
        const double supportX = CheckedDivide(leftHigher ? xs0 : xs1, kx);
        dxf.ColoredLine(Pt(supportX, wireY), Pt(breakdownMark ? rx + 2 : rx, wireY), colour);
        dxf.ColoredLine(Pt(rx + 2, top), Pt(rx - 2, top), kFrameColour);
        dxf.TextAtPoint(plat::FloatToStr(tower.Distance) + GetText("meter"), Pt(rx - 5, top - 2), 1.2f);
        LevelMark(dxf, rx + 3, top + 1.5, tower.Elevation, kStructureMark);

        // Legend of the structure: a swatch of its colour and its results.
        dxf.ColoredLine(Pt(legendX, legendY - 10), Pt(legendX + 5, legendY - 10), colour);
        dxf.SelectColor(kFrameColour);
        std::vector<std::string> lines = {
            GetText("Name_object") + " " + tower.Name,
            GetText("Reference_temperature") + " " + plat::FloatToStr(tower.ReferenceTemp) + " °С",
            GetText("Sag") + " " + plat::FloatToStr(RoundTo2(tower.CalcSag)),
            GetText("Clearance") + " " + plat::FloatToStr(RoundTo2(tower.CalcClearance)),
        };
        if (breakdownMark)
            lines.push_back(GetText("Clearance_breakdown") + " " +
                            plat::FloatToStr(RoundTo2(tower.CalcBreakdownClearance)));
        legendY -= 10;
        for (const std::string& line : lines) {
            legendY -= 5;
            dxf.TextAtPoint(line, Pt(legendX, legendY), 2.5f);
        }
    }
}

}  // namespace

void WriteSketchDxf(TProject& project, ICrossingServices& services, const std::string& fileName) {
    TAcadDxf dxf;
    try {
        dxf.BeginFile(fileName);
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), FileErrorText(e.what(), "Cannot save;Не удаётся сохранить файл", fileName));
    }
    try {
        Draw(dxf, project, services);
    } catch (const plat::Exception&) {
        // An error of the project's data ends the drawing where it arose; what was
        // drawn is kept. A programming error is not caught here.
        services.ProcessMessages();
    }
    try {
        dxf.EndFile();
    } catch (const plat::EInOutError& e) {
        throw plat::EInOutError(e.Code(), FileErrorText(e.what(), "Cannot save;Не удаётся сохранить файл", fileName));
    }
}

}  // namespace core
