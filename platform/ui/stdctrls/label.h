// TCustomLabel and TLabel: a graphic control drawing its caption with DrawText, sized to it with AutoSize,
// and handing the focus to FocusControl on its accelerator (platform/docs/gui-layer.md §4.1, §4.8).
#pragma once

#include "platform/ui/controls/controls.h"
#include "platform/ui/stdctrls/alignment.h"

namespace ui {

class TCustomLabel : public TGraphicControl {
    KV_OBJECT(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent* owner);
    static void Describe(ClassBuilder<TCustomLabel>& c);

    TAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TAlignment v);
    void SetAutoSize(bool v) override;
    TWinControl* GetFocusControl() const { return focusControl_; }
    void SetFocusControl(TWinControl* v);
    TTextLayout GetLayout() const { return layout_; }
    void SetLayout(TTextLayout v);
    bool GetShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool v);
    bool GetTransparent() const { return transparent_; }
    void SetTransparent(bool v);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);

    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

protected:
    void Paint() override;
    // Draws (or with DT_CALCRECT measures) the caption on dc with the label's font and state.
    virtual void DoDrawText(gdi::HDC dc, TRect& r, unsigned flags);
    virtual std::string GetLabelText() const { return GetText(); }
    // With AutoSize: the size of the caption (the right edge stays with taRightJustify). Virtual so that
    // a label drawing more than its caption (borders, shadows) can size itself to all of it.
    virtual void AdjustBounds();

private:
    void CMTextChanged(TMessage& m);
    void CMFontChanged(TMessage& m);
    void CMDialogChar(TMessage& m);
    unsigned DrawFlags() const;

    TAlignment alignment_ = taLeftJustify;
    TWinControl* focusControl_ = nullptr;
    TTextLayout layout_ = tlTop;
    bool showAccelChar_ = true;
    bool transparent_ = false;
    bool wordWrap_ = false;
};

class TLabel : public TCustomLabel {
    KV_OBJECT(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

}  // namespace ui
