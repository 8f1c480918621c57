// QtHost: see qt_host.h. The host never dispatches from a Qt callback except in the self-drain pump,
// which runs only while a Qt modal loop is innermost and routes exceptions to the layer's handler, so no
// exception crosses Qt.
#include "platform/qt/qt_host.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <deque>
#include <memory>
#include <map>
#include <set>

#include "platform/win/clock.h"
#include "platform/win/win.h"

namespace qthost {

using ui::HostEvent;
using ui::win::HWND;
using ui::win::RECT;

namespace {

constexpr int kVkPacket = 0xE7;

class QtHost;
QtHost* g_host = nullptr;  // the one host of the process, for WidgetOf

// The screen read straight from an X server's root window, for a report's picture: one GetImage request,
// whose reply already holds the surface's words when the root's visual is 8-8-8 TrueColor stored as 32-bit
// little-endian pixels (what X servers give a desktop), copied once. Qt's grab copies the screen into a
// pixmap on the server and converts the image it reads back twice, several times the cost, and the
// picture is taken while the user waits for the report's dialog. The parts of the rectangle off the
// screen are black, as in Qt's grab. False when the display is not X11, holds more than one screen, or
// stores its pixels otherwise, or when Qt scales a screen (the layer's pixels are then not the root's):
// the caller then asks Qt.
bool GrabX11Root(const RECT& r, gdi::Surface& out) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr || r.right <= r.left || r.bottom <= r.top) return false;
    for (const QScreen* s : QGuiApplication::screens())
        if (s->devicePixelRatio() != 1.0) return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup == nullptr || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || setup->roots_len != 1)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    int depth = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem != 0 && depth == 0; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR || v.data->red_mask != 0xFF0000 ||
                    v.data->green_mask != 0xFF00 || v.data->blue_mask != 0xFF)
                    return false;
                depth = d.data->depth;
                break;
            }
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f))
        if (f.data->depth == depth) wordPixels = f.data->bits_per_pixel == 32;
    if (depth < 24 || !wordPixels) return false;

    // The part of the rectangle on the screen; X refuses a root image reaching past the screen's edge.
    const int left = std::max<int>(r.left, 0), top = std::max<int>(r.top, 0);
    const int right = std::min<int>(r.right, screen->width_in_pixels);
    const int bottom = std::min<int>(r.bottom, screen->height_in_pixels);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (right <= left || bottom <= top) {
        out = gdi::Surface(width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0));
        return true;
    }
    const int w = right - left, h = bottom - top;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                      ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(c, cookie, nullptr),
                                                                      &std::free);
    if (!reply || reply->depth != depth) return false;
    const std::size_t count = std::size_t(w) * std::size_t(h);
    if (std::size_t(xcb_get_image_data_length(reply.get())) < count * 4) return false;
    const auto* words = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
    if (w == width && h == height) {
        out = gdi::Surface(width, height, std::vector<std::uint32_t>(words, words + count));
    } else {
        out = gdi::Surface(width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0));
        for (int y = 0; y < h; ++y)
            std::copy_n(words + std::size_t(y) * std::size_t(w), w, out.Row(top - r.top + y) + (left - r.left));
    }
    // The pad byte of a 24-bit pixel is not defined.
    std::uint32_t* p = out.Data();
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) p[i] &= 0x00FFFFFF;
    return true;
}

// The X11 key code (evdev code + 8) of each US key position -> virtual key.
int FromEvdev(unsigned code) {
    static const int digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};  // evdev 2..11
    if (code >= 2 && code <= 11) return digits[code - 2];
    static const char row1[] = "QWERTYUIOP";  // 16..25
    if (code >= 16 && code <= 25) return row1[code - 16];
    static const char row2[] = "ASDFGHJKL";  // 30..38
    if (code >= 30 && code <= 38) return row2[code - 30];
    static const char row3[] = "ZXCVBNM";  // 44..50
    if (code >= 44 && code <= 50) return row3[code - 44];
    switch (code) {
        case 12: return 0xBD;  // minus
        case 13: return 0xBB;  // equal
        case 26: return 0xDB;  // [
        case 27: return 0xDD;  // ]
        case 39: return 0xBA;  // ;
        case 40: return 0xDE;  // '
        case 41: return 0xC0;  // `
        case 43: return 0xDC;  // backslash
        case 51: return 0xBC;  // ,
        case 52: return 0xBE;  // .
        case 53: return 0xBF;  // /
        default: return 0;
    }
}

