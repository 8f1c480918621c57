// TQzPageControl and TQzTabSheet: see page_control.h.
#include "kit/tabs/page_control.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/controls/forms.h"

namespace kit {

using namespace ui::win;

// ---- TQzPageControl -----------------------------------------------------------------------------------

TQzPageControl::TQzPageControl(ui::TComponent* owner) : TQzCustomTabControl(owner) {
    // Runs for each page control constructed, so the same two classes are registered repeatedly.
    RegisterTabClasses();
    // Child controls belong on the sheets, whose constructor includes this flag, and not on the
    // page control itself.
    controlStyle_.Exclude(ui::csAcceptsControls);
    controlStyle_.Include(ui::csOpaque);
    SetHeight(150);
}

TQzPageControl::~TQzPageControl() = default;

void TQzPageControl::CreateParams(ui::TCreateParams& params) {
    TQzCustomTabControl::CreateParams(params);
    // The sheets cover the page area: painting the control leaves them alone.
    params.style |= WS_CLIPCHILDREN;
}

void TQzPageControl::Destroying() {
    // The back pointers go first: a sheet destroyed after this point would otherwise call
    // RemovePage on a control that is being torn down.
    for (TQzTabSheet* sheet : pages_) sheet->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
    TQzCustomTabControl::Destroying();
}

void TQzPageControl::Describe(ui::ClassBuilder<TQzPageControl>& c) {
    using T = TQzPageControl;
    c.Property("ActivePage", &T::GetActivePage, &T::SetActivePage);
    c.Property("ActivePageDefault", &T::GetActivePageDefault, &T::SetActivePageDefault);
    c.Property("DblClickUndocks", &T::GetDblClickUndocks, &T::SetDblClickUndocks).Default(true);
    c.Property("DockSite", &T::GetDockSite, &T::SetDockSite).Default(false);
    c.Property("SaveResources", &T::GetSaveResources, &T::SetSaveResources).Default(false);
    // The address of an inherited member has a type naming the base class; the cast retypes it as
    // a member pointer of TQzPageControl.
    c.Event("OnContextPopup", static_cast<ui::TContextPopupEvent T::*>(&T::OnContextPopup));
    c.Event("OnDockDrop", static_cast<ui::TDockDropEvent T::*>(&T::OnDockDrop));
    c.Event("OnDockOver", static_cast<ui::TDockOverEvent T::*>(&T::OnDockOver));
    c.Event("OnEndDock", static_cast<ui::TEndDragEvent T::*>(&T::OnEndDock));
    c.Event("OnGetSiteInfo", static_cast<ui::TGetSiteInfoEvent T::*>(&T::OnGetSiteInfo));
    c.Event("OnStartDock", static_cast<ui::TStartDockEvent T::*>(&T::OnStartDock));
    c.Event("OnUnDock", static_cast<ui::TUnDockEvent T::*>(&T::OnUnDock));
    c.Message(CM_COLORCHANGED, &T::CMColorChanged);
    c.Message(CM_DIALOGKEY, &T::CMDialogKey);
    c.Message(WM_SETFOCUS, &T::WMSetFocus);
    c.Message(CM_DOCKCLIENT, &T::CMDockClient);
    c.Message(CM_DOCKNOTIFICATION, &T::CMDockNotification);
    c.Message(CM_UNDOCKCLIENT, &T::CMUnDockClient);
    c.Message(WM_LBUTTONDOWN, &T::WMLButtonDown);
    c.Message(WM_LBUTTONDBLCLK, &T::WMLButtonDblClk);
}

// ---- docking -------------------------------------------------------------------------------------------

void TQzPageControl::CMDockClient(ui::TMessage& m) {
    // Docking a control creates a sheet for it. The sheet is owned by the page control, joins it
    // before the inherited handler runs, and becomes the client's parent in DoAddDockClient.
    auto* source = reinterpret_cast<ui::TDragDockObject*>(m.WParam);
    ui::TControl* client = source->Control();
    auto* sheet = ui::NewComponent<TQzTabSheet>(this);
    // Set only while this message is handled: it tells DoAddDockClient to place the client on the
    // new sheet instead of using the base behaviour.
    dockingSheet_ = sheet;
    try {
        if (auto* form = dynamic_cast<ui::TCustomForm*>(client)) sheet->SetCaption(form->GetCaption());
        sheet->SetPageControl(this);
        Inherited(m);
    } catch (...) {
        // Cleared before the sheet is freed, so no pointer to a dead sheet remains. The sheet's
        // Destroying then takes it out of the page list.
        dockingSheet_ = nullptr;
        ui::Free(sheet);
        throw;
    }
    // The tab follows the client's visibility from the start, and CMDockNotification keeps it in
    // step later. A hidden client gets a sheet without a tab and leaves the active page alone.
    sheet->SetTabVisible(client->GetVisible());
    if (client->GetVisible()) SetActivePage(sheet);
    client->SetAlign(ui::alClient);
    dockingSheet_ = nullptr;
    m.Result = 1;
}

void TQzPageControl::DoAddDockClient(ui::TControl* client, const TRect& rect) {
    if (dockingSheet_ == nullptr) {
        TQzCustomTabControl::DoAddDockClient(client, rect);
        return;
    }
    client->SetParent(dockingSheet_);
}

void TQzPageControl::CMDockNotification(ui::TMessage& m) {
    auto* client = reinterpret_cast<ui::TControl*>(m.WParam);
    auto* rec = reinterpret_cast<const ui::TDockNotifyRec*>(m.LParam);
    // Only a client sitting directly on one of this control's own sheets updates a tab; other
    // notifications go straight to the inherited handler.
    auto* sheet = client != nullptr ? dynamic_cast<TQzTabSheet*>(client->GetParent()) : nullptr;
    if (sheet != nullptr && sheet->pageControl_ == this && rec != nullptr) {
        if (rec->ClientMsg == WM_SETTEXT) {
            std::string text = rec->MsgLParam ? reinterpret_cast<const char*>(rec->MsgLParam) : "";
            // A tab shows one line: "Notes\r\nmore" becomes "Notes". Without a line break
            // find_first_of gives npos and the whole text is kept.
            text = text.substr(0, text.find_first_of("\r\n"));
            sheet->SetCaption(text);
        } else if (rec->ClientMsg == CM_VISIBLECHANGED) {
            sheet->SetTabVisible(rec->MsgWParam != 0);
        }
    }
    Inherited(m);
}

void TQzPageControl::CMUnDockClient(ui::TMessage& m) {
    auto* client = reinterpret_cast<ui::TControl*>(m.LParam);
    auto* sheet = client != nullptr ? dynamic_cast<TQzTabSheet*>(client->GetParent()) : nullptr;
    // The sheet is looked up before the inherited handler, while the client still has it as
    // parent. DoRemoveDockClient uses the pointer to free the emptied sheet.
    undockingSheet_ = sheet != nullptr && sheet->pageControl_ == this ? sheet : nullptr;
    if (client != nullptr) client->SetAlign(ui::alNone);
    Inherited(m);
    if (m.Result == 0) undockingSheet_ = nullptr;  // refused: the control stays on its sheet
}

void TQzPageControl::DoRemoveDockClient(ui::TControl* client) {
    TQzCustomTabControl::DoRemoveDockClient(client);
    // Without a remembered sheet the client was not on a page here, so no page is dropped. During
    // destruction the sheets are left to the normal teardown.
    if (undockingSheet_ == nullptr || (ComponentState() & ui::csDestroying)) return;
    TQzTabSheet* sheet = undockingSheet_;
    // Cleared before the page switch and the free, both of which can run other code that must not
    // find the old pointer.
    undockingSheet_ = nullptr;
    // Moves on before the free, because RemovePage leaves no page active when the active sheet
    // goes. If no other sheet has a tab, the search comes back to the same page.
    SelectNextPage(true);
    ui::Free(sheet);
}

void TQzPageControl::GetSiteInfo(ui::TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) {
    // A control already docked on one of the sheets does not dock here again.
    canDock = client->HostDockSite() != this;
    // canDock is passed on by reference after its first value is set, so the base can still change
    // the answer.
    TQzCustomTabControl::GetSiteInfo(client, influenceRect, mousePos, canDock);
}

void TQzPageControl::DockOver(ui::TDragDockObject& source, int x, int y, ui::TDragState state, bool& accept) {
    TPoint a = ClientToScreen({0, 0});
    // The dock preview covers the whole control in screen coordinates: at 100,50 with size 300 by
    // 150 it is {100, 50, 400, 200}. The base is not called, and accept changes only through
    // OnDockOver.
    source.DockRect = {a.x, a.y, a.x + GetWidth(), a.y + GetHeight()};
    if (OnDockOver) OnDockOver(this, &source, x, y, state, accept);
}

ui::TControl* TQzPageControl::DockedControlOfTab(int tabIndex) const {
    // Only the first control of the sheet counts, and only if it is docked here. Sheets with
    // ordinary contents give null, so pressing their tabs starts no drag.
    TQzTabSheet* sheet = PageForTab(tabIndex);
    if (sheet == nullptr || sheet->ControlCount() == 0) return nullptr;
    ui::TControl* c = sheet->Controls(0);
    return c->HostDockSite() == this ? c : nullptr;
}

void TQzPageControl::WMLButtonDown(ui::TMessage& m) {
    // The base handles the press first, so the hit test below works on the tabs as that left them.
    Inherited(m);
    if (ui::TControl* c = DockedControlOfTab(TabAtPos(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam))))
        c->BeginDrag(false);
}

