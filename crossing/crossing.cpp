// Registration of Kelvarin's form classes, one call per folder.
#include "crossing/crossing.h"

#include "crossing/climate/climate_frames.h"
#include "crossing/dialogs/about_form.h"
#include "kit/kit.h"

namespace crossing {

void RegisterCrossingClasses() {
    kit::RegisterKitClasses();
    RegisterClimateClasses();
    RegisterDialogClasses();
}

}  // namespace crossing
