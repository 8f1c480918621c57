// Image lists (platform/docs/gui-layer.md §4.5, §4.9): a row of equally sized images with their opaque
// masks, drawn enabled (the opaque pixels) or disabled (the mask embossed in clBtnHighlight and
// clBtnShadow), with change links for the menus, action lists and controls that show them, and
// streamed in form files as one PNG strip ("Bitmap", res"…" or x"…").
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/graphics.h"
#include "platform/objects/object.h"

namespace ui {

class TCustomImageList;

// Tells a client of an image list that the list changed.
class TChangeLink : public TObject {
    KV_OBJECT(TChangeLink, TObject)
public:
    TChangeLink() = default;
    // Unregisters from its list.
    ~TChangeLink() override;
    TCustomImageList* Sender = nullptr;
    TNotifyEvent OnChange;
    virtual void Change();
};

class TCustomImageList : public TComponent {
    KV_OBJECT(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* owner);
    ~TCustomImageList() override;
    static void Describe(ClassBuilder<TCustomImageList>& c);

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    // A new size clears the list.
    void SetWidth(int width);
    void SetHeight(int height);
    int Count() const { return count_; }

    // Adds the images of a picture: as many as whole widths fit in it (at least one). `mask` is
    // monochrome, 1 (white) transparent, 0 opaque; none makes every pixel opaque. Returns the index of
    // the first image added.
    int Add(const gdi::Surface& image, const gdi::Surface* mask = nullptr);
    // As Add, with the pixels of `maskColour` transparent.
    int AddMasked(const gdi::Surface& image, gdi::COLORREF maskColour);
    void Replace(int index, const gdi::Surface& image, const gdi::Surface* mask = nullptr);
    void Delete(int index);
    void Clear();
    // The image on a clBtnFace background (transparent pixels); false for an index out of range.
    bool GetBitmap(int index, gdi::Surface& out) const;
    // The opaque mask of an image (monochrome, 1 opaque).
    bool GetMask(int index, gdi::Surface& out) const;
    // Enabled: the opaque pixels. Disabled: the opaque mask in clBtnHighlight at (x + 1, y + 1), then in
    // clBtnShadow at (x, y). An index out of range draws nothing.
    void Draw(gdi::HDC dc, int x, int y, int index, bool enabled = true) const;
    // The same on the class library's objects: Add and AddMasked of a bitmap (its pixels; a monochrome
    // mask bitmap as above), GetBitmap into a bitmap (sized to the image), Draw on a canvas.
    int Add(TBitmap* image, TBitmap* mask);
    int AddMasked(TBitmap* image, TColor maskColour);
    bool GetBitmap(int index, TBitmap* out) const;
    void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true) const;

    void RegisterChanges(TChangeLink* link);
    void UnRegisterChanges(TChangeLink* link);
    TNotifyEvent OnChange;

    void DefineProperties(TFiler& filer) override;
    // The PNG strip of every image (alpha 0 where transparent), as the form files hold it.
    std::vector<std::uint8_t> StripPng() const;
    // Replaces the images by those of a PNG or BMP strip: pixels with alpha below 128 are transparent.
    void LoadStrip(const std::vector<std::uint8_t>& bytes);

protected:
    virtual void Change();
    void AssignTo(TPersistent* dest) const override;

private:
    void Store(int index, const gdi::Surface& image, int sx, const gdi::Surface* opaque, int mx);
    void Changed();

    int width_ = 16;
    int height_ = 16;
    int count_ = 0;
    gdi::Surface images_;  // count * width x height
    gdi::Surface opaque_;  // monochrome, 1 opaque
    std::vector<TChangeLink*> links_;
    std::string resource_;  // the resource the strip came from, while unchanged
};

// Makes `held`, the list a client component shows, `images`: the list held before forgets the client's
// change link and free notification, the new one learns both. False, and nothing changes, when `images`
// is held already.
bool SwapImageList(TCustomImageList*& held, TCustomImageList* images, TChangeLink& link, TComponent& client);

class TImageList : public TCustomImageList {
    KV_OBJECT(TImageList, TCustomImageList)
public:
    using TCustomImageList::TCustomImageList;
};

}  // namespace ui
