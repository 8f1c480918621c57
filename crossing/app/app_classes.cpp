// The classes of the main window's form files, for the form reader.
#include "crossing/app/app_classes.h"

#include "crossing/app/main_form.h"
#include "crossing/app/small_windows.h"
#include "platform/ui/actions/actions.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/ui/grids/grids.h"
#include "platform/ui/menus/menus.h"
#include "platform/ui/stdctrls/extctrls.h"

namespace crossing {

void RegisterAppClasses() {
    // The class library's classes the main window holds besides those of the kit and the catalogue.
    ui::RegisterClass<ui::TMainMenu>();
    ui::RegisterClass<ui::TMenuItem>();
    ui::RegisterClass<ui::TPopupMenu>();
    ui::RegisterClass<ui::TActionList>();
    ui::RegisterClass<ui::TAction>();
    ui::RegisterClass<ui::TOpenDialog>();
    ui::RegisterClass<ui::TSaveDialog>();
    ui::RegisterClass<ui::TStringGrid>();
    ui::RegisterClass<ui::TSplitter>();
    ui::RegisterClass<TFormMain>();
    ui::RegisterClass<TFormSave_Project>();
    ui::RegisterClass<TFormWait>();
}

}  // namespace crossing
