// Registration of the classes of the main window, the save prompt and the wait window (and of the
// class library's classes their form files hold) for the form reader.
#pragma once

namespace crossing {

void RegisterAppClasses();

}  // namespace crossing
