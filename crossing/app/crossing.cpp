// Registration of Kelvarin's form classes, one call per folder.
#include "crossing/app/crossing.h"

#include "crossing/app/app_classes.h"
#include "crossing/catalogue/wires_forms.h"
#include "crossing/climate/climate_frames.h"
#include "crossing/dialogs/kelvarin_dialogs.h"
#include "crossing/editors/editors.h"
#include "crossing/sketch/scale_dialog.h"
#include "kit/kit.h"

namespace crossing {

// Only delegates: a new form class belongs in its own folder's routine, and a new folder needs its
// call added here.
void RegisterCrossingClasses() {
    kit::RegisterKitClasses();
    RegisterCatalogueClasses();
    RegisterClimateClasses();
    RegisterDialogClasses();
    // Omits the kit and catalogue classes that the main window also holds, so those two calls must
    // stay as well.
    RegisterAppClasses();
    RegisterEditorClasses();
    RegisterSketchClasses();
}

}  // namespace crossing
