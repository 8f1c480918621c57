// The production user services and the menu driver on Qt, offscreen: QMessageBox with the platform's
// English buttons, run in RunQtModal (the layer's posted messages go on under it); Qt's own file dialog
// with the filters, the default extension and its overwrite question; the clipboard through QClipboard;
// QMenu built from the menu model, its choice posted and run after Popup returned, Esc and Left/Right;
// image-list strips as PNG with alpha in form files. Dialogs are answered by a timer that finds them
// while they are open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/services.h"
#include "platform/base/ui_language.h"
#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/qt/qt_services.h"
#include "platform/objects/filer.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/menus/menus.h"
#include "platform/objects/resources.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"
#include "tools/testsupport/testsupport.h"

namespace {

using namespace ui;

// A fresh folder under the test's temporary folder, removed afterwards.
struct Folder {
    Folder() {
        path = std::filesystem::temp_directory_path() / ("kv-qt-services-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// Runs `step` on the first widget `find` returns while a modal loop runs (polling every 10 ms, at
// most 5 s); `done` tells whether it ran.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> step, bool& done) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=, &done] {
        if (QWidget* w = find()) {
            timer->stop();
            timer->deleteLater();
            done = true;
            step(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

QWidget* ModalOf(const char* className) {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->inherits(className) && w->isVisible() ? w : nullptr;
}

win::LRESULT CountingProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l);
int g_userMessages = 0;
win::LRESULT CountingProc(win::HWND h, win::UINT msg, win::WPARAM w, win::LPARAM l) {
    if (msg == win::WM_USER + 7) ++g_userMessages;
    return win::DefWindowProc(h, msg, w, l);
}

class QtServices : public ::testing::Test {
protected:
    QtServices() : harness(qthost::CreateHost()) {
        previousDialogs = plat::SetDialogService(qthost::CreateMessageBoxService());
        previousFiles = plat::SetFileDialogService(qthost::CreateFileDialogService());
        previousClipboard = plat::SetClipboardService(qthost::CreateClipboardService());
    }
    ~QtServices() override {
        plat::SetDialogService(std::move(previousDialogs));
        plat::SetFileDialogService(std::move(previousFiles));
        plat::SetClipboardService(std::move(previousClipboard));
    }
    test::Harness harness;
    std::unique_ptr<plat::DialogService> previousDialogs;
    std::unique_ptr<plat::FileDialogService> previousFiles;
    std::unique_ptr<plat::ClipboardService> previousClipboard;
};

TEST_F(QtServices, MessageBoxHasEnglishButtonsAndTheLayerRunsUnderIt) {
    win::WNDCLASS c;
    c.lpszClassName = "BoxCounter";
    c.lpfnWndProc = CountingProc;
    win::RegisterClass(c);
    win::HWND h = win::CreateWindowEx(0, "BoxCounter", "", win::WS_POPUP, 0, 0, 10, 10, 0);
    g_userMessages = 0;
    win::PostMessage(h, win::WM_USER + 7, 0, 0);

    bool shown = false;
    QStringList texts;
    QString title, text, defaultText;
    int messagesWhileOpen = -1;
    WhenShown([] { return ModalOf("QMessageBox"); },
              [&](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  title = box->windowTitle();
                  text = box->text();
                  for (QAbstractButton* b : box->buttons()) texts << b->text();
                  defaultText = box->defaultButton() ? box->defaultButton()->text() : "";
                  // The box's loop runs a while before the answer: the layer's posted message runs in it.
                  QTimer::singleShot(50, box, [&, box] {
                      messagesWhileOpen = g_userMessages;
                      for (QAbstractButton* b : box->buttons())
                          if (b->text() == "&No") b->click();
                  });
              },
              shown);
    plat::MsgResult r = plat::ShowMessage("Line one\r\nLine two", "Confirm", plat::MsgIcon::Question,
                                          plat::MsgButtons::YesNoCancel);
    ASSERT_TRUE(shown);
    EXPECT_EQ(r, plat::MsgResult::No);
    EXPECT_EQ(title, "Confirm");
    EXPECT_EQ(text, "Line one\nLine two");
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"&No", "&Yes", "Cancel"}));
    EXPECT_EQ(defaultText, "&Yes");
    EXPECT_EQ(messagesWhileOpen, 1) << "after: " << g_userMessages;  // the posted message ran under the Qt loop

    // Esc answers Cancel.
    shown = false;
    WhenShown([] { return ModalOf("QMessageBox"); },
              [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, shown);
    plat::MessageBoxRequest req{"Go on?", "Warning", plat::MsgIcon::Warning, plat::MsgButtons::OkCancel, 1};
    EXPECT_EQ(plat::Dialogs().MessageBox(req), plat::MsgResult::Cancel);
    EXPECT_TRUE(shown);
}

// With the program in Russian the boxes' buttons, the file dialog's title and labels and Qt's own
// overwrite question speak Russian; back in English they speak English again.
TEST_F(QtServices, BoxesAndFileDialogsSpeakTheProgramsLanguage) {
    plat::UiLanguage language = plat::UiLanguage::Russian;
    plat::SetUiLanguageQuery([&] { return language; });
    struct Shown {
        QStringList buttons;
        QString title, accept, fileName, question;
    };
    auto showBox = [&] {
        Shown out;
        bool shown = false;
        WhenShown([] { return ModalOf("QMessageBox"); },
                  [&](QWidget* w) {
                      auto* box = static_cast<QMessageBox*>(w);
                      for (QAbstractButton* b : box->buttons()) out.buttons << b->text();
                      QTimer::singleShot(0, box, [box] { box->buttons().back()->click(); });
                  },
                  shown);
        plat::ShowMessage("?", "", plat::MsgIcon::Question, plat::MsgButtons::YesNoCancel);
        EXPECT_TRUE(shown);
        out.buttons.sort();
        return out;
    };
    Folder dir;
    std::ofstream(dir.File("a.kvr")) << "x";
    auto showSave = [&] {
        Shown out;
        bool shown = false, asked = false;
        WhenShown([] { return ModalOf("QFileDialog"); },
                  [&](QWidget* w) {
                      auto* d = static_cast<QFileDialog*>(w);
                      out.title = d->windowTitle();
                      out.accept = d->labelText(QFileDialog::Accept);
                      out.fileName = d->labelText(QFileDialog::FileName);
                      // Typed as a user types it: selectFile goes through the folder's list once the
                      // dialog's file model has read the folder (on a thread of its own), and a name selected
                      // there can be taken back when the model's rows change.
                      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                      ASSERT_NE(name, nullptr);
                      name->setText("a.kvr");
                      WhenShown([] { return ModalOf("QMessageBox"); },
                                [&](QWidget* box) {
                                    out.question = static_cast<QMessageBox*>(box)->text();
                                    static_cast<QMessageBox*>(box)->reject();
                                },
                                asked);
                      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                      QTimer::singleShot(300, d, [d] { d->reject(); });
                  },
                  shown);
        plat::FileDialogRequest r;
        r.kind = plat::FileDialogRequest::Save;
        r.initialDir = dir.path.string();
        r.overwritePrompt = true;
        plat::FileDialogs().Run(r);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(asked);
        return out;
    };
    Shown ru = showBox();
    EXPECT_EQ(ru.buttons, (QStringList{"&Да", "&Нет", "Отмена"}));
    ru = showSave();
    EXPECT_EQ(ru.title, "Сохранить как");
    EXPECT_EQ(ru.accept, "&Сохранить");
    EXPECT_EQ(ru.fileName, "Имя файла:");
    EXPECT_FALSE(ru.question.contains("already exists")) << ru.question.toStdString();
    EXPECT_TRUE(ru.question.contains("a.kvr")) << ru.question.toStdString();

    language = plat::UiLanguage::English;
    EXPECT_EQ(showBox().buttons, (QStringList{"&No", "&Yes", "Cancel"}));
    Shown en = showSave();
    EXPECT_EQ(en.title, "Save As");
    EXPECT_TRUE(en.question.contains("already exists")) << en.question.toStdString();
    plat::SetUiLanguageQuery({});
}

// The file dialog's list in the program's language whatever the system's locale: the kind of a folder,
// the dates of the files (day, month and year in the Russian order, no English month names) and the
// column titles; in English the same list in English.
TEST_F(QtServices, FileDialogListsFilesInTheProgramsLocale) {
    const QString defaultLocale = QLocale().name();
    plat::UiLanguage language = plat::UiLanguage::Russian;
    plat::SetUiLanguageQuery([&] { return language; });
    Folder dir;
    std::filesystem::create_directories(dir.path / "sub");
    std::ofstream(dir.File("a.kvr")) << "x";
    // 5 March 2026, 14:07 local time, on both entries.
    const std::string stamp = "202603051407";
    ASSERT_EQ(std::system(("touch -t " + stamp + " '" + dir.File("a.kvr") + "' '" + dir.File("sub") + "'").c_str()), 0);
    struct Listed {
        QStringList titles;
        QString folderKind, folderDate, fileDate, fileSize;
    };
    auto list = [&] {
        Listed out;
        bool shown = false;
        WhenShown([] { return ModalOf("QFileDialog"); },
                  [&](QWidget* w) {
                      auto* d = static_cast<QFileDialog*>(w);
                      auto* view = d->findChild<QTreeView*>("treeView");
                      ASSERT_NE(view, nullptr);
                      // The model reads the folder on a thread of its own: wait for both rows.
                      auto* timer = new QTimer(d);
                      auto tries = std::make_shared<int>(0);
                      QObject::connect(timer, &QTimer::timeout, d, [&out, d, view, timer, tries] {
                          QAbstractItemModel* m = view->model();
                          const QModelIndex root = view->rootIndex();
                          if (m->rowCount(root) < 2 && ++*tries < 500) return;
                          timer->stop();
                          for (int c = 0; c < m->columnCount(root); ++c)
                              out.titles << m->headerData(c, Qt::Horizontal).toString();
                          for (int r = 0; r < m->rowCount(root); ++r) {
                              const QString name = m->index(r, 0, root).data().toString();
                              if (name == "sub") {
                                  out.folderKind = m->index(r, 2, root).data().toString();
                                  out.folderDate = m->index(r, 3, root).data().toString();
                              } else if (name == "a.kvr") {
                                  out.fileSize = m->index(r, 1, root).data().toString();
                                  out.fileDate = m->index(r, 3, root).data().toString();
                              }
                          }
                          d->reject();
                      });
                      timer->start(10);
                  },
                  shown);
        plat::FileDialogRequest r;
        r.kind = plat::FileDialogRequest::Open;
        r.initialDir = dir.path.string();
        plat::FileDialogs().Run(r);
        EXPECT_TRUE(shown);
        return out;
    };
    const Listed ru = list();
    EXPECT_EQ(ru.titles, (QStringList{"Имя", "Размер", "Тип", "Дата изменения"}));
    EXPECT_EQ(ru.folderKind, "Папка");
    EXPECT_EQ(ru.folderDate, "05.03.2026 14:07");
    EXPECT_EQ(ru.fileDate, "05.03.2026 14:07");
    EXPECT_FALSE(ru.fileSize.contains("byte")) << ru.fileSize.toStdString();

    language = plat::UiLanguage::English;
    const Listed en = list();
    EXPECT_EQ(en.titles, (QStringList{"Name", "Size", "Type", "Date Modified"}));
    EXPECT_EQ(en.folderKind, "Folder");
    EXPECT_TRUE(en.fileDate.startsWith("3/5/26")) << en.fileDate.toStdString();
    EXPECT_TRUE(en.fileSize.contains("byte")) << en.fileSize.toStdString();
    plat::SetUiLanguageQuery({});
    // The dialog leaves the process's default locale as it found it.
    EXPECT_EQ(QLocale().name(), defaultLocale);
}

TEST_F(QtServices, FileDialogIsQtsOwnWithFiltersDefaultExtensionAndOverwriteQuestion) {
    Folder dir;
    std::ofstream(dir.File("a.csv")) << "x";
    plat::FileDialogRequest r;
    r.kind = plat::FileDialogRequest::Save;
    r.filter = "Tables|*.csv|Text and data|*.txt;*.dat|All files|*.*";
    r.filterIndex = 2;
    r.initialDir = dir.path.string();
    r.defaultExt = "csv";
    r.overwritePrompt = true;

    bool shown = false, asked = false;
    QStringList filters;
    QString selected, title;
    bool native = true;
    QString question;
    WhenShown([] { return ModalOf("QFileDialog"); },
              [&](QWidget* w) {
                  auto* d = static_cast<QFileDialog*>(w);
                  filters = d->nameFilters();
                  selected = d->selectedNameFilter();
                  title = d->windowTitle();
                  native = !d->testOption(QFileDialog::DontUseNativeDialog);
                  d->selectNameFilter(filters[0]);
                  // Typed into the name field, as in the test above (not selected through the folder's list).
                  auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                  ASSERT_NE(name, nullptr);
                  name->setText("a");
                  // The question comes up inside the dialog's accept: answer it from the next poll.
                  WhenShown([] { return ModalOf("QMessageBox"); },
                            [&](QWidget* box) {
                                question = static_cast<QMessageBox*>(box)->text();
                                for (QAbstractButton* b : static_cast<QMessageBox*>(box)->buttons())
                                    if (static_cast<QMessageBox*>(box)->buttonRole(b) == QMessageBox::YesRole) b->click();
                            },
                            asked);
                  QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
              },
              shown);
    plat::FileDialogResult result = plat::FileDialogs().Run(r);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(question.contains("already exists")) << question.toStdString();
    EXPECT_FALSE(native);
    EXPECT_EQ(title, "Save As");
    EXPECT_EQ(filters, (QStringList{"Tables (*.csv)", "Text and data (*.txt *.dat)", "All files (*)"}));
    EXPECT_EQ(selected, "Text and data (*.txt *.dat)");
    ASSERT_TRUE(result.accepted);
    EXPECT_EQ(result.fileName, dir.File("a.csv"));
    EXPECT_EQ(result.filterIndex, 1);

    // A cancel answers nothing.
    shown = false;
    WhenShown([] { return ModalOf("QFileDialog"); }, [](QWidget* w) { static_cast<QFileDialog*>(w)->reject(); },
              shown);
    EXPECT_FALSE(plat::FileDialogs().Run(r).accepted);
    EXPECT_TRUE(shown);
}

// A dialog starts in the folder asked for when it exists. A missing one (a program's "Projects" folder
// that was never made) gives the folder chosen last in the process's dialogs, and before any choice the
// user's home folder, never the process's current folder.
TEST_F(QtServices, FileDialogWithoutItsFolderStartsWhereTheUserChoseLastOrAtHome) {
    Folder dir;
    const std::string home = dir.File("home"), chosen = dir.File("projects"), cwd = dir.File("cwd");
    for (const std::string& f : {home, chosen, cwd}) std::filesystem::create_directories(f);
    kvtest::ScopedEnv env{{"HOME", home.c_str()}};
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    // A fresh service: nothing chosen yet in it.
    auto previous = plat::SetFileDialogService(qthost::CreateFileDialogService());
    plat::FileDialogRequest r;
    r.kind = plat::FileDialogRequest::Open;
    r.fileMustExist = false;
    r.filter = "Projects|*.kvr";
    r.initialDir = dir.File("missing/Projects/");
    std::ofstream(chosen + "/line.kvr") << "x";
    // Opens the dialog, notes where it starts, and chooses `file` in it (or cancels for "").
    auto run = [&](const std::string& file) {
        QString start;
        bool shown = false;
        WhenShown([] { return ModalOf("QFileDialog"); },
                  [&](QWidget* w) {
                      auto* d = static_cast<QFileDialog*>(w);
                      start = d->directory().absolutePath();
                      if (file.empty()) return d->reject();
                      d->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(file));
                      QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                  },
                  shown);
        plat::FileDialogs().Run(r);
        EXPECT_TRUE(shown);
        return start.toStdString();
    };
    EXPECT_EQ(run(chosen + "/line.kvr"), home);
    EXPECT_EQ(run(""), chosen);
    r.initialDir = cwd;  // a folder that exists is the start
    EXPECT_EQ(run(""), cwd);
    plat::SetFileDialogService(std::move(previous));
    std::filesystem::current_path(before);
}

TEST(QtNameFilters, FromTheFilterText) {
    EXPECT_EQ(qthost::QtNameFilters("A|*.a"), (std::vector<std::string>{"A (*.a)"}));
    EXPECT_EQ(qthost::QtNameFilters("All|*.*|Two| *.x ; *.y"),
              (std::vector<std::string>{"All (*)", "Two (*.x *.y)"}));
    EXPECT_EQ(qthost::QtNameFilters("Odd|*.a|Dangling"), (std::vector<std::string>{"Odd (*.a)"}));
    EXPECT_TRUE(qthost::QtNameFilters("").empty());
}

// A text that already names the filter's patterns in its last parentheses, or is those patterns alone,
// shows them once; other parentheses, other patterns, and patterns Qt would read otherwise ("*.*", ";")
// still get the masks.
TEST(QtNameFilters, PatternsNamedInTheTextAreShownOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"*.kvr|*.kvr", "*.kvr"},
        {"*.x *.y|*.x;*.y", "*.x *.y"},
        {"*.txt|*.kvr", "*.txt (*.kvr)"},
        {"*.*|*.*", "*.* (*)"},
        {"*.x;*.y|*.x;*.y", "*.x;*.y (*.x *.y)"},
        {"Excel file(*.xls)|*.xls", "Excel file(*.xls)"},
        {"Two (*.x *.y) |*.x;*.y", "Two (*.x *.y)"},
        {"Text (UTF-8)|*.txt", "Text (UTF-8) (*.txt)"},
        {"Projects (*.kvr)|*.bnc", "Projects (*.kvr) (*.bnc)"},
        {"All files (*.*)|*.*", "All files (*.*) (*)"},
        {"Both (*.x;*.y)|*.x;*.y", "Both (*.x;*.y) (*.x *.y)"},
    };
    for (const auto& [filter, shown] : cases)
        EXPECT_EQ(qthost::QtNameFilters(filter), (std::vector<std::string>{shown})) << filter;
}

