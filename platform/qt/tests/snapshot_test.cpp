// Reviewed snapshots: the DrawFrameControl pictures, rotated text and a DrawText table with the Qt
// engine on the pinned fonts. They guard against regressions; the rules themselves are tested with
// hand-drawn grids in platform/gdi/tests.
#include "platform/qt/tests/qt_test_util.h"

using namespace gdi;
using namespace kvtest;

namespace {

// Draws frame controls, rotated strings and DrawText formats, each set on one Canvas, and compares
// the finished surface with a stored picture. Every cell, angle and row has a fixed place, so a
// change to one shows up in the image as a local difference. Brushes are deleted by the test that
// created them, while the fonts are released by SelectFont.
TEST(Snapshots, FrameControlPictures) {
    const unsigned checkStates[] = {0, DFCS_CHECKED, DFCS_INACTIVE, DFCS_CHECKED | DFCS_INACTIVE, DFCS_PUSHED,
                                    DFCS_CHECKED | DFCS_PUSHED, DFCS_CHECKED | DFCS_BUTTON3STATE};
    const unsigned scrollStates[] = {DFCS_SCROLLUP, DFCS_SCROLLDOWN, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT,
                                     DFCS_SCROLLCOMBOBOX, DFCS_SCROLLDOWN | DFCS_PUSHED,
                                     DFCS_SCROLLDOWN | DFCS_INACTIVE};
    const unsigned captionStates[] = {DFCS_CAPTIONCLOSE, DFCS_CAPTIONMIN, DFCS_CAPTIONMAX, DFCS_CAPTIONRESTORE,
                                      DFCS_CAPTIONCLOSE | DFCS_PUSHED, DFCS_CAPTIONCLOSE | DFCS_INACTIVE};
    Canvas cv(7 * 20 + 4, 5 * 20 + 4);
    HBRUSH face = CreateSolidBrush(RGB(200, 220, 240));  // in no picture, so every edge shows
    FillRect(cv.dc(), {0, 0, 7 * 20 + 4, 5 * 20 + 4}, face);
    DeleteObject(face);
    // Cells are 17 pixels square on a 20-pixel pitch with a 4-pixel margin: cell(6, 4) is {124,
    // 84, 141, 101}, inside the 144 by 104 canvas.
    auto cell = [](int col, int row) { return RECT{4 + col * 20, 4 + row * 20, 4 + col * 20 + 17, 4 + row * 20 + 17}; };
    for (int i = 0; i < 7; ++i) {
        RECT r = cell(i, 0);
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, DFCS_BUTTONCHECK | checkStates[i]);
        r = cell(i, 1);
        // DFCS_BUTTON3STATE is a button kind like DFCS_BUTTONRADIO, not a state, so it is masked
        // out here. That would leave column 6 a plain checked radio button equal to column 1;
        // DFCS_TRANSPARENT makes it a case of its own.
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, DFCS_BUTTONRADIO | (checkStates[i] & ~DFCS_BUTTON3STATE) |
                                                     (i == 6 ? DFCS_TRANSPARENT : 0));
        r = cell(i, 2);
        DrawFrameControl(cv.dc(), r, DFC_SCROLL, scrollStates[i]);
    }
    for (int i = 0; i < 6; ++i) {
        RECT r = cell(i, 3);
        // Caption buttons are drawn wider than tall, 17 by 14.
        r.bottom -= 3;
        DrawFrameControl(cv.dc(), r, DFC_CAPTION, captionStates[i]);
    }
    const unsigned pushStates[] = {DFCS_BUTTONPUSH, DFCS_BUTTONPUSH | DFCS_PUSHED, DFCS_BUTTONPUSH | DFCS_FLAT};
    for (int i = 0; i < 3; ++i) {
        RECT r = cell(i, 4);
        DrawFrameControl(cv.dc(), r, DFC_BUTTON, pushStates[i]);
    }
    ExpectSnapshot(cv.surface(), "frame_controls");
}

TEST(Snapshots, RotatedText) {
    Canvas cv(220, 220);
    // Tenths of a degree, in steps of 45° round the full circle.
    const int angles[] = {0, 450, 900, 1350, 1800, 2250, 2700, 3150};
    SetBkMode(cv.dc(), TRANSPARENT);
    for (int a : angles) {
        LOGFONT lf = Font("Arial", -13, FW_NORMAL, a);
        lf.lfUnderline = a == 0;
        // Scoped to the loop body, so each font is deselected and deleted before the next angle
        // selects its own.
        SelectFont f(cv.dc(), lf);
        SetTextColor(cv.dc(), a == 0 ? RGB(0, 0, 0) : RGB(0, 0, 160));
        // All eight strings start at the same point; the two leading blanks keep their letters
        // from piling up there.
        TextOut(cv.dc(), 110, 110, "  Пролёт 120 м");
    }
    // An opaque rotated cell.
    SelectFont f(cv.dc(), Font("Times New Roman", -13, FW_BOLD, 300));
    // With OPAQUE the text's cell is filled with the background colour, so the picture also
    // records the shape of the turned cell.
    SetBkMode(cv.dc(), OPAQUE);
    SetBkColor(cv.dc(), RGB(255, 255, 160));
    SetTextColor(cv.dc(), RGB(160, 0, 0));
    TextOut(cv.dc(), 10, 210, "Opaque 30°");
    ExpectSnapshot(cv.surface(), "rotated_text");
}

TEST(Snapshots, DrawTextTable) {
    struct Row {
        const char* text;
        unsigned format;
    };
    const Row rows[] = {
        {"Left &aligned", DT_SINGLELINE | DT_VCENTER},
        {"Centred && more", DT_SINGLELINE | DT_VCENTER | DT_CENTER},
        {"Right-aligned", DT_SINGLELINE | DT_VCENTER | DT_RIGHT},
        {"Сечение провода, мм² — end ellipsis", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS},
        {"word ellipsis cuts whole words of this line here", DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS},
        {"C:\\Projects\\Kelvarin\\crossings\\river.kvc", DT_SINGLELINE | DT_VCENTER | DT_PATH_ELLIPSIS},
        {"Tab\tstops\tevery 8 widths", DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS},
        {"Word break wraps this line at blanks, Пролёт переход", DT_WORDBREAK},
    };
    const int w = 180, h = 20;
    // Seven rows of 20 and the word-break row of 40, each followed by a gap of 4, end at 216,
    // which is the canvas height.
    Canvas cv(w + 8, 8 * (h + 4) + 4 + 20);
    SelectFont f(cv.dc(), Font("MS Sans Serif", -11));
    HBRUSH frame = CreateSolidBrush(ColorToRGB(clBtnShadow));
    SetBkMode(cv.dc(), TRANSPARENT);
    int y = 4;
    for (const Row& r : rows) {
        RECT box{4, y, 4 + w, y + (r.format & DT_WORDBREAK ? h + 20 : h)};
        FrameRect(cv.dc(), box, frame);
        // The inset keeps the text off the frame, so clipping and ellipses are measured against
        // 176 pixels rather than 180.
        RECT inner{box.left + 2, box.top + 1, box.right - 2, box.bottom - 1};
        DrawText(cv.dc(), r.text, -1, inner, r.format);
        y = box.bottom + 4;
    }
    DeleteObject(frame);
    ExpectSnapshot(cv.surface(), "draw_text_table");
}

}  // namespace
