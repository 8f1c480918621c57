// The real Tarvel under a private Xvfb, driven by real X input (xdotool): spans typed into the grid, the
// calculation, the question on a row Save would leave out (No goes back, Yes goes on), the span list saved
// through the save dialog, cleared and opened again, and the program
// ended from its toolbar; the shipped program calculating with the test switches set; then, in Tarvel's
// test build, faults forced by its test-only switch (a null write before the calculation's handler, an
// exception nobody catches in a worker thread, a hung GUI thread): the bug-report library's dialog comes up,
// the report names the faulting function and line and reaches a loopback mail relay
// (tools/peers/smtp_peer.py, aiosmtpd), and after the dialog's restart the program runs again. Screenshots
// are kept in the build tree (KV_SCREENS_DIR) for review by eye.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/test_support/xvfb_env.h"
#include "tools/testsupport/testsupport.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

kvtest::ProcessResult Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return kvtest::RunProcess(args);
}

// A child process with extra environment variables; killed when it is still running at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipeOut = false) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        for (const std::string& x : extraEnv) {
            const std::string key = x.substr(0, x.find('=') + 1);
            std::erase_if(env, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
            env.push_back(x);
        }
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        int in[2] = {-1, -1}, out[2] = {-1, -1};
        if (pipeOut) {
            if (pipe(in) != 0 || pipe(out) != 0) return;
            posix_spawn_file_actions_adddup2(&fa, in[0], 0);
            posix_spawn_file_actions_adddup2(&fa, out[1], 1);
            posix_spawn_file_actions_addclose(&fa, in[1]);
            posix_spawn_file_actions_addclose(&fa, out[0]);
        }
        if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        if (pipeOut) {
            close(in[0]);
            close(out[1]);
            stdin_ = in[1];
            stdout_ = fdopen(out[0], "r");
        }
    }
    ~Child() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0 && !Ended(2s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (stdout_) fclose(stdout_);
    }
    pid_t Pid() const { return pid_; }
    // True when the process has ended (within the time).
    bool Ended(std::chrono::milliseconds limit) {
        if (ended_) return true;
        return WaitFor(
            [&] {
                if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
                return ended_;
            },
            limit);
    }
    int ExitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    std::string ReadLine() {
        char line[512];
        return stdout_ && fgets(line, sizeof line, stdout_) ? std::string(line) : std::string();
    }
    void WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        if (stdin_ >= 0 && write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            close(stdin_);
            stdin_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    int stdin_ = -1;
    FILE* stdout_ = nullptr;
};

// Python's PIL reads the display for the test, started once (its start-up takes seconds on a loaded
// machine): "save FILE" keeps a screenshot, "look X Y W H" answers a digest of that rectangle's pixels and
// the number of its colours (257 for more than 256), "pixel X Y" the red, green and blue of one pixel.
Child& ScreenReader() {
    static Child reader({KV_ORACLE_PYTHON, "-c",
                         "import hashlib, os, sys\nfrom PIL import ImageGrab\n"
                         "for line in sys.stdin:\n"
                         "    word = line.split()\n"
                         "    if word[0] == 'save':\n"
                         "        ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save(line[5:].rstrip('\\n'))\n"
                         "        print('saved', flush=True)\n"
                         "    elif word[0] == 'pixel':\n"
                         "        x, y = map(int, word[1:3])\n"
                         "        im = ImageGrab.grab(bbox=(x, y, x + 1, y + 1), xdisplay=os.environ['DISPLAY'])\n"
                         "        print(*im.convert('RGB').getpixel((0, 0)), flush=True)\n"
                         "    else:\n"
                         "        x, y, w, h = map(int, word[1:5])\n"
                         "        im = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=os.environ['DISPLAY'])\n"
                         "        colours = im.getcolors(256)\n"
                         "        print(hashlib.md5(im.tobytes()).hexdigest(), len(colours) if colours else 257,\n"
                         "              flush=True)\n"},
                        {}, true);
    return reader;
}

// The first visible window whose name matches the pattern (of the process, when given); "" when none.
// xdotool's search joins its criteria with "or" unless told --all: without it, any window of the process
// (the main window) would match a dialog's name.
std::string FindWindow(const std::string& pattern, pid_t pid = 0) {
    std::vector<std::string> args = {"search", "--onlyvisible"};
    if (pid > 0) args.insert(args.end(), {"--all", "--pid", std::to_string(pid)});
    args.insert(args.end(), {"--name", pattern});
    const auto r = Xdo(args);
    std::istringstream in(r.out);
    std::string id;
    in >> id;
    return id;
}

