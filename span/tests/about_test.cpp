// Tarvel's About window: its texts in both languages in its own narrow layout.
#include <gtest/gtest.h>

#include <string>

#include "kit/labels/label.h"
#include "shared_dialogs/about_form.h"
#include "span/tarvel_about.h"
#include "span/tests/window_fixture.h"

namespace span::test {
namespace {

using TarvelAbout = SpanWindowTest;

TEST_F(TarvelAbout, ShowsItsTextsInTheNarrowLayout) {
    auto* about = NewTarvelAbout(form);
    // Checked before the first showing, so these sizes come from making the window out of its
    // layout file, not from the texts put in later.
    EXPECT_EQ(about->GetClientWidth(), 364);
    EXPECT_EQ(about->LabelProgName->GetHeight(), 41);
    EXPECT_EQ(about->LabelProgName->GetFont()->GetHeight(), -29);
    EXPECT_EQ(about->LabTitle->GetHeight(), 48);
    EXPECT_EQ(about->LabProgrammers->GetLeft(), 216);
    // One window is shown twice, in Russian (1) and then in English (0), so the second pass also
    // proves that the first pass's texts are replaced.
    for (int language : {1, 0}) {
        SCOPED_TRACE("language " + std::to_string(language));
        core::LanguageIndex = language;
        const bool en = language == 0;
        ShowTarvelAbout(*about);
        // Showing does not block, so the pending messages are handled before the captions are
        // read.
        h.Drain();
        EXPECT_EQ(about->GetCaption(), en ? "About Program" : "О программе");
        EXPECT_EQ(about->LabelProgName->GetCaption(), "Tarvel");
        EXPECT_EQ(about->LabelVersion->GetCaption(), en ? "version 2.1" : "версия 2.1");
        EXPECT_EQ(about->LabTitle->GetCaption(), en ? "Calculation of equivalent span" : "Расчёт приведённого пролёта");
        EXPECT_EQ(about->LabYear->GetCaption(), "© 2016");
        EXPECT_EQ(about->LabCompany->GetCaption(), en ? "Orvane" : "Орване");
    }
}

}  // namespace
}  // namespace span::test