int NamedKey(int key, bool keypad) {
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
        switch (key) {
            case Qt::Key_Asterisk: return 0x6A;
            case Qt::Key_Plus: return 0x6B;
            case Qt::Key_Minus: return 0x6D;
            case Qt::Key_Period: case Qt::Key_Comma: return 0x6E;
            case Qt::Key_Slash: return 0x6F;
            default: break;
        }
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return 0x08;
        case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
        case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
        case Qt::Key_Shift: return 0x10;
        case Qt::Key_Control: return 0x11;
        case Qt::Key_Alt: case Qt::Key_AltGr: return 0x12;
        case Qt::Key_Pause: return 0x13;
        case Qt::Key_CapsLock: return 0x14;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return 0x28;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Menu: return 0x5D;
        case Qt::Key_NumLock: return 0x90;
        case Qt::Key_ScrollLock: return 0x91;
        default: return 0;
    }
}

int FromQtKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Semicolon: return 0xBA;
        case Qt::Key_Equal: return 0xBB;
        case Qt::Key_Comma: return 0xBC;
        case Qt::Key_Minus: return 0xBD;
        case Qt::Key_Period: return 0xBE;
        case Qt::Key_Slash: return 0xBF;
        case Qt::Key_QuoteLeft: return 0xC0;
        case Qt::Key_BracketLeft: return 0xDB;
        case Qt::Key_Backslash: return 0xDC;
        case Qt::Key_BracketRight: return 0xDD;
        case Qt::Key_Apostrophe: return 0xDE;
        default: return 0;
    }
}

bool Extended(int key, bool keypad) {
    if (keypad) return key == Qt::Key_Enter || key == Qt::Key_Slash;
    switch (key) {
        case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp:
        case Qt::Key_PageDown: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_NumLock: case Qt::Key_Menu: case Qt::Key_AltGr: return true;
        default: return false;
    }
}

Qt::CursorShape Shape(int cursor) {
    switch (cursor) {
        case -3: return Qt::CrossCursor;
        case -4: return Qt::IBeamCursor;
        case -6: return Qt::SizeBDiagCursor;
        case -7: return Qt::SizeVerCursor;
        case -8: return Qt::SizeFDiagCursor;
        case -9: return Qt::SizeHorCursor;
        case -10: return Qt::UpArrowCursor;
        case -11: case -17: return Qt::WaitCursor;
        case -12: case -16: return Qt::DragMoveCursor;
        case -13: case -18: return Qt::ForbiddenCursor;
        case -14: return Qt::SplitHCursor;
        case -15: return Qt::SplitVCursor;
        case -19: return Qt::BusyCursor;
        case -20: return Qt::WhatsThisCursor;
        case -21: return Qt::PointingHandCursor;
        case -22: return Qt::SizeAllCursor;
        case -1: return Qt::BlankCursor;
        default: return Qt::ArrowCursor;
    }
}

RECT ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

class HostWidget;

