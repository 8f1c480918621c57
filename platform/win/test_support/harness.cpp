// The window system's test harness: see harness.h.
#include "platform/win/test_support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/gdi/image_codec.h"

namespace ui::test {

using namespace ui::win;

namespace {
bool Has(Modifiers mods, Modifier m) {
    for (Modifier x : mods)
        if (x == m) return true;
    return false;
}

void Apply(HostEvent& e, Modifiers mods) {
    e.shift = Has(mods, ssShift);
    e.alt = Has(mods, ssAlt);
    e.control = Has(mods, ssCtrl);
}

// Any number other than 2 or 3 counts as the left button.
unsigned ButtonBit(int button) { return button == 2 ? MK_RBUTTON : button == 3 ? MK_MBUTTON : MK_LBUTTON; }

// The text a US keyboard gives for a key, as Qt reports it.
std::string KeyText(int vk, Modifiers mods) {
    bool shift = Has(mods, ssShift), ctrl = Has(mods, ssCtrl);
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl wins over Shift and gives the control character: Ctrl+A is 'A' - 'A' + 1 = 0x01,
        // Ctrl+Z is 0x1A.
        if (ctrl) return std::string(1, char(vk - 'A' + 1));
        return std::string(1, char(shift ? vk : vk - 'A' + 'a'));
    }
    // A digit with Shift or Ctrl falls through to the switch and gets no text, so a test that
    // wants the shifted symbol passes it to KeyDown itself.
    if (vk >= '0' && vk <= '9' && !ctrl && !shift) return std::string(1, char(vk));
    switch (vk) {
        case VK_SPACE: return " ";
        case VK_RETURN: return "\r";
        case VK_TAB: return "\t";
        case VK_ESCAPE: return "\x1b";
        case VK_BACK: return "\b";
        default: return {};
    }
}

// The key code Type sends for a character it maps to no key, punctuation included; the character
// itself travels in the event's text.
constexpr int VK_PACKET = 0xE7;
}  // namespace

Harness::Harness() {
    auto host = std::make_unique<NullHost>();
    // The pointer is taken before the host moves into Start; null_ only observes a host that the
    // window system then holds.
    null_ = host.get();
    Start(std::move(host));
}

// null_ stays null here, so Inject leaves the pointer position to the host itself.
Harness::Harness(std::unique_ptr<Host> host) { Start(std::move(host)); }

void Harness::Start(std::unique_ptr<Host> host) {
    // The driver in place before is kept and put back by the destructor. The new one shares menus_
    // with the harness, so tests can script and read it through Menus().
    previousMenus_ = SetMenuDriver(std::make_unique<TestMenuDriver>(menus_));
    win::Initialize(std::move(host), &clock_);
    // Runs when a loop has nothing to process. True means a step ran and the loop should look
    // again; false lets it really wait.
    win::SetIdleHook([this]() -> bool {
        ++idleCalls_;
        if (realWaits_) return false;
        if (idle_.empty()) {
            // ADD_FAILURE only records the failure, so the throw is what gets control out of the
            // waiting loop.
            ADD_FAILURE() << "a loop went idle with no WhenIdle step left";
            throw std::runtime_error("idle with no step left");
        }
        // The step leaves the queue before it runs, so it may call WhenIdle or enter a nested loop
        // that takes the next step.
        auto step = std::move(idle_.front());
        idle_.pop_front();
        step();
        return true;
    });
}

Harness::~Harness() {
    // A scripted step that never ran is a test that did not do what it says (the loop it was meant for
    // never waited, or returned before its turn): its assertions never ran either.
    if (!idle_.empty())
        ADD_FAILURE() << idle_.size() << " queued WhenIdle step(s) never ran: no loop went idle for them";
    idle_.clear();
    // Must run while the members are still alive: the window system was given the address of
    // clock_ and a hook that captures this.
    win::Shutdown();
    SetMenuDriver(std::move(previousMenus_));
}

// Turns client coordinates of h into the screen point of an event addressed to h's top-level. It
// leaves e.buttons to the callers, because Press and Release change the held set first.
HostEvent Harness::Mouse(HostEvent::Kind kind, HWND h, int x, int y, int button, Modifiers mods) {
    HostEvent e;
    e.kind = kind;
    e.window = GetAncestorRoot(h);
    POINT p{x, y};
    ClientToScreen(h, p);
    e.screen = p;
    e.button = button;
    Apply(e, mods);
    return e;
}

