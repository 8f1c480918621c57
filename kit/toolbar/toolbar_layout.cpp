// The toolbar's layout arithmetic (see toolbar_layout.h).
#include "kit/toolbar/toolbar_layout.h"

#include <algorithm>

namespace kit {

ToolbarLayoutResult LayoutToolbar(const ToolbarLayoutInput& in) {
    ToolbarLayoutResult out;
    out.bounds.resize(in.items.size());
    const bool horizontal = in.orientation == orHorizontal;

    // The chevron test looks at the last listed control at its present bounds, visible or not.
    if (horizontal && !in.wrapControls && !in.items.empty()) {
        const ToolbarLayoutItem& last = in.items.back();
        out.showChevron = in.width - in.margin < last.left + last.width;
    }

    int pos = in.margin;
    int max = 0;
    int row = 1;
    int currentRowHeight = in.rowHeight;  // every row has RowHeight
    for (std::size_t i = 0; i < in.items.size(); ++i) {
        const ToolbarLayoutItem& item = in.items[i];
        if (!item.hasControl || !item.visible) continue;
        // The wrap test uses the list index: it applies to every index but the first, placed or not.
        const int extent = horizontal ? item.width : item.height;
        const int limit = horizontal ? in.width : in.height;
        if (i > 0 && in.wrapControls && limit - in.margin < pos + extent) {
            pos = in.margin;
            ++row;
            currentRowHeight = in.rowHeight;
        }
        if (horizontal) {
            const int y = (row - 1) * currentRowHeight + in.topMargin + in.rowHeight / 2 - item.height / 2;
            const int x = item.rightToLeft ? in.width - item.width - pos : pos;
            out.bounds[i] = ui::TRect{x, y, x + item.width, y + item.height};
            pos += item.width;
        } else {
            const int x = (row - 1) * currentRowHeight + in.margin + in.rowHeight / 2 - item.width / 2;
            const int y = pos;
            out.bounds[i] = ui::TRect{x, y, x + item.width, y + item.height};
            pos += item.height;
        }
        max = std::max(max, pos);
    }
    out.rows = row;
    out.max = max;

    if (!in.autoResize) return out;
    const bool side = in.align == ui::alLeft || in.align == ui::alRight;
    const bool across = in.align == ui::alNone || in.align == ui::alTop || in.align == ui::alBottom;
    if (horizontal) {
        if (side && max != 0) out.newWidth = in.margin + max;
        else if (across) out.newHeight = in.rowHeight * row + in.topMargin * 2;
    } else {
        // TopMargin + 2 on a vertical toolbar, not TopMargin × 2.
        if (side) out.newWidth = in.rowHeight * row + in.topMargin + 2;
        else if (across && max != 0) out.newHeight = in.margin + max;
    }
    return out;
}

}  // namespace kit
