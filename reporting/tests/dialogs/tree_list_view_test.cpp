// The tree-like report list against the layer's real list view (headless): indentation of nested groups,
// collapsing down to the blank row, a collapsed nested group staying collapsed when its parent opens
// again, and the sign's hit area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/dialogs/common_controls.h"
#include "platform/win/test_support/harness.h"
#include "reporting/dialogs/tree_list_view.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;

class TreeList : public ::testing::Test {
protected:
    void SetUp() override {
        list = CreateWindowEx(0, WC_LISTVIEW, "", DWORD(WS_POPUP) | DWORD(WS_VISIBLE) | DWORD(LVS_REPORT) |
                                                      DWORD(LVS_OWNERDRAWFIXED),
                              0, 0, 400, 300, 0);
        ASSERT_NE(list, 0u);
        for (int c = 0; c < 2; ++c) {
            LVCOLUMN col;
            col.mask = LVCF_WIDTH | LVCF_TEXT;
            col.cx = 150;
            std::string name = "c" + std::to_string(c);
            col.pszText = name.data();
            SendMessage(list, LVM_INSERTCOLUMNA, WPARAM(c), reinterpret_cast<LPARAM>(&col));
        }
    }
    void TearDown() override { DestroyWindow(list); }

    // The first cells of the list view's items, top to bottom.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        const int n = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buffer[64] = {};
            LVITEM item;
            item.iSubItem = 0;
            item.pszText = buffer;
            item.cchTextMax = sizeof buffer;
            SendMessage(list, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            out.emplace_back(buffer);
        }
        return out;
    }
    // A point at (x, y) inside item i's row, in list-view client coordinates.
    POINT At(int i, int x, int y) const {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + x, r.top + y};
    }

    ui::test::Harness harness;
    HWND list = 0;
};

TEST_F(TreeList, NestedGroupsIndentAndCollapseDownToTheBlankRow) {
    TListViewItems items(list);
    items.AddRow({"G1", ""}, "Group one", true, 1, -1);
    items.AddRow({"a", "x"}, "", false, 0, 0);
    items.AddRow({"G2", ""}, "Group two", true, 3, -1);  // nested: no blank row before it
    items.AddRow({"b", "y"}, "", false, 0, 3);
    items.AddRow({"", ""}, "", false, 0, -1);  // blank: ends the groups
    items.AddRow({"c", "z"}, "", false, 0, 2);
    // The indentation is at least 14 pixels of spaces.
    ASSERT_GE(items.Step(), 14);
    const std::string s = items.Spaces();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"G1", "a", s + "G2", s + "b", "", "c"}));
    EXPECT_EQ(items.Rows()[3]->Indented, 1);
    EXPECT_EQ(items.Rows()[1]->Indented, 0);
    EXPECT_TRUE(items.Rows()[4]->IsBlank);

    // The sign of the first group sits at x 2..12, y 2..12 of its row: x = 1 misses, (5, 5) hits.
    items.ToggleRow(0, At(0, 1, 5), true);
    EXPECT_EQ(Shown().size(), 6u);
    items.ToggleRow(0, At(0, 5, 5), true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"G1", "", "c"}));

    // Open again, collapse the nested group (its sign is one step to the right), collapse and open the
    // outer group: the nested group's row stays hidden.
    items.ToggleRow(0, At(0, 5, 5), true);
    EXPECT_EQ(Shown().size(), 6u);
    items.ToggleRow(2, At(2, 5, 5), true);  // beside the nested sign: nothing
    EXPECT_EQ(Shown().size(), 6u);
    items.ToggleRow(2, At(2, items.Step() + 5, 5), true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"G1", "a", s + "G2", "", "c"}));
    items.ToggleRow(0, At(0, 5, 5), false);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"G1", "", "c"}));
    items.ToggleRow(0, At(0, 100, 5), false);  // anywhere on the row without the sign rule
    EXPECT_EQ(Shown(), (std::vector<std::string>{"G1", "a", s + "G2", "", "c"}));
    // A plain row does not toggle.
    items.ToggleRow(1, At(1, 5, 5), false);
    EXPECT_EQ(Shown().size(), 5u);
}

// Rows painted as for WM_DRAWITEM into a bitmap: each part of a row in its own colour.
TEST_F(TreeList, PaintedRowsShowTheirCaptionColourSignImageAndSelection) {
    TListViewItems items(list);
    items.AddRow({}, "Exception Thread: ID=1", true, 1, -1);
    items.AddRow({"00401000", "app"}, "", false, 0, 3);
    HDC screen = GetDC(list);
    HDC dc = gdi::CreateCompatibleDC(screen);
    gdi::HBITMAP canvas = gdi::CreateCompatibleBitmap(screen, 300, 40);
    auto old = gdi::SelectObject(dc, canvas);
    gdi::FillRect(dc, RECT{0, 0, 300, 40}, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
    const auto& rows = items.Rows();
    DRAWITEMSTRUCT group;
    group.hDC = dc;
    group.rcItem = RECT{0, 0, 300, 18};
    group.itemData = reinterpret_cast<std::uintptr_t>(rows[0].get());
    EXPECT_TRUE(items.PaintRow(group));
    DRAWITEMSTRUCT line = group;
    line.rcItem = RECT{0, 20, 300, 38};
    line.itemState = ODS_SELECTED;
    line.itemData = reinterpret_cast<std::uintptr_t>(rows[1].get());
    EXPECT_TRUE(items.PaintRow(line));

    auto count = [&](RECT area, gdi::COLORREF c) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) n += gdi::GetPixel(dc, x, y) == c;
        return n;
    };
    // Colour code 1: the caption in navy, right of the sign; the bottom line of a group row.
    EXPECT_GT(count(RECT{15, 0, 300, 16}, gdi::RGB(0, 0, 128)), 20);
    EXPECT_EQ(count(RECT{2, 16, 300, 18}, gdi::RGB(123, 164, 224)), 2 * 298);
    // The expanded sign: a black minus and no plus stroke above it (sign at (1, 1), 13 pixels).
    EXPECT_EQ(gdi::GetPixel(dc, 1 + 6, 1 + 6), gdi::RGB(0, 0, 0));
    EXPECT_NE(gdi::GetPixel(dc, 1 + 6, 1 + 4), gdi::RGB(0, 0, 0));
    // The selected row: its background, the row line at its bottom, the image's own key colour left out.
    EXPECT_EQ(gdi::GetPixel(dc, 250, 25), gdi::RGB(204, 218, 241));
    EXPECT_EQ(gdi::GetPixel(dc, 250, 37), gdi::RGB(206, 203, 194));
    EXPECT_EQ(count(RECT{2, 20, 18, 36}, gdi::RGB(255, 0, 255)), 0);
    EXPECT_GT(count(RECT{2, 20, 18, 36}, gdi::RGB(255, 255, 224)), 50);  // the source-line page

    // Collapsed, the sign shows the plus.
    items.ToggleRow(0, At(0, 5, 5), true);
    EXPECT_TRUE(items.PaintRow(group));
    EXPECT_EQ(gdi::GetPixel(dc, 1 + 6, 1 + 4), gdi::RGB(0, 0, 0));
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(canvas);
    gdi::DeleteDC(dc);
    ReleaseDC(list, screen);
}

}  // namespace
