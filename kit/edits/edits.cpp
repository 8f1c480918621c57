// Registration of the kit's edit classes for the form reader.
#include "kit/edits/edits.h"

namespace kit {

void RegisterEditsClasses() {
    ui::RegisterClass<TQzEdit>();
    ui::RegisterClass<TQzComboBox>();
    ui::RegisterClass<TQzButtonPair>();
    ui::RegisterClass<TQzButtonEdit>();
}

}  // namespace kit