void TQzPageControl::WMLButtonDblClk(ui::TMessage& m) {
    Inherited(m);
    if (!dblClickUndocks_) return;
    // A null target undocks the control instead of moving it to another site.
    if (ui::TControl* c = DockedControlOfTab(TabAtPos(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam))))
        c->ManualDock(nullptr);
}

// ---- the pages -----------------------------------------------------------------------------------------

void TQzPageControl::InsertPage(TQzTabSheet* sheet) {
    // A new sheet goes last and is not activated; it stays hidden until ChangeActivePage shows it.
    pages_.push_back(sheet);
    sheet->pageControl_ = this;
    InvalidateLayout();
}

void TQzPageControl::RemovePage(TQzTabSheet* sheet) {
    // Must come first: deactivating needs the sheet still linked to this control so that it is
    // hidden in the normal way. No neighbour is chosen here; CloseActiveTab and DoRemoveDockClient
    // do that themselves.
    if (sheet == activePage_) SetActivePage(nullptr);
    pages_.erase(std::remove(pages_.begin(), pages_.end(), sheet), pages_.end());
    if (sheet == activePageDefault_) activePageDefault_ = nullptr;
    InvalidateLayout();
    // Unlinked last, after the tabs have been rebuilt without the sheet.
    sheet->pageControl_ = nullptr;
}

