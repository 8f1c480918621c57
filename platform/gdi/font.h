// Logical fonts, the face mapping onto the pinned font files, and the FontEngine interface that
// supplies metrics, advances and glyph masks (platform/docs/gui-layer.md §2.5, §2.6).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/types.h"

namespace gdi {

constexpr int LF_FACESIZE = 32;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr int DEFAULT_PITCH = 0;
constexpr int FIXED_PITCH = 1;
constexpr int VARIABLE_PITCH = 2;
constexpr int FF_DONTCARE = 0x00;
constexpr int FF_ROMAN = 0x10;
constexpr int FF_SWISS = 0x20;
constexpr int FF_MODERN = 0x30;
constexpr int FF_SCRIPT = 0x40;
constexpr int FF_DECORATIVE = 0x50;
constexpr int TMPF_FIXED_PITCH = 1;  // set for VARIABLE pitch, as the platform names it
constexpr int TMPF_TRUETYPE = 4;

struct LOGFONT {
    int lfHeight = 0;        // < 0: em size in pixels; > 0: cell height; 0: -11
    int lfWidth = 0;         // ignored
    int lfEscapement = 0;    // tenths of a degree, counter-clockwise
    int lfOrientation = 0;   // ignored
    int lfWeight = FW_NORMAL;  // >= 600 is bold
    bool lfItalic = false;
    bool lfUnderline = false;
    bool lfStrikeOut = false;
    int lfCharSet = 1;       // kept, unused
    int lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    std::string lfFaceName;  // UTF-8, at most LF_FACESIZE - 1 characters are kept
    friend bool operator==(const LOGFONT&, const LOGFONT&) = default;
};

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = FW_NORMAL;
    bool tmItalic = false;
    bool tmUnderlined = false;
    bool tmStruckOut = false;
    int tmPitchAndFamily = 0;
    int tmCharSet = 1;
};

// The pinned families a face name maps to.
enum class FontFamily { LiberationSans, LiberationSerif, LiberationMono, DejaVuSans, DejaVuSansMono };

struct FaceChoice {
    FontFamily family = FontFamily::LiberationSans;
    bool bold = false;
    bool italic = false;
    bool trueType = true;  // false for the legacy raster face names
    bool fixedPitch = false;
};

// The face mapping of §2.5: by name, case-insensitive; pitch and family decide only for unknown names.
FaceChoice MapFace(const LOGFONT& lf);
// The font file of a family and style, an absolute path below /usr/share/fonts.
std::string FontFilePath(FontFamily family, bool bold, bool italic);
// Every pinned file the mapping can use.
std::vector<std::string> PinnedFontFiles();
// The pinned files that are missing on this machine (empty when all are present).
std::vector<std::string> MissingFontFiles();
// The font folders the test executables list in their fontconfig file.
std::vector<std::string> PinnedFontFolders();

// The pixel em size a LOGFONT asks for, before any cell-height fitting (lfHeight 0 -> 11).
int EmSizeOf(const LOGFONT& lf);

// A glyph as a two-colour mask placed relative to the pen position on the baseline (y grows down).
struct GlyphMask {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;  // width * height, 1 = ink
};

// One opened font at one pixel size and style.
class FontInstance {
public:
    virtual ~FontInstance() = default;
    // Metrics as GetTextMetrics reports them.
    virtual const TEXTMETRIC& Metrics() const = 0;
    // Whole-pixel advance of a code point (a missing glyph advances as glyph 0).
    virtual int Advance(char32_t c) const = 0;
    // The mask of a code point rotated by escapement (tenths of a degree, counter-clockwise).
    // The reference is valid as long as the instance lives.
    virtual const GlyphMask& Glyph(char32_t c, int escapement) const = 0;
    // Underline and strike-out: offset of the line's top from the baseline (down positive) and thickness.
    virtual int UnderlineOffset() const = 0;
    virtual int StrikeOutOffset() const = 0;
    virtual int LineThickness() const = 0;
};

class FontEngine {
public:
    virtual ~FontEngine() = default;
    // Opens the font for a logical font (escapement is applied per glyph by Glyph()).
    virtual std::shared_ptr<const FontInstance> Open(const LOGFONT& lf) = 0;
};

// The process-wide engine: the Qt engine in programs and Qt test executables, the fixed-metric engine
// in layout tests. Until one is installed the fixed-metric engine serves.
void SetFontEngine(std::shared_ptr<FontEngine> engine);
FontEngine& CurrentFontEngine();

// Test environment of layout tests: advance ceil(0.6 * size), ascent ceil(0.8 * size), descent
// ceil(0.2 * size) for em size `size`. A glyph is a filled box one pixel narrower than its advance from
// the cell top to the baseline; blanks (U+0020, U+00A0, tab) draw nothing. Underline: one pixel, one row
// below the baseline; strike-out: one pixel at ascent / 2 above the baseline.
class FixedMetricFontEngine : public FontEngine {
public:
    std::shared_ptr<const FontInstance> Open(const LOGFONT& lf) override;
};

}  // namespace gdi
