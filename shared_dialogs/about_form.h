// The About window of both programs: one design, each program's own layout in a form file of its own
// (its class TFormAbout, the fields below). The program fills it through the setters (or ShowAbout) and
// shows it without blocking; a click on its free area closes it.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/controls/forms.h"

namespace kit {
class TQzLabel;
class TQzURLLabel;
}

namespace shared_dialogs {

class TFormAbout : public ui::TForm {
    KV_OBJECT(TFormAbout, ui::TForm)
public:
    // formResource: the resource name of the program's layout.
    TFormAbout(ui::TComponent* owner, std::string_view formResource);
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

// What a program puts into the box; the texts of the current language are taken.
struct TAboutContent {
    const char* name;
    const char* descriptionEn;
    const char* descriptionRu;
    const char* programmersEn;
    const char* programmersRu;
    int year;
    int version;   // x 0.01
    int contacts;  // the variant of core::DeveloperContacts
};

// Fills the box with the content, then shows it without blocking.
void ShowAbout(TFormAbout& form, const TAboutContent& content);

// Registers the shared dialog classes (About, language) for the form files (idempotent).
void RegisterSharedDialogClasses();

}  // namespace shared_dialogs
