// The class library's own classes in the class registry, so that form files can name them: controls,
// forms and frames, the timer, the standard controls, edits, list and combo boxes, grids. The one place
// that registers them; programs, the kit and the test harnesses call it once the application is up.
// Registering a class twice is harmless.
#pragma once

namespace ui {

void RegisterStandardClasses();

}  // namespace ui
