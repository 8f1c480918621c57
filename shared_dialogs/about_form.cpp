// The About window: the setters each program calls, the language of its fixed texts, and the filling
// from a program's content.
#include "shared_dialogs/about_form.h"

#include <charconv>

#include "core/help_and_contacts.h"
#include "core/localization.h"
#include "shared_dialogs/language_dialog.h"
#include "kit/labels/label.h"
#include "platform/objects/classbuilder.h"

namespace shared_dialogs {

// Fills a modeless window from two sides: the setters write what the program supplies, FormShow
// writes the caption and the fixed labels. Both ask core::IsEnglish when they run, so an open
// window keeps its old language until it is filled again. ShowAbout ties them together, setters
// first and Show last. The label pointers start null and the setters use them unchecked, so the
// layout must supply those labels.
TFormAbout::TFormAbout(ui::TComponent* owner, std::string_view formResource) : TForm(owner) {
    InitForm(formResource);
}

// The strings are the names a layout uses for these members; a member renamed here must keep its
// string, odd spelling included.
void TFormAbout::Describe(ui::ClassBuilder<TFormAbout>& c) {
    c.Field("LabelProgName", &TFormAbout::LabelProgName);
    c.Field("LabelVersion", &TFormAbout::LabelVersion);
    c.Field("LabTitle", &TFormAbout::LabTitle);
    c.Field("LabDevel", &TFormAbout::LabDevel);
    c.Field("LabeInfolAuthor", &TFormAbout::LabeInfolAuthor);
    c.Field("LabProgrammersTitle", &TFormAbout::LabProgrammersTitle);
    c.Field("LabProgrammers", &TFormAbout::LabProgrammers);
    c.Field("LabCompany", &TFormAbout::LabCompany);
    c.Field("LabYear", &TFormAbout::LabYear);
    c.Field("URL_Lab", &TFormAbout::URL_Lab);
    c.Handler("FormShow", &TFormAbout::FormShow);
    c.Handler("FormClick", &TFormAbout::FormClick);
}

void TFormAbout::SetProgramName(const std::string& text) { LabelProgName->SetCaption(text); }
void TFormAbout::SetDescription(const std::string& text) { LabTitle->SetCaption(text); }
void TFormAbout::SetProgrammers(const std::string& text) { LabProgrammers->SetCaption(text); }
void TFormAbout::SetYear(int year) { LabYear->SetCaption("© " + std::to_string(year)); }

void TFormAbout::SetVersion(int version) {
    // One decimal with a point whatever the locale (to_chars ignores it).
    char digits[32];
    // Further decimals are rounded: 447 gives 4.47 and so "4.5". Even the largest int takes about
    // ten characters, so the buffer always suffices.
    const auto result =
        std::to_chars(digits, digits + sizeof digits, version * 0.01, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero; result.ptr marks the end of the number.
    const std::string number(digits, result.ptr);
    LabelVersion->SetCaption((core::IsEnglish() ? "version " : "версия ") + number);
}

void TFormAbout::SetContacts(int variant) { LabeInfolAuthor->SetCaption(core::DeveloperContacts(variant)); }

void TFormAbout::FormShow(ui::TObject*) {
    const bool english = core::IsEnglish();
    SetCaption(english ? "About Program" : "О программе");
    LabDevel->SetCaption(english ? "Author:" : "Разработчик:");
    LabProgrammersTitle->SetCaption(english ? "Programmers:" : "Программисты:");
    LabCompany->SetCaption(english ? "Orvane" : "Орване");
}

void TFormAbout::FormClick(ui::TObject*) { Close(); }

// Only the current language's texts are read. Those and the name must not be null, since each
// becomes a std::string.
void ShowAbout(TFormAbout& form, const TAboutContent& c) {
    const bool english = core::IsEnglish();
    form.SetProgramName(c.name);
    form.SetDescription(english ? c.descriptionEn : c.descriptionRu);
    form.SetProgrammers(english ? c.programmersEn : c.programmersRu);
    form.SetYear(c.year);
    form.SetVersion(c.version);
    form.SetContacts(c.contacts);
    // Opened again while it is still open (it is modeless), it shows no OnShow: apply the language here.
    if (form.GetVisible()) form.FormShow(&form);
    form.Show();
}

// Registers both dialogs together, even for a program that shows only one.
void RegisterSharedDialogClasses() {
    ui::RegisterClass<TLanguageDialog>();
    ui::RegisterClass<TFormAbout>();
}

}  // namespace shared_dialogs
