// The crossing program's library: registration of its window classes for the form files.
#pragma once

namespace crossing {

// Registers the kit's classes and every window and frame class of the program (idempotent).
void RegisterCrossingClasses();

}  // namespace crossing
