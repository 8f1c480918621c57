// Docking: the dock side of the controls (ManualDock, ManualFloat, the dock messages' default handling,
// dock sites and their events), the layer's dock manager and the floating form.
#include "platform/ui/controls/docking.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/forms.h"
#include "platform/win/messages.h"

namespace ui {

using namespace win;

namespace {

// The form a control floats in after it was undocked: freed when its last client leaves.
class TFloatingDockForm : public TCustomForm {
    KV_OBJECT(TFloatingDockForm, TCustomForm)
public:
    // Being a dock site with a dock manager unset by this class's own code, the form takes its
    // clients through the same CM_DOCKCLIENT path as other sites. DoAddDockClient and
    // DoRemoveDockClient below carry what is special about it: filling the form, taking over the
    // caption and ending the form's life.
    explicit TFloatingDockForm(TComponent* owner);

protected:
    void DoAddDockClient(TControl* client, const TRect& rect) override;
    void DoRemoveDockClient(TControl* client) override;
};

// Every dock site, in the order they became one: a drag looks here for a site whose influence rectangle
// holds the pointer when the window under it offers none (a floating form over its old site).
std::vector<TWinControl*>& DockSites() {
    // Plain pointers, not owned. The list is local to this file and SetDockSite is what adds and
    // removes entries, so a site has to be switched off there before it goes away, or FindDockSite
    // would walk over a dead pointer.
    static std::vector<TWinControl*> sites;
    return sites;
}

// Takes the position of the client origin and the control's full width and height. Right and
// bottom are exclusive, which is what Inside expects.
TRect ScreenRectOf(TControl* c) {
    TPoint a = c->ClientToScreen({0, 0});
    return {a.x, a.y, a.x + c->GetWidth(), a.y + c->GetHeight()};
}

// Converts one corner and carries the size over, so a rectangle 200 by 100 on the screen stays 200
// by 100 in client coordinates.
TRect ToClient(TControl* c, const TRect& screen) {
    TPoint a = c->ScreenToClient({screen.left, screen.top});
    return {a.x, a.y, a.x + screen.Width(), a.y + screen.Height()};
}

bool Inside(const TRect& r, TPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

// The one path by which a client changes sites, used by ManualDock, ManualFloat and EndDrag. The
// old site is asked first with CM_UNDOCKCLIENT and a zero answer stops everything before the new
// site hears of it; then CM_DOCKCLIENT does the docking. The result is false without a target or
// after a refusal, and the client then stays where it was.
bool DockClientTo(TControl* client, TDragDockObject& source) {
    TWinControl* target = source.DragTarget;
    if (target == nullptr) return false;
    // Kept in a local because a granted CM_UNDOCKCLIENT clears the client's host dock site, while
    // the old site is still needed for the last step.
    TWinControl* old = client->HostDockSite();
    if (old != nullptr) {
        std::intptr_t allowed = old->Perform(CM_UNDOCKCLIENT, reinterpret_cast<std::uintptr_t>(target),
                                             reinterpret_cast<std::intptr_t>(client));
        if (allowed == 0) return false;
    }
    TPoint local = target->ScreenToClient(source.DragPos);
    // The drop point travels as two 16-bit words and CMDockClient reads them back with their sign,
    // so a point left of or above the site's origin, such as -5, arrives intact.
    target->Perform(CM_DOCKCLIENT, reinterpret_cast<std::uintptr_t>(&source), MAKELPARAM(local.x, local.y));
    // The old site learns of the departure once the client has its new parent: it may free the
    // container the client lay in (a page control's sheet, a floating form).
    if (old != nullptr) old->DockClientRemoved(client);
    return true;
}

// ---- the client side ---------------------------------------------------------------------------------

bool TControl::Floating() const { return dynamic_cast<TFloatingDockForm*>(hostDockSite_) != nullptr; }

// Builds the drag object a real drag would have built and hands it to the same code. A null site
// means float. The dock rectangle is worked out before the client leaves its old site, so with a
// dock manager a client already docked here is measured by its present zone.
bool TControl::ManualDock(TWinControl* site, TAlign align) {
    if (site == nullptr) {
        // Undocked where it is: CM_FLOAT asks the control to float (as a drop away from every site does).
        TDragDockObject source(this);
        source.DockRect = ScreenRectOf(this);
        source.DragPos = {source.DockRect.left, source.DockRect.top};
        return Perform(CM_FLOAT, 0, reinterpret_cast<std::intptr_t>(&source)) != 0;
    }
    TDragDockObject source(this);
    source.DropAlign = align;
    source.DragTarget = site;
    source.DragPos = Mouse().GetCursorPos();
    if (IDockManager* manager = site->DockManager()) manager->PositionDockRect(this, nullptr, align, source.DockRect);
    else source.DockRect = ScreenRectOf(site);
    return DockClientTo(this, source);
}

bool TControl::ManualFloat(const TRect& screenRect) {
    // Already floating: its form moves.
    if (Floating()) {
        // The cast is covered by Floating(), which tested the host site for this very type.
        auto* form = static_cast<TFloatingDockForm*>(hostDockSite_);
        TPoint origin = form->ClientToScreen({0, 0});
        // Moves the form by the gap between the wanted point and the present client origin. With
        // the form at left 50, its client area starting at 54 and 100 asked for, the new left is
        // 50 + 100 - 54 = 96, and the client area then starts at 100. The form keeps its size; the
        // width and height of screenRect are not used here.
        form->SetBounds(form->GetLeft() + screenRect.left - origin.x, form->GetTop() + screenRect.top - origin.y,
                        form->GetWidth(), form->GetHeight());
        return true;
    }
    auto* form = NewComponent<TFloatingDockForm>(&Application());
    form->SetClientWidth(screenRect.Width());
    form->SetClientHeight(screenRect.Height());
    // The window has to exist before the next step, which measures where its client area really
    // lies on the screen.
    form->HandleNeeded();
    // The frame's thickness: the client area lands on the rectangle asked for.
    TPoint origin = form->ClientToScreen({0, 0});
    form->SetBounds(form->GetLeft() + screenRect.left - origin.x, form->GetTop() + screenRect.top - origin.y,
                    form->GetWidth(), form->GetHeight());
    TDragDockObject source(this);
    source.DragTarget = form;
    source.DragPos = {screenRect.left, screenRect.top};
    source.DockRect = ScreenRectOf(form);
    // The target is set, so a false here means the old site refused to let the client go. The new
    // form is still empty and hidden and is freed at once; after a success its life is tied to its
    // clients instead.
    if (!DockClientTo(this, source)) {
        Free(form);
        return false;
    }
    form->Show();
    return true;
}

// LParam carries a TDragDockObject of the sender, of which DockRect alone is read; ManualFloat
// makes its own object for the docking. A null pointer gives the result 0.
void TControl::CMFloat(TMessage& m) {
    auto* source = reinterpret_cast<TDragDockObject*>(m.LParam);
    m.Result = source != nullptr && ManualFloat(source->DockRect) ? 1 : 0;
}

void TControl::DoStartDock(TDragDockObject*& dragObject) {
    if (OnStartDock) OnStartDock(this, dragObject);
}

void TControl::DoEndDock(TObject* target, int x, int y) {
    if (OnEndDock) OnEndDock(this, target, x, y);
}

// ---- the dock site -----------------------------------------------------------------------------------

void TWinControl::SetDockSite(bool v) {
    // An unchanged value returns early, which also keeps a site from entering the list twice.
    if (dockSite_ == v) return;
    dockSite_ = v;
    auto& sites = DockSites();
    if (v) sites.push_back(this);
    else sites.erase(std::remove(sites.begin(), sites.end(), this), sites.end());
    UpdateDockManager();
}

void TWinControl::SetUseDockManager(bool v) {
    if (useDockManager_ == v) return;
    useDockManager_ = v;
    UpdateDockManager();
}

void TWinControl::UpdateDockManager() {
    // Not while a form file is read: the properties come one by one and Loaded decides.
    if (ComponentState() & csLoading) return;
    // The manager exists while both properties are on. One created late takes over the clients
    // already docked, in their docking order; switching either property off drops the manager but
    // leaves the list of clients alone, so it can be rebuilt from there.
    if (dockSite_ && useDockManager_) {
        if (dockManager_ == nullptr) {
            dockManager_ = CreateDockManager();
            if (dockManager_ != nullptr)
                for (TControl* c : dockClients_) dockManager_->InsertControl(c, alNone, nullptr);
        }
    } else {
        dockManager_.reset();
    }
    Invalidate();
}

std::unique_ptr<IDockManager> TWinControl::CreateDockManager() { return std::make_unique<TDockTree>(this); }

void TWinControl::GetSiteInfo(TControl* client, TRect& influenceRect, TPoint mousePos, bool& canDock) {
    influenceRect = ScreenRectOf(this);
    influenceRect.left -= 10, influenceRect.top -= 10, influenceRect.right += 10, influenceRect.bottom += 10;
    if (OnGetSiteInfo) OnGetSiteInfo(this, client, influenceRect, mousePos, canDock);
}

// Proposes where the client would land, in screen coordinates: the manager's next zone, or the
// whole client area without a manager. The event comes last so that its handler can replace the
// rectangle or refuse through accept.
void TWinControl::DockOver(TDragDockObject& source, int x, int y, TDragState state, bool& accept) {
    if (dockManager_ != nullptr) dockManager_->PositionDockRect(source.Control(), nullptr, source.DropAlign, source.DockRect);
    else {
        TRect r = GetClientRect();
        TPoint a = ClientToScreen({r.left, r.top});
        source.DockRect = {a.x, a.y, a.x + r.Width(), a.y + r.Height()};
    }
    if (OnDockOver) OnDockOver(this, &source, x, y, state, accept);
}

// The order matters: the manager counts a client as visible when its parent is the site, so the
// parent must be set before InsertControl lays out the zones. The search before push_back keeps a
// client from being listed twice, and OnDockDrop runs when everything is in place.
void TWinControl::DockDrop(TDragDockObject& source, int x, int y) {
    TControl* client = source.Control();
    DoAddDockClient(client, ToClient(this, source.DockRect));
    client->hostDockSite_ = this;
    if (std::find(dockClients_.begin(), dockClients_.end(), client) == dockClients_.end())
        dockClients_.push_back(client);
    if (dockManager_ != nullptr) dockManager_->InsertControl(client, source.DropAlign, nullptr);
    if (OnDockDrop) OnDockDrop(this, &source, x, y);
}

void TWinControl::DoAddDockClient(TControl* client, const TRect& rect) {
    client->SetParent(this);
    // The dropped rectangle counts for an unaligned client; an aligned one gets its bounds from
    // its alignment.
    if (client->GetAlign() == alNone) client->SetBoundsRect(rect);
}

void TWinControl::DoRemoveDockClient(TControl*) {}

bool TWinControl::DoUnDock(TWinControl* newTarget, TControl* client) {
    bool allow = true;
    if (OnUnDock) OnUnDock(this, client, newTarget, allow);
    return allow;
}

void TWinControl::CMDockClient(TMessage& m) {
    auto* source = reinterpret_cast<TDragDockObject*>(m.WParam);
    DockDrop(*source, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    m.Result = 1;
}

void TWinControl::CMUnDockClient(TMessage& m) {
    auto* newTarget = reinterpret_cast<TWinControl*>(m.WParam);
    auto* client = reinterpret_cast<TControl*>(m.LParam);
    // A refusal by OnUnDock leaves the lists untouched; the zero result is what makes DockClientTo
    // give up.
    if (!DoUnDock(newTarget, client)) {
        m.Result = 0;
        return;
    }
    detail_RemoveDockClient(this, client);
    m.Result = 1;
}

// Takes the client out of the site's list, its back pointer and the manager. The pointer is
// cleared if it still names this site, so a client that has meanwhile been given another host
// keeps it. The manager then spreads the remaining clients over the freed space.
void detail_RemoveDockClient(TWinControl* site, TControl* client) {
    auto& list = site->dockClients_;
    list.erase(std::remove(list.begin(), list.end(), client), list.end());
    if (client->hostDockSite_ == site) client->hostDockSite_ = nullptr;
    if (site->dockManager_ != nullptr) site->dockManager_->RemoveControl(client);
}

TWinControl* FindDockSite(TControl* client, TPoint screen) {
    // The client and what lies inside it are no site for it, nor is its own floating form.
    auto* clientWin = dynamic_cast<TWinControl*>(client);
    // Decides whether one window can take the client now: a visible dock site, not the client or
    // something inside it, whose GetSiteInfo agrees and whose influence rectangle holds the
    // pointer. canDock starts as true, so a site without a handler agrees.
    auto takes = [&](TWinControl* w) {
        if (w == client || (clientWin != nullptr && clientWin->ContainsControl(w))) return false;
        if (!w->GetDockSite() || !w->Showing()) return false;
        if (w == client->HostDockSite() && client->Floating()) return false;
        TRect influence{};
        bool canDock = true;
        w->GetSiteInfo(client, influence, screen, canDock);
        return canDock && Inside(influence, screen);
    };
    // The windows under the pointer first, innermost out: what the user sees there.
    for (TWinControl* w = TWinControl::FindOwnerControl(WindowFromPoint(screen)); w != nullptr; w = w->GetParent())
        if (takes(w)) return w;
    // Then any site whose influence holds the pointer, the innermost of nested ones.
    TWinControl* found = nullptr;
    // A later site replaces the one found when it lies inside it. Of sites that are not nested,
    // the one that became a dock site first wins.
    for (TWinControl* w : DockSites())
        if (takes(w) && (found == nullptr || found->ContainsControl(w))) found = w;
    return found;
}

// ---- TDockTree ---------------------------------------------------------------------------------------

TDockTree::TDockTree(TWinControl* site) : site_(site) {}

TDockTree::~TDockTree() = default;

bool TDockTree::GrabbersOnTop() const { return site_->GetAlign() != alTop && site_->GetAlign() != alBottom; }

// The alignment and the drop control are not used: a new client goes to the end of the order, and
// one already listed keeps its place.
void TDockTree::InsertControl(TControl* control, TAlign, TControl*) {
    if (std::find(clients_.begin(), clients_.end(), control) == clients_.end()) clients_.push_back(control);
    ResetBounds(true);
}

void TDockTree::RemoveControl(TControl* control) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), control), clients_.end());
    // The pressed client may leave between button down and button up; without this the button up
    // would compare against a control that has gone.
    if (closePressed_ == control) closePressed_ = nullptr;
    ResetBounds(true);
}