void TQzPageControl::MovePage(TQzTabSheet* sheet, int index) {
    auto it = std::find(pages_.begin(), pages_.end(), sheet);
    if (it == pages_.end()) return;
    pages_.erase(it);
    // The index is the final position, counted after the erase: moving A to 2 in A B C D gives B C
    // A D. It must lie in 0 to PageCount() - 1, which SetPageIndex checks. The tabs are not
    // rebuilt here.
    pages_.insert(pages_.begin() + index, sheet);
}

void TQzPageControl::InvalidateLayout() {
    // Rebuilds all tabs from the sheets. Hidden sheets get none, so tab n is the n-th visible
    // sheet and tab numbers differ from page numbers as soon as a sheet is hidden.
    Tabs().Clear();
    for (TQzTabSheet* sheet : pages_) {
        if (!sheet->GetTabVisible()) continue;
        auto tab = std::make_unique<TQzTabData>();
        sheet->AssignTo(*tab);
        Tabs().Add(std::move(tab));
    }
    if (activePage_ != nullptr) {
        if (activePage_->GetTabVisible()) {
            // The active page's tab number can shift without a page change: with A, hidden B and
            // active C, showing B moves C from tab 1 to tab 2.
            int t = activePage_->VisibleTabIndex();
            if (t != GetTabIndex()) SetTabIndex(t);
        } else {
            // An active page without a tab stays active; only the tab selection is dropped.
            SetTabIndex(-1);
        }
    }
    TQzCustomTabControl::InvalidateLayout();
}

