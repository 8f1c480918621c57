// TQzTabData, TQzTabDataList, TQzTabRegionCache, the colour sets and the caption helpers: see tab_data.h.
#include "kit/tabs/tab_data.h"

#include "platform/base/text.h"

namespace kit {

// ---- tabs --------------------------------------------------------------------------------------------

void TQzTabData::Assign(const ui::TPersistent* source) {
    // A null source fails the cast as well, so it goes to the base class just like a source of
    // another type.
    if (auto* t = dynamic_cast<const TQzTabData*>(source)) {
        Caption = t->Caption;
        DisabledIndex = t->DisabledIndex;
        ImageIndex = t->ImageIndex;
        Color = t->Color;
        Enabled = t->Enabled;
        Visible = t->Visible;
        Hint = t->Hint;
        return;
    }
    TPersistent::Assign(source);
}

TQzTabDataList::~TQzTabDataList() { Clear(); }

void TQzTabDataList::Assign(const ui::TPersistent* source) {
    if (auto* list = dynamic_cast<const TQzTabDataList*>(source)) {
        // Assigning a list to itself must stop here, because the Clear below would destroy the
        // very tabs that are to be copied.
        if (list == this) return;
        Clear();
        for (const auto& item : list->items_) {
            auto copy = std::make_unique<TQzTabData>();
            // Copying through the tab's own Assign leaves TabRect and Row of the new tab at their
            // initial values until a layout sets them.
            copy->Assign(item.get());
            items_.push_back(std::move(copy));
        }
        return;
    }
    TPersistent::Assign(source);
}

void TQzTabDataList::SetItems(int index, std::unique_ptr<TQzTabData> tab) {
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge unsigned
    // value and is caught the same way.
    items_.at(static_cast<std::size_t>(index)) = std::move(tab);
}

int TQzTabDataList::Add(std::unique_ptr<TQzTabData> tab) {
    items_.push_back(std::move(tab));
    return Count() - 1;
}

// ---- region cache ------------------------------------------------------------------------------------

TQzTabRegionCache::~TQzTabRegionCache() { Clear(); }

void TQzTabRegionCache::SetCapacity(int capacity) {
    // Tested before the field is written, so a refused value such as 0 or -2 leaves the cache as
    // it was.
    if (capacity == 0 || capacity < -1)
        throw EQzTabControlError("Capacity must be -1 (to cache all regions) or > 0");
    capacity_ = capacity;
    // A smaller capacity takes effect at once: going from 10 to 3 with 8 items deletes the 5
    // oldest regions.
    Trim();
}

gdi::HRGN TQzTabRegionCache::Find(const TRect& r) const {
    // The handle found still belongs to the cache. A later Add, SetCapacity or Clear may delete
    // it, so callers should not keep or delete it.
    for (const Item& item : items_)
        if (item.rect == r) return item.region;
    return 0;
}

void TQzTabRegionCache::Add(const TRect& r, gdi::HRGN region) {
    // No search for an equal rectangle is made. If one is already there, both stay and Find
    // returns the newer, which stands in front.
    items_.insert(items_.begin(), Item{r, region});
    Trim();
}

void TQzTabRegionCache::Trim() {
    // A capacity of -1 fails the first test, so nothing is dropped.
    while (capacity_ > 0 && Count() > capacity_) {
        gdi::DeleteObject(items_.back().region);
        items_.pop_back();
    }
}

void TQzTabRegionCache::Clear() {
    // Item holds a bare handle without a destructor, so each region is deleted before its item
    // goes.
    for (Item& item : items_) gdi::DeleteObject(item.region);
    items_.clear();
}

// ---- colour sets -------------------------------------------------------------------------------------

void TQzTabColors::Describe(ui::ClassBuilder<TQzTabColors>& c) {
    // The defaults given here repeat the field initialisers in the class; change both together.
    c.Property("HighlightBar", &TQzTabColors::GetHighlightBar, &TQzTabColors::SetHighlightBar)
        .Color()
        .Default(gdi::clHighlight);
    c.Property("Shadow", &TQzTabColors::GetShadow, &TQzTabColors::SetShadow).Color().Default(gdi::clBtnFace);
    c.Property("Unselected", &TQzTabColors::GetUnselected, &TQzTabColors::SetUnselected)
        .Color()
        .Default(gdi::clWindow);
}

void TQzTabColors::Assign(const ui::TPersistent* source) {
    if (auto* s = dynamic_cast<const TQzTabColors*>(source)) {
        // The fields are written directly, not through the setters, so copying three colours calls
        // OnChange once instead of up to three times.
        highlightBar_ = s->highlightBar_;
        shadow_ = s->shadow_;
        unselected_ = s->unselected_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TQzTabColors::Changed() {
    if (OnChange) OnChange(this);
}

void TQzTabColors::SetHighlightBar(TColor v) {
    // Setting the value already held returns early and causes no OnChange.
    if (highlightBar_ == v) return;
    highlightBar_ = v;
    Changed();
}
void TQzTabColors::SetShadow(TColor v) {
    if (shadow_ == v) return;
    shadow_ = v;
    Changed();
}
void TQzTabColors::SetUnselected(TColor v) {
    if (unselected_ == v) return;
    unselected_ = v;
    Changed();
}

void TQzTextColors::Describe(ui::ClassBuilder<TQzTextColors>& c) {
    c.Property("Disabled", &TQzTextColors::GetDisabled, &TQzTextColors::SetDisabled).Color().Default(gdi::clGrayText);
    c.Property("Selected", &TQzTextColors::GetSelected, &TQzTextColors::SetSelected).Color().Default(gdi::clBtnText);
    c.Property("Unselected", &TQzTextColors::GetUnselected, &TQzTextColors::SetUnselected)
        .Color()
        .Default(gdi::clBtnText);
}

void TQzTextColors::Assign(const ui::TPersistent* source) {
    if (auto* s = dynamic_cast<const TQzTextColors*>(source)) {
        // Direct writes again, for a single OnChange after all three colours are in place.
        disabled_ = s->disabled_;
        selected_ = s->selected_;
        unselected_ = s->unselected_;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TQzTextColors::Changed() {
    if (OnChange) OnChange(this);
}

void TQzTextColors::SetDisabled(TColor v) {
    if (disabled_ == v) return;
    disabled_ = v;
    Changed();
}
void TQzTextColors::SetSelected(TColor v) {
    if (selected_ == v) return;
    selected_ = v;
    Changed();
}
void TQzTextColors::SetUnselected(TColor v) {
    if (unselected_ == v) return;
    unselected_ = v;
    Changed();
}

// ---- captions ----------------------------------------------------------------------------------------

std::vector<std::string> SplitCaptionLines(const std::string& caption) {
    std::vector<std::string> lines;
    // Without this test the loop would return one empty line for an empty caption.
    if (caption.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        // Only the CR LF pair splits; a lone LF stays inside its line. "a\r\nb" is found at 1,
        // gives "a", then goes on from 3 and gives "b". A caption ending in CR LF gets an empty
        // last line.
        std::size_t at = caption.find("\r\n", start);
        if (at == std::string::npos) {
            lines.push_back(caption.substr(start));
            return lines;
        }
        lines.push_back(caption.substr(start, at - start));
        start = at + 2;
    }
}

std::string StripFirstAccel(const std::string& line) {
    std::size_t at = line.find('&');
    // Later marks are left alone: "&File" gives "File", "R&&D" gives "R&D", and "a&b&c" gives
    // "ab&c".
    if (at == std::string::npos || at + 1 == line.size()) return line;
    // "&&" keeps one "&"; "&x" drops the mark: either way the first "&" goes.
    return line.substr(0, at) + line.substr(at + 1);
}

char32_t CaptionAccel(const std::string& caption) {
    for (const std::string& line : SplitCaptionLines(caption)) {
        // Decoded first, so that the character after the mark is a whole code point and not the
        // first byte of a longer sequence.
        std::u32string text = plat::Utf8ToUtf32(line);
        std::size_t at = text.find(U'&');
        // Only the first "&" of a line is looked at. "R&&D &x" is therefore passed over as a whole
        // and the search goes on with the next line.
        if (at == std::u32string::npos || at + 1 >= text.size() || text[at + 1] == U'&') continue;
        return text[at + 1];
    }
    return 0;
}

}  // namespace kit
