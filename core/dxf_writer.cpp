/*
 * Builds each LINE or TEXT as a list of group codes and values in memory, then writes every group
 * as two lines, the code and its value. BeginFile has to come before the first entity and EndFile
 * after the last; in between, the text writer is held in file_. Layer, colour, line type, text
 * settings and origin stay as set until they are changed, and starting another file does not reset
 * them.
 */
#include "core/dxf_writer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace core {

namespace {

constexpr std::size_t kMaxNameLength = 12;

std::string CutName(std::string_view name) { return plat::Utf8Left(name, kMaxNameLength); }

}  // namespace

float ToDxfSingle(double value) {
    plat::CheckFinite(value);
    // The range is tested before the cast, because converting a double beyond the range of a float
    // is undefined in C++.
    if (std::fabs(value) > static_cast<double>(FLT_MAX)) throw plat::EOverflow();
    return static_cast<float>(value);
}

std::string FormatDxfReal(float x) {
    plat::CheckFinite(x);
    // A single has 24 significant bits, so x · 10000 is exact in a double and
    // the rounding to four decimals (halves away from zero) is exact as well.
    const double scaled = std::round(static_cast<double>(x) * 10000.0);
    // The largest single times 10000 has 43 digits, so the buffer holds any value that gets here.
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(scaled));
    std::string whole(digits);
    // Padding to five digits leaves one for the part before the point: 0.05 gives "500", then
    // "00500", and ends as "0.05".
    if (whole.size() < 5) whole.insert(0, 5 - whole.size(), '0');
    std::string text;
    if (scaled < 0) text.push_back('-');  // a value that rounds to zero has no sign
    text += whole.substr(0, whole.size() - 4);
    text += '.';
    text += whole.substr(whole.size() - 4);
    while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

TAcadDxf::TAcadDxf() = default;
TAcadDxf::~TAcadDxf() = default;  // an unfinished file is discarded with its writer

// Writing outside BeginFile and EndFile ends here with error 103.
plat::TextFileWriter& TAcadDxf::File() {
    if (!file_) throw plat::EInOutError(103, "File not open");
    return *file_;
}

void TAcadDxf::BeginFile(const std::string& fileName) {
    // A file still being written is dropped before the new one is created. If the creation throws,
    // file_ stays empty and FileOpen returns false.
    file_.reset();
    file_ = std::make_unique<plat::TextFileWriter>(fileName);
    WriteGroup(0, "SECTION");
    WriteGroup(2, "ENTITIES");
}

void TAcadDxf::EndFile() {
    WriteGroup(0, "ENDSEC");
    WriteGroup(0, "EOF");
    File().Commit();
    // Reached only when Commit succeeds; if it throws, the writer is kept and FileOpen stays true.
    file_.reset();
}

void TAcadDxf::SetLayer(std::string_view layer) { layer_ = CutName(layer); }
void TAcadDxf::SetLineType(std::string_view lineType) { lineType_ = CutName(lineType); }
void TAcadDxf::SetTextStyle(std::string_view style) { textStyle_ = CutName(style); }

void TAcadDxf::WriteGroup(int code, std::string_view value) {
    plat::TextFileWriter& file = File();
    file.WriteLine(std::to_string(code));
    file.WriteLine(value);
}

void TAcadDxf::AddReal(Groups& groups, int code, double value) {
    groups.emplace_back(code, FormatDxfReal(ToDxfSingle(value)));
}

void TAcadDxf::AddEntityCommon(Groups& groups) const {
    groups.emplace_back(8, layer_);
    // The line type name "0" means that group 6 is left out.
    if (lineType_ != "0") groups.emplace_back(6, lineType_);
    // Colours from 128 up, including the initial 255, write no group 62, so the entity takes the
    // colour of its layer. Smaller ones are padded to three places: 7 is written as "  7".
    if (colour_ < 128) {
        char value[8];
        std::snprintf(value, sizeof value, "%3d", static_cast<int>(colour_));
        groups.emplace_back(62, value);
    }
}

// An entity is formatted whole before any of it is written, so a value that
// cannot be written never leaves half an entity in the file.
void TAcadDxf::WriteEntity(const Groups& groups) {
    File();
    for (const auto& [code, value] : groups) WriteGroup(code, value);
}