// A press on a window's frame (its title bar, its border) is the window manager's: X gives it to the
// window manager and the program never sees it. What reaches the program is the window manager focusing
// the window it was pressed on, the ICCCM WM_TAKE_FOCUS message, also when that window has the focus
// already (openbox); Qt answers it and tells nothing more. With the pointer over the window's frame
// then, outside its client area, that message is taken for the frame press: a keyboard's activation
// (the pointer elsewhere) is not. `report(window, pointer)` is called for it.
class FramePressWatch : public QAbstractNativeEventFilter {
public:
    explicit FramePressWatch(std::function<void(const QWindow*, QPoint)> report) : report_(std::move(report)) {
        auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
        if (c == nullptr) return;
        protocols_ = Atom(c, "WM_PROTOCOLS");
        takeFocus_ = Atom(c, "WM_TAKE_FOCUS");
        if (protocols_ != XCB_NONE && takeFocus_ != XCB_NONE) qGuiApp->installNativeEventFilter(this);
    }
    ~FramePressWatch() override {
        if (qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
    }
    FramePressWatch(const FramePressWatch&) = delete;
    FramePressWatch& operator=(const FramePressWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<const xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->format != 32 || m->type != protocols_ || m->data.data32[0] != takeFocus_) return false;
        for (const QWindow* w : QGuiApplication::topLevelWindows()) {
            if (!w->handle() || w->winId() != m->window || !w->isVisible()) continue;
            const QPoint at = QCursor::pos();
            if (w->frameGeometry().contains(at) && !w->geometry().contains(at)) report_(w, at);
            break;
        }
        return false;  // Qt answers the message as ever
    }

private:
    static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : xcb_atom_t(XCB_NONE);
    }
    std::function<void(const QWindow*, QPoint)> report_;
    xcb_atom_t protocols_ = XCB_NONE, takeFocus_ = XCB_NONE;
};

class QtHost : public ui::Host, public QObject {
public:
    QtHost();
    ~QtHost() override;

    void CreateWindow(const ui::HostWindowSpec& spec) override;
    void DestroyWindow(HWND h) override;
    void ShowWindow(HWND h, bool show, bool activate) override;
    void SetGeometry(HWND h, const RECT& windowRect, const RECT& shown) override;
    void SetTitle(HWND h, const std::string& title) override;
    void Activate(HWND h) override;
    void Flush(HWND h, const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) override;
    void SetCursor(int cursor) override;
    void StartSystemMove(HWND h) override;
    void StartSystemResize(HWND h, int hitCode) override;
    void ProcessEvents() override;
    void WaitEvents(std::int64_t dueMs) override;
    void Wake() override;
    void ArmTimer(std::int64_t dueMs) override;
    void Beep() override;
    std::vector<ui::Monitor> Monitors() override;
    bool GrabScreen(const RECT& r, gdi::Surface& out) override;
    void RunQtModal(const std::function<void()>& loop) override;
    bool PointerPosition(ui::POINT& p) override;
    void SetStaysOnTop(HWND h, bool on) override;
    void SetShowState(HWND h, int sizeType) override;
    void KeepQtModalOnTop(QWidget* raised);

    void Send(const HostEvent& e) { Deliver(e); }
    QWidget* Widget(HWND h);
    bool event(QEvent* e) override;

private:
    void Pump();
    std::map<HWND, std::unique_ptr<HostWidget>> widgets_;
    std::set<HWND> onTop_;  // asked to stay on top, also before their widget exists
    QTimer timer_;
    int qtModal_ = 0;
    int cursor_ = 0;
    QMetaObject::Connection appState_;
    std::unique_ptr<FramePressWatch> framePress_;
};

