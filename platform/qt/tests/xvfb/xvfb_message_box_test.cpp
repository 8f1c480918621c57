// The platform's message box (Qt's, through the dialog service) never outgrows the 1024 x 768 screen of
// Xvfb: a text of 300 lines (a mail server's answer of endless continuation lines) and a line without a
// blank far wider than the screen give boxes wholly on the screen, their OK button too; the text is cut at
// its end, not lost from its start. A screenshot of each is kept as an artefact; waits are bounded.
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
Seen ShowAndMeasure(const std::string& text, const std::string& screenshot) {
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
    plat::ShowMessage(text, "Error.", plat::MsgIcon::Error);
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
    const std::string wide = "Cannot open /" + std::string(3000, 'x') + ".";
    struct Case {
        const char* what;
        std::string text;
        const char* first;  // how the text shown begins
    };
    for (const Case& c : {Case{"300 lines", lines, "Sorry, sending the message didn't work.\n250-mail.example.org"},
                          Case{"a line wider than the screen", wide, "Cannot open /xxx"}}) {
        SCOPED_TRACE(c.what);
        const Seen seen = ShowAndMeasure(c.text, std::string("xvfb_message_box_") + (c.what[0] == '3' ? "lines" : "wide") + ".png");
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(screen.contains(seen.box)) << seen.box.x() << "," << seen.box.y() << " " << seen.box.width() << " x "
                                               << seen.box.height();
        ASSERT_EQ(seen.buttons.size(), 1u);
        EXPECT_TRUE(screen.contains(seen.buttons[0])) << seen.buttons[0].y();
        EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8(c.first))) << seen.text.left(80).toStdString();
        // Both are too long for any screen: cut, and the box says so.
        EXPECT_TRUE(seen.text.endsWith(QString::fromUtf8("\n\u2026"))) << seen.text.right(80).toStdString();
    }
    plat::SetDialogService(std::move(previous));
}

}  // namespace
