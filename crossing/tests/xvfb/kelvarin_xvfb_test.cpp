// The real program under a private Xvfb, driven by real X input (xdotool) as an engineer works: the
// first run enters a crossing with two structures through the menus and the editors and saves the
// project; a second run opens it, switches to English and saves it under another name. The saved file
// must equal a hand-written project file, and the second save the first. Screenshots of the three pages
// in both languages are kept in the build tree (crossing/xvfb_screens/) for people to look at.
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/settings_store.h"
#include "platform/qt/test_support/xvfb_env.h"
#include "tools/testsupport/testsupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls a condition for at most 15 s; whether it came true.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The Cyrillic texts the session types (xdotool types them with keys bound beforehand, bind_keys.py).
const char* const kWire = "АС 70/11";
const char* const kLine = "ЛЭП 10 кВ";
const char* const kRoad = "Дорога";

struct ProcessResult {
    int exitCode = -1;
    std::string out;
};

// Runs a program (no shell) and collects its standard output; standard error goes to the test's.
ProcessResult RunProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    ProcessResult result;
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProcessResult Xdo(std::vector<std::string> args) {
    // xdotool reads its text in the locale's encoding: UTF-8 whatever the test's LANG.
    args.insert(args.begin(), {"env", "LC_ALL=C.UTF-8", "timeout", "15", "xdotool"});
    return RunProcess(args);
}

// A fresh folder for the test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string p = fs::temp_directory_path().string() + "/kelvarin-xvfb-XXXXXX";
        if (mkdtemp(p.data())) path_ = p;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string SourceFile(const std::string& relative) { return std::string(KV_SOURCE_DIR) + "/" + relative; }

