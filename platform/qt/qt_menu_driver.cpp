// The Qt menu driver: see qt_menu_driver.h.
#include "platform/qt/qt_menu_driver.h"

#include <xcb/xcb.h>

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <cstdint>
#include <cstdlib>
#include <optional>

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

// The popups of the menu closed, sub-menus first, the menu itself last.
void CloseAll(QMenu* top) {
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* w = QApplication::activePopupWidget();
        if (w == nullptr || w == top || !w->inherits("QMenu")) break;
        w->close();
    }
    top->close();
}

// A drop-down of the menu bar, as desktop programs have it: Left and Right on the drop-down itself (not on
// a sub-menu) ask for the bar's neighbour (Right on an item with a sub-menu opens it as usual); the
// pointer moved onto another title of the bar asks for that menu.
class BarKeys : public QObject {
public:
    BarKeys(QMenu* top, const ui::MenuModel& model, ui::MenuChoice& choice)
        : top_(top), model_(model), choice_(choice), start_(QCursor::pos()) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (choice_.kind != ui::MenuChoice::None) return false;
        if (event->type() == QEvent::MouseMove && watched->inherits("QMenu")) {
            // Only a move of the pointer: a menu opened from the keyboard with the pointer resting on
            // another title (and a move Qt makes up as the menu shows) switches nothing.
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (at == start_) return false;
            for (int i = 0; i < int(model_.barTitles.size()); ++i) {
                const gdi::RECT& r = model_.barTitles[std::size_t(i)];
                if (i == model_.barOpen || at.x() < r.left || at.x() >= r.right || at.y() < r.top || at.y() >= r.bottom)
                    continue;
                choice_.kind = ui::MenuChoice::Switch;
                choice_.command = i;
                CloseAll(top_);
                return true;
            }
            return false;
        }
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
    const ui::MenuModel& model_;
    ui::MenuChoice& choice_;
    QPoint start_;  // where the pointer was as the menu opened
};

// A menu opened from the keyboard shows its first enabled item highlighted, set once the menu is up.
class FirstItem : public QObject {
public:
    explicit FirstItem(QMenu* menu) : menu_(menu) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == menu_ && event->type() == QEvent::Show)
            for (QAction* a : menu_->actions())
                if (!a->isSeparator() && a->isVisible() && a->isEnabled()) {
                    menu_->setActiveAction(a);
                    break;
                }
        return false;
    }

private:
    QMenu* menu_;
};

// Whether the button is held now, as the X server tells (nothing when the display is not X11): the events
// Qt delivers cannot tell, since a release that reached the menu's window as it closed is dropped with it.
std::optional<bool> HeldNow(Qt::MouseButton button) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr) return std::nullopt;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr), &std::free);
    if (!reply) return std::nullopt;
    const std::uint16_t mask = button == Qt::RightButton    ? XCB_BUTTON_MASK_3
                               : button == Qt::MiddleButton ? XCB_BUTTON_MASK_2
                                                            : XCB_BUTTON_MASK_1;
    return (reply->mask & mask) != 0;
}

// The click that closes a menu from outside it, handed to the layer whole. Qt gives the press to the menu,
// which closes, and no further; the release it keeps from the widgets too (the window under the pointer
// drops it), or it never sees it (the X server gave it to the menu's window, which went with the menu). So
// the layer gets the press once the menu has closed and then the release: at once when the button is up by
// then (a quick click, a tap), else when it comes up. A press without its release would leave the control
// under it holding the capture and looking pressed, and the next click anywhere would go to that control.
class ClosingClick : public QObject {
public:
    ~ClosingClick() override { Stop(); }

    // `title`: where the menu was dropped from; a press there closes it and goes no further.
    void Start(const gdi::RECT& title) {
        title_ = title;
        qApp->installEventFilter(this);
        watching_ = true;
    }
    void Stop() {
        if (watching_) qApp->removeEventFilter(this);
        watching_ = false;
    }
    bool Watching() const { return watching_; }

