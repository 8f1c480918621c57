// The toolbar's own list of its controls (the order of the layout, streamed as the form property
// "ToolbarControls": the controls' names as a list of identifiers) and the captions of a customisation
// dialog that the toolbar carries and streams.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/objects/filer.h"

namespace kit {

class TQzToolbarControl : public ui::TObject {
    KV_OBJECT(TQzToolbarControl, ui::TObject)
public:
    ui::TControl* Control = nullptr;
    std::string ControlName;
    // Copies what a descendant keeps per item; the kit's items keep nothing beyond the control.
    virtual void AssignElements(const TQzToolbarControl& source);
};

class TQzToolbarControlList {
public:
    // `toolbar` is the container whose children the list orders.
    explicit TQzToolbarControlList(ui::TWinControl* toolbar) : toolbar_(toolbar) {}
    virtual ~TQzToolbarControlList();
    TQzToolbarControlList(const TQzToolbarControlList&) = delete;
    TQzToolbarControlList& operator=(const TQzToolbarControlList&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TQzToolbarControl* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    ui::TWinControl* Toolbar() const { return toolbar_; }

    // The names read from a form, until ResolveNames.
    void ReadControls(ui::TReader& reader);
    void WriteControls(ui::TWriter& writer);
    // Turns the names read into the owner's controls (see the toolbar's notes in kit.md).
    void ResolveNames(ui::TComponent* owner);
    bool HasPendingNames() const { return names_ != nullptr; }

    int IndexOfName(const std::string& name) const;
    int IndexOfControl(const ui::TControl* control) const;
    int AddControl(ui::TControl* control);
    int AddControlName(const std::string& name);
    int RemoveControl(const ui::TControl* control);
    // RemoveControl by the component's identity (for a control being destroyed).
    int RemoveComponent(const ui::TComponent* component);
    int RemoveControlName(const std::string& name);

protected:
    virtual void ReadControl(ui::TReader& reader);
    virtual void WriteControl(int index, ui::TWriter& writer);
    virtual std::unique_ptr<TQzToolbarControl> CreateItem();

private:
    void AppendChildren();
    ui::TWinControl* toolbar_;
    std::vector<std::unique_ptr<TQzToolbarControl>> items_;
    std::unique_ptr<TQzToolbarControlList> names_;
};

// The nine captions of the toolbar's customisation dialog; written to a form only once any was set.
class TQzCustomizeCaptions : public ui::TPersistent {
    KV_OBJECT(TQzCustomizeCaptions, ui::TPersistent)
public:
    enum Index { ciTitle = 1, ciHint, ciClose, ciMoveUp, ciMoveDown, ciTextOptions, ciNoTextLabels,
                 ciShowTextLabels, ciSelectiveTextOnRight };
    TQzCustomizeCaptions();
    static void Describe(ui::ClassBuilder<TQzCustomizeCaptions>& c);
    void Assign(const ui::TPersistent* source) override;

    std::string GetCaption(int index) const { return captions_.at(static_cast<std::size_t>(index - 1)); }
    void SetCaption(int index, const std::string& value);
    bool GetStoreCaptions() const { return storeCaptions_; }
    bool IsCaptionStored() const { return storeCaptions_; }
    // The nine published captions share these accessors, selected by the index.
    template <int I> std::string Get() const { return GetCaption(I); }
    template <int I> void Set(const std::string& value) { SetCaption(I, value); }

private:
    std::vector<std::string> captions_;
    bool storeCaptions_ = false;
};

}  // namespace kit
