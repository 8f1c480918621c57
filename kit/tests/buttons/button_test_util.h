// Shared pieces of the button tests: a shown borderless form made in code, an event log, and the
// review snapshots written as PNG files (stored deflate blocks, no codec needed) into the build tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/test_support/app_harness.h"

namespace kit::test {

// A borderless form of 300 x 200 at (100, 100), shown.
ui::TForm* ShownForm(ui::test::AppHarness& h);

// Writes surfaces side by side (2 pixels apart, on white), scaled by 3, into kit_snapshots/<name>.png
// beside the test executable (in the build tree) and returns the path.
std::string WriteReviewSnapshot(const std::string& name, const std::vector<gdi::Surface>& shots);

// Collects events in order: Named logs the sender's name, Count counts.
class EventLog : public ui::TObject {
public:
    std::vector<std::string> lines;
    int count = 0;
    void Add(const std::string& s) { lines.push_back(s); }
    void Named(ui::TObject* sender) { lines.push_back(static_cast<ui::TComponent*>(sender)->GetName()); }
    void Count(ui::TObject*) { ++count; }
    ui::TNotifyEvent NamedEvent() { return ui::TNotifyEvent::Of(this, &EventLog::Named); }
    ui::TNotifyEvent CountEvent() { return ui::TNotifyEvent::Of(this, &EventLog::Count); }
};

}  // namespace kit::test
