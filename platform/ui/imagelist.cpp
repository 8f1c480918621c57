// Image lists: see imagelist.h.
#include "platform/ui/imagelist.h"

#include <algorithm>

#include "platform/gdi/image_codec.h"
#include "platform/objects/filer.h"

namespace ui {

// Keeps equally sized pictures side by side in one wide surface, with a one-bit surface beside it
// in which 1 marks an opaque pixel. Picture i fills the columns from i * width up to (i + 1) *
// width, and adding, deleting, drawing and streaming rest on that layout. Edits end in Changed,
// which forgets the resource name, tells the registered links and then fires the list's own event.
// Links and lists hold raw pointers to each other, so whichever goes first clears itself from the
// other.
TChangeLink::~TChangeLink() {
    if (Sender) Sender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
    if (OnChange) OnChange(Sender);
}

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() {
    for (TChangeLink* link : links_) link->Sender = nullptr;
}

void TCustomImageList::Describe(ClassBuilder<TCustomImageList>& c) {
    c.Property("Height", &TCustomImageList::GetHeight, &TCustomImageList::SetHeight).Default(16);
    c.Property("Width", &TCustomImageList::GetWidth, &TCustomImageList::SetWidth).Default(16);
    c.Event("OnChange", &TCustomImageList::OnChange);
}

void TCustomImageList::SetWidth(int width) {
    width = std::max(1, width);
    if (width == width_) return;
    width_ = width;
    // Stored columns were cut at the old width and cannot be reused, so a new width empties the
    // list.
    Clear();
}

void TCustomImageList::SetHeight(int height) {
    height = std::max(1, height);
    if (height == height_) return;
    height_ = height;
    Clear();
}

// Writes slot index from the columns at sx in image and mx in opaque, so both stored surfaces must
// already be wide enough. Without a mask each covered pixel is opaque; a pixel beyond the mask's
// edge is transparent.
void TCustomImageList::Store(int index, const gdi::Surface& image, int sx, const gdi::Surface* opaque, int mx) {
    // Pixels the picture does not cover are transparent.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            int dx = index * width_ + x;
            bool inside = image.Contains(sx + x, y);
            images_.Row(y)[dx] = inside ? image.Row(y)[sx + x] : 0xFFFFFF;
            bool shown = inside && (!opaque || (opaque->Contains(mx + x, y) && opaque->MonoRow(y)[mx + x] != 0));
            opaque_.MonoRow(y)[dx] = shown ? 1 : 0;
        }
}

int TCustomImageList::Add(const gdi::Surface& image, const gdi::Surface* mask) {
    if (image.Monochrome()) throw EInvalidOperation("Invalid image");
    gdi::Surface opaque;
    if (mask) {
        opaque = gdi::Surface(mask->Width(), mask->Height(), true);
        for (int y = 0; y < mask->Height(); ++y)
            for (int x = 0; x < mask->Width(); ++x)
                opaque.MonoRow(y)[x] = mask->Get(x, y) == 0 ? 1 : 0;  // black (0) is opaque
    }
    // Whole pictures only: at width 16 a strip 50 wide gives 3 and its last 2 columns are dropped,
    // while an image 10 wide still gives 1, padded with transparent pixels.
    int n = std::max(1, image.Width() / width_);
    int first = count_;
    count_ += n;
    images_.Resize(count_ * width_, height_);
    // The lambda finishes before the assignment, so it still copies from the old surface; the
    // check on its height covers an old surface with fewer rows.
    opaque_ = [&] {
        gdi::Surface grown(count_ * width_, height_, true);
        for (int y = 0; y < height_ && y < opaque_.Height(); ++y)
            std::copy_n(opaque_.MonoRow(y), opaque_.Width(), grown.MonoRow(y));
        return grown;
    }();
    for (int i = 0; i < n; ++i) Store(first + i, image, i * width_, mask ? &opaque : nullptr, i * width_);
    Changed();
    return first;
}

int TCustomImageList::AddMasked(const gdi::Surface& image, gdi::COLORREF maskColour) {
    gdi::Surface mask(image.Width(), image.Height(), true);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) mask.MonoRow(y)[x] = image.Get(x, y) == maskColour ? 1 : 0;
    return Add(image, &mask);
}

