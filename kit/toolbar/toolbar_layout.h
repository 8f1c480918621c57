// The toolbar's layout arithmetic as a pure function: where each listed control goes (rows, or columns on a
// vertical toolbar, wrapping by list index), whether the overflow chevron is needed and the size the
// toolbar takes when it resizes itself. The toolbar applies the result to its controls; keeping the
// arithmetic apart lets it be checked with plain numbers.
#pragma once

#include <optional>
#include <vector>

#include "kit/panels/groupbox.h"
#include "platform/ui/controls/controls.h"

namespace kit {

// One entry of the toolbar's control list, as the layout sees it.
struct ToolbarLayoutItem {
    bool hasControl = true;   // false: a name without a control, or a control being destroyed
    bool visible = true;      // Visible (or the toolbar is being designed)
    bool rightToLeft = false; // the control uses right-to-left alignment
    int left = 0, top = 0;    // present bounds (only the last item's are read, for the chevron test)
    int width = 0, height = 0;
};

struct ToolbarLayoutInput {
    TOrientation orientation = orHorizontal;
    int width = 32, height = 32;  // the toolbar's present size
    int margin = 4, topMargin = 2, rowHeight = 25;
    bool wrapControls = true;
    bool autoResize = true;
    ui::TAlign align = ui::alTop;
    std::vector<ToolbarLayoutItem> items;
};

struct ToolbarLayoutResult {
    // New bounds per list item; empty for items that are not placed.
    std::vector<std::optional<ui::TRect>> bounds;
    // Set when the chevron test ran (horizontal, not wrapping, list not empty): whether it shows.
    std::optional<bool> showChevron;
    int rows = 1;  // rows (columns on a vertical toolbar) used
    int max = 0;   // the furthest position reached
    // The size the toolbar takes when it resizes itself (unset: it keeps its size).
    std::optional<int> newWidth, newHeight;
};

ToolbarLayoutResult LayoutToolbar(const ToolbarLayoutInput& in);

}  // namespace kit
