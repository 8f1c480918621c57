// TQzCustomTabControl: the kit's owner-drawn tab strip with a card (page area) under it. The layout
// (measuring, rows, scrolling, the mapping onto four orientations and two sequences, outlines, regions
// and hit testing) is in tab_geometry.cpp, the painting in tab_paint.cpp, the behaviour (selection with
// its veto, mouse, hot tracking and tab hints, keyboard and accelerators, streaming) in tab_control.cpp.
// The page control (page_control.h) is the class the forms use.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/tabs/tab_data.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"

namespace kit {

// ---- the auxiliary controls of the strip (tab_buttons.cpp): the two-arrow scroller (auto-repeat
// 400/100 ms while a half is held, one more step on release inside), the close button at the end of the
// strip, the close button on the selected tab and the tab-menu button dropping a list of the visible
// tabs. Each is owned and parented by its tab control, which places and connects them.
class TQzCustomTabControl;

// The face of a strip button: a gradient (or a flat fill) in the tab control's ButtonColor, darker when
// down, lighter when hot, outlined in the pen colour; a disabled face is flat.
void PaintTabButtonFace(ui::TCanvas& canvas, const TRect& rect, const TQzCustomTabControl& tabControl, bool enabled,
                        TColor penColor, bool hot, bool down);

// The press, track and release of a strip button with the mouse, and its hot flag: a press draws the
// button down, the pointer leaving what was pressed while the button is held draws it up (and down again
// when it comes back), and a release there is a click. Every change redraws the button: Invalidate for
// a windowed button, Repaint for a graphic one.
class TQzTabButtonPress {
public:
    enum class Redraw { Invalidate, Repaint };
    TQzTabButtonPress(ui::TControl& button, Redraw redraw) : button_(button), redraw_(redraw) {}

    void Press();
    // Whether the pointer is over what was pressed; nothing while the button is not held.
    void Track(bool inside);
    // Ends a press: true when it was released over what was pressed (a click), false also without a press.
    bool Release();
    void SetHot(bool hot);

    bool Pressed() const { return pressed_; }
    // Held with the pointer over what was pressed: drawn down.
    bool ShownDown() const { return pressed_ && inside_; }
    bool Hot() const { return hot_; }

private:
    void RedrawButton();

    ui::TControl& button_;
    Redraw redraw_;
    bool pressed_ = false;
    bool inside_ = false;
    bool hot_ = false;
};

class TQzTabScroller : public ui::TCustomControl {
    KV_OBJECT(TQzTabScroller, ui::TCustomControl)
public:
    explicit TQzTabScroller(ui::TComponent* owner);
    ~TQzTabScroller() override;
    static void Describe(ui::ClassBuilder<TQzTabScroller>& c);

    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool GetHorizontal() const { return horizontal_; }
    virtual void SetHorizontal(bool v);
    // The half that is held (0 the left or lower one, 1 the right or upper one), -1 when none.
    int PressedHalf() const { return press_.Pressed() ? pressedHalf_ : -1; }
    int HotHalf() const { return hotHalf_; }

    ui::TNotifyEvent OnUpRightClick;
    ui::TNotifyEvent OnDownLeftClick;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    TRect HalfRect(int half) const;
    int HalfAt(int x, int y) const;
    void Fire();
    void StopTimer();
    void WMTimer(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);

