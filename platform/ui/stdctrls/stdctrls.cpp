// RegisterStdControlClasses: see stdctrls.h.
#include "platform/ui/stdctrls/stdctrls.h"

namespace ui {

// Passes the control classes one by one to RegisterClass, keeping no guard of its own, so a
// repeated call relies on RegisterClass accepting a class it already has; a class left out here is
// not registered by this function.
void RegisterStdControlClasses() {
    RegisterClass<TCustomLabel>();
    RegisterClass<TLabel>();
    RegisterClass<TButtonControl>();
    RegisterClass<TButton>();
    RegisterClass<TCustomCheckBox>();
    RegisterClass<TCheckBox>();
    RegisterClass<TRadioButton>();
    RegisterClass<TCustomGroupBox>();
    RegisterClass<TGroupBox>();
    RegisterClass<TGroupButton>();
    RegisterClass<TCustomRadioGroup>();
    RegisterClass<TRadioGroup>();
    RegisterClass<TCustomPanel>();
    RegisterClass<TPanel>();
    RegisterClass<TBevel>();
    RegisterClass<TImage>();
    RegisterClass<TShape>();
    RegisterClass<TSplitter>();
    RegisterClass<TScrollBar>();
}

}  // namespace ui