std::vector<std::string> Windows(const std::string& pattern) {
    std::istringstream in(Xdo({"search", "--onlyvisible", "--name", pattern}).out);
    std::vector<std::string> ids;
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

std::string WaitWindow(const std::string& pattern, pid_t pid = 0, std::chrono::milliseconds limit = 20s) {
    std::string id;
    WaitFor([&] { return !(id = FindWindow(pattern, pid)).empty(); }, limit);
    return id;
}

// The visible windows of a process (one criterion, so no "or" to mind). xdotool cannot match Cyrillic
// names: the program's own dialogs are found as its windows other than the main window.
std::vector<std::string> WindowsOf(pid_t pid) {
    std::istringstream in(Xdo({"search", "--onlyvisible", "--pid", std::to_string(pid)}).out);
    std::vector<std::string> ids;
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

// A visible window of the process other than the one given; "" when none came within the time.
std::string WaitOtherWindow(pid_t pid, const std::string& except, std::chrono::milliseconds limit = 20s) {
    std::string found;
    WaitFor([&] {
        for (const std::string& id : WindowsOf(pid))
            if (id != except) found = id;
        return !found.empty();
    }, limit);
    return found;
}

// A window X lets a window manager place and that can take the keyboard, as the program's boxes and dialogs
// are; its popups (menus, hints, a file dialog's completion list) bypass the window manager.
bool Managed(const std::string& window) {
    return kvtest::RunProcess({"xwininfo", "-id", window}).out.find("Override Redirect State: no") != std::string::npos;
}

// A box or dialog of the process: a visible window other than the one given that is no popup. A popup of
// the program may be up beside it (a hint the pointer called up, a list closing), and being the last
// window of the process found does not make it the dialog.
std::string WaitDialog(pid_t pid, const std::string& except, std::chrono::milliseconds limit = 20s) {
    std::string found;
    WaitFor([&] {
        for (const std::string& id : WindowsOf(pid))
            if (id != except && Managed(id)) found = id;
        return !found.empty();
    }, limit);
    return found;
}

bool WaitGone(const std::string& window, pid_t pid, std::chrono::milliseconds limit = 20s) {
    return WaitFor([&] {
        const auto ids = WindowsOf(pid);
        return std::find(ids.begin(), ids.end(), window) == ids.end();
    }, limit);
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

Rect Geometry(const std::string& window) {
    Rect r;
    std::istringstream in(Xdo({"getwindowgeometry", "--shell", window}).out);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") r.x = value;
        if (key == "Y") r.y = value;
        if (key == "WIDTH") r.width = value;
        if (key == "HEIGHT") r.height = value;
    }
    return r;
}

// What the screen shows in a rectangle, as Python's PIL reads it from the display: a digest of the pixels
// and the number of colours (one colour: nothing drawn there yet).
struct Pixels {
    std::string digest;
    int colours = 0;
};

Pixels ReadPixels(const Rect& r) {
    ScreenReader().WriteLine("look " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                             std::to_string(std::max(1, r.width)) + " " + std::to_string(std::max(1, r.height)));
    Pixels p;
    std::istringstream(ScreenReader().ReadLine()) >> p.digest >> p.colours;
    return p;
}

// The red, green and blue of a pixel of the screen, as "r g b".
std::string PixelAt(int x, int y) {
    ScreenReader().WriteLine("pixel " + std::to_string(x) + " " + std::to_string(y));
    std::string line = ScreenReader().ReadLine();
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

// The window is drawn: its pixels held more than one colour at two looks in a row (a window mapped but
// not yet painted shows one; the look is not asked to stay the same, as a text caret blinks).
bool WaitPainted(const std::string& window, std::chrono::milliseconds limit = 20s) {
    int drawn = 0;
    return WaitFor([&] {
        drawn = ReadPixels(Geometry(window)).colours > 1 ? drawn + 1 : 0;
        return drawn >= 2;
    }, limit);
}

// Gives the window the keyboard (there is no window manager to do it) and waits until it has it, so that
// typed text goes to it and not to the window under it.
bool WaitFocused(const std::string& window, std::chrono::milliseconds limit = 10s) {
    Xdo({"windowfocus", "--sync", window});
    return WaitFor([&] {
        std::istringstream in(Xdo({"getwindowfocus"}).out);
        std::string id;
        in >> id;
        return id == window;
    }, limit);
}

// Who has the keyboard and which windows of the process are up, with their names and places: what a
// failed wait for a window or for the focus is told with.
std::string WindowsSeen(pid_t pid) {
    auto name = [](const std::string& id) {
        std::string n = Xdo({"getwindowname", id}).out;
        while (!n.empty() && (n.back() == '\n' || n.back() == '\r')) n.pop_back();
        return n;
    };
    std::istringstream focus(Xdo({"getwindowfocus"}).out);
    std::string focused;
    focus >> focused;
    std::string text = "focus " + focused + " \"" + name(focused) + "\"; windows:";
    for (const std::string& id : WindowsOf(pid)) {
        const Rect r = Geometry(id);
        text += " " + id + " \"" + name(id) + "\" " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                std::to_string(r.x) + "+" + std::to_string(r.y);
        if (!Managed(id)) text += " popup";
    }
    return text;
}

// Clicks, keys and text need no pause after them: the X server hands them to the program in order, and
// the program handles them in that order. Where a step opens or closes a window, or changes a file, the
// test waits for that.

// The pointer is moved and the click comes once the server shows it there (xdotool's own --sync waits
// for the pointer to leave where it was, which a move to the same place never does).
void ClickScreen(int x, int y) {
    Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    WaitFor([&] {
        const std::string at = Xdo({"getmouselocation", "--shell"}).out;
        return at.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
               at.find("Y=" + std::to_string(y) + "\n") != std::string::npos;
    }, 5s);
    Xdo({"click", "1"});
}

void ClickAt(const std::string& window, int x, int y) {
    const Rect r = Geometry(window);
    ClickScreen(r.x + x, r.y + y);
}

void TypeText(const std::string& text) { Xdo({"type", "--delay", "60", text}); }

void Key(const std::string& key) { Xdo({"key", key}); }

void Screenshot(const std::string& name) {
    std::filesystem::create_directories(KV_SCREENS_DIR);
    ScreenReader().WriteLine("save " + std::string(KV_SCREENS_DIR) + "/" + name + ".png");
    ScreenReader().ReadLine();
}

// Where things are in Tarvel's window: its client area starts under the menu bar (19 pixels).
constexpr int kMenu = 19;
constexpr int kGridX = 100;
int RowY(int row) { return kMenu + 62 + 1 + row * 21 + 10; }
constexpr int kCalcX = 318, kCalcY = kMenu + 138;
// The toolbar's buttons take the width of their (Russian) captions: clear, open, save, calculate, About,
// help, exit.
int ToolX(int index) { constexpr int x[] = {32, 88, 148, 213, 280, 347, 403}; return x[index]; }
constexpr int kToolY = kMenu + 15;

// Tarvel's main window once it is drawn; empty, with the reason added as a failure, when it did not come up
// or was not drawn.
std::string DrawnMainWindow(pid_t pid) {
    const std::string w = WaitWindow("^Tarvel - ", pid);
    if (w.empty()) {
        ADD_FAILURE() << "the main window did not come up";
        return {};
    }
    if (!WaitPainted(w)) {
        ADD_FAILURE() << "the main window was not drawn";
        return {};
    }
    return w;
}

// A span of 100 typed into the grid's first row, then Calculate (where the test build's forced fault fires).
void CalculateASpan(const std::string& w) {
    ClickAt(w, kGridX, RowY(0));
    TypeText("100");
    ClickAt(w, kCalcX, kCalcY);
}

class TarvelXvfb : public ::testing::Test {
protected:
    std::vector<std::string> Env() const {
        return {"XDG_CONFIG_HOME=" + dir.Path() + "/config", "XDG_DATA_HOME=" + dir.Path() + "/data",
                "TMPDIR=" + dir.Path() + "/tmp", "HOME=" + dir.Path()};
    }
    void SetUp() override {
        for (const char* sub : {"config", "data", "tmp"}) std::filesystem::create_directories(dir.Path() + "/" + sub);
    }
    kvtest::TempDir dir;
};

TEST_F(TarvelXvfb, SpansTypedCalculatedSavedAndOpenedAgainByRealInput) {
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(WaitFocused(w));
    ClickAt(w, kGridX, RowY(0));
    TypeText("100");
    Key("Down");
    TypeText(" 150 ");
    Key("Down");
    TypeText("1,5");
    Key("Down");
    TypeText("300");  // still being typed when Calculate and Save are pressed
    ClickAt(w, kCalcX, kCalcY);
    // The row of "1,5" is left out, and a box says so.
    const std::string leftOut = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(leftOut.empty()) << "no box on the row left out";
    ASSERT_TRUE(WaitPainted(leftOut) && WaitFocused(leftOut)) << "the box did not take the keyboard";
    Key("Return");
    ASSERT_TRUE(WaitGone(leftOut, tarvel.Pid())) << "the box stayed";
    WaitPainted(w);
    Screenshot("tarvel_calculated");

    const std::string first = dir.Path() + "/spans.txt";
    // The row of "1,5" would not be saved: Save asks first. Its default, No, goes back to the list (the
    // next Save asks again, no file dialog came between); Yes (Shift+Tab onto it, then Enter) saves the
    // other rows. The pointer leaves the toolbar at once, so no hint of the button stands beside the box.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        ClickAt(w, ToolX(2), kToolY);
        const Rect r = Geometry(w);
        Xdo({"mousemove", std::to_string(r.x + kGridX), std::to_string(r.y + RowY(20))});
        const std::string question = WaitDialog(tarvel.Pid(), w);
        ASSERT_FALSE(question.empty()) << "no question on the row left out";
        ASSERT_TRUE(WaitPainted(question) && WaitFocused(question)) << "the question did not take the keyboard: " << WindowsSeen(tarvel.Pid());
        Screenshot(std::string("tarvel_save_question_") + (yes ? "yes" : "no"));
        if (yes) Key("shift+Tab");
        Key("Return");
        ASSERT_TRUE(WaitGone(question, tarvel.Pid())) << "the question stayed";
        if (!yes) EXPECT_FALSE(std::filesystem::exists(first));
    }
    const std::string save = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(save.empty()) << "the save dialog did not come up";
    ASSERT_TRUE(WaitPainted(save) && WaitFocused(save)) << "the save dialog did not take the keyboard: " << WindowsSeen(tarvel.Pid());
    TypeText(first);
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(first); }, 10s));
    ASSERT_TRUE(WaitGone(save, tarvel.Pid())) << "the save dialog stayed";
    EXPECT_EQ(ReadBytes(first), "100\r\n 150 \r\n300\r\n");

    // Cleared, then the list opened again and saved under another name: the same bytes.
    ClickAt(w, ToolX(0), kToolY);
    ClickAt(w, ToolX(1), kToolY);
    const std::string open = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(open.empty()) << "the open dialog did not come up";
    ASSERT_TRUE(WaitPainted(open) && WaitFocused(open)) << "the open dialog did not take the keyboard: " << WindowsSeen(tarvel.Pid());
    TypeText(first);
    Key("Return");
    // The list is read and the grid filled by the handler that ran the dialog, before it takes the
    // next input.
    ASSERT_TRUE(WaitGone(open, tarvel.Pid())) << "the open dialog stayed";
    ClickAt(w, kCalcX, kCalcY);
    WaitPainted(w);
    Screenshot("tarvel_reopened");
    const std::string second = dir.Path() + "/again.txt";
    ClickAt(w, ToolX(2), kToolY);
    const std::string saveAgain = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(saveAgain.empty()) << "the save dialog did not come up";
    ASSERT_TRUE(WaitPainted(saveAgain) && WaitFocused(saveAgain)) << "the save dialog did not take the keyboard: " << WindowsSeen(tarvel.Pid());
    TypeText(second);
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(second); }, 10s));
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));

    // Exit from the toolbar ends the program without a question.
    ClickAt(w, ToolX(6), kToolY);
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// The text the program put on the clipboard by the keys given (its Ctrl+C), as another program reads it
// (xsel, from the X selection's owner). "" when nothing came within 10 s.
std::string CopiedBy(const std::vector<std::string>& keys) {
    kvtest::RunProcess({"timeout", "10", "xsel", "--clipboard", "--clear"});
    for (const std::string& key : keys) Key(key);
    std::string text;
    WaitFor([&] { return !(text = kvtest::RunProcess({"timeout", "10", "xsel", "--clipboard", "--output"}).out).empty(); },
            10s);
    return text;
}

// What a read-only box of the window shows, copied from it as a user would: a click into it, the whole
// line selected, Ctrl+C.
std::string BoxText(const std::string& w, int x, int y) {
    ClickAt(w, x, y);
    return CopiedBy({"End", "shift+Home", "ctrl+c"});
}
constexpr int kResultY = kMenu + 198 + 11, kSumY = kMenu + 258 + 11, kBoxX = 318;

