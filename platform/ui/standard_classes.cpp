// RegisterStandardClasses: see standard_classes.h.
#include "platform/ui/standard_classes.h"

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/controls/timer.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/listboxes.h"
#include "platform/ui/stdctrls/stdctrls.h"

namespace ui {

// Hands over to one registration function for each group of classes, in a fixed order and with no
// state or result of its own; a new group needs its call added here.
void RegisterStandardClasses() {
    RegisterControlClasses();
    RegisterFormClasses();
    RegisterTimerClass();
    RegisterStdControlClasses();
    RegisterEditClasses();
    RegisterListClasses();
    RegisterGridClasses();
}

}  // namespace ui
