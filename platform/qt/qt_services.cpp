// The Qt user services: see qt_services.h.
#include "platform/qt/qt_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/base/ui_language.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_driver.h"
#include "platform/ui/hints.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace qthost {

namespace {

// Qt's nested loops run inside the host's RunQtModal, so the layer keeps working under them.
void RunModal(const std::function<void()>& loop) {
    if (ui::win::Initialized() && ui::win::GetHost()) ui::win::GetHost()->RunQtModal(loop);
    else loop();
}

// The widget of the active layer window: the dialog's transient parent.
QWidget* ActiveWidget() {
    if (!ui::win::Initialized()) return nullptr;
    return WidgetOf(ui::win::GetAncestorRoot(ui::win::GetActiveWindow()));
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Qt's own words inside its dialogs (the file dialog's views, menus and overwrite question) come from
// Qt's translations (Debian's qt6-translations-l10n), installed while the program speaks Russian.
// Without the file the layer's own labels and buttons are still translated.
void FollowTheProgramsLanguage() {
    static std::unique_ptr<QTranslator> installed;
    const bool russian = plat::CurrentUiLanguage() == plat::UiLanguage::Russian;
    if (russian && !installed) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            installed = std::move(translator);
        }
    } else if (!russian && installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
}

// The locale of the program's language: Qt's dialogs show dates, sizes and file kinds in it.
QLocale ProgramLocale() {
    return plat::CurrentUiLanguage() == plat::UiLanguage::Russian ? QLocale(QLocale::Russian, QLocale::Russia)
                                                                  : QLocale(QLocale::English, QLocale::UnitedStates);
}

// Qt's file model writes dates and sizes in the system's locale (the environment's, whatever language
// the program speaks) and calls a folder "Folder" in every language: the dialog's view shows them
// through this model in the program's locale instead.
class ProgramLocaleFileView final : public QIdentityProxyModel {
public:
    explicit ProgramLocaleFileView(QLocale locale) : locale_(std::move(locale)) {}

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
            case 1:
                if (!info.isDir()) return locale_.formattedDataSize(info.size());
                break;
            case 2:
                if (info.isDir() && locale_.language() == QLocale::Russian) return QString::fromUtf8("Папка");
                break;
            case 3:
                if (info.lastModified().isValid()) return locale_.toString(info.lastModified(), QLocale::ShortFormat);
                break;
            default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QLocale locale_;
};

// Qt's dialogs take the file kinds' descriptions and their own words from the default locale: the
// program's while a dialog is open, the earlier one again afterwards.
class DefaultLocaleScope {
public:
    explicit DefaultLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleScope() { QLocale::setDefault(previous_); }
    DefaultLocaleScope(const DefaultLocaleScope&) = delete;
    DefaultLocaleScope& operator=(const DefaultLocaleScope&) = delete;

private:
    QLocale previous_;
};