void Harness::Press(HWND h, int x, int y, int button, Modifiers mods) {
    HostEvent e = Mouse(HostEvent::MouseDown, h, x, y, button, mods);
    // Updated before the event is sent, so a MouseDown already counts its own button, while
    // Release clears the bit first and its MouseUp no longer does. With left held, pressing right
    // sends MK_LBUTTON | MK_RBUTTON.
    buttons_ |= ButtonBit(button);
    e.buttons = buttons_;
    Inject(e);
}

void Harness::Release(HWND h, int x, int y, int button, Modifiers mods) {
    HostEvent e = Mouse(HostEvent::MouseUp, h, x, y, button, mods);
    buttons_ &= ~ButtonBit(button);
    e.buttons = buttons_;
    Inject(e);
}

void Harness::Move(HWND h, int x, int y, Modifiers mods) {
    HostEvent e = Mouse(HostEvent::MouseMove, h, x, y, 0, mods);
    // The buttons still held go along, which makes a Move between Press and Release a drag.
    e.buttons = buttons_;
    Inject(e);
}

void Harness::Click(HWND h, int x, int y, int button, Modifiers mods) {
    Press(h, x, y, button, mods);
    Release(h, x, y, button, mods);
}

// Sends two ordinary clicks at one point and one fake time; the layer has to recognise the pair. A
// test that wants separate clicks moves the clock between them.
void Harness::DoubleClick(HWND h, int x, int y, int button, Modifiers mods) {
    Click(h, x, y, button, mods);
    Click(h, x, y, button, mods);
}

void Harness::Wheel(HWND h, int delta, Modifiers mods) {
    RECT r;
    GetClientRect(h, r);
    // The wheel turns over the middle of the client area: (150, 100) for a 300 × 200 window.
    HostEvent e = Mouse(HostEvent::Wheel, h, r.Width() / 2, r.Height() / 2, 0, mods);
    e.wheelDelta = delta;
    e.buttons = buttons_;
    Inject(e);
}

void Harness::PointerLeave(HWND top, POINT to) {
    HostEvent e;
    e.kind = HostEvent::PointerLeft;
    e.window = top;
    e.screen = to;
    Inject(e);
}

void Harness::KeyDown(int vk, Modifiers mods, const std::string& text) {
    HostEvent e;
    e.kind = HostEvent::KeyDown;
    e.vk = vk;
    Apply(e, mods);
    // "\x01" is the default argument and stands for "work the text out from the key"; an empty
    // string sends the key with no text at all.
    e.text = text == "\x01" ? KeyText(vk, mods) : text;
    Inject(e);
}

void Harness::KeyUp(int vk, Modifiers mods) {
    HostEvent e;
    e.kind = HostEvent::KeyUp;
    e.vk = vk;
    Apply(e, mods);
    Inject(e);
}

void Harness::Key(int vk, Modifiers mods) {
    KeyDown(vk, mods);
    KeyUp(vk, mods);
}

void Harness::Type(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The UTF-8 lead byte gives the length, so that a character goes out whole in one event:
        // "é" is C3 A9, hence n = 2.
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        std::string ch = text.substr(i, n);
        i += n;
        int vk = VK_PACKET;
        bool shift = false;
        if (n == 1) {
            // Letter keys are numbered by their capitals, so 'a' and 'A' share a key and differ by
            // Shift and text.
            if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
            else if (c >= 'A' && c <= 'Z') vk = c, shift = true;
            else if (c >= '0' && c <= '9') vk = c;
            else if (c == ' ') vk = VK_SPACE;
        }
        // Shift is only a flag on these events; no key event for Shift itself is sent.
        if (shift) {
            KeyDown(vk, {ssShift}, ch);
            KeyUp(vk, {ssShift});
        } else {
            KeyDown(vk, {}, ch);
            KeyUp(vk, {});
        }
    }
}

void Harness::ActivateApp(bool active) {
    HostEvent e;
    e.kind = active ? HostEvent::AppActive : HostEvent::AppInactive;
    Inject(e);
}

void Harness::CloseRequest(HWND top) {
    HostEvent e;
    e.kind = HostEvent::Close;
    e.window = top;
    Inject(e);
}

void Harness::Inject(const HostEvent& e) {
    const bool mouse = e.kind == HostEvent::MouseDown || e.kind == HostEvent::MouseUp ||
                       e.kind == HostEvent::MouseMove || e.kind == HostEvent::Wheel ||
                       e.kind == HostEvent::PointerLeft;
    // The pointer moves before the event is delivered, so code that asks the host for the position
    // while handling it sees the same point.
    if (null_ && mouse) null_->MovePointer(e.screen);
    win::HostInput(e);
}

