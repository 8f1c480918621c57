// The harness with Application initialized on it.
#include "platform/ui/test_support/app_harness.h"

#include "platform/ui/controls/forms.h"
#include "platform/ui/standard_classes.h"

namespace ui::test {

// Sets up the global Application and the standard classes once the Harness base is constructed,
// and destroys the Application before that base is torn down.
AppHarness::AppHarness() {
    Application().Initialize();
    RegisterStandardClasses();
}

AppHarness::AppHarness(std::unique_ptr<Host> host) : Harness(std::move(host)) {
    Application().Initialize();
    RegisterStandardClasses();
}

AppHarness::~AppHarness() { DestroyApplication(); }

}  // namespace ui::test