    // After the menu closed without a choice: the press goes to the layer window under it, and the release
    // follows when it has come. Without a press, or over no window of the layer, nothing goes.
    void Replay() {
        if (pressed_ && onTitle_) {
            // The press on the menu's own title only closed it. Its release is kept from the widgets
            // all the same (the watch goes on until the next press), and neither goes to the layer.
            replayed_ = released_ = true;
            return;
        }
        ui::win::HWND under = 0;
        if (pressed_ && ui::win::Initialized()) under = ui::win::WindowFromPoint({point_.x(), point_.y()});
        if (!under) {
            Stop();
            return;
        }
        window_ = ui::win::GetAncestorRoot(under);
        Give(ui::HostEvent::MouseDown, point_);
        replayed_ = true;
        if (seen_) Release(releasePoint_);
        else if (!HeldNow(button_).value_or(false)) Release(QCursor::pos());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
            return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->globalPosition().toPoint();
        if (!pressed_) {
            if (type == QEvent::MouseButtonPress && watched->inherits("QMenu")) NotePress(*e, at);
            return false;
        }
        if (type == QEvent::MouseButtonRelease && e->button() == button_) {
            // Seen on the window Qt gives it to, and left to Qt there; where Qt passes it on to a widget,
            // the widget does not get it: the layer gets it from here, once, after its press.
            if (!watched->isWindowType()) return seen_ && e->timestamp() == releaseTime_;
            if (!seen_) {
                seen_ = true;
                releaseTime_ = e->timestamp();
                releasePoint_ = at;
                if (replayed_) Release(at);
            }
            return false;
        }
        if (!replayed_ || !watched->isWindowType()) return false;
        // A release Qt never showed (the pointer left the program's windows with the button held) shows by
        // a move with the button up, or by the next press, before which the layer gets it. A new press
        // ends the watch.
        if (type == QEvent::MouseButtonPress || !(e->buttons() & button_)) Release(at);
        if (type == QEvent::MouseButtonPress) Stop();
        return false;
    }

private:
    void NotePress(const QMouseEvent& e, QPoint at) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QMenu") && w->geometry().contains(at)) return;
        pressed_ = true;
        onTitle_ = at.x() >= title_.left && at.x() < title_.right && at.y() >= title_.top && at.y() < title_.bottom;
        point_ = at;
        button_ = e.button();
        shift_ = e.modifiers() & Qt::ShiftModifier;
        control_ = e.modifiers() & Qt::ControlModifier;
        alt_ = e.modifiers() & Qt::AltModifier;
    }
    void Release(QPoint at) {
        if (released_) return;
        released_ = true;
        if (ui::win::Initialized() && ui::win::IsWindow(window_)) Give(ui::HostEvent::MouseUp, at);
    }
    void Give(ui::HostEvent::Kind kind, QPoint at) {
        const unsigned held = button_ == Qt::RightButton    ? ui::win::MK_RBUTTON
                              : button_ == Qt::MiddleButton ? ui::win::MK_MBUTTON
                                                            : ui::win::MK_LBUTTON;
        ui::HostEvent e;
        e.kind = kind;
        e.window = window_;
        e.screen = {at.x(), at.y()};
        e.button = button_ == Qt::RightButton ? 2 : button_ == Qt::MiddleButton ? 3 : 1;
        e.buttons = kind == ui::HostEvent::MouseDown ? held : 0;
        e.shift = shift_;
        e.control = control_;
        e.alt = alt_;
        ui::win::HostInput(e);
    }

    bool watching_ = false;
    bool pressed_ = false;   // a press outside every menu closed it
    bool onTitle_ = false;   // ... on the menu's own title
    gdi::RECT title_{};
    bool replayed_ = false;  // ... and went to the layer
    bool seen_ = false;      // its release came through Qt
    bool released_ = false;  // ... and went to the layer (or was found to have happened)
    QPoint point_, releasePoint_;
    std::uint64_t releaseTime_ = 0;
    Qt::MouseButton button_ = Qt::LeftButton;
    bool shift_ = false, control_ = false, alt_ = false;
    ui::win::HWND window_ = 0;
};

class QtMenuDriver final : public ui::MenuDriver {
public:
    ui::MenuChoice Popup(const ui::MenuModel& model, gdi::POINT screen) override {
        // A new menu takes the mouse (TrackMenu released the capture and took the queued mouse input): the
        // release of a click that closed the last one, when it has not come yet, is the new menu's.
        closing_.reset();
        ui::MenuChoice choice;
        QWidget* parent = nullptr;
        if (ui::win::Initialized()) parent = WidgetOf(ui::win::GetAncestorRoot(ui::win::GetActiveWindow()));
        QMenu menu(parent);
        Build(menu, model.items);
        BarKeys keys(&menu, model, choice);
        // On the application: the keys come to the menu, the pointer's moves to the menu or its sub-menus.
        if (model.fromBar) qApp->installEventFilter(&keys);
        FirstItem first(&menu);
        if (model.selectFirst) menu.installEventFilter(&first);
        QPoint at(screen.x, screen.y);
        int width = menu.sizeHint().width();
        if (model.align == ui::MenuAlign::Right) at.rx() -= width;
        else if (model.align == ui::MenuAlign::Center) at.rx() -= width / 2;
        QAction* chosen = nullptr;
        auto closing = std::make_unique<ClosingClick>();
        auto run = [&] {
            closing->Start(model.title);
            chosen = menu.exec(at);
        };
        if (ui::win::Initialized() && ui::win::GetHost()) ui::win::GetHost()->RunQtModal(run);
        else run();
        qApp->removeEventFilter(&keys);
        if (choice.kind == ui::MenuChoice::None && !chosen) closing->Replay();
        else closing->Stop();
        if (closing->Watching()) closing_ = std::move(closing);
        if (choice.kind != ui::MenuChoice::None) return choice;
        if (chosen && chosen->data().toInt() != 0) {
            choice.kind = ui::MenuChoice::Command;
            choice.command = chosen->data().toInt();
        }
        return choice;
    }

private:
    // The click that closed the last menu, watched until its release has gone to the layer and the next
    // press came.
    std::unique_ptr<ClosingClick> closing_;
};

}  // namespace

std::unique_ptr<ui::MenuDriver> CreateMenuDriver() { return std::make_unique<QtMenuDriver>(); }

}  // namespace qthost