TEST_F(QtServices, ClipboardGoesThroughQClipboard) {
    plat::SetClipboardText("Опора №5");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Опора №5");
    QGuiApplication::clipboard()->setText("from Qt");
    EXPECT_EQ(plat::ClipboardText().value_or(""), "from Qt");
    plat::Clipboard().SetData({{plat::kClipboardText, "t"}, {"application/x-kv-rows", std::string("\0\1", 2)}});
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("application/x-kv-rows"), QByteArray("\0\1", 2));
    EXPECT_EQ(plat::Clipboard().GetData("application/x-kv-rows").value_or(""), std::string("\0\1", 2));
    plat::Clipboard().SetData({});
    EXPECT_FALSE(plat::Clipboard().HasFormat("application/x-kv-rows"));
}

// ---- the Qt menu driver -----------------------------------------------------------------------------

struct Clicks : TObject {
    std::vector<std::string> log;
    void Click(TObject* s) { log.push_back(static_cast<TComponent*>(s)->GetName()); }
};

class QtMenus : public QtServices {
protected:
    QtMenus() { previousDriver = SetMenuDriver(qthost::CreateMenuDriver()); }
    ~QtMenus() override { SetMenuDriver(std::move(previousDriver)); }
    TMenuItem* Item(const std::string& name, const std::string& caption, TMenuItem* parent) {
        auto* item = NewComponent<TMenuItem>(&root);
        item->SetName(name);
        item->SetCaption(caption);
        item->OnClick = TNotifyEvent::Of(&clicks, &Clicks::Click);
        parent->Add(item);
        return item;
    }
    std::unique_ptr<MenuDriver> previousDriver;
    TComponent root{nullptr};
    Clicks clicks;
};

