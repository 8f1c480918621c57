// The face mapping onto the pinned font files, the process-wide font engine, and the fixed-metric
// engine that layout tests run on (platform/docs/gui-layer.md §2.5).
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/base/text.h"
#include "platform/gdi/dc_internal.h"

namespace gdi {

namespace detail {
// Maps logical fonts to pinned font files and keeps the process-wide font engine, with a synthetic
// font as its default. MapFace looks a name up in a table and falls back on pitch and family;
// FontFilePath turns the resulting family and style into a path, from which the lists of pinned
// and missing files are built. EngineSlot holds the engine, and SetFontEngine replaces it and then
// has the opened fonts forgotten. FixedMetricFont works out its metrics once in the constructor,
// while glyph masks are built on request and cached under a lock.
void ForgetOpenedFonts();
}

namespace {

// Names must be written in lower case, because MapFace lowers the requested name before comparing.
// forceBold can only add bold, never remove it.
struct NamedFace {
    const char* name;
    FontFamily family;
    bool trueType;
    bool forceBold;
};

// Legacy raster names answer "not TrueType" so the kit's font fall-back rules stay observable.
const NamedFace kFaces[] = {
    {"ms sans serif", FontFamily::LiberationSans, false, false},
    {"tahoma", FontFamily::LiberationSans, true, false},
    {"arial", FontFamily::LiberationSans, true, false},
    {"system", FontFamily::LiberationSans, false, false},
    {"small fonts", FontFamily::LiberationSans, false, false},
    {"verdana", FontFamily::DejaVuSans, true, false},
    {"arial black", FontFamily::DejaVuSans, true, true},
    {"times new roman", FontFamily::LiberationSerif, true, false},
    {"ms serif", FontFamily::LiberationSerif, false, false},
    {"courier new", FontFamily::LiberationMono, true, false},
    {"courier", FontFamily::LiberationMono, false, false},
    {"lucida console", FontFamily::DejaVuSansMono, true, false},
    {"fixedsys", FontFamily::DejaVuSansMono, false, false},
    {"terminal", FontFamily::DejaVuSansMono, false, false},
    // Marlett's one use, the close cross, is drawn by the kit itself; the name still maps somewhere.
    {"marlett", FontFamily::LiberationSans, true, false},
};

// A function-local static is built on first use, so the slot already holds an engine for code
// running during static initialisation.
std::shared_ptr<FontEngine>& EngineSlot() {
    static std::shared_ptr<FontEngine> engine = std::make_shared<FixedMetricFontEngine>();
    return engine;
}

bool Blank(char32_t c) { return c == U' ' || c == 0xA0 || c == U'\t'; }

class FixedMetricFont : public FontInstance {
public:
    FixedMetricFont(const LOGFONT& lf) {
        int size = EmSizeOf(lf);
        // A positive height is a cell height, so sizes are tried downwards and the first that fits
        // is the largest. For 16, size 16 needs 13 + 4 = 17 and fails; size 15 needs 12 + 3 = 15
        // and is taken. For height 1 nothing fits and the size stays 1.
        if (lf.lfHeight > 0) {
            // The largest em size whose cell height fits.
            size = 1;
            for (int s = lf.lfHeight; s >= 1; --s)
                if (Ceil(8 * s) + Ceil(2 * s) <= lf.lfHeight) {
                    size = s;
                    break;
                }
        }
        FaceChoice face = MapFace(lf);
        // Sizes are passed in tenths: size 11 gives advance 7, ascent 9 and descent 3, hence
        // height 12 and internal leading 1.
        advance_ = Ceil(6 * size);
        tm_.tmAscent = Ceil(8 * size);
        tm_.tmDescent = Ceil(2 * size);
        tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
        tm_.tmInternalLeading = tm_.tmHeight - size;
        tm_.tmAveCharWidth = advance_;
        tm_.tmMaxCharWidth = advance_;
        tm_.tmWeight = face.bold ? FW_BOLD : FW_NORMAL;
        tm_.tmItalic = lf.lfItalic;
        tm_.tmUnderlined = lf.lfUnderline;
        tm_.tmStruckOut = lf.lfStrikeOut;
        // The pitch flag follows the mapped face, not the advances, which are equal for all
        // characters here.
        tm_.tmPitchAndFamily = (face.fixedPitch ? 0 : TMPF_FIXED_PITCH) | (face.trueType ? TMPF_TRUETYPE : 0);
    }

