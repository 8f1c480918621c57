// Regions as y-x bands and the polygon scan converter.
#include "platform/gdi/region.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace gdi {

namespace {

// Does set arithmetic on pixel areas and turns polygons into pixel runs. A region is a list of
// bands sorted by y, each with sorted x spans, and results are built top to bottom through Append,
// which joins equal neighbours. That gives one form per pixel set, so Kind and the defaulted
// equality can look at structure alone. Polygons pass through ScanPolygon, whose runs FromPolygon
// gathers row by row.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b, r = a % b;
    // C++ division truncates toward zero, which is already the ceiling for a negative quotient: -7
    // / 2 gives -3. Only a positive remainder needs the step up, as in 7 / 2, where 3 becomes 4.
    return (r != 0 && r > 0) ? q + 1 : q;
}

bool Apply(int mode, bool a, bool b) {
    switch (mode) {
        case RGN_AND: return a && b;
        case RGN_OR: return a || b;
        case RGN_XOR: return a != b;
        case RGN_DIFF: return a && !b;
        default: return a;  // RGN_COPY
    }
}

// Cuts the x axis at every span edge of both lists. Between two neighbouring cuts membership
// cannot change, so testing the left cut decides the whole piece. With a = [0,10), b = [4,6) and
// RGN_DIFF the cuts are 0, 4, 6, 10 and the result is [0,4), [6,10). A null list counts as
// covering nothing.
std::vector<Region::Span> CombineSpans(const std::vector<Region::Span>* a, const std::vector<Region::Span>* b,
                                       int mode) {
    std::vector<int> xs;
    for (auto* list : {a, b})
        if (list)
            for (auto& s : *list) {
                xs.push_back(s.x0);
                xs.push_back(s.x1);
            }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    auto inside = [](const std::vector<Region::Span>* list, int x) {
        if (!list) return false;
        // Finds the first span ending right of x, which relies on the spans being sorted and
        // disjoint; x is inside only if that span has also started.
        auto it = std::upper_bound(list->begin(), list->end(), x,
                                   [](int v, const Region::Span& s) { return v < s.x1; });
        return it != list->end() && it->x0 <= x;
    };
    std::vector<Region::Span> out;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        if (!Apply(mode, inside(a, xs[i]), inside(b, xs[i]))) continue;
        // Joins touching pieces, so RGN_OR of the same two lists yields one span [0,10) instead of
        // three.
        if (!out.empty() && out.back().x1 == xs[i])
            out.back().x1 = xs[i + 1];
        else
            out.push_back({xs[i], xs[i + 1]});
    }
    return out;
}

}  // namespace

Region::Region(const RECT& r) {
    if (!r.Empty()) bands_.push_back({r.top, r.bottom, {{r.left, r.right}}});
}

// Bands must arrive in ascending y without overlap, since only the last one is checked for
// merging. Empty rows are dropped here, so every stored band has at least one span.
void Region::Append(int top, int bottom, std::vector<Span>&& spans) {
    if (spans.empty() || top >= bottom) return;
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back({top, bottom, std::move(spans)});
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY) return a;
    // What a window's update and clip regions mostly meet, answered without the band merge: an empty
    // operand, and a rectangle that holds the other operand whole.
    if (mode == RGN_AND || mode == RGN_OR) {
        // With an empty operand, AND is empty and OR is the other operand. Handling this first
        // also keeps the all-zero box of an empty region out of the containment test below.
        if (a.Empty() || b.Empty()) return mode == RGN_AND ? Region() : (a.Empty() ? b : a);
        auto holds = [](const Region& rect, const Region& other) {
            // Only a single rectangle fills its whole box, so the box comparison proves
            // containment only for a simple region; the other operand may have any shape.
            if (rect.Kind() != SIMPLEREGION) return false;
            const RECT outer = rect.Box(), inner = other.Box();
            return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                   inner.bottom <= outer.bottom;
        };
        if (holds(a, b)) return mode == RGN_AND ? b : a;
        if (holds(b, a)) return mode == RGN_AND ? a : b;
    }
    std::vector<int> ys;
    for (auto* r : {&a, &b})
        for (auto& band : r->bands_) {
            ys.push_back(band.top);
            ys.push_back(band.bottom);
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    Region out;
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
        // Every band edge is in ys, so the row ys[i] stands for all rows up to ys[i + 1].
        const Band* ba = a.BandAt(ys[i]);
        const Band* bb = b.BandAt(ys[i]);
        if (!ba && !bb) continue;
        out.Append(ys[i], ys[i + 1], CombineSpans(ba ? &ba->spans : nullptr, bb ? &bb->spans : nullptr, mode));
    }
    return out;
}

// Binary search over the sorted bands; a row in a gap between bands gives null. The pointer refers
// into bands_, so changing or destroying the region invalidates it.
const Region::Band* Region::BandAt(int y) const {
    auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
    if (it == bands_.end() || it->top > y) return nullptr;
    return &*it;
}