std::vector<TControl*> TDockTree::VisibleClients() const {
    std::vector<TControl*> out;
    // A hidden client, or one whose parent is no longer the site, stays in clients_ but takes no
    // zone, so showing it again and calling ResetBounds brings it back at its old place in the
    // order.
    for (TControl* c : clients_)
        if (c->GetVisible() && c->GetParent() == site_) out.push_back(c);
    return out;
}

std::vector<TRect> TDockTree::Zones(int count) const {
    std::vector<TRect> zones;
    if (count <= 0) return zones;
    TRect r = site_->GetClientRect();
    site_->AdjustClientRect(r);
    const bool across = !GrabbersOnTop();  // side by side
    const int length = across ? r.Width() : r.Height();
    for (int i = 0; i < count; ++i) {
        // Both edges come from the same formula, so neighbours meet without a gap and the rounding
        // is spread: 100 pixels for 3 clients give 0..33, 33..66 and 66..100. Dividing once and
        // multiplying would lose the last pixel.
        int a = length * i / count, b = length * (i + 1) / count;
        zones.push_back(across ? TRect{r.left + a, r.top, r.left + b, r.bottom} : TRect{r.left, r.top + a, r.right, r.top + b});
    }
    return zones;
}

TRect TDockTree::ZoneRect(TControl* control) const {
    std::vector<TControl*> visible = VisibleClients();
    auto it = std::find(visible.begin(), visible.end(), control);
    if (it == visible.end()) return {};
    return Zones(static_cast<int>(visible.size()))[static_cast<std::size_t>(it - visible.begin())];
}