// One run of the program.
class Program {
public:
    Program() {
        const char* argv[] = {KV_KELVARIN_PATH, nullptr};
        ok_ = posix_spawn(&pid_, KV_KELVARIN_PATH, nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
    }
    ~Program() {
        if (running_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return ok_; }
    // Waits at most 10 s for the program to end; its exit code, or -1 when it is still running.
    int WaitExit() {
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                running_ = false;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(100ms);
        }
        return -1;
    }

private:
    pid_t pid_ = 0;
    bool ok_ = false;
    bool running_ = true;
};

class KelvMainXvfb : public ::testing::Test {
protected:
    // The window with the X input focus (empty when none can be read).
    std::string Focus() {
        std::string out = Xdo({"getwindowfocus"}).out;
        return out.substr(0, out.find('\n'));
    }
    // Waits until the window has the X input focus: the program has shown and activated it, so the keys
    // typed next reach it (keys typed earlier would reach the window active before).
    void WaitFocus(const std::string& id) {
        if (!WaitFor([&] { return Focus() == id; })) Fail("the window " + id + " does not get the focus");
    }
    // The main window: its id, once it is shown and active.
    std::string MainWindow() {
        const ProcessResult r = Xdo({"search", "--sync", "--onlyvisible", "--name", "^Kelvarin - "});
        EXPECT_EQ(r.exitCode, 0) << "the main window did not appear";
        std::string id = r.out.substr(0, r.out.find('\n'));
        WaitFocus(id);
        return id;
    }
    // The shown window whose title (UTF-8, as the program set it) matches the pattern, or "". xdotool's
    // own name patterns do not match Cyrillic titles, so the titles are read and matched here.
    std::string ShownNamed(const std::string& title) {
        const std::regex pattern(title);
        for (const std::string& id : Visible()) {
            const std::string name = Xdo({"getwindowname", id}).out;
            if (std::regex_search(name.substr(0, name.find('\n')), pattern)) return id;
        }
        return {};
    }
    // Waits until a window whose title matches the pattern is shown and active (at most 15 s each).
    void WaitShown(const std::string& title) {
        std::string id;
        if (!WaitFor([&] { return !(id = ShownNamed(title)).empty(); })) return Fail("no window " + title);
        WaitFocus(id);
    }
    // Waits until no window whose title matches the pattern is shown (at most 15 s).
    void WaitGone(const std::string& title) {
        if (!WaitFor([&] { return ShownNamed(title).empty(); })) Fail("the window " + title + " stays");
    }
    // The ids of the windows shown now.
    std::vector<std::string> Visible() {
        std::vector<std::string> ids;
        std::string out = Xdo({"search", "--onlyvisible", "--name", ""}).out;
        for (std::size_t at = 0; at < out.size();) {
            const std::size_t end = out.find('\n', at);
            const std::string id = out.substr(at, end - at);
            if (!id.empty()) ids.push_back(id);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return ids;
    }
    // Waits until a window that was not among before is shown (at most 15 s); its id. The layer's own
    // windows are found this way, as their Cyrillic titles are not matched by xdotool's patterns.
    std::string WaitNew(const std::vector<std::string>& before) {
        std::string found;
        WaitFor([&] {
            for (const std::string& id : Visible())
                if (std::find(before.begin(), before.end(), id) == before.end()) {
                    found = id;
                    return true;
                }
            return false;
        });
        if (found.empty()) Fail("no new window");
        return found;
    }
    void WaitGoneId(const std::string& id) {
        if (!WaitFor([&] {
                const std::vector<std::string> now = Visible();
                return std::find(now.begin(), now.end(), id) == now.end();
            }))
            Fail("the window " + id + " stays");
    }
    // A failed wait: the test fails with the windows shown, the focus and a screenshot (fail_<n>.png).
    void Fail(const std::string& what) {
        std::string windows;
        for (const std::string& id : Visible()) {
            std::string name = Xdo({"getwindowname", id}).out;
            windows += " [" + id + " \"" + name.substr(0, name.find('\n')) + "\"]";
        }
        ADD_FAILURE() << what << "; focus " << Focus() << ", windows" << windows;
        static int failures = 0;
        Shot("fail_" + std::to_string(++failures));
    }
    // Takes a menu item that opens one of the program's dialogs; the dialog's id once it is active.
    std::string MenuDialog(int barX, int item, int barY = 9) {
        const std::vector<std::string> before = Visible();
        Menu(barX, item, barY);
        const std::string id = WaitNew(before);
        if (!id.empty()) WaitFocus(id);
        return id;
    }
    // A click at a point of the main window (its widget shows the menu bar above the client area). The
    // main window need not have the focus: after a Qt dialog nothing gives it back (there is no window
    // manager), and the press activates it.
    void Click(int x, int y, int button = 1) {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        Xdo({"click", std::to_string(button)});
    }
    // Keys and text need no pause after them: the X server hands them to the program in order, and the
    // program handles them in that order. Where a step opens or closes a window, the test waits for that.
    void Keys(std::vector<std::string> keys) {
        keys.insert(keys.begin(), "key");
        Xdo(keys);
    }
    void Type(const std::string& text) { Xdo({"type", "--delay", "40", text}); }
    // Opens a menu of the bar (its item's centre at barX, barY) and takes its item (counted from 1; 0 takes
    // the last by wrapping): the keys go to the menu once its popup window is shown, and it is gone before
    // what it opens is awaited.
    void Menu(int barX, int item, int barY = 9) {
        const std::vector<std::string> before = Visible();
        // A press at the item pressed last can come within the double-click time (a menu, a short dialog
        // and the next menu): the menu bar opens its menu for that press as for any other.
        Click(barX, barY);
        const std::string popup = WaitNew(before);
        if (item == 0)
            Keys({"Up"});
        else
            for (int i = 0; i < item; ++i) Keys({"Down"});
        Keys({"Return"});
        if (!popup.empty()) WaitGoneId(popup);
    }
    // A digest of what the screen shows (Python's imaging library reads it from the display).
    std::string Screen() {
        return RunProcess({"/usr/bin/python3", "-c",
                           "import hashlib, sys\nfrom PIL import ImageGrab\n"
                           "print(hashlib.md5(ImageGrab.grab(xdisplay=sys.argv[1]).tobytes()).hexdigest())",
                           std::getenv("DISPLAY")})
            .out;
    }
    // The navigation labels of the three pages (centres, in the window's coordinates). The switch shows
    // nothing outside the window: the test waits until the screen shows the other page.
    void Page(int page) {
        const std::string before = Screen();
        Click(75, 19 + 102 + (page == 1 ? 42 : page == 2 ? 122 : 202));
        if (!WaitFor([&] { return Screen() != before; })) Fail("page " + std::to_string(page) + " is not shown");
    }
    // A picture for review once the screen has settled: two looks in a row show the same.
    void Shot(const std::string& name) {
        std::string last = Screen();
        WaitFor([&] {
            std::string now = Screen();
            const bool settled = now == last;
            last = std::move(now);
            return settled;
        });
        const std::string file = std::string(KV_XVFB_ARTEFACTS) + "/" + name + ".png";
        const ProcessResult r = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom PIL import ImageGrab\nImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])",
             std::getenv("DISPLAY"), file});
        EXPECT_EQ(r.exitCode, 0) << "screenshot " << name;
    }
    // The file dialog of Qt has the focus in its file name: a path and Enter.
    void ChooseFile(const std::string& title, const std::string& path) {
        WaitShown(title);
        Keys({"ctrl+a"});
        Type(path);
        Keys({"Return"});
        WaitGone(title);
    }
    // A message box: Enter takes its default button (OK, Yes).
    void AnswerBox(const std::string& title) {
        WaitShown(title);
        Keys({"Return"});
        WaitGone(title);
    }

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box&) const = default;
    };
    // The main window's rectangle on the screen, as xdotool reads it.
    Box Geometry() {
        Box b;
        const std::string out = Xdo({"getwindowgeometry", "--shell", window}).out;
        std::smatch m;
        for (auto [key, field] : {std::pair{"X", &b.x}, std::pair{"Y", &b.y}, std::pair{"WIDTH", &b.width}, std::pair{"HEIGHT", &b.height}})
            if (std::regex_search(out, m, std::regex(std::string("(^|\n)") + key + "=(-?[0-9]+)")))
                *field = std::stoi(m[2]);
        return b;
    }
    // Whether the window manager shows the main window maximized (its _NET_WM_STATE, as xprop reads it).
    bool Maximized() {
        const std::string state = RunProcess({"timeout", "10", "xprop", "-id", window, "_NET_WM_STATE"}).out;
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    }

    TempDir dir;
    std::string config = dir.Path() + "/config";
    std::string share = dir.Path() + "/share";
    // The program's settings and catalogue in fresh folders: a first run.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", share.c_str(), 1);
        setenv("LANG", "en_US.UTF-8", 1);
        unsetenv("LC_ALL");
        // One Latin group, and the Cyrillic letters typed bound to free keys of it, so that xdotool
        // types them with keys of the map the program read when it started.
        RunProcess({"timeout", "10", "setxkbmap", "us"});
        ASSERT_EQ(RunProcess({"timeout", "10", "/usr/bin/python3", SourceFile("crossing/tests/xvfb/bind_keys.py"), kWire,
                              kLine, kRoad})
                      .exitCode,
                  0)
            << "the Cyrillic letters could not be bound to keys";
    }
    std::string window;
};

