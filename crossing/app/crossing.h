// Kelvarin's window classes: the registration the form reader needs before any
// of the program's windows is created.
#pragma once

namespace crossing {

// Registers the kit's classes and every class of the program's form files.
void RegisterCrossingClasses();

}  // namespace crossing