void TDockTree::AdjustDockRect(TControl*, TRect& rect) {
    if (GrabbersOnTop()) rect.top += grabberSize_;
    else rect.left += grabberSize_;
}

void TDockTree::ResetBounds(bool) {
    std::vector<TControl*> visible = VisibleClients();
    std::vector<TRect> zones = Zones(static_cast<int>(visible.size()));
    for (std::size_t i = 0; i < visible.size(); ++i) {
        TRect r = zones[i];
        AdjustDockRect(visible[i], r);
        // An alignment would let the site's own layout move the client out of its zone, so it is
        // taken off before the bounds are set. Equal bounds are skipped to spare a needless
        // resize.
        if (visible[i]->GetAlign() != alNone) visible[i]->SetAlign(alNone);
        if (visible[i]->BoundsRect() != r) visible[i]->SetBoundsRect(r);
    }
    site_->Invalidate();
}

void TDockTree::PositionDockRect(TControl* client, TControl*, TAlign, TRect& dockRect) {
    // A client already here keeps its zone; a new one takes a share after the others.
    std::vector<TControl*> visible = VisibleClients();
    std::vector<TRect> zones;
    TRect zone;
    auto it = std::find(visible.begin(), visible.end(), client);
    if (it != visible.end()) {
        zone = ZoneRect(client);
    } else {
        // Measures as if the client were already in: with two visible clients stacked in a height
        // of 300, the third zone is 200..300, and after a 12 pixel grabber the client gets
        // 212..300. The clients themselves do not move during the drag.
        zones = Zones(static_cast<int>(visible.size()) + 1);
        zone = zones.back();
    }
    AdjustDockRect(client, zone);
    TPoint a = site_->ClientToScreen({zone.left, zone.top});
    dockRect = {a.x, a.y, a.x + zone.Width(), a.y + zone.Height()};
}