RECT Region::Box() const {
    if (bands_.empty()) return {};
    // Sorted bands give top and bottom directly, but the left and right extremes can lie in any
    // band and need the loop.
    RECT r{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
    for (auto& b : bands_) {
        r.left = std::min(r.left, b.spans.front().x0);
        r.right = std::max(r.right, b.spans.back().x1);
    }
    return r;
}

int Region::Kind() const {
    if (bands_.empty()) return NULLREGION;
    return (bands_.size() == 1 && bands_[0].spans.size() == 1) ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::Contains(int x, int y) const {
    const Band* b = BandAt(y);
    if (!b) return false;
    for (auto& s : b->spans)
        if (x >= s.x0 && x < s.x1) return true;
    return false;
}

bool Region::Intersects(const RECT& r) const {
    if (r.Empty()) return false;
    return !Combine(*this, Region(r), RGN_AND).Empty();
}

// Moving everything by the same amount keeps order, gaps and merged bands intact, so nothing has
// to be rebuilt.
void Region::Offset(int dx, int dy) {
    for (auto& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (auto& s : b.spans) {
            s.x0 += dx;
            s.x1 += dx;
        }
    }
}

std::vector<RECT> Region::Rects() const {
    std::vector<RECT> out;
    for (auto& b : bands_)
        for (auto& s : b.spans) out.push_back({s.x0, b.top, s.x1, b.bottom});
    return out;
}

Region Region::FromPolygon(const POINT* points, int count, int fillMode) {
    // Rows arrive top to bottom; each row becomes a one-pixel band that Append merges with equal neighbours.
    Region out;
    // INT_MIN marks that no row has been started, so the first flush appends nothing.
    int row = INT_MIN;
    std::vector<Span> spans;
    auto flush = [&] {
        if (row != INT_MIN) {
            std::vector<Span> merged;
            for (auto& s : spans) {
                // Runs of a row come in ascending x but may touch, as [0,5) and [5,8) do; they
                // must become [0,8) to keep the spans of a band apart.
                if (!merged.empty() && merged.back().x1 >= s.x0)
                    merged.back().x1 = std::max(merged.back().x1, s.x1);
                else
                    merged.push_back(s);
            }
            out.Append(row, row + 1, std::move(merged));
        }
        spans.clear();
    };
    ScanPolygon(points, count, fillMode, [&](int y, int x0, int x1) {
        if (y != row) {
            flush();
            row = y;
        }
        spans.push_back({x0, x1});
    });
    // A row is otherwise flushed only when the next one begins, so the last row needs this call.
    flush();
    return out;
}

void ScanPolygon(const POINT* points, int count, int fillMode,
                 const std::function<void(int y, int x0, int x1)>& span) {
    if (count < 3) return;
    struct Edge {
        std::int64_t x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    int ymin = INT_MAX, ymax = INT_MIN;
    for (int i = 0; i < count; ++i) {
        POINT a = points[i], b = points[(i + 1) % count];
        if (a.y == b.y) continue;  // horizontal edges never count
        // Edges are stored pointing down, which keeps dy positive as CeilDiv requires; dir
        // remembers the original direction for the winding count.
        if (a.y < b.y)
            edges.push_back({a.x, a.y, b.x, b.y, 1});
        else
            edges.push_back({b.x, b.y, a.x, a.y, -1});
        ymin = std::min({ymin, a.y, b.y});
        ymax = std::max({ymax, a.y, b.y});
    }
    struct Crossing {
        std::int64_t cx;  // ceil of the exact crossing
        int dir;
    };
    std::vector<Crossing> xs;
    for (int y = ymin; y < ymax; ++y) {
        xs.clear();
        for (auto& e : edges) {
            // Leaving out the lower end makes a vertex between two descending edges count once,
            // not twice, so crossings on a row stay paired.
            if (y < e.y0 || y >= e.y1) continue;
            std::int64_t dy = e.y1 - e.y0;
            // Puts the crossing over the common denominator dy, in 64-bit integers, so no rounding
            // precedes the ceiling. The edge (0,0)-(3,2) on row 1 gives 3 / 2, so cx is 2.
            xs.push_back({CeilDiv(e.x0 * dy + (y - e.y0) * (e.x1 - e.x0), dy), e.dir});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.cx < b.cx; });
        if (fillMode == WINDING) {
            int winding = 0;
            std::int64_t start = 0;
            for (auto& c : xs) {
                int before = winding;
                winding += c.dir;
                // A run opens when the count leaves zero and closes when it returns. Crossings 0,
                // 2, 5, 8 with directions +1, +1, -1, -1 count 1, 2, 1, 0 and give the single run
                // [0,8).
                if (before == 0 && winding != 0) start = c.cx;
                if (before != 0 && winding == 0 && c.cx > start) span(y, int(start), int(c.cx));
            }
        } else {
            // Crossings pair up regardless of direction, so 0, 2, 5, 8 give [0,2) and [5,8); a
            // pair that rounds to the same column covers no pixel.
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
                if (xs[i + 1].cx > xs[i].cx) span(y, int(xs[i].cx), int(xs[i + 1].cx));
        }
    }
}

}  // namespace gdi