// A message box grows with its text: a long text (a server's answer of endless lines, a path without
// blanks) made it taller or wider than the screen, its buttons beyond the edge. The text shown is cut to
// what fits: a run without blanks wider than the box wraps its text at is broken into pieces (a path after
// one of its "/"), and the lines between those that fit from the start and the last line give way to a line
// "…". The measure is the font's at a width below the narrowest the box wraps a long text at (half the
// screen, at most 500 pixels, for the whole box, less its icon and margins), so the box Qt lays out is
// never taller than measured here.
QString FitMessageText(const QString& text, const QFont& font, const QRect& screen) {
    const QFontMetrics metrics(font);
    constexpr int kFrameButtonsAndMargins = 200;
    constexpr int kIconAndMargins = 140;
    const int width = std::max(100, std::min(screen.width() / 2, 500) - kIconAndMargins);
    const int budget = std::max(metrics.lineSpacing(), screen.height() - kFrameButtonsAndMargins);
    auto height = [&](const QString& s) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, s.isEmpty() ? " " : s).height();
    };
    // Runs without a blank wider than the width, broken where they reach it.
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        QString out, run;
        auto flush = [&] {
            qsizetype from = 0;
            while (from < run.size()) {
                qsizetype n = from;
                int used = 0;
                while (n < run.size()) {
                    const qsizetype unit = run.at(n).isHighSurrogate() && n + 1 < run.size() ? 2 : 1;
                    const int advance = metrics.horizontalAdvance(run.mid(n, unit));
                    if (n > from && used + advance > width) break;
                    used += advance;
                    n += unit;
                }
                // A path breaks after a "/" of the piece that fits, so that no folder or file name is
                // split ("…/orvane/" over "registry.ini", not "…/orvane/r" over "egistry.ini"); a name wider
                // than the box alone is still broken where it reaches the width.
                if (n < run.size()) {
                    const qsizetype slash = run.lastIndexOf('/', n - 1);
                    if (slash > from) n = slash + 1;
                }
                out += run.mid(from, n - from);
                if (n < run.size()) out += '\n';
                from = n;
            }
            run.clear();
        };
        for (QChar c : line) {
            if (c == ' ') {
                flush();
                out += c;
            } else {
                run += c;
            }
        }
        flush();
        lines << out.split('\n');
    }
    const QString more = QString::fromUtf8("\u2026");
    if (height(lines.join('\n')) <= budget) return lines.join('\n');
    // Too tall: the middle gives way to a line "…". The head says what happened and the last line often
    // asks what to do (a Yes/No box's question), so both stay: the last line, then as many lines from the
    // start as fit with it. Blank lines at the end are no last line.
    while (lines.size() > 1 && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (height(lines.join('\n')) <= budget) return lines.join('\n');
    QStringList tail;
    if (lines.size() > 1) tail << lines.takeLast();
    if (height((QStringList{more} + tail).join('\n')) > budget) tail.clear();  // a last line taller than the box
    QStringList kept;
    for (const QString& line : lines) {
        kept << line;
        if (height((kept + QStringList{more} + tail).join('\n')) > budget) {
            kept.removeLast();
            if (kept.isEmpty()) {
                // A first line that does not fit alone is cut at its end: the middle of the text.
                QString part = line;
                while (part.size() > 1 && height((QStringList{part, more} + tail).join('\n')) > budget)
                    part.chop(std::max<qsizetype>(1, part.size() / 8));
                kept << part;
            }
            break;
        }
    }
    return (kept + QStringList{more} + tail).join('\n');
}

// The font the box's text is drawn in (Qt names the label of a message box "qt_msgbox_label").
QFont LabelFont(const QMessageBox& box) {
    const auto* label = box.findChild<const QLabel*>("qt_msgbox_label");
    return label != nullptr ? label->font() : box.font();
}

// The screen a box shows on: its parent's, else the primary one.
QRect AvailableScreen(const QWidget* parent) {
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

class QtMessageBoxes final : public plat::DialogService {
public:
    plat::MsgResult MessageBox(const plat::MessageBoxRequest& request) override {
        FollowTheProgramsLanguage();
        using plat::MsgButtons;
        using plat::MsgResult;
        QMessageBox box(ActiveWidget());
        box.setWindowTitle(Q(request.caption));
        box.setTextFormat(Qt::PlainText);
        box.setText(FitMessageText(Q(request.text).replace("\r\n", "\n"), LabelFont(box), AvailableScreen(box.parentWidget())));
        switch (request.icon) {
            case plat::MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
            case plat::MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
            case plat::MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
            case plat::MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
            case plat::MsgIcon::None: break;
        }
        // The platform's buttons in its order, in the program's language; the first is the default.
        struct Button {
            const char* text;
            QMessageBox::ButtonRole role;
            MsgResult result;
        };
        std::vector<Button> buttons;
        switch (request.buttons) {
            case MsgButtons::Ok: buttons = {{"OK", QMessageBox::AcceptRole, MsgResult::Ok}}; break;
            case MsgButtons::OkCancel:
                buttons = {{"OK", QMessageBox::AcceptRole, MsgResult::Ok},
                           {"Cancel", QMessageBox::RejectRole, MsgResult::Cancel}};
                break;
            case MsgButtons::YesNo:
                buttons = {{"&Yes", QMessageBox::YesRole, MsgResult::Yes}, {"&No", QMessageBox::NoRole, MsgResult::No}};
                break;
            case MsgButtons::YesNoCancel:
                buttons = {{"&Yes", QMessageBox::YesRole, MsgResult::Yes},
                           {"&No", QMessageBox::NoRole, MsgResult::No},
                           {"Cancel", QMessageBox::RejectRole, MsgResult::Cancel}};
                break;
            case MsgButtons::RetryCancel:
                buttons = {{"&Retry", QMessageBox::AcceptRole, MsgResult::Retry},
                           {"Cancel", QMessageBox::RejectRole, MsgResult::Cancel}};
                break;
        }
        std::vector<QPushButton*> made;
        for (const Button& b : buttons) made.push_back(box.addButton(Q(plat::UiText(b.text)), b.role));
        std::size_t preferred = std::size_t(std::max(0, request.defaultButton));
        box.setDefaultButton(made[preferred < made.size() ? preferred : 0]);
        // Esc and the window's close answer Cancel where there is one; a Yes/No box cannot be escaped
        // but by No, an OK box by OK.
        box.setEscapeButton(made.back());
        RunModal([&] { box.exec(); });
        for (std::size_t i = 0; i < made.size(); ++i)
            if (box.clickedButton() == made[i]) return buttons[i].result;
        return buttons.back().result;
    }
};

// Qt's file dialog, whose own popups close with it. Enter typed into the file name while its completion list
// is open reaches the dialog through the list, and Qt leaves the list open, holding the pointer and the
// keyboard, until the dialog object is destroyed: after the dialog was gone from the screen the list stood
// alone, and a click on the program meanwhile only closed it.
class FileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void done(int result) override {
        // While the dialog runs modal no other window's popup can be open.
        for (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr;) {
            popup->close();
            QWidget* next = QApplication::activePopupWidget();
            popup = next != popup ? next : nullptr;
        }
        QFileDialog::done(result);
    }
};