TRect TDockTree::CloseGlyphRect(const TRect& zone) const {
    const int g = grabberSize_;
    // For a zone 200 wide at 0, 0 and a grabber of 12 the glyph is 187..198 across and 1..10 down,
    // at the right end; with grabbers at the left it is 1..10 both ways, at the top end.
    if (GrabbersOnTop()) return {zone.right - g - 1, zone.top + 1, zone.right - 2, zone.top + g - 2};
    return {zone.left + 1, zone.top + 1, zone.left + g - 2, zone.top + g - 2};
}

TControl* TDockTree::GrabberAt(TPoint p, bool& onClose) const {
    onClose = false;
    for (TControl* c : VisibleClients()) {
        TRect zone = ZoneRect(c);
        TRect grabber = GrabbersOnTop() ? TRect{zone.left, zone.top, zone.right, zone.top + grabberSize_}
                                        : TRect{zone.left, zone.top, zone.left + grabberSize_, zone.bottom};
        if (!Inside(grabber, p)) continue;
        onClose = Inside(CloseGlyphRect(zone), p);
        return c;
    }
    return nullptr;
}

// Works on messages the site received, in its client coordinates; true means the message is used
// up. A press on the close glyph is remembered and acts on release, if the pointer is then still
// on the same client's glyph.
bool TDockTree::SiteMouseMessage(TMessage& m) {
    TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    bool onClose = false;
    TControl* hit = GrabberAt(p, onClose);
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        if (hit == nullptr) return false;
        if (onClose) {
            closePressed_ = hit;
            return true;
        }
        // A press on the grabber drags the client away (a dock drag, as the client's own would be).
        if (hit->GetDragKind() == dkDock) hit->BeginDrag(false);
        return true;
    case WM_LBUTTONDBLCLK:
        if (hit == nullptr) return false;
        if (!onClose) hit->ManualDock(nullptr);
        return true;
    case WM_LBUTTONUP: {
        TControl* pressed = closePressed_;
        // Cleared before the action, since closing a form can run handlers that come back into
        // this manager.
        closePressed_ = nullptr;
        if (pressed == nullptr) return false;
        if (hit == pressed && onClose) {
            // The close glyph: a form closes, any other client hides (its grabber goes with it).
            if (auto* form = dynamic_cast<TCustomForm*>(pressed)) form->Close();
            else pressed->SetVisible(false);
        }
        return true;
    }
    default:
        return false;
    }
}

