// Image lists without a codec: adding strips and masked pictures, replacing and deleting, drawing
// enabled and disabled (the pixels derived by hand from gui-layer.md §4.5), and change links.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/graphics.h"
#include "platform/ui/imagelist.h"

namespace {

using namespace ui;

constexpr gdi::COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kMagenta = 0xFF00FF;

// A w x h picture of one colour with an optional 2 x 2 magenta corner at the top-left.
gdi::Surface Picture(int w, int h, gdi::COLORREF c, bool corner = false) {
    gdi::Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.Set(x, y, corner && x < 2 && y < 2 ? kMagenta : c);
    return s;
}

struct Counter : TObject {
    int changes = 0;
    void Changed(TObject*) { ++changes; }
};

TEST(ImageList, AddSplitsStripsAndMasksAColour) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    gdi::Surface strip(12, 4);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 4; ++y) strip.Set(x, y, x < 4 ? kRed : x < 8 ? kGreen : kBlue);
    EXPECT_EQ(list.Add(strip), 0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.AddMasked(Picture(4, 4, kRed, true), kMagenta), 3);
    EXPECT_EQ(list.Count(), 4);

    gdi::Surface image, mask;
    ASSERT_TRUE(list.GetBitmap(1, image));
    EXPECT_EQ(image.Get(3, 3), kGreen);
    ASSERT_TRUE(list.GetBitmap(3, image));
    ASSERT_TRUE(list.GetMask(3, mask));
    // The masked corner shows the button face in the bitmap and is transparent (0) in the mask.
    EXPECT_EQ(image.Get(0, 0), gdi::ColorToRGB(gdi::clBtnFace));
    EXPECT_EQ(image.Get(2, 2), kRed);
    EXPECT_EQ(mask.MonoRow(0)[1], 0);
    EXPECT_EQ(mask.MonoRow(2)[2], 1);
    EXPECT_FALSE(list.GetBitmap(4, image));

    list.Delete(0);
    ASSERT_TRUE(list.GetBitmap(0, image));
    EXPECT_EQ(image.Get(0, 0), kGreen);
    list.Replace(0, Picture(4, 4, kMagenta));
    ASSERT_TRUE(list.GetBitmap(0, image));
    EXPECT_EQ(image.Get(1, 1), kMagenta);
    EXPECT_THROW(list.Delete(7), plat::Exception);
    list.SetWidth(8);  // a new size clears the list
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, DrawEnabledAndDisabled) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    list.AddMasked(Picture(4, 4, kRed, true), kMagenta);
    gdi::Surface target(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) target.Set(x, y, kBlue);
    gdi::HDC dc = gdi::CreateSurfaceDC(&target, {0, 0}, gdi::Region(gdi::RECT{0, 0, 8, 8}));
    list.Draw(dc, 1, 1, 0, true);
    EXPECT_EQ(target.Get(1, 1), kBlue);  // transparent corner
    EXPECT_EQ(target.Get(3, 3), kRed);
    EXPECT_EQ(target.Get(4, 4), kRed);
    EXPECT_EQ(target.Get(5, 5), kBlue);

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) target.Set(x, y, kBlue);
    list.Draw(dc, 1, 1, 0, false);
    gdi::COLORREF hi = gdi::ColorToRGB(gdi::clBtnHighlight), shadow = gdi::ColorToRGB(gdi::clBtnShadow);
    // The mask in highlight at (2, 2), then in shadow at (1, 1): the shadow covers all but the lower
    // and right edge of the highlight copy.
    EXPECT_EQ(target.Get(1, 1), kBlue);    // transparent in both copies
    EXPECT_EQ(target.Get(3, 1), shadow);
    EXPECT_EQ(target.Get(4, 4), shadow);
    EXPECT_EQ(target.Get(5, 5), hi);
    EXPECT_EQ(target.Get(5, 2), hi);
    EXPECT_EQ(target.Get(2, 2), kBlue);    // transparent corner of the shadow copy over...
    EXPECT_EQ(target.Get(6, 6), kBlue);
    gdi::DeleteDC(dc);
}

TEST(ImageList, BitmapsAndCanvases) {
    TImageList list(nullptr);
    list.SetWidth(4);
    list.SetHeight(4);
    TBitmap picture;
    picture.SetSize(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) picture.Pixels()->Set(x, y, x < 4 ? kRed : kMagenta);
    picture.Pixels()->Set(5, 1, kGreen);
    EXPECT_EQ(list.AddMasked(&picture, TColor(kMagenta)), 0);
    EXPECT_EQ(list.Count(), 2);
    TBitmap out;
    ASSERT_TRUE(list.GetBitmap(1, &out));
    EXPECT_EQ(out.GetWidth(), 4);
    EXPECT_EQ(out.Pixels()->Get(1, 1), kGreen);
    EXPECT_EQ(out.Pixels()->Get(0, 0), gdi::ColorToRGB(gdi::clBtnFace));
    TBitmap target;
    target.SetSize(4, 4);
    target.Canvas()->GetBrush()->SetColor(TColor(kBlue));
    target.Canvas()->FillRect({0, 0, 4, 4});
    list.Draw(target.Canvas(), 0, 0, 1);
    EXPECT_EQ(target.Pixels()->Get(1, 1), kGreen);
    EXPECT_EQ(target.Pixels()->Get(2, 2), kBlue);
    TBitmap empty;
    EXPECT_THROW(list.Add(&empty, nullptr), plat::Exception);
}

TEST(ImageList, ChangeLinksHearEveryChangeUntilUnregistered) {
    TImageList list(nullptr);
    Counter counter;
    {
        TChangeLink link;
        link.OnChange = TNotifyEvent::Of(&counter, &Counter::Changed);
        list.RegisterChanges(&link);
        list.Add(Picture(16, 16, kRed));
        list.Replace(0, Picture(16, 16, kBlue));
        list.Delete(0);
        EXPECT_EQ(counter.changes, 3);
        EXPECT_EQ(link.Sender, &list);
    }  // the link unregisters itself
    list.Clear();
    EXPECT_EQ(counter.changes, 3);
    // A list that goes first leaves its links without a sender.
    TChangeLink late;
    {
        TImageList temp(nullptr);
        temp.RegisterChanges(&late);
    }
    EXPECT_EQ(late.Sender, nullptr);
}

}  // namespace
