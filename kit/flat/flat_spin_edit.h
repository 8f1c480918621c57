// The flat spin edits (module FlatSpinEdits): flat edits holding an integer or a float, with a spin
// button inside their right edge that steps the value by Increment. The value is the text: reading it
// converts the text (an unconvertible text reads as MinValue), writing it formats the number, clamped
// to MinValue … MaxValue unless the two are equal. Keys are filtered to what a number needs.
#pragma once

#include "kit/flat/flat_edit.h"
#include "kit/flat/flat_spin_button.h"
#include "kit/flat/spin_value.h"

namespace kit::flat {

// What the two spin edits share: the spin button, EditorEnabled, the key filter, the layout and the
// focus rules. The value type lives in the two classes.
class TFlatSpinEditBase : public TCustomFlatEdit {
    KV_OBJECT(TFlatSpinEditBase, TCustomFlatEdit)
public:
    explicit TFlatSpinEditBase(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFlatSpinEditBase>& c);

    bool GetEditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool v) { editorEnabled_ = v; }
    TSpinButton* Button() const { return button_; }
    // Value ± Increment (the written value is clamped); a beep when read-only.
    void StepUp();
    void StepDown();
    void Loaded() override;
    // The spin button is a part of the edit, never written to a form file.
    void GetChildren(const std::function<void(ui::TComponent*)>&, ui::TComponent*) override {}

protected:
    void CreateParams(ui::TCreateParams& params) override;
    void CreateWnd() override;
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    void KeyPress(char32_t& key) override;
    virtual void Step(int) {}
    // Writes the value again when clamping changes it (on leaving the edit).
    virtual void Reclamp() {}
    // Places the spin button and narrows the edit rectangle.
    void SetEditRect();

private:
    void UpClick(ui::TObject*);
    void DownClick(ui::TObject*);
    void WMSize(ui::TMessage& m);
    void WMPasteCut(ui::TMessage& m);
    void PasteNumber();
    void WMMouseWheel(ui::TMessage& m);
    void CMEnter(ui::TMessage& m);
    void CMExit(ui::TMessage& m);

    TSpinButton* button_ = nullptr;  // owned through the component tree
    bool editorEnabled_ = true;
};

class TFlatSpinEditInteger : public TFlatSpinEditBase {
    KV_OBJECT(TFlatSpinEditInteger, TFlatSpinEditBase)
public:
    explicit TFlatSpinEditInteger(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFlatSpinEditInteger>& c);

    // The text as a decimal integer; MinValue when it does not convert (empty text included).
    int GetValue();
    // The decimal digits of the clamped value.
    void SetValue(int v);
    int GetMinValue() const { return minValue_; }
    void SetMinValue(int v) { minValue_ = v; }
    int GetMaxValue() const { return maxValue_; }
    void SetMaxValue(int v) { maxValue_ = v; }
    int GetIncrement() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    int CheckValue(int v) const { return ClampSpinValue(v, minValue_, maxValue_); }

protected:
    void Step(int direction) override;
    void Reclamp() override;

private:
    int minValue_ = 0;
    int maxValue_ = 0;
    int increment_ = 1;
};

class TFlatSpinEditFloat : public TFlatSpinEditBase {
    KV_OBJECT(TFlatSpinEditFloat, TFlatSpinEditBase)
public:
    explicit TFlatSpinEditFloat(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFlatSpinEditFloat>& c);

    // The text read with the process number settings (spin_value.h); MinValue when it does not convert.
    long double GetValue();
    // The clamped value formatted with FloatFormat, Precision and Digits.
    void SetValue(long double v);
    long double GetMinValue() const { return minValue_; }
    void SetMinValue(long double v) { minValue_ = v; }
    long double GetMaxValue() const { return maxValue_; }
    void SetMaxValue(long double v) { maxValue_ = v; }
    long double GetIncrement() const { return increment_; }
    void SetIncrement(long double v) { increment_ = v; }
    int GetDigits() const { return digits_; }
    void SetDigits(int v);
    int GetPrecision() const { return precision_; }
    void SetPrecision(int v);
    TFloatFormat GetFloatFormat() const { return floatFormat_; }
    void SetFloatFormat(TFloatFormat v);
    long double CheckValue(long double v) const { return ClampSpinValue(v, minValue_, maxValue_); }

protected:
    void Step(int direction) override;
    void Reclamp() override;

private:
    long double minValue_ = 0;
    long double maxValue_ = 0;
    long double increment_ = 0.5L;
    int digits_ = 2;
    int precision_ = 9;
    TFloatFormat floatFormat_ = ffGeneral;
};

// Registers the flat controls for the form files (idempotent).
void RegisterFlatClasses();

}  // namespace kit::flat