// Spans typed as an engineer types them, right after the start and with nothing clicked: a number and
// Enter, three times. Each lands in its own row from the first on, and the calculation takes all three:
// sqrt((100^3 + 200^3 + 300^3) / 600) = sqrt(60 000) = 244.95 and the sum 600.00 (by hand). Then rows
// 100, 75,5 and -50: a box on the rows left out comes after the calculation, and the results are those of
// the one span. The results are read as a user copies them out of their boxes.
TEST_F(TarvelXvfb, SpansTypedWithEnterAreEachTakenAndRowsLeftOutAreSaid) {
    KV_REQUIRE_PROGRAM("xsel");
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(WaitFocused(w));
    for (const char* span : {"100", "200", "300"}) {
        TypeText(span);
        Key("Return");
    }
    ClickAt(w, kCalcX, kCalcY);
    WaitPainted(w);
    Screenshot("tarvel_typed_with_enter");
    EXPECT_EQ(BoxText(w, kBoxX, kResultY), "244.95");
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "600.00");
    EXPECT_EQ(WindowsOf(tarvel.Pid()), std::vector<std::string>{w}) << "a box came up";

    ClickAt(w, ToolX(0), kToolY);  // Clear
    ClickAt(w, kGridX, RowY(0));
    for (const char* text : {"100", "75,5", "-50"}) {
        // xdotool would take a text starting with "-" for an option: the sign is its own key.
        if (text[0] == '-') Key("minus");
        TypeText(text[0] == '-' ? text + 1 : text);
        Key("Return");
    }
    ClickAt(w, kCalcX, kCalcY);
    const std::string box = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(box.empty()) << "no box on the rows left out";
    ASSERT_TRUE(WaitPainted(box) && WaitFocused(box));
    Screenshot("tarvel_rows_left_out");
    // The box is the program's, titled with its name; what it says is looked at in the screenshot (and
    // checked word for word by the window's own tests).
    EXPECT_EQ(Xdo({"getwindowname", box}).out, "Tarvel\n");
    Key("Return");
    ASSERT_TRUE(WaitGone(box, tarvel.Pid())) << "the box stayed";
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "100.00");
    EXPECT_EQ(BoxText(w, kBoxX, kResultY), "100.00");

    ClickAt(w, ToolX(6), kToolY);  // Exit
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// The menu bar's first menu opened and closed by a click on a blank part of the form: the click after it
// is not lost. Spans 100 and 200 typed, then one click on Calculate gives the sum 300.00 (by hand). The click
// that closed the menu reached the form as a press alone, which kept the capture: the Calculate click went
// to the form.
TEST_F(TarvelXvfb, TheClickAfterAMenuClosedByAClickOnTheFormIsNotLost) {
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(WaitFocused(w));
    for (const char* span : {"100", "200"}) {
        TypeText(span);
        Key("Return");
    }
    ClickAt(w, 15, 9);  // the bar's first item
    const std::string menu = WaitOtherWindow(tarvel.Pid(), w);
    ASSERT_FALSE(menu.empty()) << "the menu did not come up";
    Screenshot("tarvel_menu_open");
    ClickAt(w, kBoxX, kMenu + 400);  // right of the grid, below the sum: nothing there
    ASSERT_TRUE(WaitGone(menu, tarvel.Pid())) << "the menu stayed";
    ClickAt(w, kCalcX, kCalcY);
    WaitPainted(w);
    Screenshot("tarvel_menu_closed_calculated");
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "300.00") << "the click on Calculate was lost";
    EXPECT_EQ(BoxText(w, kBoxX, kResultY), "173.21");  // sqrt((100^3 + 200^3) / 300) = sqrt(30 000), by hand
    ClickAt(w, ToolX(6), kToolY);  // Exit
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// A column "120 / 135.5 / 98" copied in another program (xsel holds it) and pasted into the first row's
// editor with Ctrl+V, then Enter: three spans, never the joined number 120135.598. The sum 353.50 and the
// equivalent span sqrt((120^3 + 135.5^3 + 98^3) / 353.5) = 120.78, by hand.
TEST_F(TarvelXvfb, AColumnPastedIntoARowsEditorFillsARowPerLine) {
    KV_REQUIRE_PROGRAM("xsel");
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(WaitFocused(w));
    ASSERT_EQ(kvtest::RunProcess({"sh", "-c", "printf '120\\r\\n135.5\\r\\n98\\r\\n' | xsel --clipboard --input >/dev/null 2>&1"})
                  .exitCode,
              0);
    ClickAt(w, kGridX, RowY(0));
    TypeText("7");  // the first row's editor is open
    Key("ctrl+v");
    Key("Return");
    ClickAt(w, kCalcX, kCalcY);
    WaitPainted(w);
    Screenshot("tarvel_column_pasted");
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "353.50");
    EXPECT_EQ(BoxText(w, kBoxX, kResultY), "120.78");
    EXPECT_EQ(WindowsOf(tarvel.Pid()), std::vector<std::string>{w}) << "a box came up";
    ClickAt(w, ToolX(6), kToolY);  // Exit
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// The list and its file agree. A column of 4,500 spans (1 .. 4500) copied in another program and pasted
// into the first row fills the list's 4000 rows, and a box says the rest was left out; Calculate gives the
// sum of 1 .. 4000, 4000 * 4001 / 2 = 8 002 000 (by hand), Save writes those 4000, and the file opened
// again gives the same sum. (Open of a longer file and its box are checked in span_window_test.)
TEST_F(TarvelXvfb, ALongColumnStopsAtTheListsLastRowAndSaysSo) {
    KV_REQUIRE_PROGRAM("xsel");
    std::string column;
    for (int i = 1; i <= 4500; ++i) column += std::to_string(i) + "\r\n";
    const std::string copied = dir.Path() + "/column.txt";
    {
        std::ofstream out(copied, std::ios::binary);
        out << column;
    }
    ASSERT_EQ(kvtest::RunProcess({"sh", "-c", "xsel --clipboard --input <'" + copied + "' >/dev/null 2>&1"}).exitCode, 0);
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    ASSERT_TRUE(WaitFocused(w));
    // A file dialog of the program, given a path and Enter.
    auto fileDialog = [&](int tool, const std::string& path) {
        ClickAt(w, ToolX(tool), kToolY);
        const std::string dialog = WaitDialog(tarvel.Pid(), w);
        if (dialog.empty() || !WaitPainted(dialog) || !WaitFocused(dialog)) {
            ADD_FAILURE() << "the file dialog did not take the keyboard: " << WindowsSeen(tarvel.Pid());
            return false;
        }
        TypeText(path);
        Key("Return");
        return WaitGone(dialog, tarvel.Pid());
    };

    ClickAt(w, kGridX, RowY(0));
    Key("ctrl+v");
    const std::string box = WaitDialog(tarvel.Pid(), w);
    ASSERT_FALSE(box.empty()) << "no box on the lines left out";
    ASSERT_TRUE(WaitPainted(box) && WaitFocused(box)) << "the box did not take the keyboard: " << WindowsSeen(tarvel.Pid());
    Screenshot("tarvel_paste_past_the_end");
    Key("Return");
    ASSERT_TRUE(WaitGone(box, tarvel.Pid())) << "the box stayed";
    ClickAt(w, kCalcX, kCalcY);
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "8002000.00");
    const std::string saved = dir.Path() + "/saved.txt";
    ASSERT_TRUE(fileDialog(2, saved)) << "the save dialog";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(saved); }, 10s));
    EXPECT_EQ(ReadBytes(saved), column.substr(0, column.find("4001")));

    ClickAt(w, ToolX(0), kToolY);  // Clear
    ASSERT_TRUE(fileDialog(1, saved)) << "the open dialog";
    ClickAt(w, kCalcX, kCalcY);
    EXPECT_EQ(BoxText(w, kBoxX, kSumY), "8002000.00");
    EXPECT_EQ(WindowsOf(tarvel.Pid()), std::vector<std::string>{w}) << "a box came up";
    ClickAt(w, ToolX(6), kToolY);  // Exit
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// Settings and data folders that cannot be used do not stop the program: with XDG_CONFIG_HOME and
// XDG_DATA_HOME naming a file a box tells which folder and why, and the main window opens after it; with
// no HOME nor either variable nothing is kept and nothing needs telling, and the main window opens.
TEST_F(TarvelXvfb, UnusableFoldersAreToldAndTheMainWindowOpens) {
    const std::string file = dir.Path() + "/a-file";
    {
        std::ofstream out(file);
        out << "not a folder";
    }
    struct Case {
        const char* label;
        std::vector<std::string> env;
        bool told;
    } cases[] = {
        {"folders naming a file", {"XDG_CONFIG_HOME=" + file, "XDG_DATA_HOME=" + file}, true},
        {"no HOME", {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME="}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> env = Env();
        env.insert(env.end(), c.env.begin(), c.env.end());
        Child tarvel({KV_TARVEL}, env);
        ASSERT_GT(tarvel.Pid(), 0);
        if (c.told) {
            const std::string box = WaitWindow("^Tarvel$", tarvel.Pid());
            ASSERT_FALSE(box.empty()) << "no box came up";
            ASSERT_TRUE(WaitPainted(box) && WaitFocused(box));
            EXPECT_TRUE(FindWindow("^Tarvel - ", tarvel.Pid()).empty()) << "the main window came before the box";
            Key("Return");
            ASSERT_TRUE(WaitGone(box, tarvel.Pid()));
        }
        const std::string w = DrawnMainWindow(tarvel.Pid());
        ASSERT_FALSE(w.empty());
        ClickAt(w, ToolX(6), kToolY);
        ASSERT_TRUE(tarvel.Ended(10s));
        EXPECT_EQ(tarvel.ExitCode(), 0);
    }
    EXPECT_EQ(ReadBytes(file), "not a folder");
}

// Another process that holds the settings store's lock for a minute (a stopped writer) holds up no start:
// with the settings stored the main window comes up without a word; on a first start, which has values to
// store, a box names the locked store after a few seconds and the main window comes up after it. Each
// within 15 s, while the lock is still held.
TEST_F(TarvelXvfb, ASettingsLockHeldElsewhereHoldsUpNoStart) {
    const std::string folder = dir.Path() + "/config/orvane";
    const std::string store = folder + "/registry.ini";
    std::filesystem::create_directories(folder);
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "settings stored" : "first start");
        std::filesystem::remove(store);
        if (stored) std::ofstream(store) << "[Software\\\\Orvane\\\\Morvel\\\\Param]\nLanguage=s:1\nUnits=s:0\n";
        kvtest::FolderLockHolder holder(folder, 60);
        ASSERT_TRUE(holder.Holding());
        Child tarvel({KV_TARVEL}, Env());
        ASSERT_GT(tarvel.Pid(), 0);
        if (!stored) {
            const std::string box = WaitWindow("^Tarvel$", tarvel.Pid(), 15s);
            ASSERT_FALSE(box.empty()) << "no box came up";
            ASSERT_TRUE(WaitPainted(box) && WaitFocused(box));
            Key("Return");
            ASSERT_TRUE(WaitGone(box, tarvel.Pid()));
        }
        const std::string w = WaitWindow("^Tarvel - ", tarvel.Pid(), 15s);
        ASSERT_FALSE(w.empty()) << "no main window";
        EXPECT_TRUE(FindWindow("^Tarvel$", tarvel.Pid()).empty()) << "a box came up";
        ASSERT_TRUE(WaitPainted(w));
        ClickAt(w, ToolX(6), kToolY);
        ASSERT_TRUE(tarvel.Ended(10s));
        EXPECT_EQ(tarvel.ExitCode(), 0);
        EXPECT_TRUE(holder.Release()) << "the start waited for the lock as long as it was held";
        EXPECT_EQ(std::filesystem::exists(store), stored);
    }
}

