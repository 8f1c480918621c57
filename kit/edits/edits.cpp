// Registration of the kit's edit classes for the form reader.
#include "kit/edits/edits.h"

#include "platform/ui/stdctrls/edits.h"
#include "platform/ui/stdctrls/listboxes.h"

namespace kit {

void RegisterEditsClasses() {
    ui::RegisterEditClasses();
    ui::RegisterListClasses();
    ui::RegisterClass<TQzEdit>();
    ui::RegisterClass<TQzComboBox>();
    ui::RegisterClass<TQzButtonPair>();
    ui::RegisterClass<TQzButtonEdit>();
}

}  // namespace kit
