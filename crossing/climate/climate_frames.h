// The two climate pages of the crossing program's main window: the route's climate (TKlimat) and the
// reliability coefficients, reduced height and terrain (TKlimatKoef). The frames hold no record: the main
// window copies its project's records in (Show...) and takes the edited values back (Store...).
#pragma once

#include "core/climate.h"
#include "platform/ui/controls/forms.h"

namespace ui {
class TRadioButton;
}
namespace kit {
class TQzGroupBox;
class TQzLabel;
}
namespace kit::flat {
class TFlatSpinEditFloat;
class TFlatSpinEditInteger;
}

namespace crossing {

// Climate of the route: ice wall, five temperatures, two wind speeds (form crossing/forms/TFrameKlimat.form).
class TFrameKlimat : public ui::TFrame {
    KV_OBJECT(TFrameKlimat, ui::TFrame)
public:
    explicit TFrameKlimat(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFrameKlimat>& c);

    // The eight values into their edits.
    void ShowKlimat(const core::TKlimat& climate);
    // The edits' values into the record (a text that does not convert reads as 0).
    void StoreKlimat(core::TKlimat& climate);
    // The first number field whose text is no number (nullptr when all convert).
    ui::TWinControl* FirstUnconverted() const;
    // Captions of the current language (the degree labels keep their sign).
    void ApplyLanguage();

    kit::TQzGroupBox* GroupBoxIce = nullptr;
    kit::TQzLabel* LabThick = nullptr;
    kit::flat::TFlatSpinEditFloat* Tols = nullptr;
    kit::TQzLabel* Lab_mm = nullptr;
    kit::TQzGroupBox* GroupBoxTemp = nullptr;
    kit::TQzLabel* LabMin = nullptr;
    kit::flat::TFlatSpinEditFloat* TMin = nullptr;
    kit::TQzLabel* LabMax = nullptr;
    kit::flat::TFlatSpinEditFloat* TMax = nullptr;
    kit::TQzLabel* LabIce1 = nullptr;
    kit::flat::TFlatSpinEditFloat* TGsw = nullptr;
    kit::TQzLabel* LabIce2 = nullptr;
    kit::flat::TFlatSpinEditFloat* Tgbw = nullptr;
    kit::TQzLabel* LabAverage = nullptr;
    kit::flat::TFlatSpinEditFloat* Tsrec = nullptr;
    kit::TQzLabel* LabDeg1 = nullptr;
    kit::TQzLabel* LabDeg2 = nullptr;
    kit::TQzLabel* LabDeg3 = nullptr;
    kit::TQzLabel* LabDeg4 = nullptr;
    kit::TQzLabel* LabDeg5 = nullptr;
    kit::TQzGroupBox* GroupBoxWind = nullptr;
    kit::TQzLabel* LabWindMax = nullptr;
    kit::flat::TFlatSpinEditFloat* VMax = nullptr;
    kit::TQzLabel* Lab_ms1 = nullptr;
    kit::TQzLabel* LabWindIce = nullptr;
    kit::flat::TFlatSpinEditFloat* Vwetsg = nullptr;
    kit::TQzLabel* Lab_ms2 = nullptr;
};

// Reliability coefficients of the wind and ice loads, the reduced height (the record's first height) and
// the terrain type A, B, C (form crossing/forms/TFrameKlimatKoef.form).
class TFrameKlimatKoef : public ui::TFrame {
    KV_OBJECT(TFrameKlimatKoef, ui::TFrame)
public:
    explicit TFrameKlimatKoef(ui::TComponent* owner);
    static void Describe(ui::ClassBuilder<TFrameKlimatKoef>& c);

    // Coefficients and height into their edits; terrain 1, 2, 3 checks RBA, RBB, RBC, any other value
    // leaves the buttons as they are.
    void ShowKlimatKoef(const core::TKlimatKoef& coefficients);
    // Coefficients and height from the edits; the terrain of the checked button, or kept when none is.
    void StoreKlimatKoef(core::TKlimatKoef& coefficients);
    ui::TWinControl* FirstUnconverted() const;
    void ApplyLanguage();

    kit::TQzGroupBox* GroupBoxPar = nullptr;
    kit::TQzLabel* LabTypeTer = nullptr;
    ui::TRadioButton* RBA = nullptr;
    ui::TRadioButton* RBB = nullptr;
    ui::TRadioButton* RBC = nullptr;
    kit::TQzLabel* LabHeght = nullptr;
    kit::TQzLabel* Lab_do = nullptr;
    kit::flat::TFlatSpinEditInteger* visotaPC = nullptr;
    kit::TQzLabel* Lab_m = nullptr;
    kit::TQzGroupBox* GroupBoxCoef = nullptr;
    kit::TQzGroupBox* GroupBoxWind = nullptr;
    kit::TQzLabel* LabRes1 = nullptr;
    kit::flat::TFlatSpinEditFloat* V_Otv = nullptr;
    kit::TQzLabel* LabReg1 = nullptr;
    kit::flat::TFlatSpinEditFloat* V_Reg = nullptr;
    kit::TQzLabel* LabRel1 = nullptr;
    kit::flat::TFlatSpinEditFloat* V_Nad = nullptr;
    kit::TQzGroupBox* GroupBoxIce = nullptr;
    kit::TQzLabel* LabRes2 = nullptr;
    kit::flat::TFlatSpinEditFloat* G_Otv = nullptr;
    kit::TQzLabel* LabReg2 = nullptr;
    kit::flat::TFlatSpinEditFloat* G_Reg = nullptr;
    kit::TQzLabel* LabRel2 = nullptr;
    kit::flat::TFlatSpinEditFloat* G_Nad = nullptr;
    kit::TQzLabel* LabOper = nullptr;
    kit::flat::TFlatSpinEditFloat* G_Usl = nullptr;
};

// The caption keys of the two frames (the main window registers them when it is created).
void RegisterKlimatFrameCaptions();
void RegisterKlimatKoefFrameCaptions();

// Registers both frame classes for the form files (idempotent).
void RegisterClimateClasses();

}  // namespace crossing