// A resize from outside the program (xdotool here, as there is no window manager; a window manager's
// frame would do the same) reaches it: the window is painted over its whole new size, the strips it grew
// by showing the form's face, not the black of a widget that shows only its old rectangle.
TEST_F(TarvelXvfb, AWindowResizedFromOutsideIsPaintedWhole) {
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    const Rect opened = Geometry(w);
    // Made smaller first, then grown back to the size it opened with (which the screen holds whole).
    auto resize = [&](int width, int height) {
        Xdo({"windowsize", w, std::to_string(width), std::to_string(height)});
        return WaitFor([&] {
            const Rect r = Geometry(w);
            return r.width == width && r.height == height;
        }, 10s);
    };
    ASSERT_TRUE(resize(opened.width - 160, opened.height - 90)) << "the window did not take the smaller size";
    ASSERT_TRUE(resize(opened.width, opened.height)) << "the window did not grow again";
    // The form's face (clBtnFace) in the strip right of the smaller width, the one below the smaller
    // height and their corner, where no control lies.
    const std::string face = "212 208 200";
    const int right = opened.x + opened.width, bottom = opened.y + opened.height;
    const std::pair<int, int> points[] = {{right - 10, opened.y + 40}, {opened.x + 230, bottom - 10}, {right - 10, bottom - 10}};
    const bool painted = WaitFor([&] {
        for (const auto& [x, y] : points)
            if (PixelAt(x, y) != face) return false;
        return true;
    }, 10s);
    Screenshot("tarvel_resized");
    for (const auto& [x, y] : points) EXPECT_EQ(PixelAt(x, y), face) << "at " << x - opened.x << "," << y - opened.y;
    EXPECT_TRUE(painted);
    ClickAt(w, ToolX(6), kToolY);  // Exit
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// A window manager's maximize (what its title-bar button asks, asked here by wmctrl) is the program's: the
// window is still maximized once the program has painted its new size, and restore gives back the
// rectangle the window had.
TEST_F(TarvelXvfb, AWindowManagersMaximizeAndRestoreAreKept) {
    KV_REQUIRE_PROGRAM("openbox");
    KV_REQUIRE_PROGRAM("wmctrl");
    KV_REQUIRE_PROGRAM("xprop");
    kvqt::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    auto maximized = [&] {
        const std::string state = kvtest::RunProcess({"timeout", "10", "xprop", "-id", w, "_NET_WM_STATE"}).out;
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    };
    const Rect opened = Geometry(w);
    ASSERT_FALSE(maximized());

    ASSERT_EQ(kvtest::RunProcess({"timeout", "10", "wmctrl", "-i", "-r", w, "-b", "add,maximized_vert,maximized_horz"}).exitCode, 0);
    EXPECT_TRUE(WaitFor([&] { return maximized() && Geometry(w).width > opened.width; }, 10s)) << "not maximized";
    // The form's face at the right end of the grown window: the program has followed the new size.
    const Rect big = Geometry(w);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(big.x + big.width - 10, big.y + 40) == "212 208 200"; }, 10s));
    Screenshot("tarvel_maximized");
    EXPECT_TRUE(maximized()) << "the maximized state was taken back";

    ASSERT_EQ(kvtest::RunProcess({"timeout", "10", "wmctrl", "-i", "-r", w, "-b", "remove,maximized_vert,maximized_horz"}).exitCode, 0);
    Rect restored;
    EXPECT_TRUE(WaitFor([&] {
        restored = Geometry(w);
        return restored.x == opened.x && restored.y == opened.y && restored.width == opened.width &&
               restored.height == opened.height && !maximized();
    }, 10s)) << "restored to " << restored.x << "," << restored.y << " " << restored.width << "x" << restored.height
             << ", opened at " << opened.x << "," << opened.y << " " << opened.width << "x" << opened.height;
    // Exit, at a point of the window: xdotool's window position counts the frame's offset in once more.
    Xdo({"mousemove", "--window", w, std::to_string(ToolX(6)), std::to_string(kToolY)});
    Xdo({"click", "1"});
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// Under a window manager, as a user meets it: one click on the menu bar's first title opens its menu (seen),
// a second click on the same title, after a look at the menu (no double click), closes it, and no menu comes
// again. The press that closed the menu went on to the title and opened the menu once more.
TEST_F(TarvelXvfb, ASecondClickOnTheOpenMenusTitleClosesIt) {
    KV_REQUIRE_PROGRAM("openbox");
    KV_REQUIRE_PROGRAM("wmctrl");
    kvqt::WindowManager manager;
    ASSERT_TRUE(manager.Running()) << "openbox did not manage the display";
    Child tarvel({KV_TARVEL}, Env());
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    // Points of the window through --window: xdotool's window position counts the frame's offset in once more.
    Xdo({"mousemove", "--window", w, "15", "9"});  // the bar's first title
    Xdo({"click", "1"});
    const std::string menu = WaitOtherWindow(tarvel.Pid(), w);
    ASSERT_FALSE(menu.empty()) << "the first click opened no menu";
    Screenshot("tarvel_menu_title_open");
    std::this_thread::sleep_for(1s);  // a look at the menu: the next click is no double click
    Xdo({"click", "1"});
    ASSERT_TRUE(WaitGone(menu, tarvel.Pid(), 5s)) << "the second click left the menu open";
    // A menu that opens again does so at once, as the first did.
    EXPECT_EQ(WaitOtherWindow(tarvel.Pid(), w, 2s), "") << "the menu opened again";
    Screenshot("tarvel_menu_title_clicked_again");
    for (int i = 0; i < 3 && !WaitOtherWindow(tarvel.Pid(), w, 200ms).empty(); ++i) Key("Escape");
    Xdo({"mousemove", "--window", w, std::to_string(ToolX(6)), std::to_string(kToolY)});  // Exit
    Xdo({"click", "1"});
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

// A mail relay on the loopback interface; the messages it receives land in its spool folder.
class MailRelay {
public:
    // mode: the peer's mode (tools/peers/smtp_peer.py; "relay" takes every message).
    explicit MailRelay(const std::string& spool, const std::string& mode = "relay")
        : spool_(spool),
          peer_({KV_ORACLE_PYTHON, kvtest::SourceFile("tools/peers/smtp_peer.py"), "--spool", spool, "--mode", mode},
                {}, true) {
        std::filesystem::create_directories(spool);
        const std::string line = peer_.ReadLine();
        if (line.rfind("READY ", 0) == 0) port_ = std::stoi(line.substr(6));
    }
    int Port() const { return port_; }
    // The messages received so far (their files).
    std::vector<std::string> Messages() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(spool_))
            if (e.path().extension() != ".env") files.push_back(e.path().string());
        return files;
    }

private:
    std::string spool_;
    Child peer_;
    int port_ = 0;
};

// The text of a received mail as a reader would see it: Python's email parser decodes every part and
// its zipfile module opens the report archive (with the archive's files' texts printed in turn).
// The mailed screenshot is written to picture when one is given.
std::string MailText(const std::string& file, const std::string& picture = "") {
    const auto r = kvtest::RunProcess(
        {KV_ORACLE_PYTHON, "-c",
         "import email, io, sys, zipfile\n"
         "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
         "print('Subject:', m['Subject'])\n"
         "for part in m.walk():\n"
         "    if part.is_multipart(): continue\n"
         "    data = part.get_payload(decode=True) or b''\n"
         "    name = part.get_filename() or ''\n"
         "    print('PART', name)\n"
         "    if data[:2] == b'PK':\n"
         "        z = zipfile.ZipFile(io.BytesIO(data))\n"
         "        for n in z.namelist():\n"
         "            print('FILE', n)\n"
         "            if n.endswith('.png'):\n"
         "                from PIL import Image\n"
         "                im = Image.open(io.BytesIO(z.read(n)))\n"
         "                im.load()\n"
         "                print('PNG', im.format, im.size[0], im.size[1])\n"
         "                if len(sys.argv) > 2 and sys.argv[2]: open(sys.argv[2], 'wb').write(z.read(n))\n"
         "            else:\n"
         "                print(z.read(n).decode('utf-8', 'replace'))\n"
         "    else:\n"
         "        print(data.decode('utf-8', 'replace'))\n",
         file, picture});
    return r.out + r.err;
}

// One thread of gdb's "thread apply all bt": its id and its frames, innermost first, each with its
// address. An inlined frame carries none (0): it shares the address of the physical frame it is inlined in,
// the address-bearing frame just before it.
struct GdbThread {
    pid_t id = 0;
    std::vector<std::pair<std::uint64_t, std::string>> frames;
};

std::vector<GdbThread> GdbThreads(pid_t pid) {
    const auto gdb = kvtest::RunProcess({"gdb", "-nx", "-batch", "-p", std::to_string(pid), "-ex", "thread apply all bt"});
    std::vector<GdbThread> threads;
    const std::regex thread(R"(^Thread \d+ \(.*LWP (\d+)\))");
    const std::regex frame(R"(^#\d+\s+(?:0x([0-9a-f]+) in )?(.*)$)");
    std::istringstream in(gdb.out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, thread)) {
            threads.push_back({static_cast<pid_t>(std::stol(m[1].str())), {}});
        } else if (!threads.empty() && std::regex_search(line, m, frame)) {
            threads.back().frames.emplace_back(m[1].matched ? std::stoull(m[1].str(), nullptr, 16) : 0, m[2].str());
        }
    }
    if (threads.empty()) ADD_FAILURE() << "gdb listed no threads:\n" << gdb.out << gdb.err;
    return threads;
}

// The mapped range of the program's own code.
std::pair<std::uint64_t, std::uint64_t> ProgramRange(pid_t pid) {
    std::uint64_t low = UINT64_MAX, high = 0;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() < 12 || line.compare(line.size() - 12, 12, "/tarvel-test") != 0) continue;
        const auto dash = line.find('-'), blank = line.find(' ');
        low = std::min<std::uint64_t>(low, std::stoull(line.substr(0, dash), nullptr, 16));
        high = std::max<std::uint64_t>(high, std::stoull(line.substr(dash + 1, blank - dash - 1), nullptr, 16));
    }
    return {low, high};
}

// gdb's frames of the hung GUI thread (the process's main thread) from the caller of the hang on, in the
// program's own code: their addresses (the return addresses of the callers' frames), outermost last. Empty,
// with the reason added as a failure, when gdb cannot say.
std::vector<std::uint64_t> GdbFramesBelowTheHang(pid_t pid, const std::vector<GdbThread>& threads) {
    const auto [low, high] = ProgramRange(pid);
    std::vector<std::uint64_t> frames;
    bool below = false;
    for (const GdbThread& t : threads) {
        if (t.id != pid) continue;
        for (const auto& [address, text] : t.frames) {
            below = below || text.find("RunForcedFault") != std::string::npos;
            if (below && address >= low && address < high) frames.push_back(address);
        }
    }
    if (frames.size() < 5) ADD_FAILURE() << "gdb gave no frames below the hang";
    return frames;
}

// gdb's frames of the watchdog thread that reported the hang, from the frame that waits in the dispatch for
// the report to be made on, in every module (the thread's start in the C library included): its id and the
// frames' addresses, outermost last. The frames inside the wait are left out: the waiting thread wakes every
// few milliseconds, so they are not the same at gdb's moment and the report's. Id 0, with the reason added
// as a failure, when gdb cannot say.
std::pair<pid_t, std::vector<std::uint64_t>> GdbWatchdogFrames(const std::vector<GdbThread>& threads) {
    for (const GdbThread& t : threads) {
        const bool watchdog = std::any_of(t.frames.begin(), t.frames.end(), [](const auto& f) {
            return f.second.find("ReportHang") != std::string::npos;
        });
        if (!watchdog) continue;
        std::vector<std::uint64_t> frames;
        std::uint64_t physical = 0;  // the address of the physical frame the current one belongs to
        for (const auto& [address, text] : t.frames) {
            if (address != 0) physical = address;
            if (frames.empty()) {
                if (text.find("DispatchException") != std::string::npos && physical != 0) frames.push_back(physical);
            } else if (address != 0) {
                frames.push_back(address);
            }
        }
        if (frames.size() < 4) break;
        return {t.id, frames};
    }
    ADD_FAILURE() << "gdb showed no watchdog waiting in the dispatch";
    return {0, {}};
}