TEST_F(KelvMainXvfb, AnEngineersSessionWithRealInput) {
    // The screenshots are taken by Python's imaging library (python3-pil).
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    const std::string first = dir.File("line.kvr");
    const std::string second = dir.File("line copy.kvr");

    {
        // First run (Russian): the climate pages, then a crossing with two structures, saved.
        Program program;
        ASSERT_TRUE(program.Started());
        window = MainWindow();
        Shot("ru_1_climate");
        Page(2);
        Shot("ru_2_coefficients");
        Page(3);
        std::string dialog = MenuDialog(86, 1);  // Пересечение / Добавить: the crossing editor, name 1
        Keys({"End", "shift+Home"});
        Type("7");
        Keys({"Tab"});
        Type(kWire);
        Keys({"Return"});
        WaitGoneId(dialog);
        dialog = MenuDialog(196, 1);  // Сооружения / Добавить: the structure editor, empty
        Type(kLine);
        Keys({"Return"});
        WaitGoneId(dialog);
        dialog = MenuDialog(196, 1);  // a copy of the last structure, renamed
        Keys({"End", "shift+Home"});
        Type(kRoad);
        Keys({"Return"});
        WaitGoneId(dialog);
        Shot("ru_3_crossings");
        Menu(22, 3);  // Проект / Сохранить проект: no file yet, so the save dialog
        // The file dialog and the boxes speak the program's language.
        ChooseFile("^Сохранить как$", first);
        AnswerBox("^Kelvarin$");       // "File … is successfully saved."
        Menu(22, 0);                   // Проект / Выход
        AnswerBox("^Предупреждение$");  // Yes to quitting
        EXPECT_EQ(program.WaitExit(), 0);
    }
    ASSERT_TRUE(plat::FileExists(first));
    EXPECT_EQ(plat::ReadFileText(first), plat::ReadFileText(SourceFile("crossing/tests/xvfb/data/session.kvr")));

    {
        // Second run: open the project, switch to English, the three pages, Save As.
        Program program;
        ASSERT_TRUE(program.Started());
        window = MainWindow();
        Menu(22, 2);  // Проект / Открыть проект
        ChooseFile("^Открыть$", first);
        const std::string language = MenuDialog(380, 1);  // Настройки / Language(Язык)
        Keys({"Up"});                                      // English
        Keys({"Return"});
        WaitGoneId(language);
        Shot("en_1_climate");
        Page(2);
        Shot("en_2_coefficients");
        Page(3);
        Shot("en_3_crossings");
        Menu(22, 4);  // Project / Save project as ...
        ChooseFile("^Save As$", second);
        AnswerBox("^Kelvarin$");
        Menu(22, 0);
        AnswerBox("^Warning$");
        EXPECT_EQ(program.WaitExit(), 0);
    }
    EXPECT_EQ(plat::ReadFileText(second), plat::ReadFileText(first));
    EXPECT_EQ(plat::SettingsStore().ReadString("Software\\Orvane\\Morvel\\Param", "Language"), "0");
}

