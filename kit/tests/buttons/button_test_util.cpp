// Helpers of the button tests: see button_test_util.h.
#include "kit/tests/buttons/button_test_util.h"

#include "kit/test_support/stored_png_codec.h"

#include <algorithm>

namespace kit::test {

ui::TForm* ShownForm(ui::test::AppHarness& h) {
    auto* form = ui::Application().CreateForm<ui::TForm>();
    form->SetBorderStyle(ui::bsNone);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    // Show only queues part of its work; draining here lets a test inject input or read pixels
    // straight after the call.
    h.Drain();
    return form;
}

std::string WriteReviewSnapshot(const std::string& name, const std::vector<gdi::Surface>& shots) {
    int w = 0, h = 0;
    for (const auto& s : shots) {
        w += s.Width() + 2;
        h = std::max(h, s.Height());
    }
    // Each shot added its width plus a gap of 2, so the last gap is taken off: two shots 17 wide
    // give w = 38 and a sheet of 36. An empty list gives -2 and 0, raised to 1 x 1.
    gdi::Surface all(std::max(w - 2, 1), std::max(h, 1));
    for (int y = 0; y < all.Height(); ++y)
        for (int x = 0; x < all.Width(); ++x) all.Set(x, y, 0xFFFFFF);
    int left = 0;
    for (const auto& s : shots) {
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) all.Set(left + x, y, s.Get(x, y));
        left += s.Width() + 2;
    }
    // Scaled by 3 (nearest neighbour) so single pixels can be reviewed by eye.
    gdi::Surface big(all.Width() * 3, all.Height() * 3);
    // Integer division maps target columns 0, 1 and 2 to source column 0, and 3 to column 1.
    for (int y = 0; y < big.Height(); ++y)
        for (int x = 0; x < big.Width(); ++x) big.Set(x, y, all.Get(x / 3, y / 3));
    return WriteSnapshot(big, name);
}

}  // namespace kit::test