// Each of gdb's frames is a line of the report's block that starts with the caption, in gdb's order: the
// line of a frame is its call, which ends where the frame's address is.
void ExpectEveryGdbFrame(const std::string& mail, const std::string& caption, const std::vector<std::uint64_t>& frames) {
    const auto block = mail.find(caption);
    ASSERT_NE(block, std::string::npos) << "no block " << caption << "\n" << mail;
    const auto end = mail.find("Thread: ID=", block + caption.size());
    const std::string rows = mail.substr(block, end == std::string::npos ? std::string::npos : end - block);
    std::vector<std::uint64_t> listed;
    const std::regex row(R"(\n\|([0-9A-F]{16})\|)");
    for (auto it = std::sregex_iterator(rows.begin(), rows.end(), row); it != std::sregex_iterator(); ++it)
        listed.push_back(std::stoull((*it)[1].str(), nullptr, 16));
    std::size_t next = 0;
    for (const std::uint64_t line : listed)
        if (next < frames.size() && line < frames[next] && frames[next] - line <= 15) ++next;
    std::ostringstream missing;
    for (std::size_t i = next; i < frames.size(); ++i) missing << std::hex << frames[i] << " ";
    EXPECT_EQ(next, frames.size()) << caption << ": not listed from gdb's frame " << next << ": " << missing.str()
                                   << "\n" << rows;
}

// The test build's switches that keep its forced hang up while a test looks at it: the GUI thread stays
// hung for at most a minute, or until the file `hangEnd` exists (the test writes it once it has seen what
// it waits for), and the watchdog reports the hang after two seconds.
void AddHangSwitches(std::vector<std::string>& env, const std::string& hangEnd) {
    env.push_back("TARVEL_TEST_HANG_SECONDS=60");
    env.push_back("TARVEL_TEST_HANG_UNTIL=" + hangEnd);
    env.push_back("TARVEL_TEST_FREEZE_SECONDS=2");
}

// Tarvel's test build, started with the forced hang: its main window is drawn (`w`), a calculation hangs
// the GUI thread, and the library's dialog (`d`) comes up and is drawn. The dialog is looked for among all
// processes' windows, as a hung GUI thread's comes from the dialog program. Called under
// ASSERT_NO_FATAL_FAILURE.
void HangUntilTheDialogIsDrawn(const Child& tarvel, std::string& w, std::string& d) {
    w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    CalculateASpan(w);  // the hang
    d = WaitWindow("^Error occurred$", 0, 90s);
    ASSERT_FALSE(d.empty()) << "the library's dialog did not come up";
    ASSERT_TRUE(WaitPainted(d)) << "the library's dialog was not drawn";
}

// A click on the library's dialog's Send Error Report, at its bottom right.
void ClickSendErrorReport(const std::string& dialog) {
    const Rect at = Geometry(dialog);
    ClickScreen(at.x + 268, at.y + at.height - 19);
}

struct FaultCase {
    const char* fault;
    const char* function;  // the function the report's stack must name, with the line of the fault
    const char* lineMark;  // the comment on the fault's line in span/forced_faults.cpp
    bool ownWindow;        // the dialog is a window of the program (a hung GUI thread's comes from the
                           // dialog program), and the report carries a screenshot
};

int LineOf(const std::string& file, const std::string& mark) {
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(mark) != std::string::npos) return n;
    return 0;
}

class TarvelFault : public TarvelXvfb, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TarvelFault, TheLibraryShowsItsDialogMailsTheReportAndTheProgramRestarts) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    const FaultCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker of a sanitized build stops the program at the null write itself,
    // before any signal reaches the library.
    if (std::string(c.fault) == "null-write") GTEST_SKIP() << "the sanitizer takes the null write first";
#endif
    MailRelay relay(dir.Path() + "/spool");
    ASSERT_GT(relay.Port(), 0);
    std::vector<std::string> env = Env();
    env.push_back(std::string("TARVEL_TEST_FAULT=") + c.fault);
    env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(relay.Port()));
    // The hang lasts while the test runs (at most a minute): the dialog and the restart must not need the
    // GUI thread back.
    const std::string hangEnd = dir.Path() + "/hang.end";
    AddHangSwitches(env, hangEnd);
    Child tarvel({KV_TARVEL_TEST}, env);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    CalculateASpan(w);  // the fault

    std::vector<std::uint64_t> gdbFrames;
    std::pair<pid_t, std::vector<std::uint64_t>> gdbWatchdog;
    {
        // The report is built before the dialog shows (for a hang: every thread's stack, the module and process
        // lists); a sanitizer build on a loaded machine takes far longer for it than a normal one.
        const std::string d = WaitWindow("^Error occurred$", c.ownWindow ? tarvel.Pid() : 0, 90s);
        ASSERT_FALSE(d.empty()) << "the library's dialog did not come up";
        const pid_t owner = std::atoi(Xdo({"getwindowpid", d}).out.c_str());
        if (c.ownWindow) EXPECT_EQ(owner, tarvel.Pid());
        else EXPECT_NE(owner, tarvel.Pid()) << "the hung program's own GUI thread cannot show a dialog";
        ASSERT_TRUE(WaitPainted(d)) << "the library's dialog was not drawn";
        // The report is made: gdb, attached to the same hang, says which frames the hung thread has, and
        // those of the watchdog, which waits for the report's end.
        if (!c.ownWindow && kvtest::HaveOracle(kvtest::ProgramAvailable("gdb"), "gdb")) {
            const std::vector<GdbThread> threads = GdbThreads(tarvel.Pid());
            gdbFrames = GdbFramesBelowTheHang(tarvel.Pid(), threads);
            gdbWatchdog = GdbWatchdogFrames(threads);
        }
        Screenshot(std::string("tarvel_fault_") + c.fault);
        // "Restart application." is checked and "Send Error Report" pressed with the mouse (the dialog's
        // layout: the check box under the message, the buttons at the bottom right; a message of two lines
        // makes the dialog taller, so both are found from its bottom).
        const Rect at = Geometry(d);
        ASSERT_GT(at.width, 0);
        const Rect checkLine{at.x, at.y + at.height - 185, at.width, 20};
        const Pixels unchecked = ReadPixels(checkLine);
        ClickScreen(at.x + 14, at.y + at.height - 175);
        ASSERT_TRUE(WaitFor([&] { return ReadPixels(checkLine).digest != unchecked.digest; }, 10s))
            << "the check box did not take the click";
        Screenshot(std::string("tarvel_fault_") + c.fault + "_restart");
        ClickScreen(at.x + 268, at.y + at.height - 19);
        ASSERT_TRUE(WaitGone(d, owner, 30s)) << "the dialog stayed after Send";
    }
    ASSERT_TRUE(WaitFor([&] { return !relay.Messages().empty(); }, 60s)) << "no report reached the relay";
    const std::string mail = MailText(relay.Messages().front(),
                                      std::string(KV_SCREENS_DIR) + "/tarvel_fault_" + c.fault + "_mailed_screenshot.png");
    // Kept beside the screenshots for review.
    std::ofstream(std::string(KV_SCREENS_DIR) + "/tarvel_fault_" + c.fault + "_mail.txt", std::ios::binary) << mail;
    const int line = LineOf(kvtest::SourceFile("span/forced_faults.cpp"), c.lineMark);
    ASSERT_GT(line, 0);
    EXPECT_NE(mail.find(c.function), std::string::npos);
    EXPECT_NE(mail.find("forced_faults.cpp"), std::string::npos);
    EXPECT_NE(mail.find(std::to_string(line)), std::string::npos);
    if (c.ownWindow) {
        // The screenshot taken before the dialog, attached as the options' preset asks: a PNG (Pillow reads
        // it) of the screen, the program's windows widened to their monitor, or of Tarvel's window.
        EXPECT_NE(mail.find("FILE Screenshot.png"), std::string::npos) << mail;
        int pw = 0, ph = 0, sw = 0, sh = 0, ww = 0, wh = 0;
        const auto png = mail.find("PNG PNG ");
        ASSERT_NE(png, std::string::npos) << mail;
        ASSERT_EQ(std::sscanf(mail.c_str() + png, "PNG PNG %d %d", &pw, &ph), 2);
        std::sscanf(Xdo({"getdisplaygeometry"}).out.c_str(), "%d %d", &sw, &sh);
        const std::string geometry = Xdo({"getwindowgeometry", w}).out;
        if (const auto g = geometry.find("Geometry: "); g != std::string::npos)
            std::sscanf(geometry.c_str() + g, "Geometry: %dx%d", &ww, &wh);
        EXPECT_TRUE((pw == sw && ph == sh) || (pw == ww && ph == wh))
            << pw << "x" << ph << " screen " << sw << "x" << sh << " window " << ww << "x" << wh;
    } else {
        // Nobody can take the picture of a hung GUI thread.
        EXPECT_EQ(mail.find("FILE Screenshot.png"), std::string::npos) << mail;
        if (!gdbFrames.empty()) ExpectEveryGdbFrame(mail, "|*Exception Thread:", gdbFrames);
        if (gdbWatchdog.first != 0)
            ExpectEveryGdbFrame(mail, "|Running Thread: ID=" + std::to_string(gdbWatchdog.first) + ";",
                                gdbWatchdog.second);
    }
    // The program restarted: the old process ended (still hung, for the hang) and a new one shows the main
    // window again (X may give its window the id the old one had, so the process tells them apart).
    EXPECT_TRUE(tarvel.Ended(30s)) << "the old process did not end";
    pid_t restarted = 0;
    std::string window;
    EXPECT_TRUE(WaitFor([&] {
        for (const std::string& id : Windows("^Tarvel - ")) {
            const int pid = std::atoi(Xdo({"getwindowpid", id}).out.c_str());
            if (pid > 0 && pid != tarvel.Pid()) restarted = pid, window = id;
        }
        return restarted > 0;
    }, 30s)) << "the program did not come back; its processes:\n"
             << kvtest::RunProcess({"ps", "-o", "pid,ppid,stat,etime,args", "-C", "tarvel"}).out;
    if (restarted > 0) WaitPainted(window);
    Screenshot(std::string("tarvel_fault_") + c.fault + "_restarted");
    if (restarted > 0) kill(restarted, SIGKILL);
    // No dialog program of this test's programs is left behind. Other tests start the same dialog program
    // at the same time, so only those carrying this test's folder in their environment count.
    const std::string dialogProgram = std::filesystem::path(KV_TARVEL).parent_path().string() + "/telvan-dialog";
    const std::string ownTmp = "TMPDIR=" + dir.Path() + "/tmp";
    auto ownDialogPrograms = [&] {
        std::string found;
        std::istringstream pids(kvtest::RunProcess({"pgrep", "-f", "-x", dialogProgram}).out);
        for (std::string pid; std::getline(pids, pid);) {
            std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
            const std::string environment((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (environment.find(ownTmp + '\0') != std::string::npos) found += pid + "\n";
        }
        return found;
    };
    // It ends when its program's end of the socket closes, which happens as the old process ends.
    WaitFor([&] { return ownDialogPrograms().empty(); }, 10s);
    EXPECT_EQ(ownDialogPrograms(), "");
    std::ofstream(hangEnd).put('\n');
}

// A report sent to a mail relay that takes the connection and never answers is not lost in silence: after
// Send, the send-progress window comes up while the mail client waits, and the failure comes as the
// library's "Error." message box while that window is still on the screen.
TEST_F(TarvelXvfb, AnUnansweredMailShowsTheProgressWindowAndThenTheFailure) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer takes the null write first";
#endif
    MailRelay silent(dir.Path() + "/spool", "silent");
    ASSERT_GT(silent.Port(), 0);
    std::vector<std::string> env = Env();
    env.push_back("TARVEL_TEST_FAULT=null-write");
    env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(silent.Port()));
    env.push_back("TARVEL_TEST_SMTP_TIMEOUT_MS=4000");
    Child tarvel({KV_TARVEL_TEST}, env);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    CalculateASpan(w);  // the fault
    const std::string d = WaitWindow("^Error occurred$", tarvel.Pid(), 90s);
    ASSERT_FALSE(d.empty()) << "the library's dialog did not come up";
    ASSERT_TRUE(WaitPainted(d)) << "the library's dialog was not drawn";
    const Rect at = Geometry(d);
    ClickScreen(at.x + 268, at.y + at.height - 19);  // Send Error Report
    ASSERT_TRUE(WaitGone(d, tarvel.Pid(), 30s)) << "the dialog stayed after Send";
    const std::string progress = WaitWindow("^Send\\.$", tarvel.Pid(), 20s);
    ASSERT_FALSE(progress.empty()) << "no send-progress window";
    ASSERT_TRUE(WaitPainted(progress)) << "the send-progress window was not drawn";
    Screenshot("tarvel_unanswered_mail_progress");
    const std::string box = WaitWindow("^Error\\.$", tarvel.Pid(), 30s);
    ASSERT_FALSE(box.empty()) << "no failure message";
    EXPECT_NE(FindWindow("^Send\\.$", tarvel.Pid()), "") << "the progress window went before the failure was told";
    ASSERT_TRUE(WaitPainted(box));
    Screenshot("tarvel_unanswered_mail_failure");
    Xdo({"windowactivate", "--sync", box});
    Xdo({"key", "--window", box, "Return"});
    EXPECT_TRUE(WaitFor([&] { return FindWindow("^Error\\.$", tarvel.Pid()).empty(); }, 20s)) << "the box stayed";
    EXPECT_TRUE(WaitFor([&] { return FindWindow("^Send\\.$", tarvel.Pid()).empty(); }, 20s))
        << "the progress window stayed after the failure";
    EXPECT_TRUE(silent.Messages().empty());
}

