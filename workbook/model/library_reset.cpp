/*
 * Chains the settings, palette and screen resets; another process-wide value needs its call added
 * here.
 */
#include "workbook/model/library_reset.h"

#include "workbook/common/library_settings.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"

namespace xls {

void ResetLibraryGlobals() {
    ResetLibrarySettings();
    ResetPalette();
    SetScreenPixelsPerInch(96);
}

}  // namespace xls
