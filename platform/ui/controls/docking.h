// The layer's dock manager (the drag object, the dock manager's interface and the dock messages are in
// controls.h; the design in gui-layer.md, "Docking").
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/controls/controls.h"

namespace ui {

// The layer's dock manager. The visible clients share the site's client area in docking order: side by
// side for a site aligned at the top or the bottom (grabbers at each client's left), stacked otherwise
// (grabbers across each client's top).
class TDockTree : public IDockManager {
public:
    explicit TDockTree(TWinControl* site);
    ~TDockTree() override;

    void InsertControl(TControl* control, TAlign insertAt, TControl* dropControl) override;
    void RemoveControl(TControl* control) override;
    void ResetBounds(bool force) override;
    void PaintSite(gdi::HDC dc) override;
    void PositionDockRect(TControl* client, TControl* dropControl, TAlign dropAlign, TRect& dockRect) override;
    bool SiteMouseMessage(TMessage& m) override;

    TWinControl* DockSite() const { return site_; }
    int GrabberSize() const { return grabberSize_; }
    // Grabbers across the top of each client (false: down its left side).
    bool GrabbersOnTop() const;
    // The zone of a visible client (its grabber and itself, site client coordinates); empty for none.
    TRect ZoneRect(TControl* control) const;
    // The rectangle of the close glyph in a zone.
    TRect CloseGlyphRect(const TRect& zone) const;
    // The client whose grabber lies under a client point (null for none); onClose: on its close glyph.
    TControl* GrabberAt(TPoint p, bool& onClose) const;

protected:
    // The client's own rectangle inside its zone: the zone less the grabber.
    virtual void AdjustDockRect(TControl* control, TRect& rect);
    // Draws the grabber of a client in its zone.
    virtual void PaintDockFrame(TCanvas* canvas, TControl* control, const TRect& rect);
    int grabberSize_ = 12;

private:
    std::vector<TRect> Zones(int count) const;
    std::vector<TControl*> VisibleClients() const;

    TWinControl* site_;
    std::vector<TControl*> clients_;  // in docking order
    TControl* closePressed_ = nullptr;
};

}  // namespace ui