TQzTabSheet* TQzPageControl::PageForTab(int tabIndex) const {
    // This guard matters: hidden sheets report -1 as their tab index, so a search for -1 would
    // find the first hidden sheet.
    if (tabIndex < 0) return nullptr;
    for (TQzTabSheet* sheet : pages_)
        if (sheet->VisibleTabIndex() == tabIndex) return sheet;
    return nullptr;
}

// Sheets created by CMDockClient are owned by the page control, so they are passed over when root
// is another component, such as the form.
void TQzPageControl::GetChildren(const std::function<void(ui::TComponent*)>& proc, ui::TComponent* root) {
    // The sheets in page order, so that they are read back in that order.
    for (TQzTabSheet* sheet : pages_)
        if (sheet->Owner() == root) proc(sheet);
}

void TQzPageControl::SetChildOrder(ui::TComponent* child, int order) {
    if (auto* sheet = dynamic_cast<TQzTabSheet*>(child)) sheet->SetPageIndex(order);
}

// ---- activation ----------------------------------------------------------------------------------------

void TQzPageControl::SetActivePage(TQzTabSheet* sheet) {
    // A sheet of another page control is ignored without an error.
    if (sheet != nullptr && sheet->pageControl_ != this) return;
    if (Loading()) {
        // While loading the page is only remembered; Loaded performs the real switch once all
        // sheets are present.
        activePage_ = sheet;
        return;
    }
    // The sheet is shown only once the change is allowed (a vetoed change keeps the old page alone
    // on screen).
    int t = sheet != nullptr ? sheet->VisibleTabIndex() : -1;
    // A null or tabless sheet has no tab whose selection could bring it up, so the switch and its
    // notification are made directly.
    if (t < 0) {
        ChangeActivePage(sheet);
        DoPageChange();
    } else if (t == GetTabIndex()) {
        // The tab is already selected, so no tab change would trigger the switch. In the remaining
        // case, say from tab 0 to tab 2, SetTabIndex leads to DoChanging, which switches the page
        // unless vetoed.
        ChangeActivePage(sheet);
    }
    SetTabIndex(t);
}

void TQzPageControl::ChangeActivePage(TQzTabSheet* sheet) {
    if (activePage_ == sheet) return;
    ui::TCustomForm* form = ui::GetParentForm(this);
    // Focus inside the old page is first parked on the old sheet itself, so it does not rest on a
    // control about to be hidden. It is handed to the new sheet further down.
    if (form != nullptr && activePage_ != nullptr && form->GetActiveControl() != nullptr &&
        activePage_->ContainsControl(form->GetActiveControl()))
        form->SetActiveControl(activePage_);
    if (sheet != nullptr) {
        // The new sheet is raised and shown before the old one is hidden, so the page area is not
        // left uncovered in between.
        sheet->BringToFront();
        sheet->ShowSheet(true);
        if (form != nullptr && activePage_ != nullptr && form->GetActiveControl() == activePage_) {
            if (sheet->CanFocus()) form->SetActiveControl(sheet);
            else form->SetActiveControl(this);
        }
    }
    if (activePage_ != nullptr) {
        activePage_->ShowSheet(false);
        // With SaveResources a hidden page gives up its window handle. Design mode keeps the
        // handles.
        if (saveResources_ && (ComponentState() & ui::csDesigning) == 0) activePage_->DestroyHandle();
    }
    // Assigned only now: everything above, including handlers run by ShowSheet, still sees the old
    // page as active.
    activePage_ = sheet;
    // If the sheet received the focus above, pass it on to a control inside the sheet.
    if (form != nullptr && sheet != nullptr && form->GetActiveControl() == sheet) sheet->SelectFirst();
}

int TQzPageControl::GetActivePageIndex() const { return activePage_ != nullptr ? activePage_->GetPageIndex() : -1; }

void TQzPageControl::SetActivePageIndex(int index) {
    // An index out of range deselects the tab instead of throwing, unlike SetPageIndex on a sheet.
    if (index < 0 || index >= PageCount()) {
        SetTabIndex(-1);
        return;
    }
    SetActivePage(Pages(index));
}

