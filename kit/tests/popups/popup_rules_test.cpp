// Popup placement and the popup loop's choices with plain numbers: the worked cases of the popups'
// description, computed by hand.
#include "kit/popups/popup_rules.h"

#include <gtest/gtest.h>

#include "platform/win/messages.h"
#include "platform/ui/stdctrls/alignment.h"

namespace {

using kit::ClampPopup;
using kit::PopupGuess;
using kit::PopupLoopStep;

const ui::TRect kWorkArea{0, 0, 1024, 738};

ui::TPoint Place(const ui::TRect& anchor, int w, int h, int alignment, int x = -1, int y = -1) {
    return ClampPopup(PopupGuess(anchor, w, alignment, x, y), anchor, w, h, kWorkArea);
}

TEST(KitPopupRules, PlacementUnderTheAnchor) {
    const ui::TRect anchor{100, 200, 180, 222};
    auto right = Place(anchor, 150, 80, ui::taRightJustify);
    EXPECT_EQ(right.x, 30);
    EXPECT_EQ(right.y, 222);
    EXPECT_EQ(Place(anchor, 150, 80, ui::taCenter).x, 65);
    EXPECT_EQ(Place(anchor, 150, 80, ui::taLeftJustify).x, 100);
}

TEST(KitPopupRules, PlacementClampsInItsOrder) {
    // 30 px above the bottom: the popup goes above the anchor.
    const ui::TRect low{100, 686, 180, 708};
    EXPECT_EQ(Place(low, 150, 80, ui::taRightJustify).y, 686 - 80);
    // Offsets from the anchor's top-left.
    const ui::TRect anchor{100, 200, 180, 222};
    auto off = Place(anchor, 150, 80, ui::taRightJustify, 10, 5);
    EXPECT_EQ(off.x, 110);
    EXPECT_EQ(off.y, 205);
    // Offsets past the right edge: moved left to fit.
    auto right = Place(anchor, 150, 80, ui::taRightJustify, 950, 5);
    EXPECT_EQ(right.x, 1024 - 150);
    // Left-justified at the left edge of a wider popup: the work area's left edge wins last.
    const ui::TRect edge{-40, 0, 10, 20};
    auto left = Place(edge, 150, 80, ui::taLeftJustify);
    EXPECT_EQ(left.x, 0);
    // A popup taller than the room on both sides: above the anchor, then the top edge wins.
    const ui::TRect mid{100, 300, 180, 322};
    auto tall = Place(mid, 150, 700, ui::taLeftJustify);
    EXPECT_EQ(tall.y, 0);
}

TEST(KitPopupRules, LoopChoices) {
    using namespace ui::win;
    struct Case {
        bool has;
        std::uint32_t msg;
        bool inside;
        PopupLoopStep step;
    } cases[] = {
        {false, 0, false, PopupLoopStep::Idle},
        {true, WM_KILLFOCUS, false, PopupLoopStep::HideAndReturn},
        {true, CM_POPUPCLOSE, true, PopupLoopStep::HideAndReturn},
        {true, WM_ACTIVATEAPP, false, PopupLoopStep::HideCloseAndReturn},
        {true, CM_DEACTIVATE, false, PopupLoopStep::HideCloseAndReturn},
        {true, WM_LBUTTONDOWN, false, PopupLoopStep::ConsumeClose},
        {true, WM_NCLBUTTONDOWN, false, PopupLoopStep::ConsumeClose},
        {true, WM_MBUTTONDBLCLK, false, PopupLoopStep::ConsumeClose},
        {true, WM_LBUTTONDOWN, true, PopupLoopStep::Dispatch},
        {true, WM_LBUTTONUP, false, PopupLoopStep::Dispatch},
        {true, WM_KEYDOWN, false, PopupLoopStep::ForwardKey},
        {true, WM_CHAR, true, PopupLoopStep::ForwardKey},
        {true, WM_KEYLAST, false, PopupLoopStep::ForwardKey},
        {true, WM_MOUSEMOVE, false, PopupLoopStep::Dispatch},
        {true, WM_PAINT, false, PopupLoopStep::Dispatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::ClassifyPopupMessage(c.has, c.msg, c.inside), c.step) << std::hex << c.msg;
}

}  // namespace