// A hang's report sent to a mail relay that takes the connection and never answers: the hung GUI thread
// can show nothing, so the dialog program that showed the report's dialog shows the send-progress window
// after Send, and the failure as the library's "Error." box over it. The hang ends while the report goes
// out; once the box is closed the program takes input again (its Exit button ends it).
TEST_F(TarvelXvfb, AHangReportSentToASilentRelayShowsTheProgressWindowAndTheFailure) {
    MailRelay silent(dir.Path() + "/spool", "silent");
    ASSERT_GT(silent.Port(), 0);
    std::vector<std::string> env = Env();
    const std::string hangEnd = dir.Path() + "/hang.end";
    env.push_back("TARVEL_TEST_FAULT=hang");
    AddHangSwitches(env, hangEnd);
    env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(silent.Port()));
    env.push_back("TARVEL_TEST_SMTP_TIMEOUT_MS=4000");
    Child tarvel({KV_TARVEL_TEST}, env);
    std::string w, d;
    ASSERT_NO_FATAL_FAILURE(HangUntilTheDialogIsDrawn(tarvel, w, d));
    const pid_t dialogProgram = std::atoi(Xdo({"getwindowpid", d}).out.c_str());
    ASSERT_NE(dialogProgram, tarvel.Pid());
    ClickSendErrorReport(d);
    ASSERT_TRUE(WaitGone(d, dialogProgram, 30s)) << "the dialog stayed after Send";
    // The window comes from a dialog program of its own, started for the delivery.
    const std::string progress = WaitWindow("^Send\\.$", 0, 20s);
    ASSERT_FALSE(progress.empty()) << "no send-progress window";
    const pid_t sender = std::atoi(Xdo({"getwindowpid", progress}).out.c_str());
    ASSERT_NE(sender, tarvel.Pid());
    ASSERT_TRUE(WaitPainted(progress)) << "the send-progress window was not drawn";
    Screenshot("tarvel_hang_unanswered_mail_progress");
    std::ofstream(hangEnd).put('\n');
    const std::string box = WaitWindow("^Error\\.$", sender, 30s);
    ASSERT_FALSE(box.empty()) << "no failure message";
    EXPECT_NE(FindWindow("^Send\\.$", sender), "") << "the progress window went before the failure was told";
    ASSERT_TRUE(WaitPainted(box));
    Screenshot("tarvel_hang_unanswered_mail_failure");
    // Each failure of the delivery comes as a box of its own; each is answered by a click on its OK button
    // (at its bottom right).
    int boxes = 0;
    for (std::string shown = box; !shown.empty() && boxes < 5; ++boxes) {
        ASSERT_TRUE(WaitPainted(shown));
        const Rect boxAt = Geometry(shown);
        ClickScreen(boxAt.x + boxAt.width - 50, boxAt.y + boxAt.height - 22);
        ASSERT_TRUE(WaitGone(shown, sender, 20s)) << "the box stayed";
        shown = WaitWindow("^Error\\.$", sender, 2s);
    }
    EXPECT_LT(boxes, 5);
    EXPECT_TRUE(WaitFor([&] { return FindWindow("^Send\\.$", sender).empty(); }, 20s))
        << "the progress window stayed after the failure";
    EXPECT_TRUE(silent.Messages().empty());
    // The delivery is over: the program's Exit button ends it.
    ASSERT_TRUE(WaitPainted(w));
    ClickAt(w, ToolX(6), kToolY);
    EXPECT_TRUE(tarvel.Ended(20s)) << "the program took no input after the delivery";
}

// A loopback web peer of tools/peers (web_peer.py or tracker_peer.py) with its arguments: it tells its port
// once it listens and records what it was sent in the spool folder.
class WebPeer {
public:
    WebPeer(const std::string& script, std::vector<std::string> args, const std::string& spool)
        : peer_(Arguments(script, std::move(args), spool), {}, true) {
        const std::string line = peer_.ReadLine();
        if (line.rfind("READY ", 0) == 0) port_ = std::stoi(line.substr(6));
    }
    int Port() const { return port_; }

private:
    static std::vector<std::string> Arguments(const std::string& script, std::vector<std::string> args,
                                              const std::string& spool) {
        std::filesystem::create_directories(spool);
        args.insert(args.begin(), {KV_ORACLE_PYTHON, kvtest::SourceFile("tools/peers/" + script)});
        args.insert(args.end(), {"--spool", spool});
        return args;
    }
    Child peer_;
    int port_ = 0;
};

