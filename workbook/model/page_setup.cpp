/*
 * Copies the print settings of one page setup onto another, member by member.
 */
#include "workbook/model/page_setup.h"

namespace xls {

// Sheet is the one member left out, so the target stays with its own sheet. The list is written by
// hand: a setting added to the class is not carried over until it gets a line here.
void TPageSetup::Assign(const TPageSetup& other) {
    // Unlike the assignments below, this adds to what is there, so a target meant to end with the
    // same print area must start with none.
    PrintArea.AddAll(other.PrintArea);
    TitleRow1 = other.TitleRow1;
    TitleRow2 = other.TitleRow2;
    TitleCol1 = other.TitleCol1;
    TitleCol2 = other.TitleCol2;
    PaperSize = other.PaperSize;
    UseScale = other.UseScale;
    Scale = other.Scale;
    StartPage = other.StartPage;
    FitWidth = other.FitWidth;
    FitHeight = other.FitHeight;
    LeftToRight = other.LeftToRight;
    Portrait = other.Portrait;
    HeaderMargin = other.HeaderMargin;
    FooterMargin = other.FooterMargin;
    TopMargin = other.TopMargin;
    BottomMargin = other.BottomMargin;
    LeftMargin = other.LeftMargin;
    RightMargin = other.RightMargin;
    BlackAndWhite = other.BlackAndWhite;
    Draft = other.Draft;
    PrintGridLines = other.PrintGridLines;
    PrintHeadings = other.PrintHeadings;
    CenterHorizontally = other.CenterHorizontally;
    CenterVertically = other.CenterVertically;
    HeaderCenter = other.HeaderCenter;
    HeaderRight = other.HeaderRight;
    HeaderLeft = other.HeaderLeft;
    FooterCenter = other.FooterCenter;
    FooterRight = other.FooterRight;
    FooterLeft = other.FooterLeft;
    SummaryRowsAbove = other.SummaryRowsAbove;
    SummaryColumnsLeft = other.SummaryColumnsLeft;
}

}  // namespace xls