// A resize from outside the program (xdotool here, as there is no window manager) reaches it: the
// window is painted over its whole new size. The strips it grew by were black while the widget showed
// only its old rectangle; now they hold the pages, the bars and their texts (black only in glyphs).
TEST_F(KelvMainXvfb, AWindowResizedFromOutsideIsPaintedWhole) {
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    Program program;
    ASSERT_TRUE(program.Started());
    window = MainWindow();
    auto geometry = [&] { return Geometry(); };
    const Box opened = geometry();
    ASSERT_GT(opened.width, 300);
    // Made smaller first, then grown back to the size it opened with (which the screen holds whole).
    auto resize = [&](int width, int height) {
        Xdo({"windowsize", window, std::to_string(width), std::to_string(height)});
        return WaitFor([&] {
            const Box b = geometry();
            return b.width == width && b.height == height;
        });
    };
    ASSERT_TRUE(resize(opened.width - 300, opened.height - 200)) << "the window did not take the smaller size";
    ASSERT_TRUE(resize(opened.width, opened.height)) << "the window did not grow again";
    // The share of black pixels (in percent) in the strips the window grew by.
    auto blackShare = [&] {
        const ProcessResult r = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom PIL import ImageGrab\n"
             "x, y, w, h, ow, oh = map(int, sys.argv[2:8])\n"
             "im = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=sys.argv[1]).convert('RGB')\n"
             "px = [im.getpixel((i, j)) for i in range(w) for j in range(h) if i >= ow or j >= oh]\n"
             "print(sum(p == (0, 0, 0) for p in px) * 100 // max(1, len(px)))\n",
             std::getenv("DISPLAY"), std::to_string(opened.x), std::to_string(opened.y), std::to_string(opened.width),
             std::to_string(opened.height), std::to_string(opened.width - 300), std::to_string(opened.height - 200)});
        return r.exitCode == 0 ? std::atoi(r.out.c_str()) : 100;
    };
    int share = 100;
    EXPECT_TRUE(WaitFor([&] { return (share = blackShare()) < 10; })) << share << "% of the grown strips is black";
    Shot("resized");
    Menu(22, 0);                    // Проект / Выход
    AnswerBox("^Предупреждение$");  // Yes to quitting
    EXPECT_EQ(program.WaitExit(), 0);
}