// The delivery's "Information." boxes of a hang's report (the result box the options ask for, and a bug
// tracker's "already closed"): the hung GUI thread can show nothing, so a dialog program shows each, with
// its text drawn and an OK button that a click answers; after it the program takes input again.
TEST_F(TarvelXvfb, AHangReportsInformationBoxesComeFromTheDialogProgramAndTheirOkAnswers) {
    struct Case {
        const char* label;
        bool mail;  // mailed to a relay that takes it, else filed in a bug tracker that has it closed (its
                    // login the program's, which names no user)
    };
    for (const Case c : {Case{"sent", true}, Case{"tracker closed", false}}) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<MailRelay> relay;
        std::unique_ptr<WebPeer> tracker;
        std::vector<std::string> env = Env();
        if (c.mail) {
            relay = std::make_unique<MailRelay>(dir.Path() + "/spool-mail");
            ASSERT_GT(relay->Port(), 0);
            env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(relay->Port()));
        } else {
            tracker = std::make_unique<WebPeer>("tracker_peer.py",
                                                std::vector<std::string>{"--kind", "bugzilla", "--state", "closed",
                                                                         "--user=", "--password="},
                                                dir.Path() + "/spool-tracker");
            ASSERT_GT(tracker->Port(), 0);
            env.push_back("TARVEL_TEST_WEB=http://127.0.0.1:" + std::to_string(tracker->Port()) + "/bugzilla/");
            env.push_back("TARVEL_TEST_WEB_MODE=bugzilla");
        }
        const std::string hangEnd = dir.Path() + "/hang-" + std::to_string(c.mail) + ".end";
        env.push_back("TARVEL_TEST_FAULT=hang");
        AddHangSwitches(env, hangEnd);
        env.push_back("TARVEL_TEST_RESULT_BOX=1");
        Child tarvel({KV_TARVEL_TEST}, env);
        std::string w, d;
        ASSERT_NO_FATAL_FAILURE(HangUntilTheDialogIsDrawn(tarvel, w, d));
        ClickSendErrorReport(d);
        // The box, from a process other than the hung program; the hang goes on while it is up.
        const std::string box = WaitWindow("^Information\\.$", 0, 60s);
        ASSERT_FALSE(box.empty()) << "no information box";
        const pid_t shower = std::atoi(Xdo({"getwindowpid", box}).out.c_str());
        EXPECT_NE(shower, tarvel.Pid()) << "the box came from the hung program";
        ASSERT_TRUE(WaitPainted(box, 10s)) << "the box was not drawn";
        Screenshot(std::string("tarvel_hang_information_") + (c.mail ? "sent" : "closed"));
        // Its text: the part above the OK button, left of it, holds more than the box's face and its icon.
        const Rect boxAt = Geometry(box);
        EXPECT_GT(ReadPixels({boxAt.x + 60, boxAt.y + 8, boxAt.width - 70, boxAt.height - 60}).colours, 1)
            << "the box shows no text";
        // Its OK button, at its bottom right, answers it, while the program is still hung.
        ClickScreen(boxAt.x + boxAt.width - 50, boxAt.y + boxAt.height - 22);
        EXPECT_TRUE(WaitGone(box, shower, 20s)) << "the box stayed after its OK";
        EXPECT_FALSE(tarvel.Ended(0ms));
        // One box only: the tracker's answer replaces the result box.
        EXPECT_EQ(WaitWindow("^Information\\.$", 0, 3s), "") << "a second box";
        std::ofstream(hangEnd).put('\n');
        if (relay) EXPECT_TRUE(WaitFor([&] { return relay->Messages().size() == 1; }, 20s));
        // The delivery is over: the program's Exit button ends it.
        ASSERT_TRUE(WaitPainted(w));
        ClickAt(w, ToolX(6), kToolY);
        EXPECT_TRUE(tarvel.Ended(20s)) << "the program took no input after the delivery";
    }
}