class HostWidget : public QWidget {
public:
    HostWidget(QtHost* host, const ui::HostWindowSpec& spec, QWidget* transientParent)
        : QWidget(transientParent,
                  spec.kind == ui::HostKind::Overlay
                      ? Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                      : (transientParent ? Qt::Dialog : Qt::Window) |
                            (spec.frame == ui::win::HostFrame::Drawn ? Qt::FramelessWindowHint : Qt::Widget)),
          host_(host),
          h_(spec.hwnd),
          overlay_(spec.kind == ui::HostKind::Overlay) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMouseTracking(true);
        if (overlay_) {
            setAttribute(Qt::WA_ShowWithoutActivating);
            setFocusPolicy(Qt::NoFocus);
        } else {
            setFocusPolicy(Qt::StrongFocus);
        }
        setWindowTitle(QString::fromStdString(spec.title));
        Place(spec.windowRect, spec.shown);
    }

    // Also called for a move or resize the window manager made, which the layer tells back: the widget has
    // that rectangle already, or has gone on to a later one since the report (a window manager moves and
    // sizes a window in steps, each reported), and only what the widget shows of the buffer changes. A
    // rectangle the layer tells back as it was reported is not asked of the window manager again: that
    // would take the window back to a step it has left (and out of the maximized state).
    void Place(const RECT& windowRect, const RECT& shown) {
        window_ = windowRect;
        shown_ = shown;
        const auto echo = std::find(reported_.begin(), reported_.end(), windowRect);
        const bool told = echo != reported_.end();
        if (told) reported_.erase(reported_.begin(), echo + 1);
        const QRect target(windowRect.left + shown.left, windowRect.top + shown.top, std::max(shown.Width(), 1),
                           std::max(shown.Height(), 1));
        if (!told && target != geometry()) {
            placing_ = true;
            setGeometry(target);
            placing_ = false;
        }
    }

    void Show(const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) {
        buffer_ = &buffer;
        QRect old = caretOn_ ? CaretRect() : QRect();
        caretOn_ = caret != nullptr;
        if (caret) caret_ = *caret;
        QRect d(dirty.left - shown_.left, dirty.top - shown_.top, dirty.Width(), dirty.Height());
        update(d);
        if (!old.isEmpty()) update(old);
        if (caretOn_) update(CaretRect());
    }

    void Forget() { buffer_ = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!buffer_ || buffer_->Width() == 0 || buffer_->Height() == 0) {
            p.fillRect(rect(), Qt::white);
            return;
        }
        QImage img(reinterpret_cast<const uchar*>(buffer_->Data()), buffer_->Width(), buffer_->Height(),
                   buffer_->StrideBytes(), QImage::Format_RGB32);
        p.drawImage(QPoint(0, 0), img, QRect(shown_.left, shown_.top, shown_.Width(), shown_.Height()));
        if (caretOn_) {
            // The caret is an overlay that inverts what is under it; the buffer never holds it.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillRect(CaretRect(), Qt::white);
        }
    }

    // Qt's double-click event counts as a press (the layer decides double clicks), unless it only
    // repeats a press of the same button just delivered: platforms differ in whether the second press
    // comes as a press and a double click or as the double click alone. Qt gives the double click the
    // time of the press it was made from, so only that press is repeated: an earlier press whose release
    // went elsewhere (to the menu the press opened) must not swallow the next click.
    void mousePressEvent(QMouseEvent* e) override {
        pressPending_ = e->button();
        pressTime_ = e->timestamp();
        Mouse(HostEvent::MouseDown, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        bool repeat = pressPending_ == e->button() && pressTime_ == e->timestamp();
        pressPending_ = Qt::NoButton;
        if (repeat) {
            e->accept();
            return;
        }
        Mouse(HostEvent::MouseDown, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        pressPending_ = Qt::NoButton;
        Mouse(HostEvent::MouseUp, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { Mouse(HostEvent::MouseMove, e); }

    void wheelEvent(QWheelEvent* e) override {
        HostEvent he;
        he.kind = HostEvent::Wheel;
        he.window = h_;
        he.screen = {int(e->globalPosition().x()), int(e->globalPosition().y())};
        he.wheelDelta = e->angleDelta().y();
        he.buttons = Buttons(e->buttons());
        Modifiers(he, e->modifiers());
        host_->Send(he);
        e->accept();
    }

    // Qt drops a move to the point where it saw the pointer last, so a pointer that comes back into the
    // window there (it saw nothing while the pointer was outside) brings no move, and a control under it
    // would not know the pointer is over it again: entering is a move to where the pointer entered.
    void enterEvent(QEnterEvent* e) override {
        HostEvent he;
        he.kind = HostEvent::MouseMove;
        he.window = h_;
        const QPoint g = e->globalPosition().toPoint();
        he.screen = {g.x(), g.y()};
        he.buttons = Buttons(QGuiApplication::mouseButtons());
        Modifiers(he, QGuiApplication::keyboardModifiers());
        host_->Send(he);
    }

    // Qt's leave carries no position: the pointer's, asked of the window system now, is where it went
    // (outside the window, or over a window that blocks it).
    void leaveEvent(QEvent*) override {
        HostEvent he;
        he.kind = HostEvent::PointerLeft;
        he.window = h_;
        const QPoint g = QCursor::pos();
        he.screen = {g.x(), g.y()};
        host_->Send(he);
    }

    void keyPressEvent(QKeyEvent* e) override { Key(HostEvent::KeyDown, e); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(HostEvent::KeyUp, e); }

    bool focusNextPrevChild(bool) override { return false; }  // Tab is the layer's

    void closeEvent(QCloseEvent* e) override {
        // Qt's close is ignored: the layer decides (WM_CLOSE).
        e->ignore();
        HostEvent he;
        he.kind = HostEvent::Close;
        he.window = h_;
        host_->Send(he);
    }

    void moveEvent(QMoveEvent*) override { Geometry(); }
    void resizeEvent(QResizeEvent*) override { Geometry(); }

    void changeEvent(QEvent* e) override {
        // Maximized, minimized or normal by the window manager (or by the layer's own request, which the
        // layer then knows already).
        if (e->type() == QEvent::WindowStateChange && !overlay_) Geometry();
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && !overlay_) {
            HostEvent he;
            he.kind = HostEvent::Activate;
            he.window = h_;
            host_->Send(he);
        }
        QWidget::changeEvent(e);
    }

private:
    QRect CaretRect() const {
        return QRect(caret_.left - shown_.left, caret_.top - shown_.top, caret_.Width(), caret_.Height());
    }

    static unsigned Buttons(Qt::MouseButtons b) {
        unsigned k = 0;
        if (b & Qt::LeftButton) k |= ui::win::MK_LBUTTON;
        if (b & Qt::RightButton) k |= ui::win::MK_RBUTTON;
        if (b & Qt::MiddleButton) k |= ui::win::MK_MBUTTON;
        return k;
    }

    static void Modifiers(HostEvent& he, Qt::KeyboardModifiers m) {
        he.shift = m & Qt::ShiftModifier;
        he.control = m & Qt::ControlModifier;
        he.alt = m & Qt::AltModifier;
    }

    void Mouse(HostEvent::Kind kind, QMouseEvent* e) {
        HostEvent he;
        he.kind = kind;
        he.window = h_;
        QPoint g = e->globalPosition().toPoint();
        he.screen = {g.x(), g.y()};
        he.button = e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 3 : 1;
        he.buttons = Buttons(e->buttons());
        Modifiers(he, e->modifiers());
        host_->Send(he);
        e->accept();
    }

    void Key(HostEvent::Kind kind, QKeyEvent* e) {
        HostEvent he;
        he.kind = kind;
        he.window = h_;
        he.vk = VirtualKey(*e);
        if (he.vk == 0) return;
        he.autoRepeat = e->isAutoRepeat();
        he.extended = Extended(e->key(), e->modifiers() & Qt::KeypadModifier);
        Modifiers(he, e->modifiers());
        if (kind == HostEvent::KeyDown) he.text = e->text().toStdString();
        host_->Send(he);
        e->accept();
    }

    // Reports the window's rectangle and show state to the layer when either differs from what it knows.
    // The rectangle is the native window's: a change of position and size comes as a move event and then
    // a resize event, and while the first is delivered the widget still has its old size; a report of that
    // half-done rectangle would come back from the layer as a request to take the old size again (and a
    // maximized window asked for a size is no longer maximized).
    void Geometry() {
        if (placing_ || !isVisible()) return;
        const QRect g = windowHandle() ? windowHandle()->geometry() : geometry();
        RECT wr{g.left() - shown_.left, g.top() - shown_.top, 0, 0};
        wr.right = wr.left + g.width() + (window_.Width() - shown_.Width());
        wr.bottom = wr.top + g.height() + (window_.Height() - shown_.Height());
        const Qt::WindowStates st = windowState();
        const int sizeType = (st & Qt::WindowMinimized)                                 ? ui::win::SIZE_MINIMIZED
                             : (st & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 ? ui::win::SIZE_MAXIMIZED
                                                                                        : ui::win::SIZE_RESTORED;
        // Nothing to tell when both what the layer placed last and the last report still on its way are
        // this rectangle: a window resized and put back before the layer took the first report must be
        // reported again, or the layer would end at the size in between.
        const bool known = wr == window_ && (reported_.empty() || wr == reported_.back());
        if (known && sizeType == sizeType_) return;
        sizeType_ = sizeType;
        // The reports the layer has not told back yet; a few at most, unless the layer drops them.
        if (reported_.size() == kMaxReported) reported_.pop_front();
        reported_.push_back(wr);
        HostEvent he;
        he.kind = HostEvent::Geometry;
        he.window = h_;
        he.rect = wr;
        he.sizeType = sizeType;
        host_->Send(he);
    }

    QtHost* host_;
    HWND h_;
    bool overlay_;
    RECT window_, shown_;
    bool placing_ = false;
    int sizeType_ = ui::win::SIZE_RESTORED;  // the show state last reported
    static constexpr std::size_t kMaxReported = 64;
    std::deque<RECT> reported_;  // rectangles reported to the layer, oldest first
    Qt::MouseButton pressPending_ = Qt::NoButton;
    quint64 pressTime_ = 0;  // the timestamp of pressPending_'s press
    const gdi::Surface* buffer_ = nullptr;
    bool caretOn_ = false;
    RECT caret_;
};

constexpr QEvent::Type kWakeEvent = QEvent::Type(QEvent::User + 71);

QtHost::QtHost() {
    g_host = this;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Pump(); });
    appState_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState st) {
        HostEvent he;
        he.kind = st == Qt::ApplicationActive ? HostEvent::AppActive : HostEvent::AppInactive;
        Send(he);
    });
    framePress_ = std::make_unique<FramePressWatch>([this](const QWindow* window, QPoint at) {
        for (const auto& [h, widget] : widgets_) {
            if (widget->windowHandle() != window) continue;
            HostEvent he;
            he.kind = HostEvent::FramePress;
            he.window = h;
            he.screen = {at.x(), at.y()};
            he.button = 1;
            const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
            he.shift = mods & Qt::ShiftModifier;
            he.control = mods & Qt::ControlModifier;
            he.alt = mods & Qt::AltModifier;
            Send(he);
            return;
        }
    });
}

