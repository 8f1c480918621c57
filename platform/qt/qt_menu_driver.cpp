// The Qt menu driver: see qt_menu_driver.h.
#include "platform/qt/qt_menu_driver.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include "platform/qt/qt_host.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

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

// Notes a press outside every open menu (the press that closes them), to replay it to the layer window
// under it once the menu has closed: Qt does not replay it to our host widgets.
class OutsidePress : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->inherits("QMenu")) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint at = e->globalPosition().toPoint();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QMenu") && w->geometry().contains(at)) return false;
        pressed = true;
        point = at;
        button = e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 3 : 1;
        shift = e->modifiers() & Qt::ShiftModifier;
        control = e->modifiers() & Qt::ControlModifier;
        alt = e->modifiers() & Qt::AltModifier;
        return false;
    }
    bool pressed = false;
    QPoint point;
    int button = 1;
    bool shift = false, control = false, alt = false;
};

void Replay(const OutsidePress& press) {
    if (!press.pressed || !ui::win::Initialized()) return;
    ui::win::HWND under = ui::win::WindowFromPoint({press.point.x(), press.point.y()});
    if (!under) return;
    ui::HostEvent e;
    e.kind = ui::HostEvent::MouseDown;
    e.window = ui::win::GetAncestorRoot(under);
    e.screen = {press.point.x(), press.point.y()};
    e.button = press.button;
    e.buttons = press.button == 2 ? ui::win::MK_RBUTTON : press.button == 3 ? ui::win::MK_MBUTTON : ui::win::MK_LBUTTON;
    e.shift = press.shift;
    e.control = press.control;
    e.alt = press.alt;
    ui::win::HostInput(e);
}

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
        OutsidePress outside;
        auto run = [&] {
            qApp->installEventFilter(&outside);
            chosen = menu.exec(at);
            qApp->removeEventFilter(&outside);
        };
        if (ui::win::Initialized() && ui::win::GetHost()) ui::win::GetHost()->RunQtModal(run);
        else run();
        if (choice.kind != ui::MenuChoice::None) return choice;
        if (!chosen) Replay(outside);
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
