// TScrollBar: the class library's wrapper of the SCROLLBAR class (platform/docs/gui-layer.md §4.2, §4.8):
// Kind, Min, Max, Position, PageSize, SmallChange, LargeChange; the bar's scroll codes become a new
// Position through OnScroll, then OnChange.
#pragma once

#include "platform/ui/controls/controls.h"

namespace ui {

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = Delegate<void(TObject* sender, TScrollCode code, int& scrollPos)>;

class TScrollBar : public TWinControl {
    KV_OBJECT(TScrollBar, TWinControl)
public:
    explicit TScrollBar(TComponent* owner);
    static void Describe(ClassBuilder<TScrollBar>& c);

    TScrollBarKind GetKind() const { return kind_; }
    void SetKind(TScrollBarKind v);
    int GetMin() const { return min_; }
    void SetMin(int v) { SetParams(position_, v, max_); }
    int GetMax() const { return max_; }
    void SetMax(int v) { SetParams(position_, min_, v); }
    int GetPosition() const { return position_; }
    void SetPosition(int v) { SetParams(v, min_, max_); }
    int GetPageSize() const { return pageSize_; }
    void SetPageSize(int v);
    int GetSmallChange() const { return smallChange_; }
    void SetSmallChange(int v) { smallChange_ = v; }
    int GetLargeChange() const { return largeChange_; }
    void SetLargeChange(int v) { largeChange_ = v; }
    // EInvalidOperation "Scrollbar property out of range" when max < min or max < PageSize; the position
    // is kept in [min, max].
    void SetParams(int position, int min, int max);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    virtual void Change();
    virtual void Scroll(TScrollCode code, int& scrollPos);

private:
    void CNScroll(TMessage& m);
    void UpdateBar();
    TScrollBarKind kind_ = sbHorizontal;
    int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
    int smallChange_ = 1, largeChange_ = 1;
};

}  // namespace ui