void TCustomImageList::Replace(int index, const gdi::Surface& image, const gdi::Surface* mask) {
    if (index < 0 || index >= count_) throw EInvalidOperation("Invalid image list index");
    gdi::Surface opaque;
    if (mask) {
        opaque = gdi::Surface(mask->Width(), mask->Height(), true);
        for (int y = 0; y < mask->Height(); ++y)
            for (int x = 0; x < mask->Width(); ++x) opaque.MonoRow(y)[x] = mask->Get(x, y) == 0 ? 1 : 0;
    }
    Store(index, image, 0, mask ? &opaque : nullptr, 0);
    Changed();
}

void TCustomImageList::Delete(int index) {
    if (index < 0 || index >= count_) throw EInvalidOperation("Invalid image list index");
    gdi::Surface images(std::max(0, count_ - 1) * width_, height_);
    gdi::Surface opaque(std::max(0, count_ - 1) * width_, height_, true);
    for (int y = 0; y < height_; ++y) {
        int to = 0;
        for (int x = 0; x < count_ * width_; ++x) {
            // Skips the deleted picture's columns: with width 16 and index 1, columns 16 to 31 are
            // left out and column 32 lands at 16, so later pictures move down one index.
            if (x / width_ == index) continue;
            images.Row(y)[to] = images_.Row(y)[x];
            opaque.MonoRow(y)[to] = opaque_.MonoRow(y)[x];
            ++to;
        }
    }
    --count_;
    images_ = std::move(images);
    opaque_ = std::move(opaque);
    Changed();
}

void TCustomImageList::Clear() {
    count_ = 0;
    images_ = gdi::Surface();
    opaque_ = gdi::Surface();
    Changed();
}

bool TCustomImageList::GetBitmap(int index, gdi::Surface& out) const {
    if (index < 0 || index >= count_) return false;
    out = gdi::Surface(width_, height_);
    std::uint32_t face = gdi::Surface::ToWord(gdi::ColorToRGB(gdi::clBtnFace));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            int sx = index * width_ + x;
            out.Row(y)[x] = opaque_.MonoRow(y)[sx] ? images_.Row(y)[sx] : face;
        }
    return true;
}

// 1 means opaque here, the opposite of the masks that Add and Replace take.
bool TCustomImageList::GetMask(int index, gdi::Surface& out) const {
    if (index < 0 || index >= count_) return false;
    out = gdi::Surface(width_, height_, true);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) out.MonoRow(y)[x] = opaque_.MonoRow(y)[index * width_ + x];
    return true;
}

void TCustomImageList::Draw(gdi::HDC dc, int x, int y, int index, bool enabled) const {
    if (index < 0 || index >= count_) return;
    // A memory DC with the picture (or a plain colour) and one with the mask, 0 where it is copied.
    gdi::HBITMAP picture = gdi::CreateBitmap(width_, height_, 1, 32);
    gdi::HBITMAP mask = gdi::CreateBitmap(width_, height_, 1, 1);
    gdi::Surface* ps = gdi::BitmapSurface(picture);
    gdi::Surface* ms = gdi::BitmapSurface(mask);
    for (int row = 0; row < height_; ++row)
        for (int col = 0; col < width_; ++col) {
            int sx = index * width_ + col;
            ps->Row(row)[col] = images_.Row(row)[sx];
            ms->MonoRow(row)[col] = opaque_.MonoRow(row)[sx] ? 0 : 1;
        }
    gdi::HDC pdc = gdi::CreateCompatibleDC(0);
    gdi::HDC mdc = gdi::CreateCompatibleDC(0);
    gdi::HGDIOBJ oldP = gdi::SelectObject(pdc, picture);
    gdi::HGDIOBJ oldM = gdi::SelectObject(mdc, mask);
    auto blit = [&](int dx, int dy) {
        gdi::TransparentStretchBlt(dc, dx, dy, width_, height_, pdc, 0, 0, width_, height_, mdc, 0, 0);
    };
    if (enabled) {
        blit(x, y);
    } else {
        // Overwrites the picture with one colour; the mask is untouched, so a blit then paints
        // only the silhouette.
        auto fill = [&](gdi::TColor c) {
            std::uint32_t w = gdi::Surface::ToWord(gdi::ColorToRGB(c));
            for (int row = 0; row < height_; ++row) std::fill_n(ps->Row(row), width_, w);
        };
        // The highlight goes first, one pixel right and down, and the shadow covers it where they
        // overlap, leaving a light edge. In the other order the highlight would hide the shadow.
        fill(gdi::clBtnHighlight);
        blit(x + 1, y + 1);
        fill(gdi::clBtnShadow);
        blit(x, y);
    }
    // A bitmap must not be deleted while a DC has it selected, so the old objects go back first.
    gdi::SelectObject(pdc, oldP);
    gdi::SelectObject(mdc, oldM);
    gdi::DeleteDC(pdc);
    gdi::DeleteDC(mdc);
    gdi::DeleteObject(picture);
    gdi::DeleteObject(mask);
}

