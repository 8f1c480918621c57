// TQzPageControl, the tab control whose tabs are its pages (TQzTabSheet): each sheet with a visible tab
// gives one tab, the active sheet fills the page area, selecting a tab shows its sheet. Sheets may hide
// their tab; with every tab hidden the control shows no strip and switches pages by index. As a dock
// site (DockSite) a control dropped on it becomes a new sheet; a double click on its tab floats it again.
#pragma once

#include <vector>

#include "kit/tabs/tab_control.h"
#include "platform/ui/controls/docking.h"

namespace kit {

class TQzTabSheet;

class TQzPageControl : public TQzCustomTabControl {
    KV_OBJECT(TQzPageControl, TQzCustomTabControl)
public:
    explicit TQzPageControl(ui::TComponent* owner);
    ~TQzPageControl() override;
    static void Describe(ui::ClassBuilder<TQzPageControl>& c);

    TQzTabSheet* Pages(int index) const { return pages_.at(static_cast<std::size_t>(index)); }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TQzTabSheet* GetActivePage() const { return activePage_; }
    // Activates a sheet of this control (another control's sheet is ignored).
    virtual void SetActivePage(TQzTabSheet* sheet);
    TQzTabSheet* GetActivePageDefault() const { return activePageDefault_; }
    void SetActivePageDefault(TQzTabSheet* sheet);
    int GetActivePageIndex() const;
    // An index out of range leaves the page and clears the tab selection.
    void SetActivePageIndex(int index);
    bool GetSaveResources() const { return saveResources_; }
    void SetSaveResources(bool v);
    bool GetDblClickUndocks() const { return dblClickUndocks_; }
    void SetDblClickUndocks(bool v) { dblClickUndocks_ = v; }

    // Makes the sheet the visible one.
    void ChangeActivePage(TQzTabSheet* sheet);
    TQzTabSheet* FindNextPage(TQzTabSheet* current, bool forward, bool tabVisibleOnly) const;
    void SelectNextPage(bool forward);
    // The sheet showing a tab (none for a negative index or no match).
    TQzTabSheet* PageForTab(int tabIndex) const;

    // Rebuilds the tab list from the sheets, then marks the layout.
    void InvalidateLayout() override;
    void SetUseColoredTabs(bool v) override;
    void Loaded() override;
    void Notification(ui::TComponent* component, ui::TOperation operation) override;
    void GetChildren(const std::function<void(ui::TComponent*)>& proc, ui::TComponent* root) override;
    void SetChildOrder(ui::TComponent* child, int order) override;
    // A control on one of the sheets: its sheet becomes the active page, then the parents show this.
    void ShowControl(ui::TControl* control) override;

protected:
    void DoChanging(int index, bool& allow) override;
    void DoPaintCardBackground(ui::TCanvas* canvas, int row, bool& handled, const TRect& rect) override;
    void CloseActiveTab() override;
    void MoveActiveTab(int index) override;
    void DoChange() override;
    void DoPageChange() override;
    void HideAllTabs() override;
    void ShowAllTabs() override;
    void Destroying() override;
    void CreateParams(ui::TCreateParams& params) override;
    // Docking: a docked control lies on a sheet of its own.
    void DoAddDockClient(ui::TControl* client, const TRect& rect) override;
    void DoRemoveDockClient(ui::TControl* client) override;
public:
    void GetSiteInfo(ui::TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) override;
    void DockOver(ui::TDragDockObject& source, int x, int y, ui::TDragState state, bool& accept) override;
    // The control docked on the sheet of a tab (null when the tab's sheet holds none).
    ui::TControl* DockedControlOfTab(int tabIndex) const;
protected:

private:
    friend class TQzTabSheet;
    void InsertPage(TQzTabSheet* sheet);
    void RemovePage(TQzTabSheet* sheet);
    void MovePage(TQzTabSheet* sheet, int index);
    void CMColorChanged(ui::TMessage& m);
    void CMDialogKey(ui::TMessage& m);
    void WMSetFocus(ui::TMessage& m);
    void CMDockClient(ui::TMessage& m);
    void CMDockNotification(ui::TMessage& m);
    void CMUnDockClient(ui::TMessage& m);
    void WMLButtonDown(ui::TMessage& m);
    void WMLButtonDblClk(ui::TMessage& m);
    bool Quiet() const { return loading_ || Loading(); }

    std::vector<TQzTabSheet*> pages_;
    TQzTabSheet* activePage_ = nullptr;
    TQzTabSheet* activePageDefault_ = nullptr;
    bool saveResources_ = false;
    bool dblClickUndocks_ = true;
    bool loading_ = false;
    TQzTabSheet* dockingSheet_ = nullptr;    // the sheet made for the control being docked
    TQzTabSheet* undockingSheet_ = nullptr;  // the sheet to free once its control has left
};

class TQzTabSheet : public ui::TCustomControl {
    KV_OBJECT(TQzTabSheet, ui::TCustomControl)
public:
    explicit TQzTabSheet(ui::TComponent* owner);
    ~TQzTabSheet() override;
    static void Describe(ui::ClassBuilder<TQzTabSheet>& c);

    TQzPageControl* GetPageControl() const { return pageControl_; }
    // Leaves the old page control, takes the new one as parent and joins it.
    void SetPageControl(TQzPageControl* control);
    int GetPageIndex() const;
    // EQzTabControlError for an index beyond the last page.
    void SetPageIndex(int index);
    int GetDisabledIndex() const { return disabledIndex_; }
    void SetDisabledIndex(int v);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v);
    bool GetTabEnabled() const { return tabEnabled_; }
    void SetTabEnabled(bool v);
    bool GetTabVisible() const { return tabVisible_; }
    void SetTabVisible(bool v);
    // -1 when the tab is hidden, else the number of visible tabs of the sheets before it.
    int VisibleTabIndex() const;
    // A colour other than the page control's switches coloured tabs on.
    TColor GetColor() const { return TCustomControl::GetColor(); }
    void SetColor(TColor v);
    // The page control shows and hides its sheets; anyone else gets EQzTabControlError.
    void SetVisible(bool v) override;
    // Copies the tab's part of the sheet into a tab.
    void AssignTo(TQzTabData& tab) const;
    void SetParentComponent(ui::TComponent* parent) override;

    TQzPaintBackgroundEvent OnPaintBackground;
    ui::TNotifyEvent OnShow;
    ui::TNotifyEvent OnHide;

protected:
    void Paint() override;
    void CreateParams(ui::TCreateParams& params) override;
    void Destroying() override;

private:
    friend class TQzPageControl;
    void Changed();
    // The page control's own switch of visibility.
    void ShowSheet(bool v) { TCustomControl::SetVisible(v); }
    void CMTextChanged(ui::TMessage& m);
    void CMShowingChanged(ui::TMessage& m);
    void WMEraseBkgnd(ui::TMessage& m);

    int disabledIndex_ = -1;
    int imageIndex_ = -1;
    TQzPageControl* pageControl_ = nullptr;
    bool tabEnabled_ = true;
    bool tabVisible_ = true;
};

// Registers the tab folder's classes for form files.
void RegisterTabClasses();

}  // namespace kit
