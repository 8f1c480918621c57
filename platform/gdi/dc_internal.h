// Internal: the handle tables, DC records and the span painter that the GDI sources share.
// Not part of the folder's interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi::detail {

struct Object {
    int type = 0;  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION
    bool stock = false;
    LOGPEN pen;
    int brushStyle = BS_SOLID;
    COLORREF brushColour = 0;
    std::shared_ptr<const Surface> pattern;  // 8 x 8
    LOGFONT font;
    std::shared_ptr<const FontInstance> fontInstance;  // opened on first use
    std::unique_ptr<Surface> bitmap;
    Region region;
};

struct State {
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;  // memory DCs
    COLORREF text = 0x000000;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    unsigned align = TA_LEFT | TA_TOP;
    POINT pos{0, 0};
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT brushOrg{0, 0};
    int fillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    std::optional<Region> appClip;  // surface coordinates
};

struct DC {
    bool memory = false;
    Surface* external = nullptr;  // surface DCs
    POINT origin{0, 0};           // surface position of device (0, 0)
    Region systemClip;            // surface coordinates (surface DCs)
    State st;
    std::vector<State> saved;
    Region effective;
    bool effectiveValid = false;
    std::shared_ptr<Recording> recording;
    int recordDepth = 0;
};

Object* Obj(HGDIOBJ h);
Object* Obj(HGDIOBJ h, int type);
DC* Dc(HDC h);
Surface* SurfaceOf(DC& dc);
const Region& EffectiveClip(DC& dc);
void InvalidateClip(DC& dc);

// Logical -> surface coordinates.
inline int SX(const DC& dc, int x) { return x - dc.st.windowOrg.x + dc.st.viewportOrg.x + dc.origin.x; }
inline int SY(const DC& dc, int y) { return y - dc.st.windowOrg.y + dc.st.viewportOrg.y + dc.origin.y; }
// Logical -> device coordinates of the DC (the space of pattern and focus-rectangle phase).
inline int DX(const DC& dc, int x) { return x - dc.st.windowOrg.x + dc.st.viewportOrg.x; }
inline int DY(const DC& dc, int y) { return y - dc.st.windowOrg.y + dc.st.viewportOrg.y; }

// What a span is painted with: one colour, or an 8 x 8 pattern sampled in device coordinates.
struct Paint {
    COLORREF colour = 0;
    const Surface* pattern = nullptr;
    COLORREF zero = 0;  // monochrome pattern: colour of 0 (text colour)
    COLORREF one = 0;   // monochrome pattern: colour of 1 (background colour)
    int phaseX = 0;     // device x of pattern column 0 in surface coordinates
    int phaseY = 0;
    int rop2 = R2_COPYPEN;
};
Paint PenPaint(DC& dc);
// Nothing to paint for a null brush.
std::optional<Paint> BrushPaint(DC& dc, HBRUSH brush);
// Paints surface pixels x0 <= x < x1 of row y, cut by the effective clip.
void PaintSpan(DC& dc, int y, int x0, int x1, const Paint& p);
void PaintPixel(DC& dc, int x, int y, const Paint& p);
void PaintRegion(DC& dc, const Region& rgn, const Paint& p);  // surface coordinates

// The line rule of §2.3 rule 2 on surface coordinates, excluding the end pixel.
void DrawLine(DC& dc, int x0, int y0, int x1, int y1, const Paint& p, int width, int style);
// Polygon fill by the shared scan converter, in surface coordinates.
void FillPolygon(DC& dc, const std::vector<POINT>& surfacePoints, int fillMode, const Paint& p);

// Recording: a guard that logs a call only at the outermost level. The call's text is made only while
// the DC records: drawing does not pay for it otherwise.
class Record {
public:
    template <class Describe>
    Record(DC& dc, Describe&& describe) : dc_(dc) {
        if (dc_.recording && dc_.recordDepth == 0) Note(std::forward<Describe>(describe)());
        ++dc_.recordDepth;
    }
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

private:
    void Note(std::string call);
    DC& dc_;
};
std::string Hex(COLORREF c);
std::string RectText(const RECT& r);

// The opened font of the DC's current font.
const FontInstance& DCFont(DC& dc);
const LOGFONT& DCLogFont(DC& dc);

}  // namespace gdi::detail
