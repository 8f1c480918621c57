// The frame properties of older forms that the framed edit and the combo box both read and never write:
// FrameFlat (hot tracking, with the status and lowered styles), FrameFocusStyle (the hot style) and
// FrameFlatStyle (dropped).
#pragma once

#include <algorithm>
#include <string>

#include "kit/base/types.h"
#include "kit/services/frame_controller.h"
#include "platform/objects/filer.h"

namespace kit {

template <class Control>
void DefineOldFrameProperties(ui::TFiler& filer, Control& control) {
    filer.DefineProperty(
        "FrameFlat",
        [&control](ui::TReader& r) {
            const bool flat = r.ReadBoolean();
            control.SetFrameHotTrack(flat);
            if (flat) {
                control.SetFrameStyle(fsStatus);
                control.SetFrameHotStyle(fsLowered);
            }
        },
        nullptr, false);
    filer.DefineProperty(
        "FrameFocusStyle",
        [&control](ui::TReader& r) {
            const std::string ident = r.ReadIdent();
            auto it = std::find(kFrameStyleNames.begin(), kFrameStyleNames.end(), ident);
            if (it != kFrameStyleNames.end()) control.SetFrameHotStyle(TFrameStyle(it - kFrameStyleNames.begin()));
        },
        nullptr, false);
    filer.DefineProperty("FrameFlatStyle", [](ui::TReader& r) { TQzOldPropReader::SkipOldEnum(r); }, nullptr, false);
}

}  // namespace kit
