// Registers the dialog class and the common control classes of this folder (called once by
// ui::win::Initialize).
#include "platform/win/dialogs/common_controls.h"
#include "platform/win/dialogs/dialog_internal.h"

namespace ui::win {

void RegisterDialogClasses() {
    detail::RegisterDialogClass();
    RegisterTabControlClass();
    RegisterListViewClass();
    RegisterProgressClass();
    RegisterRichEditClass();
}

}  // namespace ui::win