QtHost::~QtHost() {
    framePress_.reset();
    QObject::disconnect(appState_);
    widgets_.clear();
    if (g_host == this) g_host = nullptr;
}

QWidget* QtHost::Widget(HWND h) {
    auto it = widgets_.find(h);
    return it == widgets_.end() ? nullptr : it->second.get();
}

void QtHost::CreateWindow(const ui::HostWindowSpec& spec) {
    QWidget* parent = spec.kind == ui::HostKind::Managed && spec.owner ? Widget(spec.owner) : nullptr;
    widgets_[spec.hwnd] = std::make_unique<HostWidget>(this, spec, parent);
    if (onTop_.count(spec.hwnd)) widgets_[spec.hwnd]->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void QtHost::SetStaysOnTop(HWND h, bool on) {
    if (on) onTop_.insert(h);
    else onTop_.erase(h);
    QWidget* w = Widget(h);
    if (!w || w->testAttribute(Qt::WA_WState_Created) == false) {
        if (w) w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        return;
    }
    // Changing a window flag hides a shown widget; it is shown again as it was.
    bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) w->show();
}

void QtHost::SetShowState(HWND h, int sizeType) {
    QWidget* w = Widget(h);
    if (!w) return;
    if (sizeType == ui::win::SIZE_MAXIMIZED) w->showMaximized();
    else if (sizeType == ui::win::SIZE_MINIMIZED) w->showMinimized();
    else w->showNormal();
}

