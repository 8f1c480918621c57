// Registration of the kit's classes for the form reader.
#include "kit/kit.h"

#include "kit/panels/groupbox.h"
#include "kit/popups/popups.h"
#include "kit/services/frame_controller.h"
#include "kit/toolbar/toolbar.h"
#include "platform/ui/stdctrls/stdctrls.h"

namespace kit {

void RegisterKitClasses() {
    ui::RegisterStdControlClasses();
    // Each folder of the kit registers its own classes here, one call per folder.
    RegisterServiceClasses();
    RegisterPanelClasses();
    RegisterToolbarClasses();
    RegisterPopupClasses();
}

}  // namespace kit