void TQzPageControl::SetActivePageDefault(TQzTabSheet* sheet) {
    if (activePageDefault_ == sheet) return;
    // The default page may be owned by another component, so its destruction must be reported. The
    // old registration is dropped before the new one is made, and Notification clears the pointer.
    if (activePageDefault_ != nullptr) activePageDefault_->RemoveFreeNotification(this);
    activePageDefault_ = sheet;
    if (sheet != nullptr) sheet->FreeNotification(this);
}

void TQzPageControl::Notification(ui::TComponent* component, ui::TOperation operation) {
    TQzCustomTabControl::Notification(component, operation);
    if (operation == ui::opRemove && component == activePageDefault_) activePageDefault_ = nullptr;
}

void TQzPageControl::SetSaveResources(bool v) {
    if (saveResources_ == v) return;
    saveResources_ = v;
    // Applies the saving at once to pages already hidden; later ones are handled in
    // ChangeActivePage.
    if (v && (ComponentState() & ui::csDesigning) == 0)
        for (TQzTabSheet* sheet : pages_)
            if (sheet != activePage_) sheet->DestroyHandle();
}

void TQzPageControl::DoChanging(int index, bool& allow) {
    // When quiet, the base step is skipped but allow keeps the caller's value, so the page still
    // switches without notification.
    if (!Quiet()) TQzCustomTabControl::DoChanging(index, allow);
    if (allow) {
        // The page changes here, right after the veto had its chance. Index -1 finds no sheet and
        // leaves the active page as it is.
        if (TQzTabSheet* sheet = PageForTab(index)) ChangeActivePage(sheet);
    }
}

void TQzPageControl::DoChange() {
    if (!Quiet()) TQzCustomTabControl::DoChange();
}

void TQzPageControl::DoPageChange() {
    if (!Quiet()) TQzCustomTabControl::DoPageChange();
}

void TQzPageControl::Loaded() {
    TQzCustomTabControl::Loaded();
    loading_ = true;
    try {
        UpdateLayout();
        // Starts from no selected tab, so selecting the first page below counts as a real change.
        SetTabIndex(-1);
        TQzTabSheet* sheet = activePage_;
        if (activePageDefault_ != nullptr && activePageDefault_ != activePage_) {
            // Needs an explicit hide: activePage_ is reset below, so ChangeActivePage will not
            // know about this page.
            if (activePage_ != nullptr) activePage_->ShowSheet(false);
            sheet = activePageDefault_;
        }
        // ChangeActivePage returns at once when the page is already the active one. Without this
        // reset the page remembered during loading would not be shown.
        activePage_ = nullptr;
        InvalidateLayout();
        SetActivePage(sheet);
    } catch (...) {
        loading_ = false;
        throw;
    }
    loading_ = false;
}

// ---- closing, moving, colours ----------------------------------------------------------------------------

void TQzPageControl::CloseActiveTab() {
    if (activePage_ == nullptr) return;
    // Computed before the free, which resets the tab index through RemovePage. Closing tab 3
    // selects tab 2; closing tab 0 selects the tab that moves into its place.
    int next = std::max(GetTabIndex() - 1, 0);
    ui::Free(activePage_);
    SetTabIndex(next);
}

void TQzPageControl::MoveActiveTab(int index) {
    // The drop names a tab; with hidden sheets between, the page that shows that tab is where the active
    // page goes, so the tab lands where it was dropped.
    if (activePage_ == nullptr) return;
    // With A, hidden B, C and D, dropping A on tab 2 finds D at page index 3. The order becomes B
    // C D A and A shows as tab 2. If no page has that tab, SetPageIndex checks the raw index.
    TQzTabSheet* there = PageForTab(index);
    activePage_->SetPageIndex(there != nullptr ? there->GetPageIndex() : index);
}

void TQzPageControl::ShowControl(ui::TControl* control) {
    auto* sheet = dynamic_cast<TQzTabSheet*>(control);
    if (sheet != nullptr && std::find(pages_.begin(), pages_.end(), sheet) != pages_.end()) SetActivePage(sheet);
    TQzCustomTabControl::ShowControl(control);
}

void TQzPageControl::HideAllTabs() {
    // Each SetTabVisible rebuilds the tabs and may run other code, so the loop walks a copy of the
    // list. The active page stays active without a tab.
    for (TQzTabSheet* sheet : std::vector<TQzTabSheet*>(pages_)) sheet->SetTabVisible(false);
}