void QtHost::DestroyWindow(HWND h) {
    onTop_.erase(h);
    auto it = widgets_.find(h);
    if (it == widgets_.end()) return;
    std::unique_ptr<HostWidget> w = std::move(it->second);
    widgets_.erase(it);
    w->Forget();
    w->hide();
}

void QtHost::ShowWindow(HWND h, bool show, bool activate) {
    QWidget* w = Widget(h);
    if (!w) return;
    if (!show) {
        w->hide();
        return;
    }
    w->show();
    if (activate) {
        w->raise();
        w->activateWindow();
        KeepQtModalOnTop(w);
    }
}

void QtHost::SetGeometry(HWND h, const RECT& windowRect, const RECT& shown) {
    if (auto* w = static_cast<HostWidget*>(Widget(h))) w->Place(windowRect, shown);
}

void QtHost::SetTitle(HWND h, const std::string& title) {
    if (QWidget* w = Widget(h)) w->setWindowTitle(QString::fromStdString(title));
}

void QtHost::Activate(HWND h) {
    if (QWidget* w = Widget(h); w && w->isVisible()) {
        w->raise();
        w->activateWindow();
        KeepQtModalOnTop(w);
    }
}

// While a Qt modal dialog runs (a question, a file dialog), it stays above the layer's windows and keeps the
// keyboard: a layer window raised or activated meanwhile (the layer following the application's
// activation, or an activation it asks itself) goes beneath the dialog. Without a window manager nothing
// else orders the windows, and a window raised over the question hides its buttons.
void QtHost::KeepQtModalOnTop(QWidget* raised) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == raised || !modal->isVisible()) return;
    modal->raise();
    modal->activateWindow();
}

