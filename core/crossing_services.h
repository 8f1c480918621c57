// What the crossing calculation and the sketch read of the crossing program's
// windows. The core includes no window code: the main window, the scale dialog
// and the catalogue window implement this interface, and tests fake it.
#pragma once

#include "core/wires.h"

namespace core {

class ICrossingServices {
public:
    virtual ~ICrossingServices() = default;

    // 0-based index of the crossing selected in the main window's crossing grid.
    virtual int CrossingIndex() const = 0;
    // The main window's wire slot: the calculation copies the wire it looked up
    // into it, and the reports read it after each calculation.
    virtual TWireRecord& CurrentWire() = 0;
    // Denominators of the horizontal and vertical scales of the sketch, as the
    // scale dialog's spin edits hold them (0 for an empty or unreadable text).
    virtual int HorizontalScale() const = 0;
    virtual int VerticalScale() const = 0;
    // The program's one wire catalogue.
    virtual const TWiresList& WiresCatalogue() const = 0;
    // Lets the windows process their pending messages (the sketch does so when
    // it gives up a drawing after an error).
    virtual void ProcessMessages() {}
};

}  // namespace core
