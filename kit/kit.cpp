// Registration of the kit's classes for the form reader.
#include "kit/kit.h"

#include "kit/panels/groupbox.h"
#include "kit/buttons/buttons.h"
#include "kit/edits/edits.h"
#include "kit/services/frame_controller.h"
#include "kit/grids/aligngrid.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/tabs/page_control.h"
#include "platform/ui/stdctrls/stdctrls.h"

namespace kit {

void RegisterKitClasses() {
    ui::RegisterStdControlClasses();
    // Each folder of the kit registers its own classes here, one call per folder.
    RegisterServiceClasses();
    RegisterPanelClasses();
    RegisterGridClasses();
    flat::RegisterFlatClasses();
    RegisterButtonClasses();
    RegisterEditsClasses();
    RegisterTabClasses();
}

}  // namespace kit
