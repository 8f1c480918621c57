// The Qt menu driver: see qt_menu_driver.h.
#include "platform/qt/qt_menu_driver.h"

#include <QActionGroup>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>

#include "platform/qt/qt_host.h"
#include "platform/ui/host.h"
#include "platform/ui/win.h"

namespace qthost {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QIcon IconOf(const ui::MenuEntry& e) {
    QImage img(e.image.Width(), e.image.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < e.image.Height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < e.image.Width(); ++x) {
            bool shown = !e.imageMask.Contains(x, y) || e.imageMask.MonoRow(y)[x] != 0;
            row[x] = (e.image.Row(y)[x] & 0xFFFFFF) | (shown ? 0xFF000000u : 0u);
        }
    }
    return QIcon(QPixmap::fromImage(img));
}

void Build(QMenu& menu, const std::vector<ui::MenuEntry>& entries) {
    QActionGroup* radios = nullptr;
    for (const ui::MenuEntry& e : entries) {
        if (e.Separator()) {
            menu.addSeparator();
            continue;
        }
        // The short-cut text follows a tab: QMenu shows it in its column without making it a short cut.
        QString text = Q(e.caption);
        if (!e.shortCut.empty()) text += '\t' + Q(e.shortCut);
        QAction* action;
        if (!e.items.empty()) {
            QMenu* sub = menu.addMenu(text);
            Build(*sub, e.items);
            action = sub->menuAction();
        } else {
            action = menu.addAction(text);
        }
        action->setData(e.command);
        action->setEnabled(e.enabled);
        action->setShortcutVisibleInContextMenu(true);
        if (e.hasImage) action->setIcon(IconOf(e));
        if (e.checked || e.radio) {
            action->setCheckable(true);
            action->setChecked(e.checked);
            if (e.radio) {
                if (!radios) radios = new QActionGroup(&menu);
                radios->setExclusive(true);
                radios->addAction(action);
            }
        }
        if (e.isDefault) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
        }
    }
}

// Left and Right on the drop-down itself (not on a sub-menu) ask for the bar's neighbour; Right on an
// item with a sub-menu opens it as usual.
class BarKeys : public QObject {
public:
    BarKeys(QMenu* top, ui::MenuChoice& choice) : top_(top), choice_(choice) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != top_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Left) {
            choice_.kind = ui::MenuChoice::Left;
            top_->close();
            return true;
        }
        if (key->key() == Qt::Key_Right) {
            QAction* active = top_->activeAction();
            if (active && active->menu() && active->isEnabled()) return false;
            choice_.kind = ui::MenuChoice::Right;
            top_->close();
            return true;
        }
        return false;
    }

private:
    QMenu* top_;
    ui::MenuChoice& choice_;
};

class QtMenuDriver final : public ui::MenuDriver {
public:
    ui::MenuChoice Popup(const ui::MenuModel& model, gdi::POINT screen) override {
        ui::MenuChoice choice;
        QWidget* parent = nullptr;
        if (ui::win::Initialized()) parent = WidgetOf(ui::win::GetAncestorRoot(ui::win::GetActiveWindow()));
        QMenu menu(parent);
        Build(menu, model.items);
        BarKeys keys(&menu, choice);
        if (model.fromBar) menu.installEventFilter(&keys);
        QPoint at(screen.x, screen.y);
        int width = menu.sizeHint().width();
        if (model.align == ui::MenuAlign::Right) at.rx() -= width;
        else if (model.align == ui::MenuAlign::Center) at.rx() -= width / 2;
        QAction* chosen = nullptr;
        auto run = [&] { chosen = menu.exec(at); };
        if (ui::win::Initialized() && ui::win::GetHost()) ui::win::GetHost()->RunQtModal(run);
        else run();
        if (choice.kind != ui::MenuChoice::None) return choice;
        if (chosen && chosen->data().toInt() != 0) {
            choice.kind = ui::MenuChoice::Command;
            choice.command = chosen->data().toInt();
        }
        return choice;
    }
};

}  // namespace

std::unique_ptr<ui::MenuDriver> CreateMenuDriver() { return std::make_unique<QtMenuDriver>(); }

}  // namespace qthost
