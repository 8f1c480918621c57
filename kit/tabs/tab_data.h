// The data behind the kit's owner-drawn tab strip: the enumerations of the tab control, its error class,
// one tab (TQzTabData) and the list of them, the cache of tab regions keyed by on-screen rectangle, and
// the two persistent colour sets of the painting (tab colours and text colours).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/gdi/gdi.h"
#include "platform/objects/object.h"

namespace kit {

using gdi::TColor;
using TRect = gdi::RECT;
using TPoint = gdi::POINT;

class EQzTabControlError : public plat::Exception {
public:
    using Exception::Exception;
};

enum TQzTabStyle { tsSingleSlant, tsDoubleSlant, tsCutCorner, tsRoundCorners, tsBackSlant, tsSquareCorners };
enum TQzTabSequence { tsStandard, tsReverse };
enum TQzTabOrientation { toTop, toLeft, toBottom, toRight };
enum TQzImagePosition { ipLeft, ipTop, ipRight, ipBottom, ipBack, ipStretch };
enum TQzTextStyle { tsHotTrack, tsSelected, tsUnselected, tsDisabled };
enum TQzTabHotTrackStyle { htsTab, htsText, htsTabBar };
enum TQzTabHotTrackColorSource { htcsTabColor, htcsHotTrackColorProp };
// Alignments, text orientation and the hot-track colour type of the tab control. Scoped, because other
// controls of the kit have enumerations with the same identifiers (form files use the identifiers).
enum class TQzTabHAlign { haLeft, haCenter, haRight };
enum class TQzTabVAlign { vaTop, vaCenter, vaBottom };
enum class TQzTabHotTrackColorType { htctComplement, htctActual };
enum class TQzTabTextOrientation { orHorizontal, orVertical };

// One tab. TabRect and Row are set by the layout, in layout coordinates (x along the strip from its
// start, y across it from the outer edge).
class TQzTabData : public ui::TPersistent {
    KV_OBJECT(TQzTabData, ui::TPersistent)
public:
    TQzTabData() = default;
    // From another tab: everything but TabRect and Row.
    void Assign(const ui::TPersistent* source) override;

    std::string Caption;
    TColor Color = gdi::clBtnFace;
    int DisabledIndex = -1;
    bool Enabled = true;
    std::string Hint;
    int ImageIndex = -1;
    TRect TabRect;
    bool Visible = true;
    int Row = 0;
};

// The owned, ordered tabs.
class TQzTabDataList : public ui::TPersistent {
    KV_OBJECT(TQzTabDataList, ui::TPersistent)
public:
    TQzTabDataList() = default;
    ~TQzTabDataList() override;
    // From another list: cleared, then a copy of each tab appended.
    void Assign(const ui::TPersistent* source) override;
    int Count() const { return static_cast<int>(items_.size()); }
    TQzTabData* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    // Replaces (and frees) the tab at the index.
    void SetItems(int index, std::unique_ptr<TQzTabData> tab);
    int Add(std::unique_ptr<TQzTabData> tab);
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TQzTabData>> items_;
};

// Polygon regions of tabs by on-screen rectangle, newest first; Capacity -1 keeps every region.
class TQzTabRegionCache {
public:
    explicit TQzTabRegionCache(int capacity) : capacity_(capacity) {}
    ~TQzTabRegionCache();
    TQzTabRegionCache(const TQzTabRegionCache&) = delete;
    TQzTabRegionCache& operator=(const TQzTabRegionCache&) = delete;

    int Capacity() const { return capacity_; }
    // -1 or > 0, else EQzTabControlError.
    void SetCapacity(int capacity);
    // The region cached for the rectangle (0 when none); a lookup does not reorder.
    gdi::HRGN Find(const TRect& r) const;
    // Takes ownership of the region, at the front; the oldest item goes beyond Capacity.
    void Add(const TRect& r, gdi::HRGN region);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }

private:
    struct Item {
        TRect rect{-1, -1, -1, -1};
        gdi::HRGN region = 0;
    };
    void Trim();
    std::vector<Item> items_;
    int capacity_;
};

// Colours of the tabs: the selected tab's bar, the dark and light ends of unselected tabs. A change
// calls OnChange (the owning control repaints its tabs).
class TQzTabColors : public ui::TPersistent {
    KV_OBJECT(TQzTabColors, ui::TPersistent)
public:
    TQzTabColors() = default;
    static void Describe(ui::ClassBuilder<TQzTabColors>& c);
    void Assign(const ui::TPersistent* source) override;
    TColor GetHighlightBar() const { return highlightBar_; }
    void SetHighlightBar(TColor v);
    TColor GetShadow() const { return shadow_; }
    void SetShadow(TColor v);
    TColor GetUnselected() const { return unselected_; }
    void SetUnselected(TColor v);
    ui::TNotifyEvent OnChange;

private:
    void Changed();
    TColor highlightBar_ = gdi::clHighlight;
    TColor shadow_ = gdi::clBtnFace;
    TColor unselected_ = gdi::clWindow;
};

// Colours of the captions: disabled, selected and other tabs. A change calls OnChange.
class TQzTextColors : public ui::TPersistent {
    KV_OBJECT(TQzTextColors, ui::TPersistent)
public:
    TQzTextColors() = default;
    static void Describe(ui::ClassBuilder<TQzTextColors>& c);
    void Assign(const ui::TPersistent* source) override;
    TColor GetDisabled() const { return disabled_; }
    void SetDisabled(TColor v);
    TColor GetSelected() const { return selected_; }
    void SetSelected(TColor v);
    TColor GetUnselected() const { return unselected_; }
    void SetUnselected(TColor v);
    ui::TNotifyEvent OnChange;

private:
    void Changed();
    TColor disabled_ = gdi::clGrayText;
    TColor selected_ = gdi::clBtnText;
    TColor unselected_ = gdi::clBtnText;
};

// The caption's lines (split at CR LF; an empty caption has none).
std::vector<std::string> SplitCaptionLines(const std::string& caption);
// A line with its first accelerator mark removed: "&x" drops the "&", "&&" becomes "&", a final "&" stays.
std::string StripFirstAccel(const std::string& line);
// The accelerator character of a caption (its first line holding a single "&" before a character), 0 when none.
char32_t CaptionAccel(const std::string& caption);

}  // namespace kit