    TColor frameColor_ = gdi::clBtnShadow;
    bool horizontal_ = true;
    TQzTabButtonPress press_{*this, TQzTabButtonPress::Redraw::Invalidate};
    int pressedHalf_ = 0;
    int hotHalf_ = -1;
    bool timer_ = false;
};

class TQzTabControlCloseButton : public ui::TCustomControl {
    KV_OBJECT(TQzTabControlCloseButton, ui::TCustomControl)
public:
    explicit TQzTabControlCloseButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzTabControlCloseButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool Hot() const { return press_.Hot(); }
    ui::TNotifyEvent OnClose;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    TQzTabButtonPress press_{*this, TQzTabButtonPress::Redraw::Invalidate};
};

class TQzActiveTabCloseButton : public ui::TGraphicControl {
    KV_OBJECT(TQzActiveTabCloseButton, ui::TGraphicControl)
public:
    explicit TQzActiveTabCloseButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzActiveTabCloseButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    bool Hot() const { return press_.Hot(); }
    ui::TNotifyEvent OnClose;

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    // A graphic control: redrawn at once, as it has no window to paint later.
    TQzTabButtonPress press_{*this, TQzTabButtonPress::Redraw::Repaint};
};

class TQzTabMenuButton : public ui::TCustomControl {
    KV_OBJECT(TQzTabMenuButton, ui::TCustomControl)
public:
    explicit TQzTabMenuButton(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TQzTabMenuButton>& c);
    TColor GetFrameColor() const { return frameColor_; }
    virtual void SetFrameColor(TColor v);
    ui::TPopupMenu* Menu() const { return menu_; }

protected:
    void Paint() override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void MouseUp(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;

private:
    // Fills the menu with the visible tabs and pops it up beside the button.
    void DropList();
    void ItemClick(ui::TObject* sender);
    void CMMouseEnter(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    TColor frameColor_ = gdi::clBtnShadow;
    TQzTabButtonPress press_{*this, TQzTabButtonPress::Redraw::Invalidate};
    ui::TPopupMenu* menu_ = nullptr;
};


using TQzTabChangingEvent = ui::Delegate<void(ui::TObject* sender, int newIndex, bool& allowChange)>;
using TQzTabCloseEvent = ui::Delegate<void(ui::TObject* sender, bool& allowClose)>;
using TQzTabOrderChangeEvent = ui::Delegate<void(ui::TObject* sender, int oldIndex, int newIndex)>;
using TQzGetTextColorEvent =
    ui::Delegate<void(ui::TObject* sender, int tabIndex, TQzTextStyle style, TColor& color, bool& handled)>;
using TQzPaintBackgroundEvent =
    ui::Delegate<void(ui::TObject* sender, ui::TCanvas* canvas, const TRect& rect, bool& handled)>;
using TQzPaintCardBackgroundEvent =
    ui::Delegate<void(ui::TObject* sender, ui::TCanvas* canvas, int row, const TRect& rect, bool& handled)>;
using TQzPaintTabBackgroundEvent =
    ui::Delegate<void(ui::TObject* sender, ui::TCanvas* canvas, int tabIndex, const TRect& rect, bool& handled)>;

class TQzCustomTabControl : public ui::TCustomControl {
    KV_OBJECT(TQzCustomTabControl, ui::TCustomControl)
public:
    explicit TQzCustomTabControl(ui::TComponent* owner);
    ~TQzCustomTabControl() override;
    static void Describe(ui::ClassBuilder<TQzCustomTabControl>& c);

    // ---- the tabs ----------------------------------------------------------------------------------
    TQzTabDataList& Tabs() { return tabs_; }
    const TQzTabDataList& Tabs() const { return tabs_; }

    // ---- geometry (tab_geometry.cpp) ----------------------------------------------------------------
    virtual void InvalidateLayout();
    bool LayoutDirty() const { return layoutDirty_; }
    // When the layout is dirty: recompute it, empty the region cache, recompute scrolling and the first
    // visible tab, re-validate the selection and realign the children when the page area moved.
    void UpdateLayout();
    void CalculateTabLayout();
    void RotateRows(int tab);
    int FixedDimension() const { return fixedDimension_; }
    void SetFixedDimension(int v) { fixedDimension_ = v; }
    int RowCount() const { return rowCount_; }
    int FirstVisibleTab() const { return firstVisibleTab_; }
    bool ScrollNeeded() const { return scrollNeeded_; }
    bool GetShowCard() const { return showCard_; }
    virtual void SetShowCard(bool v);

    // The extent of a caption: lines at CR LF, each without its first accelerator mark.
    gdi::SIZE MeasureText(const std::string& text, bool horizontal);
    gdi::SIZE TabContentSize(int index);
    gdi::SIZE TabOuterSize(int contentWidth, int contentHeight) const;
    int TabSlant(int v) const;
    int TabStripThickness() const;
    TRect TabStripRect() const;
    int TabStripLength() const;
    TRect CardRect(int row) const;
    TRect DisplayRect() const;
    int ScrollOffset() const;
    bool TabFullyVisible(int tab) const;
    void ScrollTabs(bool forward);
    TPoint TabToScreen(TPoint p) const;
    TRect DrawingRect(int index) const;
    TRect ScreenTabRect(int index) const;
    std::vector<TPoint> TabShapePoints(int index) const;
    // The tab's polygon region for its on-screen rectangle, from the cache (0 for fewer than 3 points).
    gdi::HRGN TabRegion(int index, const TRect& rect);
    bool TabContains(int index, TPoint p);
    // The tab at a client point, -1 for none.
    int TabAtPos(int x, int y);
    int ButtonAlongSize();
    int ButtonAcrossSize();
    int GetRegionCacheCapacity() const { return regionCache_.Capacity(); }
    virtual void SetRegionCacheCapacity(int v);
    int RegionCacheCount() const { return regionCache_.Count(); }

    // ---- behaviour (tab_control.cpp) ---------------------------------------------------------------
    int GetTabIndex() const { return tabIndex_; }
    // Selects a tab (asking OnChanging); an index out of range means no tab.
    void SetTabIndex(int index);
    bool CanChangeTab(int index);
    // What the close buttons call: closes the active tab when OnClose allows it.
    void CloseRequest();
    int HotTab() const { return hotTab_; }
    // The strip's auxiliary controls (null until first needed).
    TQzTabScroller* Scroller() const { return scroller_; }
    TQzTabControlCloseButton* CloseButton() const { return closeButton_; }
    TQzActiveTabCloseButton* ActiveTabCloseButton() const { return activeCloseButton_; }
    TQzTabMenuButton* MenuButton() const { return menuButton_; }
    // Whether a scroller half (0 the left or lower one) can scroll.
    bool ScrollHalfEnabled(int half) const;
    bool HotTrackTimerRunning() const { return hotTimer_; }
    // Tab dragging: the drop indicator (in the parent's coordinates) while one is shown, the drop target
    // tab (-1 for none) and whether the drag-scroll timer runs.
    bool DragIndicatorShown() const { return indicatorShown_; }
    TRect DragIndicatorRect() const { return dragRect_; }
    int DropTarget() const { return dropTarget_; }
    bool DragScrollTimerRunning() const { return dragScrollTimer_; }

    // ---- properties --------------------------------------------------------------------------------
    bool GetAlignTabs() const { return alignTabs_; }
    void SetAlignTabs(bool v);
    bool GetAllowTabDragging() const { return allowTabDragging_; }
    void SetAllowTabDragging(bool v) { allowTabDragging_ = v; }
    TColor GetBackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(TColor v);
    bool IsBackgroundColorStored() const { return !parentBackgroundColor_; }
    bool GetBoldCurrentTab() const { return boldCurrentTab_; }
    void SetBoldCurrentTab(bool v);
    TColor GetButtonColor() const { return buttonColor_; }
    void SetButtonColor(TColor v);
    int GetCutCornerSize() const { return cutCornerSize_; }
    void SetCutCornerSize(int v);
    TColor GetDragIndicatorColor() const { return dragIndicatorColor_; }
    void SetDragIndicatorColor(TColor v) { dragIndicatorColor_ = v; }
    TColor GetFlatColor() const { return flatColor_; }
    void SetFlatColor(TColor v);
    int GetFlatColorAdjustment() const { return flatColorAdjustment_; }
    void SetFlatColorAdjustment(int v);
    bool GetHotTrack() const { return hotTrack_; }
    void SetHotTrack(bool v);
    TColor GetHotTrackColor() const { return hotTrackColor_; }
    void SetHotTrackColor(TColor v);
    TQzTabHotTrackColorSource GetHotTrackColorSource() const { return hotTrackColorSource_; }
    void SetHotTrackColorSource(TQzTabHotTrackColorSource v);
    TQzTabHotTrackColorType GetHotTrackColorType() const { return hotTrackColorType_; }
    void SetHotTrackColorType(TQzTabHotTrackColorType v);
    TQzTabHotTrackStyle GetHotTrackStyle() const { return hotTrackStyle_; }
    void SetHotTrackStyle(TQzTabHotTrackStyle v);
    TQzTabHAlign GetImageAlignment() const { return imageAlignment_; }
    void SetImageAlignment(TQzTabHAlign v);
    TQzTabVAlign GetImageAlignmentVertical() const { return imageAlignmentVertical_; }
    void SetImageAlignmentVertical(TQzTabVAlign v);
    int GetImageMargin() const { return imageMargin_; }
    void SetImageMargin(int v);
    TQzImagePosition GetImagePosition() const { return imagePosition_; }
    void SetImagePosition(TQzImagePosition v);
    ui::TCustomImageList* GetImages() const { return images_; }
    void SetImages(ui::TCustomImageList* v);
    int GetMargin() const { return margin_; }
    void SetMargin(int v);
    bool GetMultiLine() const { return multiLine_; }
    void SetMultiLine(bool v);
    bool GetParentBackgroundColor() const { return parentBackgroundColor_; }
    void SetParentBackgroundColor(bool v);
    int GetRowIndent() const { return rowIndent_; }
    void SetRowIndent(int v);
    int GetRowOverlap() const { return rowOverlap_; }
    void SetRowOverlap(int v);
    bool GetShowCardFrame() const { return showCardFrame_; }
    void SetShowCardFrame(bool v);
    bool GetShowCloseButton() const { return showCloseButton_; }
    void SetShowCloseButton(bool v);
    bool GetShowCloseButtonOnActiveTab() const { return showCloseButtonOnActiveTab_; }
    void SetShowCloseButtonOnActiveTab(bool v);
    bool GetShowFocusRect() const { return showFocusRect_; }
    void SetShowFocusRect(bool v);
    bool GetShowFullFrame() const { return showFullFrame_; }
    void SetShowFullFrame(bool v);
    bool GetShowMenuButton() const { return showMenuButton_; }
    void SetShowMenuButton(bool v);
    bool GetShowShadow() const { return showShadow_; }
    void SetShowShadow(bool v);
    bool GetSoftCorners() const { return softCorners_; }
    void SetSoftCorners(bool v);
    bool GetSortTabMenu() const { return sortTabMenu_; }
    void SetSortTabMenu(bool v) { sortTabMenu_ = v; }
    TQzTabColors* GetTabColors() const { return tabColors_.get(); }
    void SetTabColors(TQzTabColors* v) { tabColors_->Assign(v); }
    int GetTabHeight() const { return tabHeight_; }
    void SetTabHeight(int v);
    bool GetTabHints() const { return tabHints_; }
    void SetTabHints(bool v);
    TQzTabOrientation GetTabOrientation() const { return tabOrientation_; }
    void SetTabOrientation(TQzTabOrientation v);
    int GetTabOverlap() const { return tabOverlap_; }
    void SetTabOverlap(int v);
    TQzTabSequence GetTabSequence() const { return tabSequence_; }
    void SetTabSequence(TQzTabSequence v);
    TQzTabStyle GetTabStyle() const { return tabStyle_; }
    void SetTabStyle(TQzTabStyle v);
    int GetTabWidth() const { return tabWidth_; }
    void SetTabWidth(int v);
    TQzTabHAlign GetTextAlignment() const { return textAlignment_; }
    void SetTextAlignment(TQzTabHAlign v);
    TQzTabVAlign GetTextAlignmentVertical() const { return textAlignmentVertical_; }
    void SetTextAlignmentVertical(TQzTabVAlign v);
    TQzTextColors* GetTextColors() const { return textColors_.get(); }
    void SetTextColors(TQzTextColors* v) { textColors_->Assign(v); }
    TQzTabTextOrientation GetTextOrientation() const { return textOrientation_; }
    void SetTextOrientation(TQzTabTextOrientation v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool GetUseColoredTabs() const { return useColoredTabs_; }
    virtual void SetUseColoredTabs(bool v);
    bool GetUseGradients() const { return useGradients_; }
    void SetUseGradients(bool v);

    // Repaints the strip and the card (the colour objects call it).
    virtual void InvalidateTabs();
    // The frame colour of outlines: FlatColor shifted by FlatColorAdjustment.
    TColor FrameColor() const;

    // ---- events ------------------------------------------------------------------------------------
    ui::TNotifyEvent OnChange;
    TQzTabChangingEvent OnChanging;
    ui::TNotifyEvent OnPageChange;
    ui::TNotifyEvent OnTabClick;
    TQzTabCloseEvent OnClose;
    TQzTabOrderChangeEvent OnTabOrderChange;
    ui::TNotifyEvent OnScrolledTabs;
    TQzGetTextColorEvent OnGetTextColor;
    TQzPaintBackgroundEvent OnPaintBackground;
    TQzPaintCardBackgroundEvent OnPaintCardBackground;
    TQzPaintTabBackgroundEvent OnPaintTabBackground;

    void Loaded() override;
    void DefineProperties(ui::TFiler& filer) override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void AdjustClientRect(TRect& r) override;
    void AlignControls(ui::TControl* control, TRect& r) override;

protected:
    virtual void DoChanging(int index, bool& allow);
    virtual void DoGetTextColor(int index, TQzTextStyle style, bool& handled, TColor& color);
    virtual void DoTabClick();
    virtual void DoPaintBackground(ui::TCanvas* canvas, const TRect& rect, bool& handled);
    virtual void DoPaintCardBackground(ui::TCanvas* canvas, int row, bool& handled, const TRect& rect);
    virtual void DoPaintTabBackground(ui::TCanvas* canvas, int index, bool& handled, const TRect& rect);
    // Nothing here; the page control frees the active page.
    virtual void CloseActiveTab() {}
    // Nothing here; the page control moves the active page.
    virtual void MoveActiveTab(int) {}
    // When true SetTabIndex only stores.
    virtual bool DeferTabIndex() { return false; }
    virtual void DoChange();
    virtual void DoPageChange();
    virtual void DoTabOrderChange(int oldIndex, int newIndex);
    // False unless an OnClose handler allows it.
    virtual bool DoClose();
    virtual void HideAllTabs() {}
    virtual void ShowAllTabs() {}
    // Draws or removes (drawn twice) the drop indicator of tab dragging, a rectangle of the parent.
    virtual void DrawDragIndicator(const TRect& rect);
    void DragOver(ui::TObject* source, int x, int y, ui::TDragState state, bool& accept) override;
    void DragDrop(ui::TObject* source, int x, int y) override;
    void DoEndDrag(ui::TObject* target, int x, int y) override;
    bool Loading() const;
    // The control or its owner is being destroyed: no event reaches handlers that may be gone.
    bool Going() const;

    void Paint() override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void MouseDown(ui::TMouseButton button, ui::TShiftState shift, int x, int y) override;
    void MouseMove(ui::TShiftState shift, int x, int y) override;
    void CreateParams(ui::TCreateParams& params) override;

    bool suppressChanging_ = false;
    int tabIndex_ = -1;

private:
    void ColorsChanged(ui::TObject*) { InvalidateTabs(); }
    // Layout helpers.
    bool VerticalTabs() const { return tabOrientation_ == toLeft || tabOrientation_ == toRight; }
    bool HorizontalText() const { return textOrientation_ == TQzTabTextOrientation::orHorizontal; }
    bool RoundOrSquare() const { return tabStyle_ == tsRoundCorners || tabStyle_ == tsSquareCorners; }
    int FirstVisibleIndex() const;
    int LastVisibleIndex() const;
    bool AnyVisibleTab() const { return FirstVisibleIndex() >= 0; }
    // The size of a visible tab along the strip (content raised to the largest across the strip).
    int AlongSize(int index, gdi::SIZE maxContent) const;
    // MeasureText with the font already selected into the measuring DC.
    gdi::SIZE MeasureSelected(const std::string& text, bool horizontal);
    int CalculateRowCount(gdi::SIZE maxContent);
    void PlaceTabs(gdi::SIZE maxContent);
    void JustifyRows();
    int CloseButtonSize();
    int MenuButtonSize();
    bool TabFullyVisibleFrom(int tab, int first) const;
    // The client rectangle of step 11: before the window exists, the control's size.
    TRect ClientRectForCard() const;
    // Selects the rotated drawing font (bold as asked) into the measuring DC; the destructor restores.
    class FontSelection;
    gdi::HDC MeasureDC();
    gdi::HFONT MakeRotatedFont(bool bold, bool underline) const;
    int Escapement() const;

    // The strip's buttons: placed at one end of the strip on every painting and alignment.
    void PlaceButtons();
    void PlaceButton(ui::TControl* button, int w, int h, int k);
    void UpdateActiveCloseVisibility();
    bool ScrollsForwardUpRight() const;
    void ScrollerUpRight(ui::TObject*);
    void ScrollerDownLeft(ui::TObject*);
    void CloseClicked(ui::TObject*);

    // Behaviour helpers.
    void ClearHotTrack();
    // Tab hints stand in for the control's own hint, which is kept and put back.
    void ReplaceHint(const std::string& text);
    void RestoreHint();
    void StopHotTimer();
    static void HotTimerProc(ui::HWND h, unsigned msg, std::uintptr_t id, unsigned long time);
    void WMTimer(ui::TMessage& m);
    void WMGetDlgCode(ui::TMessage& m);
    void WMSize(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);
    void WMFocus(ui::TMessage& m);
    void CMDialogChar(ui::TMessage& m);
    void CMFontChanged(ui::TMessage& m);
    void CMColorChanged(ui::TMessage& m);
    void CMParentColorChanged(ui::TMessage& m);
    void CMMouseLeave(ui::TMessage& m);
    void ImageListChange(ui::TObject*);
    // Tab dragging helpers (tab_control.cpp).
    TRect IndicatorRect(int target) const;
    void RemoveDragIndicator();
    void StopDragScrollTimer();
    void DragScrollTick();
    void ApplyVerdanaIfNeeded();
    int StepTab(int from, bool forward) const;

    // Painting helpers (tab_paint.cpp).
    void DrawTabs(ui::TCanvas* canvas);
    void DrawTab(ui::TCanvas* canvas, int index);
    void DrawCard(ui::TCanvas* canvas, int row);
    void PaintTabBackground(ui::TCanvas* canvas, int index, const TRect& r);
    void DrawTabContent(ui::TCanvas* canvas, int index, const TRect& r);
    TRect ContentRect(const TRect& r) const;
    // Puts the close button on the selected tab's content rectangle (empty where it does not apply).
    void PlaceActiveClose(const TRect& content, bool applies);
    void DrawCaption(ui::TCanvas* canvas, int index, TRect t, TColor color);
    void TabOutlinePath(int index);
    void CardOutlinePath(int row);
    void ExecutePath(ui::TCanvas* canvas);

    TQzTabDataList tabs_;
    std::unique_ptr<ui::TBitmap> bitmap_;
    std::unique_ptr<ui::TFont> drawFont_;
    std::vector<int> pathCommands_;
    bool paintedOnce_ = false;
    bool layoutDirty_ = true;
    int firstVisibleTab_ = 0;
    int fixedDimension_ = 0;
    int rowCount_ = 1;
    bool scrollNeeded_ = false;
    bool showCard_ = true;
    int hotTab_ = -1;
    bool hotTimer_ = false;
    std::string savedHint_;
    bool hintReplaced_ = false;
    TRect lastDisplayRect_{-1, -1, -1, -1};
    TQzTabRegionCache regionCache_{1};
    TQzTabScroller* scroller_ = nullptr;
    TQzTabControlCloseButton* closeButton_ = nullptr;
    TQzActiveTabCloseButton* activeCloseButton_ = nullptr;
    TQzTabMenuButton* menuButton_ = nullptr;
    bool tabsOnly_ = false;
    int mouseDownTab_ = -1;
    TRect dragRect_{};
    int dropTarget_ = -1;
    bool indicatorShown_ = false;
    bool dragScrollTimer_ = false;
    ui::TChangeLink imageLink_;

    bool alignTabs_ = false;
    bool allowTabDragging_ = false;
    TColor backgroundColor_ = gdi::clBtnFace;
    bool boldCurrentTab_ = false;
    TColor buttonColor_ = gdi::clBtnFace;
    bool showCardFrame_ = true;
    bool showFullFrame_ = true;
    bool useColoredTabs_ = false;
    int cutCornerSize_ = 6;
    TColor dragIndicatorColor_ = 0x505050;
    TColor flatColor_ = gdi::clBtnShadow;
    int flatColorAdjustment_ = 0;
    TQzImagePosition imagePosition_ = ipLeft;
    TQzTabHAlign imageAlignment_ = TQzTabHAlign::haCenter;
    int imageMargin_ = 2;
    TQzTabVAlign imageAlignmentVertical_ = TQzTabVAlign::vaCenter;
    TColor hotTrackColor_ = 0x149BF0;
    TQzTabHotTrackColorSource hotTrackColorSource_ = htcsTabColor;
    TQzTabHotTrackColorType hotTrackColorType_ = TQzTabHotTrackColorType::htctActual;
    bool hotTrack_ = true;
    TQzTabHotTrackStyle hotTrackStyle_ = htsTab;
    ui::TCustomImageList* images_ = nullptr;
    int margin_ = 0;
    bool multiLine_ = false;
    bool parentBackgroundColor_ = true;
    int rowIndent_ = 5;
    int rowOverlap_ = 5;
    TQzTabTextOrientation textOrientation_ = TQzTabTextOrientation::orHorizontal;
    int tabHeight_ = 0;
    bool tabHints_ = false;
    TQzTabOrientation tabOrientation_ = toTop;
    TQzTabSequence tabSequence_ = tsStandard;
    TQzTabStyle tabStyle_ = tsSingleSlant;
    int tabWidth_ = 0;
    int tabOverlap_ = -1;
    bool softCorners_ = false;
    bool showCloseButton_ = false;
    bool showCloseButtonOnActiveTab_ = false;
    bool showMenuButton_ = false;
    bool sortTabMenu_ = true;
    bool showFocusRect_ = true;
    bool showShadow_ = true;
    bool useGradients_ = true;
    bool transparent_ = false;
    TQzTabHAlign textAlignment_ = TQzTabHAlign::haCenter;
    TQzTabVAlign textAlignmentVertical_ = TQzTabVAlign::vaCenter;
    std::unique_ptr<TQzTabColors> tabColors_;
    std::unique_ptr<TQzTextColors> textColors_;
    gdi::HDC measureDC_ = 0;
    std::vector<gdi::SIZE> content_;  // content sizes of the last layout, by tab
};

// Selects a rotated copy of the drawing font into the measuring DC for the lifetime of the object.
class TQzCustomTabControl::FontSelection {
public:
    FontSelection(TQzCustomTabControl& control, bool bold)
        : dc_(control.MeasureDC()), font_(control.MakeRotatedFont(bold, false)), old_(gdi::SelectObject(dc_, font_)) {}
    ~FontSelection() {
        gdi::SelectObject(dc_, old_);
        gdi::DeleteObject(font_);
    }
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;

private:
    gdi::HDC dc_;
    gdi::HFONT font_;
    gdi::HGDIOBJ old_;
};

}  // namespace kit