int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    if (!image || image->Empty()) throw EInvalidOperation("Invalid image");
    return Add(*image->Pixels(), mask && !mask->Empty() ? mask->Pixels() : nullptr);
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColour) {
    if (!image || image->Empty()) throw EInvalidOperation("Invalid image");
    return AddMasked(*image->Pixels(), gdi::ColorToRGB(maskColour));
}

bool TCustomImageList::GetBitmap(int index, TBitmap* out) const {
    gdi::Surface s;
    if (!out || !GetBitmap(index, s)) return false;
    out->SetMonochrome(false);
    out->SetSize(width_, height_);
    gdi::Surface* px = out->Pixels();
    for (int y = 0; y < height_; ++y) std::copy_n(s.Row(y), width_, px->Row(y));
    return true;
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) const {
    if (canvas) Draw(canvas->GetHandle(), x, y, index, enabled);
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link) return;
    // A link serves one list at a time. The old list sets Sender to null as it lets go, so the new
    // one is assigned afterwards.
    if (link->Sender && link->Sender != this) link->Sender->UnRegisterChanges(link);
    link->Sender = this;
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    if (!link) return;
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (link->Sender == this) link->Sender = nullptr;
}

// Moves a client from one list to another, either of which may be null. The link reports changes,
// and the free notification tells the client when the list dies. False means the list was already
// held.
bool SwapImageList(TCustomImageList*& held, TCustomImageList* images, TChangeLink& link, TComponent& client) {
    if (held == images) return false;
    if (held) {
        held->UnRegisterChanges(&link);
        held->RemoveFreeNotification(&client);
    }
    held = images;
    if (held) {
        held->RegisterChanges(&link);
        held->FreeNotification(&client);
    }
    return true;
}

void TCustomImageList::Changed() {
    // The pictures no longer match the resource they came from, so a later write must embed them.
    resource_.clear();
    Change();
}

void TCustomImageList::Change() {
    // A copy: a client may unregister while being told.
    std::vector<TChangeLink*> links = links_;
    // A link removed by an earlier callback may be gone, so it is looked up again before it is
    // called.
    for (TChangeLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->Change();
    if (OnChange) OnChange(this);
}

void TCustomImageList::AssignTo(TPersistent* dest) const {
    auto* list = dynamic_cast<TCustomImageList*>(dest);
    if (!list) return TComponent::AssignTo(dest);
    // The fields are set directly, since the size setters would clear the list and notify each
    // time. Links, OnChange and the resource name are not copied.
    list->width_ = width_;
    list->height_ = height_;
    list->count_ = count_;
    list->images_ = images_;
    list->opaque_ = opaque_;
    list->Changed();
}

std::vector<std::uint8_t> TCustomImageList::StripPng() const {
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    if (!codec) throw EInvalidOperation("No image codec is installed");
    return codec->EncodeMasked(images_, opaque_);
}

void TCustomImageList::LoadStrip(const std::vector<std::uint8_t>& bytes) {
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    if (!codec) throw EInvalidOperation("No image codec is installed");
    gdi::Surface image, opaque;
    if (!codec->DecodeMasked(bytes, image, opaque)) throw EInvalidOperation("Invalid image list strip");
    // The count follows from the current width, which must be the one the strip was made with: 64
    // columns are 4 pictures at 16 but 2 at 32. The list is not touched until decoding has
    // succeeded.
    count_ = image.Width() / width_;
    images_ = gdi::Surface(count_ * width_, height_);
    opaque_ = gdi::Surface(count_ * width_, height_, true);
    for (int i = 0; i < count_; ++i) Store(i, image, i * width_, &opaque, i * width_);
    Changed();
}

void TCustomImageList::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "Bitmap",
        [this](TReader& r) {
            std::string bytes = r.ReadBinary();
            std::string resource = r.LastResourceName();
            LoadStrip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            // Set after LoadStrip, which ends in Changed and would wipe the name.
            resource_ = resource;
        },
        [this](TWriter& w) {
            // A list unchanged since loading writes the resource name back rather than its pixels.
            if (!resource_.empty()) return w.WriteResource(resource_);
            auto png = StripPng();
            w.WriteBinary(std::string(png.begin(), png.end()));
        },
        count_ > 0);
}

}  // namespace ui