class QtFileDialogs final : public plat::FileDialogService {
public:
    plat::FileDialogResult Run(const plat::FileDialogRequest& request) override {
        FollowTheProgramsLanguage();
        const QLocale locale = ProgramLocale();
        DefaultLocaleScope localeScope(locale);
        bool save = request.kind == plat::FileDialogRequest::Save;
        FileDialog dlg(ActiveWidget());
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setLocale(locale);
        // Owned by the dialog, which the model outlives only inside this call.
        auto* view = new ProgramLocaleFileView(locale);
        view->setParent(&dlg);
        dlg.setProxyModel(view);
        dlg.setWindowTitle(Q(request.title.empty() ? plat::UiText(save ? "Save As" : "Open") : request.title));
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(!save && request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        // The overwrite question is the dialog's own, asked before it closes.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(save && request.overwritePrompt));
        dlg.setLabelText(QFileDialog::LookIn, Q(plat::UiText("Look in:")));
        dlg.setLabelText(QFileDialog::FileName, Q(plat::UiText("File name:")));
        dlg.setLabelText(QFileDialog::FileType, Q(plat::UiText(save ? "Save as type:" : "Files of type:")));
        dlg.setLabelText(QFileDialog::Accept, Q(plat::UiText(save ? "&Save" : "&Open")));
        dlg.setLabelText(QFileDialog::Reject, Q(plat::UiText("Cancel")));
        QStringList filters;
        for (const std::string& f : QtNameFilters(request.filter)) filters << Q(f);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
            dlg.selectNameFilter(filters[index - 1]);
        }
        if (!request.defaultExt.empty()) dlg.setDefaultSuffix(Q(request.defaultExt));
        dlg.setDirectory(StartFolder(request.initialDir));
        if (!request.fileName.empty()) dlg.selectFile(Q(request.fileName));

        plat::FileDialogResult result;
        result.filterIndex = request.filterIndex;
        for (;;) {
            int code = QDialog::Rejected;
            RunModal([&] { code = dlg.exec(); });
            if (code != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return result;
            QFileInfo chosen(dlg.selectedFiles().first());
            // Qt's own dialog does not refuse a missing folder; the platform's does, inside the dialog.
            if (request.pathMustExist && !chosen.absoluteDir().exists()) {
                QMessageBox box(QMessageBox::Warning, dlg.windowTitle(), QString(), QMessageBox::NoButton, &dlg);
                box.setTextFormat(Qt::PlainText);
                box.setText(FitMessageText(Q(plat::UiText("The path does not exist.")) + "\n" + chosen.absolutePath(),
                                           LabelFont(box), AvailableScreen(&dlg)));
                box.addButton(Q(plat::UiText("OK")), QMessageBox::AcceptRole);
                RunModal([&] { box.exec(); });
                dlg.selectFile(chosen.fileName());
                continue;
            }
            result.accepted = true;
            result.fileName = S(chosen.absoluteFilePath());
            lastFolder_ = chosen.absolutePath();
            int index = filters.indexOf(dlg.selectedNameFilter());
            if (index >= 0) result.filterIndex = index + 1;
            return result;
        }
    }

private:
    // Where a dialog starts: the folder asked for when it exists; else, as the platform's dialog does,
    // the folder chosen last in this process's dialogs, else the user's home folder (not the process's
    // current folder, which for a program started from a menu or a file manager says nothing).
    QString StartFolder(const std::string& initialDir) const {
        if (!initialDir.empty() && QFileInfo(Q(initialDir)).isDir()) return Q(initialDir);
        if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
        return QDir::homePath();
    }

    QString lastFolder_;  // of the file chosen last
};

class QtClipboard final : public plat::ClipboardService {
public:
    void SetData(const std::map<std::string, std::string>& formats) override {
        QClipboard* cb = QGuiApplication::clipboard();
        if (formats.empty()) {
            cb->clear();
            return;
        }
        auto* data = new QMimeData;  // the clipboard takes it
        for (const auto& [mime, bytes] : formats) {
            if (mime == plat::kClipboardText) data->setText(Q(bytes));
            else data->setData(Q(mime), QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
        cb->setMimeData(data);
    }
    std::optional<std::string> GetData(const std::string& mime) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return std::nullopt;
        if (mime == plat::kClipboardText) {
            if (!data->hasText()) return std::nullopt;
            return S(data->text());
        }
        if (!data->hasFormat(Q(mime))) return std::nullopt;
        QByteArray bytes = data->data(Q(mime));
        return std::string(bytes.constData(), std::size_t(bytes.size()));
    }
};

}  // namespace

std::unique_ptr<plat::DialogService> CreateMessageBoxService() { return std::make_unique<QtMessageBoxes>(); }
std::unique_ptr<plat::FileDialogService> CreateFileDialogService() { return std::make_unique<QtFileDialogs>(); }
std::unique_ptr<plat::ClipboardService> CreateClipboardService() { return std::make_unique<QtClipboard>(); }

void InstallUserServices() {
    plat::SetDialogService(CreateMessageBoxService());
    plat::SetFileDialogService(CreateFileDialogService());
    plat::SetClipboardService(CreateClipboardService());
    ui::SetMenuDriver(CreateMenuDriver());
    ui::InstallHints();
}

namespace {

// The masks of a filter's pattern text "mask;mask", blank-separated as Qt reads them; "*.*" means every
// file there.
std::string QtMasks(const std::string& patterns, char separator) {
    std::string masks;
    std::size_t from = 0;
    while (from <= patterns.size()) {
        std::size_t end = patterns.find(separator, from);
        std::string one = patterns.substr(from, end == std::string::npos ? std::string::npos : end - from);
        while (!one.empty() && one.front() == ' ') one.erase(0, 1);
        while (!one.empty() && one.back() == ' ') one.pop_back();
        if (one == "*.*") one = "*";
        if (!one.empty()) masks += (masks.empty() ? "" : " ") + one;
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return masks;
}

}  // namespace

std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= filter.size() && !filter.empty()) {
        std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& text = parts[i];
        std::string masks = QtMasks(parts[i + 1], ';');
        if (masks.empty()) masks = "*";
        // Qt reads the patterns from the text's last parentheses. A text that already ends with the
        // filter's own patterns there ("Excel file(*.xls)") is shown as written: the patterns once.
        std::string shown = text;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        const std::size_t open = shown.rfind('(');
        if (!shown.empty() && shown.back() == ')' && open != std::string::npos) {
            const std::string inside = shown.substr(open + 1, shown.size() - open - 2);
            // Qt takes blank-separated masks literally there: a ';' or "*.*" would not mean what the
            // filter's patterns mean.
            if (inside.find(';') == std::string::npos && inside.find("*.*") == std::string::npos &&
                QtMasks(inside, ' ') == masks) {
                out.push_back(shown);
                continue;
            }
        }
        // A text that is the patterns themselves ("*.kvr"): Qt reads a text without parentheses as its
        // patterns, so it is shown alone.
        if (!shown.empty() && shown.find_first_of("();") == std::string::npos && shown.find("*.*") == std::string::npos &&
            QtMasks(shown, ' ') == masks) {
            out.push_back(shown);
            continue;
        }
        out.push_back(text + " (" + masks + ")");
    }
    return out;
}

}  // namespace qthost
