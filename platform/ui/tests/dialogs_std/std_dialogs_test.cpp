// The dialog wrappers and TClipboard over the scripted platform/base services: what each call asks the
// service and how answers come back (DefaultExt, FilterIndex, MB_ flags, modal results), and the
// clipboard's formats and write sessions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/test_support/scripted_services.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls/forms.h"
#include "platform/ui/dialogs_std/std_dialogs.h"
#include "platform/win/messages.h"

namespace {

using namespace ui;

// Checks the dialog wrappers and the clipboard object against scripted services that stand in for
// the platform. Each test creates the services first, queues an answer before each dialog it
// expects to succeed, then reads back the recorded request and the wrapper's result. The clipboard
// test needs no answers: it counts the writes that reach the service and reads the content back.
// The application and clipboard objects are reached through global functions, so their state is
// not tied to one test's services.
TEST(FileDialogs, RequestAndAnswer) {
    plat::ScriptedServices services;
    TSaveDialog save(nullptr);
    // The setter reduces a pattern or a dotted form to the bare extension: "*.kvf" becomes "kvf"
    // and ".csv" becomes "csv".
    save.SetDefaultExt("*.kvf");
    EXPECT_EQ(save.GetDefaultExt(), "kvf");
    save.SetDefaultExt(".csv");
    EXPECT_EQ(save.GetDefaultExt(), "csv");
    save.SetFilter("Tables|*.csv|All files|*.*");
    // Filter indexes count from 1, so 2 selects the "All files" pair.
    save.SetFilterIndex(2);
    save.SetInitialDir("/tmp/x");
    save.SetTitle("Export");
    save.SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly});

    struct Case {
        const char* chosen;
        int filter;
        const char* expected;
    };
    // The default extension is added only when the last path component has none of its own:
    // "report" gains ".csv", while "report.txt" stays as chosen even under the second filter. A
    // trailing dot is not doubled, so "name." becomes "name.csv".
    const Case cases[] = {
        {"/d/report", 1, "/d/report.csv"},
        {"/d/report.txt", 2, "/d/report.txt"},
        {"/d/re.port/x", 1, "/d/re.port/x.csv"},  // a dot in a folder is no extension
        {"/d/.profile", 1, "/d/.profile.csv"},    // nor a leading dot
        {"/d/name.", 1, "/d/name.csv"},
    };
    for (const Case& c : cases) {
        // The answer has to be queued before Execute, which consumes it.
        services.AnswerFile(c.chosen, c.filter);
        ASSERT_TRUE(save.Execute());
        EXPECT_EQ(save.GetFileName(), c.expected);
        // The filter picked in the dialog is written back to the property, so the next Execute
        // starts from that one.
        EXPECT_EQ(save.GetFilterIndex(), c.filter);
    }
    // The first request is the one to inspect: it was made while the index was still 2, before the
    // first answer changed it to 1.
    const plat::FileDialogRequest& r = services.FileRequests().front();
    EXPECT_EQ(r.kind, plat::FileDialogRequest::Save);
    EXPECT_EQ(r.title, "Export");
    EXPECT_EQ(r.filter, "Tables|*.csv|All files|*.*");
    EXPECT_EQ(r.filterIndex, 2);
    EXPECT_EQ(r.initialDir, "/tmp/x");
    EXPECT_EQ(r.defaultExt, "csv");
    EXPECT_TRUE(r.overwritePrompt);
    // This option was not among those set for the save dialog, so the request must not carry it.
    EXPECT_FALSE(r.fileMustExist);

    // A cancel keeps the properties; an open dialog asks for an existing file.
    TOpenDialog open(nullptr);
    open.SetFileName("/keep");
    open.SetOptions(TOpenOptions{ofFileMustExist});
    // A cancel is scripted like any other answer. Execute then returns false and the earlier file
    // name stays.
    services.CancelFile();
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.GetFileName(), "/keep");
    EXPECT_EQ(services.FileRequests().back().kind, plat::FileDialogRequest::Open);
    EXPECT_TRUE(services.FileRequests().back().fileMustExist);
    // Only ofFileMustExist was set; requiring the file also requires its folder.
    EXPECT_TRUE(services.FileRequests().back().pathMustExist);
    // No answer is left in the queue, so a further dialog throws instead of waiting for a user.
    EXPECT_THROW(open.Execute(), plat::UnexpectedDialog);
}