QWidget* OpenMenu() {
    QWidget* w = QApplication::activePopupWidget();
    return w && w->inherits("QMenu") && w->isVisible() ? w : nullptr;
}

TEST_F(QtMenus, PopupShowsTheModelAndItsChoiceRunsAfterPopupReturned) {
    auto* popup = NewComponent<TPopupMenu>(&root);
    Item("Cut1", "Cu&t", popup->Items());
    auto* copy = Item("Copy1", "&Copy", popup->Items());
    copy->SetShortCut(ShortCut('C', false, true, false));
    copy->SetChecked(true);
    Item("Sep1", "-", popup->Items());
    Item("Paste1", "&Paste", popup->Items())->SetEnabled(false);
    auto* more = Item("More1", "&More", popup->Items());
    Item("Deep1", "&Deep", more);

    bool shown = false;
    QStringList texts;
    std::vector<bool> enabled, checked;
    WhenShown(OpenMenu,
              [&](QWidget* w) {
                  auto* menu = static_cast<QMenu*>(w);
                  for (QAction* a : menu->actions()) {
                      texts << (a->isSeparator() ? "-" : a->text());
                      enabled.push_back(a->isEnabled());
                      checked.push_back(a->isChecked());
                  }
                  QAction* target = menu->actions()[1];
                  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(target).center());
              },
              shown);
    popup->Popup(40, 50);
    clicks.log.push_back("returned");
    harness.Drain();
    ASSERT_TRUE(shown);
    EXPECT_EQ(texts, (QStringList{"Cu&t", "&Copy\tCtrl+C", "-", "&Paste", "&More"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(clicks.log, (std::vector<std::string>{"returned", "Copy1"}));

    // Esc closes it without a choice.
    shown = false;
    WhenShown(OpenMenu, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, shown);
    popup->Popup(40, 50);
    harness.Drain();
    EXPECT_TRUE(shown);
    EXPECT_EQ(clicks.log.size(), 2u);
}

TEST_F(QtMenus, BarDropDownAsksForItsNeighbours) {
    MenuModel model;
    model.fromBar = true;
    model.items.resize(1);
    model.items[0].caption = "&Open";
    model.items[0].command = 5;
    for (auto [key, kind] : {std::pair{Qt::Key_Left, MenuChoice::Left}, std::pair{Qt::Key_Right, MenuChoice::Right}}) {
        bool shown = false;
        WhenShown(OpenMenu, [key](QWidget* w) { QTest::keyClick(w, key); }, shown);
        MenuChoice c = CurrentMenuDriver().Popup(model, {10, 10});
        EXPECT_TRUE(shown);
        EXPECT_EQ(c.kind, kind);
    }
}

// A native-frame widget shows the client area and the layer-drawn menu bar above it.
TEST_F(QtMenus, TheWidgetShowsTheMenuBarWithTheClientArea) {
    win::WNDCLASS c;
    c.lpszClassName = "BarForm";
    c.lpfnWndProc = CountingProc;
    win::RegisterClass(c);
    win::HWND h = win::CreateWindowEx(0, "BarForm", "Bar", win::WS_POPUP | win::WS_CAPTION | win::WS_SYSMENU, 50, 60,
                                      300, 200, 0);
    auto* menu = NewComponent<TMainMenu>(&root);
    Item("File1", "&File", menu->Items());
    menu->SetWindowHandle(h);
    win::ShowWindow(h, win::SW_SHOW);
    harness.Drain();
    QWidget* w = qthost::WidgetOf(h);
    ASSERT_NE(w, nullptr);
    // Frame 3 and caption 19: the bar from (53, 82), the client area from (53, 101) to (347, 257).
    EXPECT_EQ(w->geometry(), QRect(53, 82, 294, 175));
    menu->SetWindowHandle(0);
    harness.Drain();
    EXPECT_EQ(w->geometry(), QRect(53, 82, 294, 175));  // the client area grew into the bar's rows
    gdi::RECT client;
    win::GetClientRect(h, client);
    EXPECT_EQ(client.Height(), 175);
}

// ---- image-list strips ------------------------------------------------------------------------------

class TStripForm : public TComponent {
    KV_OBJECT(TStripForm, TComponent)
public:
    explicit TStripForm(TComponent* owner = nullptr) : TComponent(owner) {}
    static void Describe(ClassBuilder<TStripForm>& c) { c.Field("Images", &TStripForm::Images); }
    TImageList* Images = nullptr;
};

TEST(ImageStrips, PngWithAlphaInFormFiles) {
    RegisterClass<TStripForm>();
    RegisterClass<TImageList>();
    // A 2 x 2 list of two images: the second has a transparent pixel.
    TStripForm form;
    form.SetName("Strip");
    auto* list = NewComponent<TImageList>(&form);
    list->SetName("Images");
    list->SetWidth(2);
    list->SetHeight(2);
    gdi::Surface strip(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) strip.Set(x, y, x < 2 ? 0x0000FF : 0x00FF00);
    strip.Set(3, 1, 0xFF00FF);
    list->AddMasked(strip, 0xFF00FF);
    std::string text = WriteComponentText(form);
    EXPECT_NE(text.find("Bitmap = x\""), std::string::npos) << text;

    TStripForm back;
    ReadComponentText(back, text, "strip.form");
    ASSERT_NE(back.Images, nullptr);
    EXPECT_EQ(back.Images->Count(), 2);
    gdi::Surface image, mask;
    ASSERT_TRUE(back.Images->GetBitmap(1, image));
    ASSERT_TRUE(back.Images->GetMask(1, mask));
    EXPECT_EQ(image.Get(0, 0), 0x00FF00u);
    EXPECT_EQ(mask.MonoRow(1)[1], 0);
    EXPECT_EQ(mask.MonoRow(0)[1], 1);
    EXPECT_EQ(WriteComponentText(back), text);

    // A strip read from a resource writes its name back while unchanged.
    static const std::vector<std::uint8_t> png = list->StripPng();
    RegisterResource("tests/menus/strip.png", png.data(), png.size());
    TStripForm fromRes;
    ReadComponentText(fromRes, "TStripForm F { TImageList Images { Height = 2  Width = 2  Bitmap = res\"tests/menus/strip.png\" } }",
                      "res.form");
    EXPECT_NE(WriteComponentText(fromRes).find("res\"tests/menus/strip.png\""), std::string::npos);
    fromRes.Images->Delete(0);
    EXPECT_EQ(WriteComponentText(fromRes).find("res\""), std::string::npos);
}

}  // namespace
