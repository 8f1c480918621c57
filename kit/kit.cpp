// Registration of the kit's classes for the form reader.
#include "kit/kit.h"

#include "kit/flat/flat_spin_edit.h"
#include "platform/ui/stdctrls/stdctrls.h"

namespace kit {

void RegisterKitClasses() {
    ui::RegisterStdControlClasses();
    // Each folder of the kit registers its own classes here, one call per folder.
    flat::RegisterFlatClasses();
}

}  // namespace kit
