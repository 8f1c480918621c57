// The About window: Kelvarin's texts in both languages and its layout, the version text, the
// language of a later opening, and the window's own behaviour (modeless, closed by a click, the link).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/help_and_contacts.h"
#include "crossing/dialogs/kelvarin_dialogs.h"
#include "crossing/tests/climate/window_fixture.h"
#include "kit/labels/label.h"

namespace crossing::test {
namespace {

// Adds a main window, already shown, to the started program of the base fixture. The tests pass it
// to NewKelvarinAbout and check that it stays usable while the About window is open.
class KelvDialogsAbout : public WindowTest {
protected:
    KelvDialogsAbout() {
        main = ui::Application().CreateForm<ui::TForm>();
        main->Show();
        // Handles the messages queued by Show, so a test begins with the main window settled.
        h.Drain();
    }
    ui::TForm* main = nullptr;
};

TEST_F(KelvDialogsAbout, KelvarinShowsItsTextsInBothLanguagesInTheWideLayout) {
    // The sizes below are read before the first ShowKelvarinAbout, so creation alone has to set
    // them.
    auto* about = NewKelvarinAbout(main);
    EXPECT_EQ(about->GetClientWidth(), 434);
    EXPECT_EQ(about->GetClientHeight(), 394);
    EXPECT_EQ(about->LabelProgName->GetHeight(), 60);
    EXPECT_EQ(about->LabelProgName->GetFont()->GetHeight(), -24);
    EXPECT_EQ(about->LabelProgName->GetFont()->GetColor(), gdi::clMaroon);
    EXPECT_EQ(about->LabTitle->GetHeight(), 84);
    EXPECT_EQ(about->LabProgrammers->GetLeft(), 283);
    EXPECT_EQ(about->LabProgrammersTitle->GetLeft(), 283);
    // One window goes through all three passes. The return to 0 shows that each opening sets the
    // texts anew, with nothing Russian left over from the second pass.
    for (int language : {0, 1, 0}) {
        SCOPED_TRACE("language " + std::to_string(language));
        UseLanguage(language);
        const bool en = language == 0;
        ShowKelvarinAbout(*about);
        h.Drain();
        EXPECT_TRUE(about->GetVisible());
        EXPECT_EQ(about->GetCaption(), en ? "About Program" : "О программе");
        EXPECT_EQ(about->LabelProgName->GetCaption(), "Kelvara");
        EXPECT_EQ(about->LabelVersion->GetCaption(), en ? "version 4.4" : "версия 4.4");
        EXPECT_EQ(about->LabTitle->GetCaption(),
                  en ? "Calculation of overhead communication and\r\npower lines crossings with engineering objects "
                       "and\r\nnatural obstacles"
                     : "Расчёт пересечений ВЛ связи и\r\nэлектропередачи с инженерными сооружениями и\r\n"
                       "естественными препятствиями");
        EXPECT_EQ(about->LabDevel->GetCaption(), en ? "Author:" : "Разработчик:");
        EXPECT_EQ(about->LabProgrammersTitle->GetCaption(), en ? "Programmers:" : "Программисты:");
        EXPECT_EQ(about->LabCompany->GetCaption(), en ? "Orvane" : "Орване");
        EXPECT_EQ(about->LabYear->GetCaption(), "© 2017");
        // The same contacts text is expected in both languages. The next check proves that
        // variants 0 and 1 differ; without it this one could pass with the wrong variant.
        EXPECT_EQ(about->LabeInfolAuthor->GetCaption(), core::DeveloperContacts(0));
        EXPECT_NE(about->LabeInfolAuthor->GetCaption(), core::DeveloperContacts(1));
        EXPECT_FALSE(about->LabProgrammers->GetCaption().empty());
        // Closing has to hide the window and not destroy it: the pointer is read again below and
        // shown in the next pass.
        about->Close();
        h.Drain();
        EXPECT_FALSE(about->GetVisible());
    }
}

TEST_F(KelvDialogsAbout, VersionHasOneDecimalWithAPoint) {
    auto* about = NewKelvarinAbout(main);
    // Expected values as Python's '%1.1f' % (v * 0.01) prints them (1.25 rounds to even).
    const std::vector<std::pair<int, std::string>> cases = {
        {440, "4.4"}, {210, "2.1"}, {0, "0.0"}, {5, "0.1"}, {125, "1.2"}, {1000, "10.0"}, {-30, "-0.3"}};
    // Set explicitly because the fixture's fresh settings start the program in Russian, where the
    // word before the number differs.
    UseLanguage(0);
    // The argument counts hundredths: 440 gives 4.40 and so "4.4". 5 gives 0.05, which as a double
    // lies just above the half, so it becomes "0.1", while 1.25 is an exact tie.
    for (const auto& [version, text] : cases) {
        about->SetVersion(version);
        EXPECT_EQ(about->LabelVersion->GetCaption(), "version " + text) << version;
    }
}

TEST_F(KelvDialogsAbout, ModelessAndClosedByAClickOnItsFreeAreaOrALabelButNotByTheLink) {
    auto* about = NewKelvarinAbout(main);
    UseLanguage(0);
    ShowKelvarinAbout(*about);
    h.Drain();
    ASSERT_TRUE(about->GetVisible());
    // Not modal: the main window stays enabled and usable.
    EXPECT_TRUE(ui::win::IsWindowEnabled(main->Handle()));
    EXPECT_FALSE(about->FormState().Contains(ui::fsModal));
    // The link opens the maker's address and leaves the window open.
    const ui::TRect link = about->URL_Lab->BoundsRect();
    h.Click(about->Handle(), link.left + 2, link.top + 2);
    h.Drain();
    // Comparing the whole list also proves that the click opened the link exactly once.
    EXPECT_EQ(h.Services().Opened(), (std::vector<std::string>{"https://orvane.example"}));
    EXPECT_TRUE(about->GetVisible());
    // A click on free area closes it.
    h.Click(about->Handle(), 3, 3);
    h.Drain();
    EXPECT_FALSE(about->GetVisible());
    // So does a click on a label.
    ShowKelvarinAbout(*about);
    h.Drain();
    ASSERT_TRUE(about->GetVisible());
    const ui::TRect title = about->LabelProgName->BoundsRect();
    h.Click(about->Handle(), title.left + 5, title.top + 5);
    h.Drain();
    EXPECT_FALSE(about->GetVisible());
}

}  // namespace
}  // namespace crossing::test
