// The About window of both programs: one design, two layouts (the crossing program's wider one and the
// equivalent-span program's narrower one). The program fills it through the setters and shows it without
// blocking; a click on its free area closes it.
#pragma once

#include <string>

#include "platform/ui/controls/forms.h"

namespace kit {
class TQzLabel;
class TQzURLLabel;
}

namespace crossing {

enum class TAboutLayout {
    Kelvarin,  // crossing/forms/TFormAbout.form: 434 x 394
    Tarvel,    // crossing/forms/TFormAbout_Tarvel.form: 364 wide
};

class TFormAbout : public ui::TForm {
    KV_OBJECT(TFormAbout, ui::TForm)
public:
    explicit TFormAbout(ui::TComponent* owner, TAboutLayout layout = TAboutLayout::Kelvarin);
    static void Describe(ui::ClassBuilder<TFormAbout>& c);

    void SetProgramName(const std::string& text);
    void SetDescription(const std::string& text);
    void SetProgrammers(const std::string& text);
    // The copyright line: "© " and the year.
    void SetYear(int year);
    // "version" / "версия", a blank and version x 0.01 with one decimal (440 gives "version 4.4").
    void SetVersion(int version);
    // The developers' contact block of the variant (core::DeveloperContacts).
    void SetContacts(int variant);

    // Caption and fixed labels of the current language.
    void FormShow(ui::TObject* sender);
    void FormClick(ui::TObject* sender);

    kit::TQzLabel* LabelProgName = nullptr;
    kit::TQzLabel* LabelVersion = nullptr;
    kit::TQzLabel* LabTitle = nullptr;
    kit::TQzLabel* LabDevel = nullptr;
    kit::TQzLabel* LabeInfolAuthor = nullptr;
    kit::TQzLabel* LabProgrammersTitle = nullptr;
    kit::TQzLabel* LabProgrammers = nullptr;
    kit::TQzLabel* LabCompany = nullptr;
    kit::TQzLabel* LabYear = nullptr;
    kit::TQzURLLabel* URL_Lab = nullptr;
};

// What each program puts into the box (texts by the current language), then shows it without blocking.
void ShowKelvarinAbout(TFormAbout& form);
void ShowTarvelAbout(TFormAbout& form);

// Registers the dialog classes (language, units, About) for the form files (idempotent).
void RegisterDialogClasses();

}  // namespace crossing
