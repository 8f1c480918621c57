/*
 * Converts widths and heights between pixels, points, characters and column units from one shared
 * set of metrics, so a change of resolution affects every later conversion.
 */
#include "workbook/model/screen_metrics.h"

#include <cmath>

namespace xls {

namespace {
constexpr ScreenMetrics k96Dpi{7, 5, 0.0834, 0.75, 64, 17};
constexpr ScreenMetrics kOtherDpi{9, 7, 0.0626, 0.6, 80, 22};
ScreenMetrics gMetrics = k96Dpi;

}  // namespace

long long RoundHalfEven(double value) {
    // Round-to-nearest-even is the floating-point environment's default mode.
    return static_cast<long long>(std::nearbyint(value));
}

const ScreenMetrics& CurrentScreenMetrics() { return gMetrics; }
void SetScreenPixelsPerInch(int pixelsPerInch) { gMetrics = pixelsPerInch == 96 ? k96Dpi : kOtherDpi; }

// At 96 pixels per inch one character takes 7 + 5 = 12 pixels, so 64 pixels give (64 - 5) / 7 =
// 8.43 characters.
double PixelsToCharWidth(double pixels) {
    return pixels > 11 ? (pixels - gMetrics.cellMargin) / gMetrics.charWidth : pixels * gMetrics.widthFactor;
}
double CharWidthToPixels(double chars) {
    return chars >= 1 ? chars * gMetrics.charWidth + gMetrics.cellMargin : chars / gMetrics.widthFactor;
}
// One character at 96 pixels per inch gives 12 / 7 * 256 = 438.86, stored as 439.
int CharWidthToColinfoUnits(double chars) {
    return static_cast<int>(RoundHalfEven(CharWidthToPixels(chars) / gMetrics.charWidth * 256));
}
double ColinfoUnitsToCharWidth(double units) { return PixelsToCharWidth(units / 256 * gMetrics.charWidth); }
double PixelsToPoints(double pixels) { return pixels * gMetrics.pointFactor; }
double PointsToPixels(double points) { return points / gMetrics.pointFactor; }

}  // namespace xls