void TDockTree::PaintSite(gdi::HDC dc) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    for (TControl* c : VisibleClients()) PaintDockFrame(&canvas, c, ZoneRect(c));
    // The device context belongs to the caller, so the canvas lets go of it before it is
    // destroyed.
    canvas.SetHandle(0);
}

void TDockTree::PaintDockFrame(TCanvas* canvas, TControl*, const TRect& rect) {
    // Two raised ridges along the grabber and a close button at its end.
    gdi::HDC dc = canvas->GetHandle();
    TRect close = CloseGlyphRect(rect);
    auto ridge = [&](RECT r) { gdi::DrawEdge(dc, r, gdi::BDR_RAISEDINNER, gdi::BF_RECT); };
    if (GrabbersOnTop()) {
        // The ridges span 3 to 6 and 7 to 10 pixels from the zone's edge, which fits the default
        // grabber of 12. These offsets do not follow grabberSize_.
        ridge({rect.left + 2, rect.top + 3, close.left - 2, rect.top + 6});
        ridge({rect.left + 2, rect.top + 7, close.left - 2, rect.top + 10});
    } else {
        ridge({rect.left + 3, close.bottom + 2, rect.left + 6, rect.bottom - 2});
        ridge({rect.left + 7, close.bottom + 2, rect.left + 10, rect.bottom - 2});
    }
    RECT c = close;
    gdi::DrawFrameControl(dc, c, gdi::DFC_CAPTION, gdi::DFCS_CAPTIONCLOSE);
}

// ---- the floating form ------------------------------------------------------------------------------

TFloatingDockForm::TFloatingDockForm(TComponent* owner) : TCustomForm(owner) {
    SetBorderStyle(bsSizeToolWin);
    SetDockSite(true);
}

void TFloatingDockForm::DoAddDockClient(TControl* client, const TRect& rect) {
    TCustomForm::DoAddDockClient(client, rect);
    // The client fills the form, so resizing the form resizes it; the rectangle given to the base
    // class matters just until then.
    client->SetAlign(alClient);
    SetCaption(client->GetCaption());
}

void TFloatingDockForm::DoRemoveDockClient(TControl* client) {
    TCustomForm::DoRemoveDockClient(client);
    // Undoes the alClient set on docking, and leaves alone an alignment that something else has
    // chosen since.
    if (client->GetAlign() == alClient) client->SetAlign(alNone);
    if (DockClientCount() == 0) {
        Hide();
        // Release posts a message, so the form outlives the call that is taking its last client
        // away and is destroyed later by its owner, the application.
        Release();
    }
}

}  // namespace ui