void QtHost::Flush(HWND h, const gdi::Surface& buffer, const RECT& dirty, const RECT* caret) {
    if (auto* w = static_cast<HostWidget*>(Widget(h))) w->Show(buffer, dirty, caret);
}

void QtHost::SetCursor(int cursor) {
    cursor_ = cursor;
    for (auto& [h, w] : widgets_) w->setCursor(Shape(cursor));
}

void QtHost::StartSystemMove(HWND h) {
    if (QWidget* w = Widget(h); w && w->windowHandle()) w->windowHandle()->startSystemMove();
}

void QtHost::StartSystemResize(HWND h, int hit) {
    QWidget* w = Widget(h);
    if (!w || !w->windowHandle()) return;
    Qt::Edges e;
    switch (hit) {
        case ui::win::HTLEFT: e = Qt::LeftEdge; break;
        case ui::win::HTRIGHT: e = Qt::RightEdge; break;
        case ui::win::HTTOP: e = Qt::TopEdge; break;
        case ui::win::HTBOTTOM: e = Qt::BottomEdge; break;
        case ui::win::HTTOPLEFT: e = Qt::TopEdge | Qt::LeftEdge; break;
        case ui::win::HTTOPRIGHT: e = Qt::TopEdge | Qt::RightEdge; break;
        case ui::win::HTBOTTOMLEFT: e = Qt::BottomEdge | Qt::LeftEdge; break;
        default: e = Qt::BottomEdge | Qt::RightEdge; break;
    }
    w->windowHandle()->startSystemResize(e);
}

