// Screen metrics of the library (process-wide): the pixel sizes of characters,
// cell margins, default column widths and row heights, and the conversions
// between pixels, points, characters and the column units of the file.
#pragma once

namespace xls {

// Computed from the screen's pixels per inch; the library uses 96 unless a
// caller sets another resolution.

struct ScreenMetrics {
    double charWidth;        // pixels
    double cellMargin;       // pixels
    double widthFactor;      // characters per pixel, for widths under one character
    double pointFactor;      // points per pixel
    int defaultColumnWidth;  // pixels
    int defaultRowHeight;    // pixels
};

const ScreenMetrics& CurrentScreenMetrics();
void SetScreenPixelsPerInch(int pixelsPerInch);

double PixelsToCharWidth(double pixels);
double CharWidthToPixels(double chars);
int CharWidthToColinfoUnits(double chars);
double ColinfoUnitsToCharWidth(double units);
double PixelsToPoints(double pixels);
double PointsToPixels(double points);

// Rounds to the nearest integer, halves to even.
long long RoundHalfEven(double value);

}  // namespace xls
