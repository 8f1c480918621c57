// Registration of the kit's classes for the form reader.
#include "kit/kit.h"

#include "kit/buttons/buttons.h"
#include "kit/edits/edits.h"
#include "kit/flat/flat_spin_edit.h"
#include "kit/grids/aligngrid.h"
#include "kit/labels/label.h"
#include "kit/panels/groupbox.h"
#include "kit/popups/popups.h"
#include "kit/radiogroup/radiogroup.h"
#include "kit/services/frame_controller.h"
#include "kit/tabs/page_control.h"
#include "kit/toolbar/toolbar.h"
#include "platform/ui/standard_classes.h"

namespace kit {

void RegisterKitClasses() {
    ui::RegisterStandardClasses();
    // Each folder of the kit registers its own classes here, one call per folder.
    RegisterServiceClasses();
    RegisterPanelClasses();
    RegisterToolbarClasses();
    RegisterPopupClasses();
    RegisterButtonClasses();
    RegisterLabelClasses();
    RegisterRadioGroupClasses();
    RegisterEditsClasses();
    RegisterGridClasses();
    RegisterTabClasses();
    flat::RegisterFlatClasses();
}

}  // namespace kit
