// Regions: sets of whole pixels kept as y-x bands of half-open rectangles, and the one polygon scan
// converter that Polygon, polygon regions and hit tests share (platform/docs/gui-layer.md §2.2, §2.3).
#pragma once

#include <functional>
#include <vector>

#include "platform/gdi/types.h"

namespace gdi {

class Region {
public:
    struct Span {
        int x0, x1;  // x0 <= x < x1
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Band {
        int top, bottom;  // top <= y < bottom
        std::vector<Span> spans;  // sorted, disjoint, not touching
        friend bool operator==(const Band&, const Band&) = default;
    };

    Region() = default;
    explicit Region(const RECT& r);
    // Exactly the pixels Polygon fills with a null pen under the fill mode.
    static Region FromPolygon(const POINT* points, int count, int fillMode);
    static Region Combine(const Region& a, const Region& b, int mode);

    bool Empty() const { return bands_.empty(); }
    RECT Box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    void Offset(int dx, int dy);
    const std::vector<Band>& Bands() const { return bands_; }
    std::vector<RECT> Rects() const;
    // The band holding row y, or null.
    const Band* BandAt(int y) const;
    friend bool operator==(const Region&, const Region&) = default;

private:
    void Append(int top, int bottom, std::vector<Span>&& spans);
    std::vector<Band> bands_;
};

// Scan conversion of a closed polygon (declared model, §2.3 rule 6): pixel (x, y) is covered when the
// integer point (x, y) is inside by the fill mode. On row y an edge from y0 to y1 (y0 < y1) counts for
// y0 <= y < y1, horizontal edges never; between crossings xa < xb the pixels ceil(xa) .. ceil(xb) - 1 are
// covered. Calls span(y, x0, x1) for each covered run x0 <= x < x1, rows top to bottom.
void ScanPolygon(const POINT* points, int count, int fillMode,
                 const std::function<void(int y, int x0, int x1)>& span);

}  // namespace gdi