void Harness::Drain() {
    MSG m;
    int n = 0;
    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message is posted again for the loop it was meant for, and draining stops
            // here, since it would otherwise be fetched over and over.
            PostQuitMessage(int(m.wParam));
            break;
        }
        win::ProcessMessage(m);
        if (++n > 1'000'000) {
            ADD_FAILURE() << "Drain: the queue never empties";
            break;
        }
    }
    // Also reached after a quit message or the bound above, so what was painted so far still gets
    // flushed.
    FlushAll();
}

void Harness::Advance(std::int64_t ms) {
    std::int64_t target = clock_.NowMs() + ms;
    for (int guard = 0; guard < 10'000'000; ++guard) {
        Drain();
        std::int64_t due = NextDueTime();
        // Stops when nothing is scheduled (negative), when the next due time lies past the target,
        // or when it would not move the clock on. With a 30 ms repeating timer, Advance(100) from
        // 0 drains at 0, 30, 60 and 90, then at 100.
        if (due < 0 || due > target || due <= clock_.NowMs()) break;
        clock_.Set(due);
    }
    clock_.Set(target);
    Drain();
}

// Steps run in the order queued, one each time a loop goes idle.
void Harness::WhenIdle(std::function<void()> step) { idle_.push_back(std::move(step)); }

gdi::COLORREF Harness::Pixel(HWND h, int x, int y) const {
    HWND root = GetAncestorRoot(h);
    const gdi::Surface* s = BackBuffer(root);
    if (!s) return gdi::CLR_INVALID;
    POINT p{x, y};
    ClientToScreen(h, p);
    RECT r;
    GetWindowRect(root, r);
    // The back buffer starts at the top-left of the root's window rectangle, not of its client
    // area: with the root at (100, 100), screen point (130, 150) is buffer pixel (30, 50).
    int bx = p.x - r.left, by = p.y - r.top;
    if (!s->Contains(bx, by)) return gdi::CLR_INVALID;
    return s->Get(bx, by);
}

gdi::Surface Harness::Snapshot(HWND h) const {
    HWND root = GetAncestorRoot(h);
    const gdi::Surface* s = BackBuffer(root);
    RECT r, rr;
    // Without a back buffer or a rectangle the result is an empty surface.
    if (!s || !GetWindowRect(h, r) || !GetWindowRect(root, rr)) return {};
    gdi::Surface out(r.Width(), r.Height());
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            int bx = r.left - rr.left + x, by = r.top - rr.top + y;
            // Parts of h outside the buffer are skipped and keep the value a new surface starts
            // with.
            if (s->Contains(bx, by)) out.Set(x, y, s->Get(bx, by));
        }
    return out;
}

void ExpectSnapshot(const gdi::Surface& actual, const std::string& dir, const std::string& name) {
    gdi::ImageCodec* codec = gdi::CurrentImageCodec();
    // An ASSERT returns from this function only; the calling test goes on.
    ASSERT_NE(codec, nullptr) << "no image codec installed";
    std::string path = dir + "/" + name + ".png";
    auto write = [&](const std::string& file, const gdi::Surface& s) {
        auto bytes = codec->Encode(s, gdi::ImageFormat::Png);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const char* update = std::getenv("UPDATE_SNAPSHOTS");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(dir);
        write(path, actual);
        // Update mode compares nothing, so a run with it proves nothing about the pixels.
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gdi::Surface expected;
    // A missing file reads as no bytes and fails here, before any comparison.
    ASSERT_TRUE(!bytes.empty() && codec->Decode(bytes, expected)) << "no snapshot " << path << " (UPDATE_SNAPSHOTS=1)";
    bool same = expected.Width() == actual.Width() && expected.Height() == actual.Height();
    gdi::Surface diff(actual.Width(), actual.Height());
    int differing = 0;
    for (int y = 0; y < actual.Height(); ++y)
        for (int x = 0; x < actual.Width(); ++x) {
            // When the sizes differ every pixel counts as different, and the short circuit keeps
            // expected from being read outside its bounds.
            bool d = !same || expected.Get(x, y) != actual.Get(x, y);
            differing += d;
            diff.Set(x, y, d ? 0x0000FF : actual.Get(x, y));
        }
    if (differing) {
        write(name + ".actual.png", actual);
        write(name + ".diff.png", diff);
    }
    EXPECT_EQ(differing, 0) << name << ": " << differing << " pixels differ; see " << name
                            << ".actual.png and .diff.png in " << std::filesystem::current_path();
}

}  // namespace ui::test