    const TEXTMETRIC& Metrics() const override { return tm_; }
    int Advance(char32_t) const override { return advance_; }
    int UnderlineOffset() const override { return 1; }
    // Negative because offsets grow downwards from the baseline: ascent 9 gives -4.
    int StrikeOutOffset() const override { return -(tm_.tmAscent / 2); }
    int LineThickness() const override { return 1; }

    // The mask depends only on whether the character is blank and on the angle, so all inked
    // characters share one entry per escapement. The lock is held while a mask is built, so two
    // threads cannot build the same one.
    const GlyphMask& Glyph(char32_t c, int escapement) const override {
        std::lock_guard lock(mutex_);
        auto key = std::make_pair(Blank(c), escapement);
        auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
        GlyphMask m;
        if (!Blank(c)) {
            // The box [0, advance - 1) x [-ascent, 0); rotated, a pixel is ink when its centre lies in it.
            double a = escapement * M_PI / 1800.0, cs = std::cos(a), sn = std::sin(a);
            int w = advance_ - 1, h = tm_.tmAscent;
            // No corner of the box is farther from the pen position than w + h, so a canvas
            // reaching that far each way holds it at any angle. Size 11 has w = 6 and h = 9,
            // giving reach 16 and a 32 x 32 canvas.
            int reach = w + h + 1;
            m.left = -reach;
            m.top = -reach;
            m.width = m.height = 2 * reach;
            m.bits.assign(std::size_t(m.width) * m.height, 0);
            for (int y = 0; y < m.height; ++y)
                for (int x = 0; x < m.width; ++x) {
                    double px = m.left + x + 0.5, py = m.top + y + 0.5;
                    // Turns the pixel centre back into the unrotated box instead of rotating the
                    // box forwards, which leaves no holes. At escapement 900, u is -py, so the
                    // text runs upwards.
                    double u = px * cs - py * sn, v = px * sn + py * cs;
                    if (u >= 0 && u < w && v >= -h && v < 0) m.bits[std::size_t(y) * m.width + x] = 1;
                }
            Trim(m);
        }
        // Map nodes do not move when others are added, so the returned reference outlives later
        // insertions. Blanks are cached too, as an empty mask.
        return cache_.emplace(key, std::move(m)).first->second;
    }

private:
    // Rounds up in whole numbers, free of floating-point error: 66 gives 7 and 60 gives 6. Meant
    // for values of zero or more.
    static int Ceil(int tenths) { return (tenths + 9) / 10; }

    static void Trim(GlyphMask& m) {
        // The bounds start inverted, so x1 is still -1 after the scan if no pixel has ink.
        int x0 = m.width, y0 = m.height, x1 = -1, y1 = -1;
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                if (m.bits[std::size_t(y) * m.width + x]) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        GlyphMask t;
        // Without ink the result stays an empty mask. This happens at size 1, where the advance is
        // 1 and the box has no width.
        if (x1 >= 0) {
            // The offset moves by the columns cut off, so the ink keeps its place relative to the
            // pen position.
            t.left = m.left + x0;
            t.top = m.top + y0;
            t.width = x1 - x0 + 1;
            t.height = y1 - y0 + 1;
            t.bits.resize(std::size_t(t.width) * t.height);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    t.bits[std::size_t(y) * t.width + x] = m.bits[std::size_t(y + y0) * m.width + x + x0];
        }
        m = std::move(t);
    }