// A hang's report whose web delivery meets a server answering 403 (a plain upload, and a bug tracker
// refusing the login): the hung GUI thread can show nothing, so the failure comes as the library's "Error."
// box of the dialog program that shows the send-progress window, while that window is still on the
// screen; the box grows with the message (the tracker's four lines with the server's answer among them),
// which its screenshot keeps for review by eye.
TEST_F(TarvelXvfb, AHangReportRefusedOverTheWebShowsTheWholeFailureOverTheProgressWindow) {
    struct Case {
        const char* label;
        const char* script;
        std::vector<std::string> args;
        const char* mode;
        const char* path;
    };
    const Case cases[] = {
        {"upload answered 403", "web_peer.py", {}, "http", "/status/403"},
        {"tracker answered 403", "tracker_peer.py", {"--kind", "bugzilla", "--state", "forbidden"}, "bugzilla",
         "/bugzilla/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WebPeer server(c.script, c.args, dir.Path() + "/spool-" + c.mode);
        ASSERT_GT(server.Port(), 0);
        std::vector<std::string> env = Env();
        const std::string hangEnd = dir.Path() + "/hang-" + c.mode + ".end";
        env.push_back("TARVEL_TEST_FAULT=hang");
        AddHangSwitches(env, hangEnd);
        env.push_back("TARVEL_TEST_WEB=http://127.0.0.1:" + std::to_string(server.Port()) + c.path);
        env.push_back(std::string("TARVEL_TEST_WEB_MODE=") + c.mode);
        Child tarvel({KV_TARVEL_TEST}, env);
        std::string w, d;
        ASSERT_NO_FATAL_FAILURE(HangUntilTheDialogIsDrawn(tarvel, w, d));
        ClickSendErrorReport(d);
        const std::string progress = WaitWindow("^Send\\.$", 0, 30s);
        ASSERT_FALSE(progress.empty()) << "no send-progress window";
        const pid_t sender = std::atoi(Xdo({"getwindowpid", progress}).out.c_str());
        ASSERT_NE(sender, tarvel.Pid());
        std::ofstream(hangEnd).put('\n');
        const std::string box = WaitWindow("^Error\\.$", sender, 30s);
        ASSERT_FALSE(box.empty()) << "no failure message";
        EXPECT_NE(FindWindow("^Send\\.$", sender), "") << "the progress window went before the failure was told";
        ASSERT_TRUE(WaitPainted(box));
        Screenshot(std::string("tarvel_hang_web_") + c.mode + "_failure");
        // The box's OK button, at its bottom right, answers it.
        const Rect boxAt = Geometry(box);
        ClickScreen(boxAt.x + boxAt.width - 50, boxAt.y + boxAt.height - 22);
        ASSERT_TRUE(WaitGone(box, sender, 20s)) << "the box stayed";
        EXPECT_TRUE(WaitFor([&] { return FindWindow("^Send\\.$", sender).empty(); }, 20s))
            << "the progress window stayed after the failure";
        // The delivery is over: the program's Exit button ends it.
        ASSERT_TRUE(WaitPainted(w));
        ClickAt(w, ToolX(6), kToolY);
        EXPECT_TRUE(tarvel.Ended(20s)) << "the program took no input after the delivery";
    }
}

// The shipped program reads none of the test switches: with all of them set it calculates, and nothing
// reaches the relay they name. Only the test build carries them (its file names them; the shipped one's
// does not).
TEST_F(TarvelXvfb, TheShippedProgramIgnoresTheTestSwitches) {
    EXPECT_EQ(ReadBytes(KV_TARVEL).find("TARVEL_TEST_"), std::string::npos);
    EXPECT_NE(ReadBytes(KV_TARVEL_TEST).find("TARVEL_TEST_FAULT"), std::string::npos);
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
    MailRelay relay(dir.Path() + "/spool");
    ASSERT_GT(relay.Port(), 0);
    std::vector<std::string> env = Env();
    env.push_back("TARVEL_TEST_FAULT=null-write");
    env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(relay.Port()));
    Child tarvel({KV_TARVEL}, env);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    // The inside of the equivalent span's field: one colour while it is empty.
    const Rect at = Geometry(w);
    const Rect result{at.x + 222, at.y + kMenu + 201, 190, 16};
    ASSERT_EQ(ReadPixels(result).colours, 1);
    CalculateASpan(w);
    // The forced null write would come before the result is set: a result drawn means the handler ran on.
    ASSERT_TRUE(WaitFor([&] { return ReadPixels(result).colours > 1; }, 20s)) << "no result was shown";
    Screenshot("tarvel_shipped_with_switches");
    EXPECT_EQ(WindowsOf(tarvel.Pid()), std::vector<std::string>{w}) << "a window other than the main one came up";
    EXPECT_FALSE(tarvel.Ended(0ms));
    EXPECT_TRUE(relay.Messages().empty());
    ClickAt(w, ToolX(6), kToolY);
    ASSERT_TRUE(tarvel.Ended(10s));
    EXPECT_EQ(tarvel.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, TarvelFault,
                         ::testing::Values(FaultCase{"null-write", "WriteThroughNullPointer", "the forced null write", true},
                                           FaultCase{"thread-exception", "ThrowInWorkerThread",
                                                     "the forced uncaught exception", true}),
                         [](const auto& info) {
                             std::string n = info.param.fault;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

INSTANTIATE_TEST_SUITE_P(Hang, TarvelFault,
                         ::testing::Values(FaultCase{"hang", "BlockGuiThread", "the forced hang", false}),
                         [](const auto& info) {
                             std::string n = info.param.fault;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// Tarvel's test build started under ptrace by a thread of the test (the tracer must be the thread that forked): every
// signal is passed on unchanged; at the first SIGSEGV, before the program's handler runs, the kernel's
// registers of the faulting thread, the eight bytes at its stack pointer, the threads of /proc/PID/task and
// the program's load address are kept. They are what the fault handler sees, read by the kernel instead of
// by the library.
class TracedTarvel {
public:
    struct Fault {
        user_regs_struct regs{};
        std::uint64_t stackWord = 0;
        std::set<long> threads;
        std::uint64_t loadBase = 0;
    };

    explicit TracedTarvel(const std::vector<std::string>& extraEnv) {
        for (char** e = environ; *e; ++e) env_.emplace_back(*e);
        for (const std::string& x : extraEnv) {
            const std::string key = x.substr(0, x.find('=') + 1);
            std::erase_if(env_, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
            env_.push_back(x);
        }
        tracer_ = std::thread([this] { Trace(); });
        WaitFor([&] { return Pid() != 0; }, 10s);
    }
    ~TracedTarvel() {
        if (const pid_t pid = Pid(); pid > 0 && !Ended()) kill(pid, SIGKILL);
        tracer_.join();
    }
    pid_t Pid() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pid_;
    }
    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    bool Faulted() {
        std::lock_guard<std::mutex> lock(mutex_);
        return faulted_;
    }
    Fault SeenFault() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fault_;
    }
    // Waits up to the time for the program's end.
    bool Ended(std::chrono::milliseconds time) { return WaitFor([&] { return Ended(); }, time); }
    // The exit status of an ended program, -1 when it did not exit (killed by a signal, or still running).
    int ExitCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    void Trace() {
        std::vector<char*> a = {const_cast<char*>(KV_TARVEL_TEST), nullptr};
        std::vector<char*> e;
        for (auto& v : env_) e.push_back(v.data());
        e.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pid_ = pid < 0 ? -1 : pid;
            if (pid < 0) ended_ = true;
        }
        if (pid < 0) return;
        int status = 0;
        bool first = true;
        while (waitpid(pid, &status, 0) == pid) {
            if (!WIFSTOPPED(status)) break;
            int signal = WSTOPSIG(status);
            if (first && signal == SIGTRAP) signal = 0;  // the stop after exec
            first = false;
            if (signal == SIGSEGV && !Faulted()) Keep(pid);
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        ended_ = true;
    }

    void Keep(pid_t pid) {
        Fault f;
        ptrace(PTRACE_GETREGS, pid, nullptr, &f.regs);
        errno = 0;
        f.stackWord = static_cast<std::uint64_t>(ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(f.regs.rsp), nullptr));
        const std::string task = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* dir = opendir(task.c_str())) {
            while (const dirent* d = readdir(dir))
                if (d->d_name[0] != '.') f.threads.insert(std::atol(d->d_name));
            closedir(dir);
        }
        // The lowest mapping of the program file.
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        const std::string exe = std::filesystem::canonical(KV_TARVEL_TEST).string();
        for (std::string line; std::getline(maps, line);)
            if (line.size() > exe.size() && line.compare(line.size() - exe.size(), exe.size(), exe) == 0) {
                f.loadBase = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
                break;
            }
        std::lock_guard<std::mutex> lock(mutex_);
        fault_ = f;
        faulted_ = true;
    }

    std::vector<std::string> env_;
    std::thread tracer_;
    std::mutex mutex_;
    pid_t pid_ = 0;
    bool ended_ = false;
    bool faulted_ = false;
    int status_ = 0;
    Fault fault_;
};

std::string Hex16(std::uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

// The value of a report field ("5.8" ...) as the general section lays it out: "<caption>: <value>".
std::string FieldValue(const std::string& report, const std::string& section, const std::string& caption) {
    const auto at = report.find(section);
    if (at == std::string::npos) return "";
    std::smatch m;
    const std::string rest = report.substr(at);
    if (!std::regex_search(rest, m, std::regex("\\n *[0-9.]* *" + caption + " *: ([^\\r\\n]*)"))) return "";
    return m[1].str();
}

TEST_F(TarvelXvfb, NullWriteReportHoldsTheFaultsRegistersDumpsListingProcessesThreadsAndFields) {
    KV_REQUIRE_PYTHON_MODULE("aiosmtpd");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer takes the null write first";
#endif
    MailRelay relay(dir.Path() + "/spool");
    ASSERT_GT(relay.Port(), 0);
    std::vector<std::string> env = Env();
    env.push_back("TARVEL_TEST_FAULT=null-write");
    env.push_back("TARVEL_TEST_SMTP=127.0.0.1:" + std::to_string(relay.Port()));
    // The test build of Tarvel carries the switches; reports and folders are named after its file.
    const std::string program = std::filesystem::path(KV_TARVEL_TEST).filename().string();
    // Private folders are named after the program file's letters, digits, "_", "." and "+".
    std::string folderName;
    for (const char c : program)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '+') folderName += c;
    // A private folder a crashed Tarvel left (its process is gone): the start removes it.
    const std::string stale = dir.Path() + "/tmp/" + folderName + "-999999999-Ab12Cd";
    std::filesystem::create_directories(stale);
    std::ofstream(stale + "/Screenshot.png") << "old";
    TracedTarvel tarvel(env);
    ASSERT_GT(tarvel.Pid(), 0);
    const std::string w = DrawnMainWindow(tarvel.Pid());
    ASSERT_FALSE(w.empty());
    EXPECT_FALSE(std::filesystem::exists(stale)) << "the stale private folder stayed";
    CalculateASpan(w);  // the fault

    const std::string d = WaitWindow("^Error occurred$", tarvel.Pid(), 30s);
    ASSERT_FALSE(d.empty()) << "the library's dialog did not come up";
    ASSERT_TRUE(tarvel.Faulted());
    ASSERT_TRUE(WaitPainted(d));
    const Rect at = Geometry(d);
    ClickScreen(at.x + 268, at.y + at.height - 19);  // Send Error Report, the program goes on
    ASSERT_TRUE(WaitFor([&] { return !relay.Messages().empty(); }, 60s)) << "no report reached the relay";
    const std::string mail = MailText(relay.Messages().front());
    std::ofstream(std::string(KV_SCREENS_DIR) + "/tarvel_null_write_report_mail.txt", std::ios::binary) << mail;
    const TracedTarvel::Fault f = tarvel.SeenFault();

    // Every register as the kernel had it at the fault.
    const std::pair<const char*, unsigned long long> registers[] = {
        {"RAX", f.regs.rax}, {"RDI", f.regs.rdi}, {"RBX", f.regs.rbx}, {"RSI", f.regs.rsi}, {"RCX", f.regs.rcx},
        {"RSP", f.regs.rsp}, {"RDX", f.regs.rdx}, {"RIP", f.regs.rip}, {"R8", f.regs.r8},   {"R9", f.regs.r9},
        {"R10", f.regs.r10}, {"R11", f.regs.r11}, {"R12", f.regs.r12}, {"R13", f.regs.r13}, {"R14", f.regs.r14},
        {"R15", f.regs.r15}, {"EFL", f.regs.eflags}};
    for (const auto& [name, value] : registers) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(mail, m, std::regex(std::string("\\b") + name + ": *([0-9A-F?]{4,16})")))
            << name << " missing:\n" << mail;
        EXPECT_EQ(m[1].str(), Hex16(value)) << name;
    }
    // RIP is the null write's line, as addr2line reads the program's debug information.
    char offset[32];
    std::snprintf(offset, sizeof offset, "0x%llx", static_cast<unsigned long long>(f.regs.rip - f.loadBase));
    const auto where = kvtest::RunProcess({"addr2line", "-f", "-C", "-e", KV_TARVEL_TEST, offset}).out;
    EXPECT_NE(where.find("WriteThroughNullPointer"), std::string::npos) << where;
    const int line = LineOf(kvtest::SourceFile("span/forced_faults.cpp"), "the forced null write");
    EXPECT_NE(where.find("forced_faults.cpp:" + std::to_string(line)), std::string::npos) << where;

    // The Stack dump starts at RSP with the word the kernel read there; the Memory Dump starts at RIP with
    // the bytes objdump shows for the faulting instruction, which the Assembler section marks.
    EXPECT_NE(mail.find(Hex16(f.regs.rsp) + ": " + Hex16(f.stackWord) + "   " + Hex16(f.regs.rip) + ": "),
              std::string::npos)
        << mail;
    char stop[32];
    std::snprintf(stop, sizeof stop, "0x%llx", static_cast<unsigned long long>(f.regs.rip - f.loadBase + 16));
    const std::string dump =
        kvtest::RunProcess({"objdump", "-d", "-M", "intel", std::string("--start-address=") + offset,
                            std::string("--stop-address=") + stop, KV_TARVEL_TEST})
            .out;
    std::smatch ins;
    ASSERT_TRUE(std::regex_search(dump, ins, std::regex(":\\t((?:[0-9a-f]{2} )+)\\s*\\t(\\w+)"))) << dump;
    std::string bytes = ins[1].str();
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(mail.find(Hex16(f.regs.rip) + ": " + bytes), std::string::npos) << bytes << "\n" << mail;
    std::smatch marked;
    ASSERT_TRUE(std::regex_search(mail, marked, std::regex(Hex16(f.regs.rip) + "  (\\w+)[^\\r\\n]*<-- EXCEPTION")))
        << mail;
    EXPECT_EQ(marked[1].str(), ins[2].str());
    EXPECT_NE(mail.find("Assembler Information:"), std::string::npos);

    // The Processes table holds Tarvel itself; the module of the exception is the program, with its version;
    // the compilation date and the display fields are filled.
    EXPECT_TRUE(std::regex_search(mail, std::regex("\\|" + std::to_string(tarvel.Pid()) + " *\\|" + program + " *\\|")))
        << mail;
    EXPECT_EQ(FieldValue(mail, "Exception", "Module Name"), program + " - (Calculation of equivalent span)");
    EXPECT_EQ(FieldValue(mail, "Exception", "Module Version"), "2.1.0.0");
    EXPECT_TRUE(std::regex_match(FieldValue(mail, "Application", "Compilation Date"),
                                 std::regex("\\w{3}, \\d+ \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}")))
        << FieldValue(mail, "Application", "Compilation Date");
    int sw = 0, sh = 0;
    std::sscanf(Xdo({"getdisplaygeometry"}).out.c_str(), "%d %d", &sw, &sh);
    std::smatch depth;
    const std::string xdpyinfo = kvtest::RunProcess({"xdpyinfo"}).out;
    ASSERT_TRUE(std::regex_search(xdpyinfo, depth, std::regex("depth of root window: *(\\d+) planes"))) << xdpyinfo;
    EXPECT_EQ(FieldValue(mail, "Computer", "Display Mode"),
              std::to_string(sw) + " x " + std::to_string(sh) + ", " + depth[1].str() + " bit");
    EXPECT_TRUE(std::regex_match(FieldValue(mail, "Computer", "Display DPI"), std::regex("\\d+")));
    EXPECT_EQ(FieldValue(mail, "Active Controls", "Form Class"), "TFormMain");

    // Every thread the process had at the fault has its block, the raising one as the exception thread.
    EXPECT_GE(f.threads.size(), 2u);
    for (const long tid : f.threads)
        EXPECT_TRUE(std::regex_search(mail, std::regex("Thread: ID=" + std::to_string(tid) + ";"))) << tid << "\n"
                                                                                                  << mail;
    EXPECT_TRUE(std::regex_search(mail, std::regex("\\*Exception Thread: ID=" + std::to_string(tarvel.Pid()) + ";")));

    // The private folder is named after the program, and no file of the report stays in it.
    std::vector<std::string> own;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path() + "/tmp"))
        own.push_back(e.path().filename().string());
    const std::string prefix = folderName + "-" + std::to_string(tarvel.Pid()) + "-";
    const auto folder = std::find_if(own.begin(), own.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    ASSERT_NE(folder, own.end()) << "no private folder named after the program";
    const std::string path = dir.Path() + "/tmp/" + *folder;
    std::vector<std::string> left;
    EXPECT_TRUE(WaitFor([&] {
        left.clear();
        for (const auto& e : std::filesystem::recursive_directory_iterator(path))
            if (e.is_regular_file()) left.push_back(e.path().filename().string());
        return left.empty();
    }, 10s)) << "left in " << path << ": " << (left.empty() ? "" : left.front());
    Screenshot("tarvel_null_write_after_report");
    // The program went on: its Exit ends it. The GUI thread's wait for the delivery, longer than the
    // two-second hang limit, brought no second ("frozen") report, whose dialog would keep it running.
    ClickAt(w, ToolX(6), kToolY);
    ASSERT_TRUE(tarvel.Ended(30s)) << "Exit did not end the program; its windows: "
                                   << ::testing::PrintToString(WindowsOf(tarvel.Pid()));
    EXPECT_EQ(tarvel.ExitCode(), 0);
    EXPECT_EQ(relay.Messages().size(), 1u);
}

}  // namespace