void QtHost::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtHost::WaitEvents(std::int64_t dueMs) {
    // processEvents(WaitForMoreEvents) returns once something was processed: input, the wake event, or
    // the timer armed for the due time.
    if (dueMs >= 0) ArmTimer(dueMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void QtHost::Wake() { QCoreApplication::postEvent(this, new QEvent(kWakeEvent)); }

void QtHost::ArmTimer(std::int64_t dueMs) {
    if (dueMs < 0) {
        timer_.stop();
        return;
    }
    std::int64_t now = ui::win::GetClock().NowMs();
    timer_.start(int(std::clamp<std::int64_t>(dueMs - now, 0, 0x7FFFFFFF)));
}

bool QtHost::event(QEvent* e) {
    if (e->type() == kWakeEvent) {
        Pump();
        return true;
    }
    return QObject::event(e);
}

void QtHost::Pump() {
    // The self-drain pump: only while a Qt loop is innermost; a layer loop peeks for itself.
    if (qtModal_ == 0 || !ui::win::Initialized()) return;
    // An exception ends one dispatch, not the pump: the messages behind it still run.
    for (bool done = false; !done;) {
        try {
            ui::win::ProcessPendingMessages();
            done = true;
        } catch (...) {
            ui::win::HandleException(std::current_exception());
        }
    }
    std::int64_t due = ui::win::NextDueTime();
    if (due >= 0) ArmTimer(due);
}

void QtHost::Beep() { QApplication::beep(); }

std::vector<ui::Monitor> QtHost::Monitors() {
    std::vector<ui::Monitor> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({ToRect(s->geometry()), ToRect(s->availableGeometry()), s == primary, s->depth(),
                       static_cast<int>(std::lround(s->logicalDotsPerInchY()))});
    return out;
}

bool QtHost::GrabScreen(const RECT& r, gdi::Surface& out) {
    if (GrabX11Root(r, out)) return true;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s || QGuiApplication::platformName() == "offscreen") return false;
    QPixmap pm = s->grabWindow(0, r.left, r.top, r.Width(), r.Height());
    if (pm.isNull()) return false;
    QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
    out = gdi::Surface(img.width(), img.height());
    // RGB32 words carry 0xFF in their top byte; the surface's carry 0.
    for (int y = 0; y < img.height(); ++y)
        std::transform(reinterpret_cast<const std::uint32_t*>(img.constScanLine(y)),
                       reinterpret_cast<const std::uint32_t*>(img.constScanLine(y)) + img.width(), out.Row(y),
                       [](std::uint32_t w) { return w & 0x00FFFFFFu; });
    return true;
}

void QtHost::RunQtModal(const std::function<void()>& loop) {
    ++qtModal_;
    Wake();  // messages already queued run under the Qt loop
    if (ui::win::Initialized()) {
        std::int64_t due = ui::win::NextDueTime();
        if (due >= 0) ArmTimer(due);
    }
    try {
        loop();
    } catch (...) {
        --qtModal_;
        throw;
    }
    --qtModal_;
    // While the loop ran Qt kept the layer's windows from mouse input, so the last position the layer saw
    // may be stale: it looks for the pointer again, and a control the pointer left does not stay hot.
    if (qtModal_ == 0 && ui::win::Initialized()) ui::win::SyncPointer();
}

bool QtHost::PointerPosition(ui::POINT& p) {
    const QPoint g = QCursor::pos();
    p = {g.x(), g.y()};
    return true;
}

}  // namespace

std::unique_ptr<ui::Host> CreateHost() { return std::make_unique<QtHost>(); }

QWidget* WidgetOf(HWND h) { return g_host ? g_host->Widget(h) : nullptr; }

int VirtualKeyFromX11(unsigned keycode) { return keycode >= 8 ? FromEvdev(keycode - 8) : 0; }

int VirtualKey(const QKeyEvent& e) {
    bool keypad = e.modifiers() & Qt::KeypadModifier;
    if (int vk = NamedKey(e.key(), keypad)) return vk;
    if (e.nativeScanCode() != 0)
        if (int vk = VirtualKeyFromX11(e.nativeScanCode())) return vk;
    if (int vk = FromQtKey(e.key())) return vk;
    return e.text().isEmpty() ? 0 : kVkPacket;
}

}  // namespace qthost
