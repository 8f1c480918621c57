// The platform's message box (Qt's, through the dialog service) never outgrows the 1024 x 768 screen of
// Xvfb: a text of 300 lines (a mail server's answer of endless continuation lines) and a line without a
// blank far wider than the screen give boxes wholly on the screen, their buttons too; the text is cut in its
// middle, so neither its start nor its last line (a question's) is lost. A screenshot of each is kept as an
// artefact; waits are bounded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

#include "platform/base/services.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/tests/xvfb/xvfb_steps.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

struct Seen {
    bool shown = false;
    QRect box;
    std::vector<QRect> buttons;
    QString text;
};

// Shows the box and, once it is exposed, notes where it and its buttons are and presses its first button.
Seen ShowAndMeasure(const std::string& text, const std::string& screenshot,
                    plat::MsgButtons buttons = plat::MsgButtons::Ok) {
    Seen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || box->windowHandle() == nullptr || !box->windowHandle()->isExposed() || seen.shown) return;
        QApplication::sync();
        seen.shown = true;
        seen.box = box->frameGeometry();
        for (QAbstractButton* b : box->buttons()) seen.buttons.push_back(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) seen.text = label->text();
        xvfbtest::Screenshot(screenshot);
        box->buttons().first()->click();
    });
    poll.start(20);
    plat::ShowMessage(text, "Error.", plat::MsgIcon::Error, buttons);
    poll.stop();
    return seen;
}

TEST(XvfbMessageBox, ABoxOfAVeryLongMessageFitsTheScreenWithItsButtons) {
    ui::test::AppHarness harness(qthost::CreateHost());
    auto previous = plat::SetDialogService(qthost::CreateMessageBoxService());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen, QRect(0, 0, 1024, 768));

    std::string lines = "Sorry, sending the message didn't work.\r\n";
    for (int i = 1; i <= 300; ++i) lines += "250-mail.example.org continuation line " + std::to_string(i) + "\r\n";
    const std::string wide = "Cannot open /" + std::string(3000, 'x') + "yz.";
    // A question after a list too long for the screen: the box must still ask it.
    std::string question = "These rows would not be saved:\n";
    for (int i = 1; i <= 300; ++i) question += "Row " + std::to_string(i) + " \"1,5\": not a number\n";
    question += "\nSave the other rows anyway?";
    struct Case {
        const char* what;
        const char* shot;
        std::string text;
        plat::MsgButtons buttons;
        const char* first;  // how the text shown begins
        const char* last;   // and how it ends, after its "…" line
    } cases[] = {
        {"300 lines", "lines", lines, plat::MsgButtons::Ok,
         "Sorry, sending the message didn't work.\n250-mail.example.org", "\n\u2026\n250-mail.example.org continuation line 300"},
        {"a line wider than the screen", "wide", wide, plat::MsgButtons::Ok, "Cannot open /xxx", "xxx\n\u2026\n"},
        {"a question after a long list", "question", question, plat::MsgButtons::YesNo,
         "These rows would not be saved:\nRow 1 \"1,5\"", "\n\u2026\nSave the other rows anyway?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = ShowAndMeasure(c.text, std::string("xvfb_message_box_") + c.shot + ".png", c.buttons);
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(screen.contains(seen.box)) << seen.box.x() << "," << seen.box.y() << " " << seen.box.width() << " x "
                                               << seen.box.height();
        ASSERT_EQ(seen.buttons.size(), c.buttons == plat::MsgButtons::YesNo ? 2u : 1u);
        for (const QRect& button : seen.buttons) EXPECT_TRUE(screen.contains(button)) << button.y();
        EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8(c.first))) << seen.text.left(80).toStdString();
        // All are too long for any screen: cut in the middle, the last line kept.
        EXPECT_TRUE(seen.text.contains(QString::fromUtf8(c.last))) << seen.text.right(80).toStdString();
    }
    // The wide line keeps its very end, cut in the middle of its long word.
    EXPECT_TRUE(ShowAndMeasure(wide, "xvfb_message_box_wide_end.png").text.endsWith("yz."));
    plat::SetDialogService(std::move(previous));
}

// A long path in a box (the settings store's, say) breaks after a "/", never inside a folder's or the
// file's name; a name wider than the box alone still breaks where it reaches the width.
TEST(XvfbMessageBox, ALongPathBreaksAfterASlash) {
    ui::test::AppHarness harness(qthost::CreateHost());
    auto previous = plat::SetDialogService(qthost::CreateMessageBoxService());
    const std::string head = "The settings cannot be kept:";
    const std::vector<std::string> names = {"home", "engineering-department-of-the-north", "ivan.petrovich.sidorov",
                                            ".config", "orvane", "projects-of-the-year-2026", "registry.ini"};
    std::string path;
    for (const std::string& name : names) path += "/" + name;
    const std::string wideName = std::string(200, 'w');
    for (const std::string& shown : {path, "/tmp/" + wideName + "/registry.ini"}) {
        SCOPED_TRACE(shown);
        const Seen seen = ShowAndMeasure(head + "\n" + shown, "xvfb_message_box_path.png");
        ASSERT_TRUE(seen.shown);
        const QStringList lines = seen.text.split('\n');
        ASSERT_GT(lines.size(), 2) << seen.text.toStdString();  // the path took more than one line
        EXPECT_EQ(lines.first().toStdString(), head);
        EXPECT_EQ(lines.mid(1).join(QString()).toStdString(), shown);  // nothing lost or added
        for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
            // A line of the path ends at a "/" unless it is the wide name's own piece.
            if (!lines[i].endsWith('/')) EXPECT_TRUE(lines[i].endsWith('w') && lines[i + 1].startsWith('w')) << lines[i].toStdString();
        }
        EXPECT_TRUE(lines.last().endsWith("/registry.ini") || lines.last() == "registry.ini") << lines.last().toStdString();
    }
    plat::SetDialogService(std::move(previous));
}

}  // namespace