void TQzPageControl::ShowAllTabs() {
    for (TQzTabSheet* sheet : std::vector<TQzTabSheet*>(pages_)) sheet->SetTabVisible(true);
}

void TQzPageControl::SetUseColoredTabs(bool v) {
    TQzCustomTabControl::SetUseColoredTabs(v);
    // Turning coloured tabs off sends the colour message so that CMColorChanged gives the sheets
    // the control's own colour again.
    if (GetParent() != nullptr && !v) Perform(CM_COLORCHANGED);
}

void TQzPageControl::CMColorChanged(ui::TMessage& m) {
    // Calling the base setter bypasses TQzTabSheet::SetColor, whose Changed call would rebuild the
    // tabs once per sheet.
    if (!GetUseColoredTabs())
        for (TQzTabSheet* sheet : pages_) sheet->TCustomControl::SetColor(TCustomControl::GetColor());
    Inherited(m);
}

void TQzPageControl::DoPaintCardBackground(ui::TCanvas* canvas, int row, bool& handled, const TRect& rect) {
    TQzCustomTabControl::DoPaintCardBackground(canvas, row, handled, rect);
    // Only row 0 takes the active page's colour, and only if the base left the painting open.
    if (handled || row != 0 || GetTabIndex() < 0 || activePage_ == nullptr) return;
    canvas->GetBrush()->SetStyle(ui::bsSolid);
    canvas->GetBrush()->SetColor(activePage_->GetColor());
    canvas->FillRect(rect);
    handled = true;
}

// ---- keyboard and focus ------------------------------------------------------------------------------------

TQzTabSheet* TQzPageControl::FindNextPage(TQzTabSheet* current, bool forward, bool tabVisibleOnly) const {
    int count = PageCount();
    if (count == 0) return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), current);
    // An unknown or null current page starts one step before the wanted end: forward first reaches
    // page 0, backward the last page.
    int start = it != pages_.end() ? int(it - pages_.begin()) : (forward ? count - 1 : 0);
    int i = start;
    do {
        // Wraps at both ends: with 3 pages, forward from 2 gives 0, and backward from 0 gives (0 -
        // 1 + 3) % 3 = 2. Adding count keeps the remainder from going negative.
        i = forward ? (i + 1) % count : (i - 1 + count) % count;
        TQzTabSheet* sheet = Pages(i);
        if (!tabVisibleOnly || sheet->GetTabVisible()) return sheet;
    } while (i != start);
    return nullptr;
}

void TQzPageControl::SelectNextPage(bool forward) {
    if (TQzTabSheet* sheet = FindNextPage(activePage_, forward, true)) SetActivePage(sheet);
}

void TQzPageControl::CMDialogKey(ui::TMessage& m) {
    Inherited(m);
    // GetKeyState is negative while a key is down, so >= 0 means Ctrl is up. A non-zero result
    // means the key was already handled.
    if (m.Result != 0 || m.WParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0) return;
    ui::TCustomForm* form = ui::GetParentForm(this);
    // Ctrl+Tab acts only when the form's active control belongs to this page control.
    if (form == nullptr || form->GetActiveControl() == nullptr || !ContainsControl(form->GetActiveControl())) return;
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    m.Result = 1;
}

void TQzPageControl::WMSetFocus(ui::TMessage& m) {
    Inherited(m);
    // Without a tab the control passes the focus into its page.
    if (activePage_ == nullptr || activePage_->GetTabVisible()) return;
    for (int i = 0; i < activePage_->ControlCount(); ++i) {
        // Controls without a window cannot take the focus and fail the cast; the first child able
        // to take it wins.
        auto* w = dynamic_cast<ui::TWinControl*>(activePage_->Controls(i));
        if (w != nullptr && w->CanFocus()) {
            w->SetFocus();
            return;
        }
    }
}

// ---- TQzTabSheet ----------------------------------------------------------------------------------------