    TEXTMETRIC tm_;
    int advance_ = 1;
    // Mutable because Glyph is const, yet has to lock and to fill the cache.
    mutable std::mutex mutex_;
    mutable std::map<std::pair<bool, int>, GlyphMask> cache_;
};

}  // namespace

FaceChoice MapFace(const LOGFONT& lf) {
    FaceChoice f;
    f.bold = lf.lfWeight >= 600;
    f.italic = lf.lfItalic;
    std::string name = plat::LowerCase(plat::Trim(lf.lfFaceName));
    bool known = false;
    for (const NamedFace& n : kFaces)
        if (name == n.name) {
            f.family = n.family;
            f.trueType = n.trueType;
            if (n.forceBold) f.bold = true;
            known = true;
            break;
        }
    if (!known) {
        // The low two bits hold the pitch and the high four the family. Fixed pitch is tested
        // first, so FIXED_PITCH with FF_ROMAN still gives the monospaced face.
        int pitch = lf.lfPitchAndFamily & 0x3, family = lf.lfPitchAndFamily & 0xF0;
        if (pitch == FIXED_PITCH || family == FF_MODERN)
            f.family = FontFamily::LiberationMono;
        else if (family == FF_ROMAN)
            f.family = FontFamily::LiberationSerif;
        else
            f.family = FontFamily::LiberationSans;
    }
    // Taken from the chosen family, not the request, so "courier new" is fixed whatever pitch was
    // asked for.
    f.fixedPitch = f.family == FontFamily::LiberationMono || f.family == FontFamily::DejaVuSansMono;
    return f;
}

std::string FontFilePath(FontFamily family, bool bold, bool italic) {
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const char* style = bold ? (italic ? "BoldItalic" : "Bold") : (italic ? "Italic" : "Regular");
    // DejaVu's regular files carry no style suffix and its slanted ones say Oblique, so it needs
    // names of its own: DejaVuSans.ttf beside LiberationSans-Regular.ttf.
    const char* dvStyle = bold ? (italic ? "-BoldOblique" : "-Bold") : (italic ? "-Oblique" : "");
    switch (family) {
        case FontFamily::LiberationSans: return liberation + "LiberationSans-" + style + ".ttf";
        case FontFamily::LiberationSerif: return liberation + "LiberationSerif-" + style + ".ttf";
        case FontFamily::LiberationMono: return liberation + "LiberationMono-" + style + ".ttf";
        case FontFamily::DejaVuSans: return dejavu + "DejaVuSans" + dvStyle + ".ttf";
        case FontFamily::DejaVuSansMono: return dejavu + "DejaVuSansMono" + dvStyle + ".ttf";
    }
    return {};
}

// Bit 0 of the style selects bold and bit 1 italic, so each family lists regular, bold, italic and
// bold italic, 20 paths in all.
std::vector<std::string> PinnedFontFiles() {
    std::vector<std::string> out;
    for (FontFamily f : {FontFamily::LiberationSans, FontFamily::LiberationSerif, FontFamily::LiberationMono,
                         FontFamily::DejaVuSans, FontFamily::DejaVuSansMono})
        for (int style = 0; style < 4; ++style) out.push_back(FontFilePath(f, style & 1, style & 2));
    return out;
}

// Looks at the disk on every call. A directory under an expected name counts as missing.
std::vector<std::string> MissingFontFiles() {
    std::vector<std::string> out;
    for (auto& p : PinnedFontFiles())
        if (!std::filesystem::is_regular_file(p)) out.push_back(p);
    return out;
}

// These must stay in step with the two folders built into FontFilePath.
std::vector<std::string> PinnedFontFolders() {
    return {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2"};
}

// Only the sign is dropped. A positive height comes back as it is, and fitting it to a cell is
// left to the font, as FixedMetricFont does.
int EmSizeOf(const LOGFONT& lf) {
    if (lf.lfHeight == 0) return 11;
    return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

void SetFontEngine(std::shared_ptr<FontEngine> engine) {
    // Null restores the fixed-metric engine, so the slot is never empty. The new engine is in
    // place before the opened fonts are dropped, so reopening reaches the new one.
    EngineSlot() = engine ? std::move(engine) : std::make_shared<FixedMetricFontEngine>();
    detail::ForgetOpenedFonts();
}

// The reference is good only while that engine is installed; fetch it again after SetFontEngine.
FontEngine& CurrentFontEngine() { return *EngineSlot(); }

// Each call makes a new instance with its own glyph cache.
std::shared_ptr<const FontInstance> FixedMetricFontEngine::Open(const LOGFONT& lf) {
    return std::make_shared<FixedMetricFont>(lf);
}

}  // namespace gdi
