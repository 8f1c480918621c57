// Print settings of a sheet.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/common/rectangles.h"

namespace xls {

class TSheet;

class TPageSetup {
public:
    explicit TPageSetup(TSheet* sheet) : Sheet(sheet) {}

    // Takes over every setting; the print area's rectangles are appended.
    void Assign(const TPageSetup& other);

    TSheet* Sheet;
    TRangeRects PrintArea;   // no rectangles: no print area
    std::int32_t TitleRow1 = -1, TitleRow2 = -1;  // rows repeated on each page; -1 none
    std::int32_t TitleCol1 = -1, TitleCol2 = -1;  // columns repeated on each page; -1 none
    std::uint8_t PaperSize = 0;                    // BIFF8 paper size code
    bool UseScale = true;                          // false: fit to FitWidth x FitHeight pages
    std::uint16_t Scale = 100;                     // percent
    std::int16_t StartPage = -1;                   // -1 automatic
    std::uint16_t FitWidth = 1, FitHeight = 1;
    bool LeftToRight = false;
    bool Portrait = true;
    double HeaderMargin = 0.5, FooterMargin = 0.5;  // inches
    double TopMargin = 1.0, BottomMargin = 1.0;
    double LeftMargin = 0.8, RightMargin = 0.8;
    bool BlackAndWhite = false, Draft = false, PrintGridLines = false, PrintHeadings = false;
    bool CenterHorizontally = false, CenterVertically = false;
    std::u16string HeaderCenter, HeaderRight, HeaderLeft;
    std::u16string FooterCenter, FooterRight, FooterLeft;
    bool SummaryRowsAbove = false, SummaryColumnsLeft = false;
};

}  // namespace xls
