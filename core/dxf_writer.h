// A minimal ASCII DXF writer for CAD programs: one ENTITIES section holding
// LINE and TEXT entities, no header, tables or blocks. The writer keeps the
// current entity properties and a drawing origin that is added to every point.
// The file is written in the ANSI code page with CR LF line ends, through a
// temporary file that replaces the target only when EndFile completes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {
class TextFileWriter;
}

namespace core {

// A point of the drawing; coordinates are singles, as they are written.
struct TDxfPoint {
    float X = 0;
    float Y = 0;
};

// A double as a single for the drawing: EOverflow for a value beyond the range
// of a single (or an infinity), EInvalidOp for a NaN.
float ToDxfSingle(double value);

// Ten characters with four decimals, leading blanks dropped, then trailing
// zeros dropped down to one decimal: 1.25 -> "1.25", 2 -> "2.0", 0.00004 -> "0.0".
std::string FormatDxfReal(float x);

class TAcadDxf {
public:
    // Text justifications of the general TEXT writer.
    enum TJustification : int { jLeft = 0, jCenter = 1, jRight = 2, jAligned = 3, jMiddle = 4, jFit = 5 };

    TAcadDxf();
    ~TAcadDxf();
    TAcadDxf(const TAcadDxf&) = delete;
    TAcadDxf& operator=(const TAcadDxf&) = delete;

    // Starts the file and writes the section start. EInOutError when the file
    // cannot be created; the target is not touched before EndFile.
    void BeginFile(const std::string& fileName);
    // Writes the section end and "EOF" and puts the file in place of the target.
    void EndFile();
    bool FileOpen() const { return file_ != nullptr; }

    void SelectColor(std::uint8_t colour) { colour_ = colour; }
    void ColoredLine(TDxfPoint p1, TDxfPoint p2, std::uint8_t colour);
    // Sets the text height, then a left-justified TEXT at p.
    void TextAtPoint(std::string_view text, TDxfPoint p, float height);
    // The general TEXT writer: justification 0 … 5 and its two points.
    void Text(std::string_view text, int justification, TDxfPoint p1, TDxfPoint p2);

    // Entity properties. Names hold at most 12 characters; longer ones are cut.
    void SetOrigin(float x, float y) { originX_ = x; originY_ = y; }
    void SetLayer(std::string_view layer);
    void SetLineType(std::string_view lineType);
    void SetTextStyle(std::string_view style);
    void SetRotation(float degrees) { rotation_ = degrees; }
    void SetOblique(float degrees) { oblique_ = degrees; }
    void SetTextHeight(float height) { textHeight_ = height; }
    void SetWidthFactor(float factor) { widthFactor_ = factor; }

    float OriginX() const { return originX_; }
    float OriginY() const { return originY_; }
    const std::string& Layer() const { return layer_; }
    std::uint8_t Colour() const { return colour_; }
    const std::string& LineType() const { return lineType_; }
    const std::string& TextStyle() const { return textStyle_; }
    float Rotation() const { return rotation_; }
    float Oblique() const { return oblique_; }
    float TextHeight() const { return textHeight_; }
    float WidthFactor() const { return widthFactor_; }

private:
    using Groups = std::vector<std::pair<int, std::string>>;
    void WriteGroup(int code, std::string_view value);
    static void AddReal(Groups& groups, int code, double value);
    void AddEntityCommon(Groups& groups) const;
    void WriteEntity(const Groups& groups);
    plat::TextFileWriter& File();

    float originX_ = 0;
    float originY_ = 0;
    std::string layer_ = "0";
    std::uint8_t colour_ = 255;
    std::string lineType_ = "CONTINUOUS";
    std::string textStyle_ = "STANDARD";
    float rotation_ = 0;
    float oblique_ = 0;
    float textHeight_ = 2.5f;
    float widthFactor_ = 1.0f;
    std::unique_ptr<plat::TextFileWriter> file_;
};

}  // namespace core