// A window manager's maximize (what its title-bar button asks, asked here by wmctrl) is the program's: the
// window is still maximized once the program has followed it and the screen has settled, and restore gives
// back the rectangle the window had. The program's own request for a normal window of the large size
// would leave restore nothing to restore.
TEST_F(KelvMainXvfb, AWindowManagersMaximizeAndRestoreAreKept) {
    KV_REQUIRE_PROGRAM("openbox");
    KV_REQUIRE_PROGRAM("wmctrl");
    KV_REQUIRE_PROGRAM("xprop");
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    kvqt::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
    Program program;
    ASSERT_TRUE(program.Started());
    window = MainWindow();
    Shot("wm_1_opened");
    const Box opened = Geometry();
    ASSERT_GT(opened.width, 300);
    ASSERT_FALSE(Maximized());

    Xdo({"mousemove", "0", "0"});  // out of the way of the pictures
    ASSERT_EQ(RunProcess({"timeout", "10", "wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"}).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return Maximized() && Geometry().width > opened.width; })) << "not maximized";
    Shot("wm_2_maximized");  // the program has painted its new size
    EXPECT_TRUE(Maximized()) << "the maximized state was taken back";

    ASSERT_EQ(RunProcess({"timeout", "10", "wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"}).exitCode, 0);
    Box restored;
    EXPECT_TRUE(WaitFor([&] { return (restored = Geometry()) == opened && !Maximized(); }))
        << "restored to " << restored.x << "," << restored.y << " " << restored.width << "x" << restored.height
        << ", opened at " << opened.x << "," << opened.y << " " << opened.width << "x" << opened.height;
    Shot("wm_3_restored");
    Menu(22, 0);                    // Проект / Выход
    AnswerBox("^Предупреждение$");  // Yes to quitting
    EXPECT_EQ(program.WaitExit(), 0);
}

// The crossings page's splitter stands between the crossing list and the structure list. A real drag of 60
// pixels to the right shows the drag line under the pointer as it goes (black squares of the inverted
// checker over the structure list's white), and on release the crossing list is 60 pixels wider and the
// structure list 60 narrower (their white areas on a row of the screen below their rows).
TEST_F(KelvMainXvfb, TheSplitterBetweenTheListsMovesWithARealDrag) {
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    Program program;
    ASSERT_TRUE(program.Started());
    window = MainWindow();
    Page(3);
    const Box b = Geometry();
    const int y = b.height - 60;  // window coordinates: below the lists' rows, above the status line
    // The runs of white (at least 20 pixels) on the screen's row y, in window coordinates; with black the
    // count of black pixels in [x, x + 4) on rows y and y + 1 (the line's squares).
    auto whiteRuns = [&] {
        const ProcessResult r = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom PIL import ImageGrab\n"
             "x, y, w = map(int, sys.argv[2:5])\n"
             "im = ImageGrab.grab(bbox=(x, y, x + w, y + 1), xdisplay=sys.argv[1]).convert('RGB')\n"
             "run = None\n"
             "for i in range(w + 1):\n"
             "    white = i < w and im.getpixel((i, 0)) == (255, 255, 255)\n"
             "    if white and run is None: run = i\n"
             "    if not white and run is not None:\n"
             "        if i - run >= 20: print(run, i)\n"
             "        run = None\n",
             std::getenv("DISPLAY"), std::to_string(b.x), std::to_string(b.y + y), std::to_string(b.width)});
        std::vector<std::pair<int, int>> runs;
        std::istringstream in(r.out);
        for (int from, to; in >> from >> to;) runs.push_back({from, to});
        return runs;
    };
    auto blackAt = [&](int x) {
        const ProcessResult r = RunProcess(
            {"/usr/bin/python3", "-c",
             "import sys\nfrom PIL import ImageGrab\n"
             "x, y = map(int, sys.argv[2:4])\n"
             "im = ImageGrab.grab(bbox=(x, y, x + 4, y + 2), xdisplay=sys.argv[1]).convert('RGB')\n"
             "print(sum(im.getpixel((i, j)) == (0, 0, 0) for i in range(4) for j in range(2)))\n",
             std::getenv("DISPLAY"), std::to_string(b.x + x), std::to_string(b.y + y)});
        return std::atoi(r.out.c_str());
    };
    const std::vector<std::pair<int, int>> before = whiteRuns();
    ASSERT_EQ(before.size(), 2u) << "the two lists were not found on the row";
    // The structure list's white starts past its sunken frame (2 pixels) and its panel's raised edge (1):
    // the splitter's 4 pixels end there, so its middle is 5 pixels before. (The crossing list ends in its
    // scroll bar.)
    const int splitter = before[1].first - 5;
    auto move = [&](int x) { Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}); };
    move(splitter);
    Xdo({"mousedown", "1"});
    for (int step : {30, 60}) {
        SCOPED_TRACE(step);
        move(splitter + step);
        EXPECT_TRUE(WaitFor([&] { return blackAt(splitter - 2 + step) > 0; })) << "no line under the pointer";
        if (step == 60) EXPECT_EQ(blackAt(splitter - 2 + 30), 0) << "the line stayed where it was";
    }
    Shot("splitter_dragging");
    Xdo({"mouseup", "1"});
    std::vector<std::pair<int, int>> after;
    EXPECT_TRUE(WaitFor([&] {
        after = whiteRuns();
        return after.size() == 2 && after[0] != before[0];
    }));
    Shot("splitter_dragged");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].first, before[0].first);
    EXPECT_EQ(after[0].second, before[0].second + 60) << "the crossing list is not 60 pixels wider";
    EXPECT_EQ(after[1].first, before[1].first + 60);
    EXPECT_EQ(after[1].second, before[1].second);
    EXPECT_EQ(blackAt(splitter - 2 + 60), 0) << "the line stayed after the release";
    Menu(22, 0);                    // Проект / Выход
    AnswerBox("^Предупреждение$");  // Yes to quitting
    EXPECT_EQ(program.WaitExit(), 0);
}

