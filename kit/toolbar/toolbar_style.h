// What a tool button reads of the toolbar it sits on: the values the toolbar pushes to its buttons
// (caption visibility, layout, button size, visual style) and its image list.
#pragma once

#include "kit/base/types.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/stdctrls/button_layout.h"

namespace kit {

class IToolbarStyle {
public:
    virtual ~IToolbarStyle() = default;
    virtual bool GetShowButtonCaptions() const = 0;
    virtual ui::TButtonLayout GetButtonLayout() const = 0;
    virtual int GetButtonWidth() const = 0;
    virtual int GetButtonHeight() const = 0;
    virtual TQzVisualStyle GetVisualStyle() const = 0;
    virtual TQzGradientColorStyle GetGradientColorStyle() const = 0;
    virtual ui::TCustomImageList* GetImages() const = 0;
};

}  // namespace kit