TEST(MessageBoxes, FlagsButtonsAndAnswers) {
    plat::ScriptedServices services;
    using plat::MsgButtons;
    using plat::MsgIcon;
    using plat::MsgResult;
    struct Case {
        unsigned flags;
        MsgButtons buttons;
        MsgIcon icon;
        // Counts from 0, unlike the flag names: MB_DEFBUTTON2 gives 1 and MB_DEFBUTTON3 gives 2.
        int defaultButton;
        MsgResult answer;
        int id;
    };
    const Case cases[] = {
        {win::MB_OK, MsgButtons::Ok, MsgIcon::None, 0, MsgResult::Ok, win::IDOK},
        {win::MB_OKCANCEL | win::MB_ICONHAND, MsgButtons::OkCancel, MsgIcon::Error, 0, MsgResult::Cancel, win::IDCANCEL},
        {win::MB_YESNO | win::MB_ICONQUESTION | win::MB_DEFBUTTON2, MsgButtons::YesNo, MsgIcon::Question, 1,
         MsgResult::No, win::IDNO},
        {win::MB_YESNOCANCEL | win::MB_ICONEXCLAMATION | win::MB_DEFBUTTON3, MsgButtons::YesNoCancel, MsgIcon::Warning,
         2, MsgResult::Yes, win::IDYES},
        {win::MB_RETRYCANCEL | win::MB_ICONASTERISK, MsgButtons::RetryCancel, MsgIcon::Information, 0, MsgResult::Retry,
         win::IDRETRY},
    };
    for (const Case& c : cases) {
        // The scripted answer must come back as the matching ID constant, for example
        // MsgResult::Retry as IDRETRY.
        services.Answer(c.answer);
        EXPECT_EQ(MessageBox(0, "Text", "Caption", c.flags), c.id);
        const auto& box = services.Boxes().back();
        EXPECT_EQ(box.text, "Text");
        EXPECT_EQ(box.caption, "Caption");
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
    }

    // ShowMessage takes no caption argument, so the application title appears as the caption.
    Application().SetTitle("Kelvarin");
    services.Answer(MsgResult::Ok);
    ShowMessage("Done");
    EXPECT_EQ(services.Boxes().back().caption, "Kelvarin");
    EXPECT_EQ(services.Boxes().back().buttons, MsgButtons::Ok);

    services.Answer(MsgResult::Yes);
    // The dialog type supplies both caption and icon, and the button set is turned into the
    // nearest service choice, here Yes and No.
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}), mrYes);
    EXPECT_EQ(services.Boxes().back().caption, "Confirm");
    EXPECT_EQ(services.Boxes().back().icon, MsgIcon::Question);
    services.Answer(MsgResult::Cancel);
    EXPECT_EQ(MessageDlg("Bad", mtError, TMsgDlgButtons{mbOK, mbCancel}), mrCancel);
    EXPECT_EQ(services.Boxes().back().caption, "Error");
    EXPECT_EQ(services.Boxes().back().buttons, MsgButtons::OkCancel);
    services.Answer(MsgResult::Ok);
    // The custom type has no caption of its own, so the application title is used again.
    MessageDlg("Note", mtCustom, TMsgDlgButtons{mbOK});
    EXPECT_EQ(services.Boxes().back().caption, "Kelvarin");
    // The title belongs to the global application object, so it is cleared here to keep it out of
    // later tests.
    Application().SetTitle("");
}

TEST(ClipboardObject, TextFormatsAndSessions) {
    plat::ScriptedServices services;
    TClipboard& cb = Clipboard();
    // Outside an Open and Close pair a single call is a complete write, so the counter goes to 1.
    cb.SetAsText("Пролёт 1");
    EXPECT_EQ(services.clipboard->writes, 1);
    EXPECT_EQ(plat::ClipboardText().value_or(""), "Пролёт 1");
    EXPECT_TRUE(cb.HasFormat(CF_TEXT));
    EXPECT_TRUE(cb.HasFormat(CF_UNICODETEXT));
    // The raw text format includes the terminating zero, which GetAsText leaves out.
    EXPECT_EQ(cb.GetAsHandle(CF_TEXT), std::string("Пролёт 1") + '\0');
    // A small buffer never cuts a character: "Пр" is 4 bytes, the third letter would need 2 more.
    char buf[6];
    // The 6 bytes must also hold the terminating zero. Two letters take 4 + 1 = 5, three would
    // take 6 + 1 = 7, so the copy stops after two and returns 4, without counting the zero.
    EXPECT_EQ(cb.GetTextBuf(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "Пр");

    // One session writes once and replaces the whole content.
    unsigned mine = RegisterClipboardFormat("Kelvarin.Rows");
    // Registering the same name again returns the same number, and registered formats start at
    // 0xC000, above the predefined ones.
    EXPECT_EQ(RegisterClipboardFormat("Kelvarin.Rows"), mine);
    EXPECT_GE(mine, 0xC000u);
    // Between Open and Close the changes are gathered, so the clear and both formats reach the
    // service as one write and the counter goes from 1 to 2.
    cb.Open();
    cb.Clear();
    // The length is given explicitly because the data has a zero in the middle; without it the
    // string would end after the first byte.
    cb.SetAsHandle(mine, std::string("\x01\x00\x02", 3));
    cb.SetTextBuf("rows");
    cb.Close();
    EXPECT_EQ(services.clipboard->writes, 2);
    EXPECT_EQ(cb.GetAsHandle(mine), std::string("\x01\x00\x02", 3));
    EXPECT_EQ(cb.GetAsText(), "rows");
    // Setting text outside a session replaces all content, so the custom format from the previous
    // write is gone.
    cb.SetAsText("only text");
    EXPECT_FALSE(cb.HasFormat(mine));
    EXPECT_FALSE(cb.HasFormat(CF_BITMAP));
    // A bitmap is refused as raw bytes, and the refusal is an exception, not a silent no-op.
    EXPECT_THROW(cb.SetAsHandle(CF_BITMAP, "x"), plat::Exception);
    cb.Clear();
    EXPECT_FALSE(cb.HasFormat(CF_TEXT));
}

}  // namespace