// Under a window manager, as a user meets it: one click on the menu bar's first title opens its menu (seen),
// a second click on the same title, after a look at the menu (no double click), closes it, and no menu comes
// again. The press that closed the menu went on to the title and opened the menu once more.
TEST_F(KelvMainXvfb, ASecondClickOnTheOpenMenusTitleClosesIt) {
    KV_REQUIRE_PROGRAM("openbox");
    KV_REQUIRE_PROGRAM("wmctrl");
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    kvqt::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
    Program program;
    ASSERT_TRUE(program.Started());
    window = MainWindow();
    const std::vector<std::string> before = Visible();
    Click(22, 9);  // Проект
    const std::string menu = WaitNew(before);
    ASSERT_FALSE(menu.empty()) << "the first click opened no menu";
    Shot("menu_title_open");
    std::this_thread::sleep_for(1s);  // a look at the menu: the next click is no double click
    Xdo({"click", "1"});
    WaitGoneId(menu);
    // A menu that opens again does so at once, as the first did.
    bool again = false;
    for (const auto end = std::chrono::steady_clock::now() + 2s; !again && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms))
        again = Visible().size() > before.size();
    EXPECT_FALSE(again) << "the menu opened again";
    Shot("menu_title_clicked_again");
    if (again) Keys({"Escape"});
    Menu(22, 0);                    // Проект / Выход
    AnswerBox("^Предупреждение$");  // Yes to quitting
    EXPECT_EQ(program.WaitExit(), 0);
}

// At 420 pixels the menu bar's items do not fit on one line: the bar wraps, "Помощь" comes first on its
// second line, and its About item opens the About box; the pages start below the bar's two lines.
TEST_F(KelvMainXvfb, ANarrowWindowsMenuBarWrapsAndEveryMenuIsReached) {
    KV_REQUIRE_PYTHON_MODULE("PIL.ImageGrab");
    fs::create_directories(KV_XVFB_ARTEFACTS);
    Program program;
    ASSERT_TRUE(program.Started());
    window = MainWindow();
    Xdo({"windowsize", window, "420", "500"});
    ASSERT_TRUE(WaitFor([&] { return Geometry().width == 420; })) << "the window did not take 420 pixels";
    Shot("narrow_menu_bar");
    const std::string about = MenuDialog(22, 1, 9 + 19);  // Помощь / О программе
    EXPECT_FALSE(about.empty()) << "the second line of the bar opened nothing";
    if (!about.empty()) {  // a click closes it
        Xdo({"mousemove", "--window", about, "200", "200"});
        Xdo({"click", "1"});
        WaitGoneId(about);
    }
    Menu(22, 0);                    // Проект / Выход, on the first line
    AnswerBox("^Предупреждение$");  // Yes to quitting
    EXPECT_EQ(program.WaitExit(), 0);
}