TQzTabSheet::TQzTabSheet(ui::TComponent* owner) : TCustomControl(owner) {
    // Sets the flag directly because SetVisible throws outside loading. A sheet is hidden until
    // its page control activates it.
    SetVisibleFlag(false);
    controlStyle_.Include(ui::csAcceptsControls);
    controlStyle_.Include(ui::csOpaque);
    controlStyle_.Include(ui::csNoDesignVisible);
    InitColor(gdi::clBtnFace);
    SetAlign(ui::alClient);
}

TQzTabSheet::~TQzTabSheet() = default;

void TQzTabSheet::Destroying() {
    // Leaves the page control first, while the sheet is still intact, since RemovePage hides it
    // and rebuilds the tabs.
    if (pageControl_ != nullptr) pageControl_->RemovePage(this);
    TCustomControl::Destroying();
}

void TQzTabSheet::Describe(ui::ClassBuilder<TQzTabSheet>& c) {
    using T = TQzTabSheet;
    c.Property("Caption", &T::GetCaption, &T::SetCaption);
    c.Property("Color", &T::GetColor, &T::SetColor).Color().Default(gdi::clBtnFace);
    c.Property("DisabledIndex", &T::GetDisabledIndex, &T::SetDisabledIndex).Default(-1);
    c.Property("ImageIndex", &T::GetImageIndex, &T::SetImageIndex).Default(-1);
    // Not stored: the order in which GetChildren passes the sheets already carries the page order.
    c.Property("PageIndex", &T::GetPageIndex, &T::SetPageIndex).Stored(false);
    c.Property("TabEnabled", &T::GetTabEnabled, &T::SetTabEnabled).Default(true);
    c.Property("TabVisible", &T::GetTabVisible, &T::SetTabVisible).Default(true);
    // A sheet fills its page control from construction on: that is the value a form need not write.
    c.Property("Align", &TControl::GetAlign, &TControl::SetAlign)
        .Enum({"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(ui::alClient);
    c.Event("OnPaintBackground", &T::OnPaintBackground);
    c.Event("OnHide", &T::OnHide);
    c.Event("OnShow", &T::OnShow);
    c.Message(CM_TEXTCHANGED, &T::CMTextChanged);
    c.Message(CM_SHOWINGCHANGED, &T::CMShowingChanged);
    c.Message(WM_ERASEBKGND, &T::WMEraseBkgnd);
}

void TQzTabSheet::CreateParams(ui::TCreateParams& params) {
    TCustomControl::CreateParams(params);
    // Without these class styles Windows does not repaint the whole sheet on each size change.
    params.windowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TQzTabSheet::SetParentComponent(ui::TComponent* parent) {
    // Read from a form inside a page control, the sheet joins it.
    if (auto* pc = dynamic_cast<TQzPageControl*>(parent)) SetPageControl(pc);
    else TCustomControl::SetParentComponent(parent);
}

void TQzTabSheet::SetPageControl(TQzPageControl* control) {
    if (pageControl_ == control) return;
    // The order is leave, reparent, join: RemovePage clears the back pointer and InsertPage sets
    // the new one. With null the sheet ends up with no parent and no page control.
    if (pageControl_ != nullptr) pageControl_->RemovePage(this);
    SetParent(control);
    if (control != nullptr) control->InsertPage(this);
}

int TQzTabSheet::GetPageIndex() const {
    if (pageControl_ == nullptr) return -1;
    const auto& pages = pageControl_->pages_;
    auto it = std::find(pages.begin(), pages.end(), this);
    return it != pages.end() ? int(it - pages.begin()) : -1;
}

void TQzTabSheet::SetPageIndex(int index) {
    if (pageControl_ == nullptr) return;
    int last = pageControl_->PageCount() - 1;
    // With 3 pages, index 3 throws and names the range 0 to 2. A negative index raises a list
    // error instead. Both checks come before the move, so a failed call changes nothing.
    if (index > last) {
        char text[160];
        std::snprintf(text, sizeof text, "%d is an invalid PageIndex value. PageIndex must be between 0 and %d",
                      index, last);
        throw EQzTabControlError(text);
    }
    if (index < 0) throw plat::EListError::IndexOutOfBounds(index);
    int old = GetPageIndex();
    pageControl_->MovePage(this, index);
    // MovePage only reorders the list; this rebuilds the tabs before the order change is reported.
    Changed();
    pageControl_->DoTabOrderChange(old, index);
}

void TQzTabSheet::SetDisabledIndex(int v) {
    if (disabledIndex_ == v) return;
    disabledIndex_ = v;
    Changed();
}

void TQzTabSheet::SetImageIndex(int v) {
    if (imageIndex_ == v) return;
    imageIndex_ = v;
    Changed();
}

void TQzTabSheet::SetTabEnabled(bool v) {
    if (tabEnabled_ == v) return;
    tabEnabled_ = v;
    Changed();
}

void TQzTabSheet::SetTabVisible(bool v) {
    if (tabVisible_ == v) return;
    tabVisible_ = v;
    // Hiding the active page does not activate another one; the rebuild only deselects its tab.
    Changed();
}

int TQzTabSheet::VisibleTabIndex() const {
    if (!tabVisible_) return -1;
    if (pageControl_ == nullptr) return 0;
    // Counts the visible sheets before this one, so the result matches the tabs InvalidateLayout
    // builds. PageForTab is the inverse.
    int n = 0;
    for (TQzTabSheet* sheet : pageControl_->pages_) {
        if (sheet == this) return n;
        if (sheet->tabVisible_) ++n;
    }
    return -1;
}

void TQzTabSheet::SetColor(TColor v) {
    if (GetColor() == v) return;
    // A colour of its own needs coloured tabs: with them off, the next CMColorChanged would
    // overwrite it with the page control's colour.
    if (pageControl_ != nullptr && !pageControl_->GetUseColoredTabs() && v != pageControl_->TCustomControl::GetColor())
        pageControl_->SetUseColoredTabs(true);
    TCustomControl::SetColor(v);
    Changed();
}

void TQzTabSheet::SetVisible(bool v) {
    // A form file may hold the visibility it was written with: the page control decides after loading.
    if ((ComponentState() & (ui::csLoading | ui::csReading)) != 0) return;
    (void)v;
    // Visibility belongs to the page control, which switches sheets through ShowSheet. Use
    // TabVisible to hide a tab.
    throw EQzTabControlError("You cannot change the Visible property of a page");
}

void TQzTabSheet::AssignTo(TQzTabData& tab) const {
    // The tab holds a copy of these values, so each setter must call Changed to bring a later
    // change to the tab strip.
    tab.Caption = GetCaption();
    tab.Color = GetColor();
    tab.Enabled = tabEnabled_;
    tab.Visible = tabVisible_;
    tab.Hint = GetHint();
    tab.ImageIndex = imageIndex_;
    tab.DisabledIndex = disabledIndex_;
}

void TQzTabSheet::Changed() {
    // Without a page control nothing needs refreshing; the values reach a tab when the sheet is
    // inserted.
    if (pageControl_ != nullptr) pageControl_->InvalidateLayout();
}

void TQzTabSheet::CMTextChanged(ui::TMessage& m) {
    Inherited(m);
    Changed();
}

void TQzTabSheet::CMShowingChanged(ui::TMessage& m) {
    Inherited(m);
    try {
        if (Showing()) {
            if (OnShow) OnShow(this);
        } else if (OnHide) {
            OnHide(this);
        }
    } catch (...) {
        // An exception from OnShow or OnHide is reported here and goes no further, so it cannot
        // cut short a page switch under way in ChangeActivePage.
        ui::Application().HandleException(std::current_exception(), this);
    }
}

// A non-zero result tells Windows the background is done. Paint covers the whole sheet, so erasing
// first would only flicker.
void TQzTabSheet::WMEraseBkgnd(ui::TMessage& m) { m.Result = 1; }

void TQzTabSheet::Paint() {
    bool handled = false;
    TRect r{0, 0, GetWidth(), GetHeight()};
    if (OnPaintBackground) OnPaintBackground(this, Canvas(), r, handled);
    // A handler that sets handled takes over the whole background; otherwise the sheet is filled
    // with its own colour.
    if (handled) return;
    Canvas()->GetBrush()->SetStyle(ui::bsSolid);
    Canvas()->GetBrush()->SetColor(GetColor());
    Canvas()->FillRect(r);
}

void RegisterTabClasses() {
    ui::RegisterClass<TQzTabSheet>();
    ui::RegisterClass<TQzPageControl>();
}

}  // namespace kit
