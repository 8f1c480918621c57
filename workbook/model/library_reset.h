// Puts every process-wide setting of the workbook library back to its start
// value at once: the settings of the text layer and those of the model.
#pragma once

namespace xls {

// Puts every process-wide value of the library back to its start value: code
// page 0, argument separator ",", the default palette and 96-dpi screen
// metrics. Tests call it so that they do not depend on each other.
void ResetLibraryGlobals();

}  // namespace xls