// Settings and data folders that cannot be used do not stop the program: a box tells which folders and why,
// and the main window opens after it. XDG_CONFIG_HOME and XDG_DATA_HOME naming a file; and no HOME nor
// either variable, where the settings are not kept (nothing to tell) and there is no folder for the wire
// catalogue (told), and nothing is made at the root of the file system or where the program was started.
TEST_F(KelvMainXvfb, UnusableFoldersAreToldAndTheMainWindowOpens) {
    const std::string file = dir.File("a-file");
    plat::WriteFileText(file, "not a folder");
    const std::string started = dir.File("started");
    fs::create_directories(started);
    const fs::path before = fs::current_path();
    fs::current_path(started);
    for (const bool noHome : {false, true}) {
        SCOPED_TRACE(noHome ? "no HOME" : "folders naming a file");
        kvtest::ScopedEnv env({{"HOME", noHome ? nullptr : dir.Path().c_str()},
                               {"XDG_CONFIG_HOME", noHome ? nullptr : file.c_str()},
                               {"XDG_DATA_HOME", noHome ? nullptr : file.c_str()}});
        Program program;
        ASSERT_TRUE(program.Started());
        AnswerBox("^Kelvarin$");
        window = MainWindow();
        Menu(22, 0);  // Проект / Выход
        AnswerBox("^Предупреждение$");
        EXPECT_EQ(program.WaitExit(), 0);
    }
    fs::current_path(before);
    EXPECT_EQ(plat::ReadFileText(file), "not a folder");
    EXPECT_TRUE(fs::is_empty(started));
    EXPECT_FALSE(fs::exists("/Orvane"));
}

// A wire catalogue in the data folder that cannot be read does not stop the program: a box tells which file
// and why, the main window opens after it, and the file is left exactly as it was when the program ends. A
// catalogue cut to 188 bytes (three records and five bytes of the fourth), a FIFO (which must not hold the
// start up: nobody ever writes to it) and an empty copy of the shipped catalogue.
TEST_F(KelvMainXvfb, ACatalogueThatCannotBeReadIsToldAndTheMainWindowOpens) {
    const std::string data = share + "/Orvane/Morvel/";
    const std::string catalogue = data + "base_provod.dat";
    struct Case {
        const char* kind;
        std::function<void()> make;
    } cases[] = {
        {"cut to 188 bytes",
         [&] {
             fs::copy_file(SourceFile("crossing/data/base_provod.dat"), catalogue);
             fs::resize_file(catalogue, 188);
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(catalogue.c_str(), 0644), 0); }},
        {"an empty copy", [&] { plat::WriteFileText(catalogue, ""); }},
    };
    // What is under the catalogue's name: its type and, for a file, its bytes and time.
    const auto state = [&] {
        const fs::file_status st = fs::symlink_status(catalogue);
        std::string out = std::to_string(static_cast<int>(st.type()));
        if (fs::is_regular_file(st))
            out += " " + plat::ReadFileText(catalogue) + " " +
                   std::to_string(fs::last_write_time(catalogue).time_since_epoch().count());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(share);
        fs::create_directories(data);
        c.make();
        const std::string before = state();
        Program program;
        ASSERT_TRUE(program.Started());
        AnswerBox("^Kelvarin$");  // the catalogue's file and why it cannot be read
        window = MainWindow();
        Menu(22, 0);  // Проект / Выход
        AnswerBox("^Предупреждение$");
        EXPECT_EQ(program.WaitExit(), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(data), {}), 1) << "nothing is made beside the catalogue";
    }
}

// Another process that holds the settings store's lock for a minute (a stopped writer) holds up no start:
// with the settings stored the main window comes up without a word; on a first start, which has values to
// store, a box names the locked store after a few seconds and the main window comes up after it. Each
// within 15 s, while the lock is still held.
TEST_F(KelvMainXvfb, ASettingsLockHeldElsewhereHoldsUpNoStart) {
    const std::string folder = config + "/orvane";
    const std::string store = folder + "/registry.ini";
    fs::create_directories(folder);
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "settings stored" : "first start");
        fs::remove(store);
        if (stored) plat::WriteFileText(store, "[Software\\\\Orvane\\\\Morvel\\\\Param]\nLanguage=s:1\nUnits=s:0\n");
        kvtest::FolderLockHolder holder(folder, 60);
        ASSERT_TRUE(holder.Holding());
        Program program;
        ASSERT_TRUE(program.Started());
        if (!stored) AnswerBox("^Kelvarin$");
        EXPECT_TRUE(WaitFor([&] { return !ShownNamed("^Kelvarin - ").empty(); })) << "no main window";
        EXPECT_TRUE(ShownNamed("^Kelvarin$").empty()) << "a box came up";
        window = MainWindow();
        Menu(22, 0);  // Проект / Выход
        AnswerBox("^Предупреждение$");
        EXPECT_EQ(program.WaitExit(), 0);
        EXPECT_TRUE(holder.Release()) << "the start waited for the lock as long as it was held";
        EXPECT_EQ(fs::exists(store), stored);
    }
}

}  // namespace