void TAcadDxf::ColoredLine(TDxfPoint p1, TDxfPoint p2, std::uint8_t colour) {
    // The colour stays selected for the entities that follow, texts included.
    SelectColor(colour);
    Groups groups = {{0, "LINE"}};
    AddEntityCommon(groups);
    // The origin is added in double and the sum is made a single in AddReal, so the coordinate is
    // rounded once, after the addition.
    AddReal(groups, 10, static_cast<double>(p1.X) + originX_);
    AddReal(groups, 20, static_cast<double>(p1.Y) + originY_);
    AddReal(groups, 11, static_cast<double>(p2.X) + originX_);
    AddReal(groups, 21, static_cast<double>(p2.Y) + originY_);
    WriteEntity(groups);
}

void TAcadDxf::TextAtPoint(std::string_view text, TDxfPoint p, float height) {
    SetTextHeight(height);
    // The point is passed twice only to fill the parameters; left justification does not write the
    // second one.
    Text(text, jLeft, p, p);
}

// Centre, right and middle take p1 as the anchor and ignore p2; aligned and fit use both points.
// The changes to height, width and rotation are made on local copies, so the properties of the
// writer keep their values.
void TAcadDxf::Text(std::string_view text, int justification, TDxfPoint p1, TDxfPoint p2) {
    double x1 = p1.X, y1 = p1.Y, x2 = p2.X, y2 = p2.Y;
    double height = textHeight_, width = widthFactor_, rotation = rotation_;
    if (justification >= 1 && justification <= 5) {
        // Estimated length of the text on the baseline.
        const double length = (static_cast<double>(plat::Utf8Length(text)) - 0.3) * height * width;
        // The anchor moves to the second point and the start is worked back from it along the
        // rotated baseline. Ten characters of height 2.5 and width factor 1 are estimated at 9.7 ·
        // 2.5 = 24.25 long, so at rotation 0 centred text starts 12.125 left of the anchor and
        // right-justified text 24.25.
        if (justification == jCenter || justification == jRight || justification == jMiddle) {
            x2 = x1;
            y2 = y1;
            const double phi = rotation * std::numbers::pi / 180.0;
            double dx = std::cos(phi) * length, dy = std::sin(phi) * length;
            if (justification != jRight) {
                dx /= 2;
                dy /= 2;
            }
            x1 = x2 - dx;
            y1 = y2 - dy;
            // Middle also centres across the baseline: the start moves half the text height at
            // right angles to it, straight down at rotation 0.
            if (justification == jMiddle) {
                x1 += std::sin(phi) * height / 2;
                y1 -= std::cos(phi) * height / 2;
            }
        } else {
            // Aligned and fit: the baseline runs from p1 to p2.
            const double dx = x2 - x1, dy = y2 - y1;
            // The ratio of the available to the estimated length. For fit, a baseline of 48.5 and
            // an estimate of 24.25 give k = 2: the width factor doubles and the height stays.
            const double k = plat::CheckedDivide(std::sqrt(dx * dx + dy * dy), length);
            // Handled apart because the slope below divides by dx.
            if (dx == 0) {
                // A vertical baseline points up or down.
                rotation = dy < 0 ? 270 : 90;
            } else {
                // atan yields only −90 to 90 degrees, so the direction is corrected by quadrant:
                // dx = −1, dy = 1 gives −45 + 180 = 135, and dx = 1, dy = −1 gives −45 + 360 =
                // 315.
                rotation = std::atan(dy / dx) * 180.0 / std::numbers::pi;
                if (dx < 0)
                    rotation += 180;
                else if (dy < 0)
                    rotation += 360;
            }
            if (justification == jAligned) height *= k;
            width *= k;
        }
    }
    Groups groups = {{0, "TEXT"}};
    AddEntityCommon(groups);
    groups.emplace_back(1, std::string(text));
    groups.emplace_back(7, textStyle_);
    AddReal(groups, 10, x1 + originX_);
    AddReal(groups, 20, y1 + originY_);
    if (justification != jLeft) {
        AddReal(groups, 11, x2 + originX_);
        AddReal(groups, 21, y2 + originY_);
    }
    AddReal(groups, 40, height);
    AddReal(groups, 41, width);
    AddReal(groups, 50, rotation);
    AddReal(groups, 51, oblique_);
    // The enumeration values are written as they are, so they must stay equal to the DXF codes for
    // horizontal justification.
    groups.emplace_back(72, std::to_string(justification));
    WriteEntity(groups);
}

}  // namespace core
