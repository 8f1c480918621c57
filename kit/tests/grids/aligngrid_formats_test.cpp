// The aligned grid's format model: the lookup order of cell, column (fixed column), row (fixed row) and
// grid default; formats following their lines through insert, swap and sort; text transfer read back by
// Python's csv module; and the form data: the stored bytes of the catalogue's column formats read and
// written back byte for byte, the empty lists, the style byte of fonts, and the legacy properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid_test_util.h"
#include "platform/gdi/colors.h"
#include "platform/objects/filer.h"
#include "platform/objects/formvalue.h"

namespace {

using namespace ui;
using namespace kit;
using kitgridtest::GridFixture;

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The catalogue grid's PropCol as the form stores it: column 0 left-aligned with its font (colour
// clWindowText, height -11, "MS Sans Serif", default pitch, a style integer with bits above the style byte),
// columns 1 to 5 right-aligned.
std::string CatalogueColumns(int styleLowByte) {
    std::string b = Bytes({0x01, 0x02, 0x00, 0x02, 0x01, 0x02, 0x01, 0x02, 0x06, 0x04, 0x08, 0x00, 0x00, 0xFF,
                           0x02, 0xF5, 0x06, 0x0D});
    b += "MS Sans Serif";
    b += Bytes({0x02, 0x00, 0x04, styleLowByte, 0xCC, 0xEC, 0x18, 0x02, 0x00});
    for (int nn = 1; nn <= 5; ++nn) b += Bytes({0x02, nn, 0x02, 0x01, 0x02, 0x00, 0x02, 0x00});
    b += Bytes({0x00});
    return b;
}

form::Value Int(std::int64_t n) {
    form::Value v;
    v.kind = form::ValueKind::Integer;
    v.integer = n;
    return v;
}

class KitGridFormats : public GridFixture {
protected:
    // A grid read from a binary form with ColCount 6 and the given stored properties.
    TAlignGrid* ReadGrid(const std::vector<std::pair<std::string, std::string>>& props) {
        form::Object o;
        o.className = "TAlignGrid";
        o.name = "Grid" + std::to_string(++grids_);
        form::Property cc;
        cc.name = "ColCount";
        cc.value = Int(6);
        o.properties.push_back(cc);
        for (auto& [name, bytes] : props) {
            form::Property p;
            p.name = name;
            p.value = form::ParseBinaryValue(bytes, "grid.bin");
            o.properties.push_back(p);
        }
        auto* g = NewComponent<TAlignGrid>(form);
        ReadComponentBinary(*g, form::PrintBinary(o), "grid.bin");
        return g;
    }
    int grids_ = 0;
    // The value bytes of a property as the grid writes it ("" when not written).
    static std::string Written(TAlignGrid& g, const std::string& name) {
        form::Object o = form::ParseBinary(WriteComponentBinary(g), "out.bin");
        for (auto& p : o.properties)
            if (p.name == name) return form::PrintBinaryValue(p.value);
        return "";
    }
};

TEST_F(KitGridFormats, LookupOrderCellColumnRowDefaultAndFixedTables) {
    TAlignGrid* g = Add();
    g->SetColCount(4);
    g->SetRowCount(4);  // one fixed row and column
    struct Case {
        const char* what;
        std::function<void()> set;
        int col, row;
        TMyAlign expected;
    };
    // Each case adds to what the earlier ones set.
    const Case cases[] = {
        {"nothing set: the grid default", [] {}, 2, 2, kit::alLeft},
        {"grid default kit::alDefault reads left", [&] { g->SetAlignment(kit::alDefault); }, 2, 2, kit::alLeft},
        {"grid default", [&] { g->SetAlignment(kit::alCenter); }, 2, 2, kit::alCenter},
        {"row beats the default", [&] { g->SetRowAlignment(2, kit::alRight); }, 2, 2, kit::alRight},
        {"column beats the row", [&] { g->SetColAlignment(2, kit::alCenter); }, 2, 2, kit::alCenter},
        {"cell beats the column", [&] { g->SetCellAlignment(2, 2, kit::alLeft); }, 2, 2, kit::alLeft},
        {"an kit::alDefault cell passes on", [&] { g->SetCellAlignment(2, 2, kit::alDefault); }, 2, 2, kit::alCenter},
        {"fixed cell ignores column and row", [&] { g->SetColAlignment(0, kit::alRight); g->SetRowAlignment(2, kit::alRight); }, 0, 2, kit::alCenter},
        {"fixed row table", [&] { g->SetFixedRowAlignment(2, kit::alLeft); }, 0, 2, kit::alLeft},
        {"fixed column table beats fixed row", [&] { g->SetFixedColAlignment(0, kit::alRight); }, 0, 2, kit::alRight},
        {"fixed tables do not reach other cells", [] {}, 1, 2, kit::alRight},  // column 1 has none; row 2 is kit::alRight
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(g->GetCellAlignment(c.col, c.row), c.expected) << c.what;
    }

    // Editability: a column value 1 makes its cells read-only although Editable is True; a cell 2 overrides.
    EXPECT_TRUE(g->GetCellEditable(3, 1));
    g->SetColEditable(3, false);
    EXPECT_FALSE(g->GetCellEditable(3, 1));
    EXPECT_FALSE(g->GetCellEditable(3, 2));
    g->SetCellEditable(3, 2, true);
    EXPECT_TRUE(g->GetCellEditable(3, 2));
    g->SetEditable(false);
    EXPECT_FALSE(g->GetCellEditable(1, 1));
    EXPECT_TRUE(g->GetCellEditable(3, 2));

    // Fonts and brushes: fixed cells fall back to the fixed font and brush, others to the grid's.
    EXPECT_EQ(g->GetCellFont(0, 1), g->FixedFont());
    EXPECT_EQ(g->GetCellFont(1, 1), g->GetFont());
    EXPECT_EQ(g->GetCellColor(0, 1), gdi::clBtnFace);
    EXPECT_EQ(g->GetCellColor(1, 1), gdi::clWindow);
    g->ColBrush(1)->SetColor(gdi::clYellow);
    EXPECT_EQ(g->GetCellColor(1, 3), gdi::clYellow);
    EXPECT_EQ(g->GetCellColor(1, 0), gdi::clBtnFace);  // the fixed row of column 1 ignores the column
    g->ColFont(1)->SetHeight(-20);
    EXPECT_EQ(g->GetCellFont(1, 2)->GetHeight(), -20);
    EXPECT_EQ(g->CellFont(2, 2)->GetHeight(), g->GetFont()->GetHeight());  // made as a copy of the grid's font
    // Selection colours ignore fixedness: a column's selected colour reaches its fixed cell.
    EXPECT_EQ(g->GetSelectedCellColor(1, 1), gdi::clActiveCaption);
    g->SetColSelectedColor(1, gdi::clInfoBk);
    EXPECT_EQ(g->GetSelectedCellColor(1, 0), gdi::clInfoBk);
    g->SetRowSelectedColor(2, gdi::clRed);
    EXPECT_EQ(g->GetSelectedCellColor(1, 2), gdi::clInfoBk);
    EXPECT_EQ(g->GetSelectedCellColor(2, 2), gdi::clRed);
    EXPECT_EQ(g->GetSelectedFontColor(2, 2), 0xFFFFFF);
}

TEST_F(KitGridFormats, FormatsFollowTheirLinesThroughInsertSwapAndSort) {
    TAlignGrid* g = Add();
    g->SetFixedCols(0);
    g->SetColCount(2);
    g->SetRowCount(4);  // row 0 fixed
    const char* texts[] = {"b", "a", "c"};
    TColor colours[] = {gdi::clRed, gdi::clGreen, gdi::clBlue};
    for (int i = 0; i < 3; ++i) {
        g->SetCells(0, i + 1, texts[i]);
        g->SetCells(1, i + 1, std::string("x") + texts[i]);
        g->RowBrush(i + 1)->SetColor(colours[i]);
        g->SetCellHint(1, i + 1, std::string("hint ") + texts[i]);
    }
    g->SetFixedRowAlignment(1, kit::alRight);  // fixed formats stay with their index

    g->SortLines(0, 1, 3, true, true);
    std::vector<std::string> order;
    for (int r = 1; r <= 3; ++r) order.push_back(g->Cells(0, r) + g->Cells(1, r));
    EXPECT_EQ(order, (std::vector<std::string>{"axa", "bxb", "cxc"}));
    EXPECT_EQ(g->GetCellColor(0, 1), gdi::clGreen);
    EXPECT_EQ(g->GetCellColor(0, 2), gdi::clRed);
    EXPECT_EQ(g->GetCellHint(1, 1), "hint a");

    g->SortLines(0, 1, 3, true, false);
    EXPECT_EQ(g->Cells(0, 1) + g->Cells(0, 2) + g->Cells(0, 3), "cba");
    EXPECT_EQ(g->GetCellColor(1, 1), gdi::clBlue);

    // Insert a row at 2: texts and formats below move down, the new row is empty with no format.
    g->InsertRow(2);
    EXPECT_EQ(g->GetRowCount(), 5);
    EXPECT_EQ(g->Cells(0, 2), "");
    EXPECT_EQ(g->Cells(0, 3), "b");
    EXPECT_EQ(g->GetCellColor(0, 2), gdi::clWindow);
    EXPECT_EQ(g->GetCellColor(0, 3), gdi::clRed);
    EXPECT_EQ(g->GetCellHint(1, 3), "hint b");
    EXPECT_EQ(g->PropFixedRow(1)->alignment, kit::alRight);

    // Insert a column at 0 and swap the columns back.
    g->SetCellAlignment(1, 3, kit::alCenter);
    g->InsertCol(0);
    EXPECT_EQ(g->Cells(1, 3), "b");
    EXPECT_EQ(g->GetCellAlignment(2, 3), kit::alCenter);
    EXPECT_EQ(g->GetCellHint(2, 3), "hint b");
    g->SwapCols(0, 2);
    EXPECT_EQ(g->Cells(0, 3), "xb");
    EXPECT_EQ(g->GetCellAlignment(0, 3), kit::alCenter);
    EXPECT_EQ(g->GetCellHint(0, 3), "hint b");
}

TEST_F(KitGridFormats, SavedTextReadsBackThroughPythonCsvAndLoadRulesHold) {
    TAlignGrid* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    const std::vector<std::vector<std::string>> cells = {
        {"Пролёт", "120,5", ""}, {"АС-70/11", "", "Ёж"}, {"", "x y", "z"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) g->SetCells(c, r, cells[r][c]);
    auto s = g->SaveTextToStream('\t', {-1, -1, -1, -1});  // negative edges: the whole grid
    auto rows = kitgridtest::PythonCsvRows(s->Bytes());
    ASSERT_EQ(rows.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        std::vector<std::string> expected = cells[r];
        expected.push_back("");  // the separator after the last cell gives one empty field
        EXPECT_EQ(rows[r], expected) << r;
    }

    // Loading: a trailing separator fills no extra cell; an empty middle field empties its cell; CR, LF
    // and CR LF all end lines; rows past the end are added.
    TMemoryStream in(std::string("a\tb\t\rc\t\td\nlast"));
    g->LoadTextFromStream(in, '\t', {0, 1, -1, -1});
    EXPECT_EQ(g->Cells(0, 1) + "|" + g->Cells(1, 1) + "|" + g->Cells(2, 1), "a|b|Ёж");
    EXPECT_EQ(g->Cells(0, 2) + "|" + g->Cells(1, 2) + "|" + g->Cells(2, 2), "c||d");
    EXPECT_EQ(g->GetRowCount(), 4);
    EXPECT_EQ(g->Cells(0, 3), "last");
    // A limited rectangle takes nothing outside it.
    TMemoryStream in2(std::string("1\t2\t3\r\n4\t5\t6\r\n"));
    g->LoadTextFromStream(in2, '\t', {1, 1, 1, 1});
    EXPECT_EQ(g->Cells(0, 1) + g->Cells(1, 1) + g->Cells(2, 1) + g->Cells(1, 2), "a1Ёж");
}

TEST_F(KitGridFormats, CatalogueColumnBytesReadAndWriteBackIdentical) {
    const std::string stored = CatalogueColumns(0x00);
    TAlignGrid* g = ReadGrid({{"PropCol", stored}, {"PropRow", Bytes({0x01, 0x00})}});
    ASSERT_NE(g->PropCol(0), nullptr);
    EXPECT_EQ(g->PropCol(0)->alignment, kit::alLeft);
    TFont* f = g->PropCol(0)->Font();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetColor(), gdi::clWindowText);
    EXPECT_EQ(f->GetHeight(), -11);
    EXPECT_EQ(f->GetName(), "MS Sans Serif");
    EXPECT_EQ(f->GetPitch(), fpDefault);
    EXPECT_TRUE(f->GetStyle().Empty());
    for (int c = 1; c <= 5; ++c) EXPECT_EQ(g->GetCellAlignment(c, 1), kit::alRight) << c;

    EXPECT_EQ(Hex(Written(*g, "PropCol")), Hex(stored));
    // Lists with nothing in them are written all the same, as 01 00.
    for (const char* name : {"PropCell", "PropRow", "PropFixedCol", "PropFixedRow"})
        EXPECT_EQ(Hex(Written(*g, name)), "01 00") << name;
    EXPECT_EQ(Written(*g, "HintCell"), "");  // written only when read
    EXPECT_EQ(Written(*g, "Cells"), "");
    // The whole property as the binary form carries it: the name with its length byte ahead.
    std::string all = WriteComponentBinary(*g);
    EXPECT_NE(all.find("\x07PropCol" + stored), std::string::npos);

    // The bold form: the style byte 01 loads as bold and is written back unchanged too.
    TAlignGrid* bold = ReadGrid({{"PropCol", CatalogueColumns(0x01)}});
    EXPECT_TRUE(bold->PropCol(0)->Font()->GetStyle() == TFontStyles{fsBold});
    EXPECT_EQ(Hex(Written(*bold, "PropCol")), Hex(CatalogueColumns(0x01)));
}

TEST_F(KitGridFormats, OnlyNonEmptyRecordsWithinTheGridAreWritten) {
    TAlignGrid* g = Add();
    g->SetColCount(3);
    g->SetRowCount(3);
    g->SetName("Catalogue");
    g->SetColAlignment(7, kit::alRight);   // beyond ColCount: not written
    g->SetRowAlignment(1, kit::alCenter);
    g->PropRow(1)->Assign(nullptr);   // reset to the new state: not written
    g->SetCellEditable(2, 1, false);
    g->CellBrush(1, 2)->SetColor(0x123456);
    EXPECT_EQ(Hex(Written(*g, "PropCol")), "01 00");
    EXPECT_EQ(Hex(Written(*g, "PropRow")), "01 00");
    // Cell (1, 2): brush item 4 with colour and style bsSolid; cell (2, 1): editable item 3 value 1.
    EXPECT_EQ(Hex(Written(*g, "PropCell")),
              "01 02 01 02 02 02 04 04 56 34 12 00 02 00 02 00 02 02 02 01 02 03 02 01 02 00 00");

    // Text forms carry the same data; hints and cell texts read from a form are written back.
    const std::string text = R"(TForm F {
  TAlignGrid G { ColCount = 3  RowCount = 2  Alignment = alRight
    PropCell = (2 1 2 1 0)
    PropFixedCol = (0 1 2 4 255 0 0)
    HintCell = (1 1 "подсказка")
    Cells = (1 1 "Опора" 2 1 "12")
    AlignCol = x"0100 02"
    EditCell = x"0200 0100 00"
    ColorRow = (1 65280)
    FontCol = (2 255 -13 "Arial" 0 0x18ECCC01)
  }
}
)";
    auto* f = NewComponent<TForm>(&Application());
    ReadComponentText(*f, text, "grid.form");
    auto* r = dynamic_cast<TAlignGrid*>(f->FindComponent("G"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetCellWordwrap(2, 1), ww_wordwrap);
    EXPECT_EQ(r->GetCellAlignment(0, 1), kit::alCenter);
    EXPECT_EQ(r->GetCellColor(0, 1), 255);
    EXPECT_EQ(r->GetCellHint(1, 1), "подсказка");
    EXPECT_EQ(r->Cells(1, 1), "Опора");
    EXPECT_EQ(r->Cells(2, 1), "12");
    EXPECT_EQ(r->GetCellAlignment(1, 1), kit::alCenter);  // legacy AlignCol: column 1, kit::alCenter
    EXPECT_FALSE(r->GetCellEditable(2, 1));          // legacy EditCell: (2, 1) flag 0
    EXPECT_EQ(r->GetCellColor(1, 1), 65280);         // legacy ColorRow
    EXPECT_TRUE(r->GetCellFont(2, 1)->GetStyle() == TFontStyles{fsBold});  // legacy FontCol, low style byte
    std::string out = WriteComponentText(*f);
    EXPECT_NE(out.find("HintCell = (1 1 \"подсказка\")"), std::string::npos) << out;
    EXPECT_NE(out.find("Cells = (1 1 \"Опора\" 2 1 \"12\")"), std::string::npos) << out;
    EXPECT_EQ(out.find("AlignCol"), std::string::npos);  // legacy properties are never written
}

}  // namespace
