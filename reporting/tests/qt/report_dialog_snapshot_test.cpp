// Snapshots of every report dialog on the Qt host with the pinned fonts, in English (the default texts) and
// in Russian (the customizable texts translated): the message box and the short dialog, the detailed
// dialog compact and on each of its pages, the steps dialog and the send-progress window, and the same with
// the own-look frame. They are written
// as PNG files to the build tree (reporting_snapshots/) for review by eye; the tests check that each
// dialog came up with its language's caption and drew more than a plain face.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/image_codec.h"
#include "platform/qt/qt_host.h"
#include "platform/win/dialogs/dialogs.h"
#include "platform/win/test_support/harness.h"
#include "platform/win/win.h"
#include "reporting/dialogs/detailed_dialog.h"
#include "reporting/dialogs/exception_dialog.h"
#include "reporting/dialogs/live_pages.h"
#include "reporting/dialogs/reproduce_dialog.h"
#include "reporting/dialogs/send_progress_dialog.h"

namespace {

using namespace ui::win;
using namespace reporting::dialogs;
namespace df = tracing::dialog_flags;
namespace lf = tracing::log_flags;

// The customizable texts the dialogs show, in Russian.
const std::map<int, std::string> kRussian = {
    {2, "Ошибка."},
    {3, "Произошла ошибка"},
    {4, "Во время работы программы произошла ошибка.\r\nПодробности приведены ниже."},
    {5, "Общие"}, {6, "Общие сведения"}, {7, "Стек вызовов"}, {8, "Сведения о стеке вызовов"},
    {9, "Модули"}, {10, "Сведения о модулях"}, {11, "Процессы"}, {12, "Сведения о процессах"},
    {13, "Ассемблер"}, {14, "Сведения ассемблера"}, {15, "Процессор"}, {16, "Сведения о процессоре"},
    {17, "&ОК"}, {18, "&Завершить"}, {19, "&Перезапустить"}, {20, "&Подробно"}, {21, "&Справка"},
    {22, "&Отправить отчёт через Интернет"}, {23, "&Приложить снимок экрана"}, {24, "&Копировать в буфер обмена"},
    {26, "В программе возникла неполадка. Приносим извинения за неудобства."},
    {29, "Пожалуйста, сообщите нам об этой неполадке."},
    {30, "Мы подготовили отчёт об ошибке, который вы можете нам отправить. Отчёт конфиденциален и анонимен."},
    {31, "Чтобы увидеть, какие данные содержит отчёт,"}, {32, "щёлкните здесь."},
    {33, "Что вы делали, когда возникла неполадка (необязательно)?"},
    {34, "Адрес электронной почты (необязательно):"}, {35, "&Отправить отчёт"}, {36, "&Не отправлять"},
    {92, "Адрес"}, {93, "Модуль"}, {94, "Файл"}, {95, "Класс"}, {96, "Процедура/метод"}, {97, "Строка"},
    {110, "Отправка."}, {111, "Сообщение"},
    {123, "Запрос"}, {124, "Опишите, пожалуйста, шаги, которые приводят к ошибке:"}, {125, "&ОК"},
    {126, "Дескриптор"}, {127, "Имя"}, {128, "Описание"}, {129, "Версия"}, {130, "Размер"}, {131, "Изменён"},
    {132, "Путь"}, {133, "ИД"}, {134, "Имя"}, {135, "Описание"}, {136, "Версия"}, {137, "Память"},
    {138, "Приоритет"}, {139, "Потоки"}, {140, "Путь"}, {157, "Неверный адрес электронной почты."},
};

// The name goes into the picture file names and the test names; the flag picks the texts in the
// fixture and in the test bodies.
struct Language {
    std::string name;
    bool russian;
};
// Every TEST_P below runs once for each entry, so a new language adds a full set of pictures.
const Language kLanguages[] = {{"en", false}, {"ru", true}};
// googletest finds this overload through the argument's namespace and prints "ru" in its messages
// instead of the raw bytes of the struct.
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// googletest builds a new fixture for each test and language, so options and context start anew
// every time. A modal dialog blocks its caller: a test first queues its work with
// harness.WhenIdle, then opens the dialog, and the queued work takes the picture and ends the
// dialog. The progress window does not block and is driven directly.
class ReportDialogSnapshots : public ::testing::TestWithParam<Language> {
public:
    void SetUp() override {
        // The English run sets nothing here, so its pictures and the caption check in Keep work on
        // the default texts.
        if (GetParam().russian)
            for (const auto& [index, text] : kRussian) options.SetCustomText(index, text);
        options.SetMailMode(tracing::mmSmtpClient);
        options.SetDialogAutoCloseSeconds(0);
        options.SetTerminateButtonMode(1);
        // These flags ask for the parts of the report whose pages the tests open, and for the
        // question about the steps.
        options.SetLogFlags(lf::kModulesAndProcesses | lf::kAssemblerAndCpu | lf::kAskReproduceText);
        options.SetSendFlags(tracing::send_flags::kSendDialog);
        // The context holds a pointer, so what a test changes in options between two dialogs is
        // what the next dialog sees.
        ctx.options = &options;
        ctx.errorMessage = Ru() ? "Нарушение доступа по адресу 0000000000401000 в модуле «kelvarin»."
                                : "Access violation at address 0000000000401000 in module 'kelvarin'.";
        ctx.reportText = "General\r\n  3.3 Email : \r\n";
        FillPages();
        // The pages are filled before they are handed over; keep this order.
        InstallDetailedDialog(ctx, pages);
        ctx.outcome = TDialogOutcome{};
        // The mail address does not belong to the fixture, so one left by an earlier test would
        // show up in the next picture.
        UserMailAddress().clear();
    }

    bool Ru() const { return GetParam().russian; }

    // Fills the pages with fixed, invented values that fit together, so that the pictures do not
    // depend on the machine. The address 401004 is at once the marked assembler line, RIP and the
    // first row of the call stack, and RAX is zero to match the read through [rax].
    void FillPages() {
        const std::string section = Ru() ? "Общие сведения" : "General Information";
        // The rule is as long as the heading in characters: 14 for the Russian text, 19 for the
        // English one. section.size() would not do, because it counts bytes and gives 27 for the
        // Russian heading in UTF-8.
        pages.generalText = section + ":\r\n" + std::string(Ru() ? 14 : 19, '-') + "\r\n" +
                            (Ru() ? "  1.1 Программа : Тарвель\r\n  1.2 Версия    : 6.1.0.5\r\n"
                                    "  2.1 Окно      : Пролёт 120 м — натяжение\r\n"
                                  : "  1.1 Application : Kelvarin\r\n  1.2 Version     : 6.1.0.5\r\n"
                                    "  2.1 Window      : Span 120 m - tension\r\n");
        pages.assemblerText = "; kelvarin.cpp 118\r\n00401000  55             push rbp\r\n"
                              "00401001  4889E5         mov rbp, rsp\r\n>00401004  8B00           mov eax, [rax]\r\n";
        pages.cpuText = (Ru() ? std::string("Регистры:\r\n") : std::string("Registers:\r\n")) +
                        "RAX: 0000000000000000   RBX: 00007FFD5A3C1E80\r\nRIP: 0000000000401004   EFL: 00010246\r\n";
        const std::string exceptionThread = Ru() ? "Поток исключения: ИД=4711; Приоритет=0; Класс=TMainThread"
                                                 : "Exception Thread: ID=4711; Priority=0; Class=TMainThread";
        const std::string running = Ru() ? "Рабочий поток: ИД=4712; Приоритет=0; Класс=TSendThread"
                                         : "Running Thread: ID=4712; Priority=0; Class=TSendThread";
        // A row with a caption and no cells is a thread's header. The other rows have six cells in
        // the order of the column texts 92 to 97: address, module, file, class, procedure, line.
        pages.callStack = {
            {{}, exceptionThread, true, 3, -1},
            {{"0000000000401004", "kelvarin", "span_calc.cpp", "TSpan", "Tension", "118[3]"}, "", false, 0, 2},
            {{"0000000000402210", "kelvarin", "main_form.cpp", "TMainForm", "CalcClick", "42[1]"}, "", false, 0, 2},
            {{"", "", "", "", "", ""}, "", false, 0, -1},  // the empty row before a thread with its first flag
            {{}, running, true, 1, -1},
            {{"00007F3A1C2E5B10", "libc.so.6", "", "", "poll", ""}, "", false, 0, 0},
        };
        // The module and process rows as the live lists give them.
        tracing::TTelvanModulesList modules;
        auto exe = std::make_unique<tracing::TTelvanModuleInfo>();
        // The program's stack addresses 401004 and 402210 lie just above this handle.
        exe->Handle = reinterpret_cast<const void*>(0x400000);
        exe->FileName = "/opt/kelvarin/bin/kelvarin";
        exe->Kind = tracing::mkExecutable;
        exe->Description = Ru() ? "Расчёт линий" : "Line design";
        exe->Version = "6.1.0.5";
        exe->FileSize = 2097152;
        // The time is a fraction of a day: 10.0 / 24 is 10:00, and 8.2 / 24 below is 08:12.
        exe->FileTime = 46357 + 10.0 / 24;
        modules.Add(std::move(exe));
        auto libc = std::make_unique<tracing::TTelvanModuleInfo>();
        // The stack row 00007F3A1C2E5B10 lies E5B10 bytes above this handle, inside the file size
        // given below (1DB000 in hex). Move both together.
        libc->Handle = reinterpret_cast<const void*>(0x7F3A1C200000);
        // This module gets no description, so the picture also shows a row with an empty cell.
        libc->FileName = "/lib/x86_64-linux-gnu/libc.so.6";
        libc->Kind = tracing::mkLibrary;
        libc->Version = "2.36";
        libc->FileSize = 1945600;
        libc->FileTime = 46027 + 8.2 / 24;
        modules.Add(std::move(libc));
        // The rows come from the product's own conversion, so a change in how it formats sizes or
        // times shows in the pictures.
        pages.modules = ModuleRows(modules);
        tracing::TTelvanProcessesList processes;
        auto own = std::make_unique<tracing::TTelvanProcessInfo>();
        // The same number as the exception thread's ID above: on Linux the main thread's ID is the
        // process ID.
        own->ProcessId = 4711;
        own->FilePath = "/opt/kelvarin/bin/kelvarin";
        own->FileDescription = Ru() ? "Расчёт линий" : "Line design";
        own->FileVersion = "6.1.0.5";
        own->PriorityClass = tracing::kPriorityNormal;
        own->MemoryInUse = 83886080;
        own->ThreadCount = 4;
        processes.Add(std::move(own));
        // A second process without description and version, for rows with gaps.
        auto init = std::make_unique<tracing::TTelvanProcessInfo>();
        init->ProcessId = 1;
        init->FilePath = "/usr/lib/systemd/systemd";
        init->PriorityClass = tracing::kPriorityNormal;
        init->MemoryInUse = 12582912;
        init->ThreadCount = 1;
        processes.Add(std::move(init));
        pages.processes = ProcessRows(processes);
    }

    // Writes the dialog's picture and checks it: the caption of the language, more than a plain face.
    void Keep(HWND dialog, const std::string& name, int captionText) {
        // A failed ASSERT leaves only Keep, not its caller. The idle callbacks therefore still
        // send their key or click, and the modal dialog ends instead of hanging the run.
        ASSERT_TRUE(IsWindow(dialog)) << name;
        // captionText is the index of a customizable text, so one check serves both languages.
        EXPECT_EQ(GetWindowText(dialog), options.GetCustomText(captionText)) << name;
        const gdi::Surface s = harness.Snapshot(dialog);
        ASSERT_GT(s.Width(), 100) << name;
        ASSERT_GT(s.Height(), 40) << name;
        // The mask drops the top byte of the pixel, so that pixels differing only there count as
        // one colour. At least five colours are needed to pass.
        std::set<std::uint32_t> colours;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) colours.insert(s.Row(y)[x] & 0xFFFFFF);
        EXPECT_GT(colours.size(), 4u) << name << ": the dialog drew hardly anything";
        // The directory comes from the build as a macro. It is no error if it exists already, and
        // a picture of the same name is overwritten.
        std::filesystem::create_directories(KV_SNAPSHOT_DIR);
        const auto bytes = gdi::CurrentImageCodec()->Encode(s, gdi::ImageFormat::Png);
        // The language is appended to the name, for example message_box_ru.png, so the two runs do
        // not overwrite each other.
        std::ofstream(std::string(KV_SNAPSHOT_DIR) + "/" + name + "_" + GetParam().name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Shows the exception dialog of the kind; the picture is taken once it waits for input, then Esc.
    void ShowAndKeep(tracing::TVnDialogKind kind, const std::string& name, int captionText) {
        // A settings file kept from an earlier dialog would change the check marks in this
        // picture, so it is removed first. With the error code argument a missing file does not
        // throw. XDG_CONFIG_HOME has to be set for the test run.
        std::error_code ec;
        std::filesystem::remove(std::string(std::getenv("XDG_CONFIG_HOME")) + "/TelvanLog/TelvanLog.ini", ec);
        ctx.outcome = TDialogOutcome{};
        ctx.outcome.RequestedKind = kind;
        ctx.outcome.SendReport = true;  // as the pipeline hands it over when a report is to go out
        // Queued before the dialog opens, because ShowExceptionDialog returns only after it is
        // closed. The callback captures by reference, which holds because the locals live until
        // then.
        harness.WhenIdle([&] {
            Keep(GetActiveWindow(), name, captionText);
            harness.Key(VK_ESCAPE);
        });
        ShowExceptionDialog(ctx, false);
    }

    // Declared first, so the host exists before the other members are built and is destroyed after
    // them.
    ui::test::Harness harness{qthost::CreateHost()};
    tracing::TTelvanModuleOptions options;
    TExceptionDialogContext ctx;
    TDetailedPages pages;
};

TEST_P(ReportDialogSnapshots, MessageBoxAndShortDialog) {
    ShowAndKeep(tracing::dkMessageBox, "message_box", 3);
    // Set only after the message box picture, which is taken with the fixture's default dialog
    // flags.
    options.SetDialogFlags(df::kOfferSend | df::kSendChecked | df::kDetailsButton | df::kCustomButton);
    ShowAndKeep(tracing::dkMsStyle, "short_dialog", 3);
}

TEST_P(ReportDialogSnapshots, DetailedDialogCompactAndOnEveryPage) {
    const std::uint16_t flags = df::kOfferSend | df::kSendChecked | df::kOfferScreenshot | df::kScreenshotChecked |
                                df::kCopyChecked | df::kDetailsButton | df::kCustomButton;
    options.SetSendFlags(tracing::send_flags::kSendDialog | tracing::send_flags::kScreenshot);
    options.SetSupportLink("https://support.example/kelvarin");
    // Text 25 is not in kRussian. It is set here, together with the link it labels.
    if (Ru()) options.SetCustomText(25, "Перейти на страницу поддержки");
    options.SetDialogFlags(flags);
    ShowAndKeep(tracing::dkDetailed, "detailed_compact", 3);
    // Indexed by the page constant, so the names must stand in the order of the constants from
    // kPageGeneral to kPageCpu.
    const char* names[] = {"general", "call_stack", "modules", "processes", "assembler", "cpu"};
    for (int page = kPageGeneral; page <= kPageCpu; ++page) {
        options.SetInitialTab(std::uint8_t(page));
        options.SetDialogFlags(flags | df::kOpenDetailed);  // Esc cleared the kept check marks
        ShowAndKeep(tracing::dkDetailed, std::string("detailed_") + names[page], 3);
    }
}

// The own look: the frame the dialogs paint themselves (shown frameless by the host), on the compact and
// the detailed dialog (its call-stack page), the steps dialog and the progress window.
TEST_P(ReportDialogSnapshots, OwnLook) {
    // The screenshot choice is left out here, unlike in the test of the detailed dialog above. The
    // page is opened in a second step by adding kOpenDetailed to the same flags.
    const std::uint16_t flags = df::kOwnLook | df::kOfferSend | df::kSendChecked | df::kCopyChecked |
                                df::kDetailsButton;
    options.SetSupportLink("https://support.example/kelvarin");
    if (Ru()) options.SetCustomText(25, "Перейти на страницу поддержки");
    options.SetDialogFlags(flags);
    ShowAndKeep(tracing::dkDetailed, "own_look_compact", 3);
    options.SetInitialTab(kPageCallStack);
    options.SetDialogFlags(flags | df::kOpenDetailed);
    ShowAndKeep(tracing::dkDetailed, "own_look_call_stack", 3);

    // The dialog before was ended with Esc, so the wish to send is set again for the steps dialog.
    ctx.outcome.SendReport = true;
    harness.WhenIdle([&] {
        HWND dlg = GetActiveWindow();
        SetDlgItemText(dlg, 101, Ru() ? "Открыл пролёт 120 м и нажал «Расчёт»." : "Opened the 120 m span, clicked Calculate.");
        // Paints the edit field at once, so that the new text is in the picture taken next.
        UpdateWindow(GetDlgItem(dlg, 101));
        Keep(dlg, "own_look_steps", 123);
        harness.Key(VK_ESCAPE);
    });
    AskReproduceSteps(ctx, true);

    auto window = StartSendProgress(options, ctx.outcome, false, true);
    ASSERT_NE(window, nullptr);
    window->SetStatusText(options.GetCustomText(111) + " 1/2: " + (Ru() ? "Отправка сообщения..." : "Sending message..."));
    window->SetBarPosition(70);
    // Lets the window handle its pending messages, so that the status text and the bar are drawn
    // before the picture is taken.
    harness.Drain();
    Keep(window->Window(), "own_look_send_progress", 110);
    window->Close();
    // Handles the messages of closing while the window object and the fixture still exist.
    harness.Drain();
}

// The same dialog as in OwnLook but with the usual frame, and ended by a click on OK instead of
// Esc.
TEST_P(ReportDialogSnapshots, StepsDialog) {
    ctx.outcome.SendReport = true;
    harness.WhenIdle([&] {
        HWND dlg = GetActiveWindow();
        SetDlgItemText(dlg, 101, Ru() ? "Открыл пролёт 120 м и нажал «Расчёт»." : "Opened the 120 m span, clicked Calculate.");
        UpdateWindow(GetDlgItem(dlg, 101));
        Keep(dlg, "steps_dialog", 123);
        HWND ok = GetDlgItem(dlg, 2);  // the OK button carries the cancel id
        RECT r;
        // A client rectangle starts at 0,0, so right and bottom are its width and height and their
        // halves give the middle of the button.
        GetClientRect(ok, r);
        harness.Click(ok, r.right / 2, r.bottom / 2);
    });
    AskReproduceSteps(ctx, true);
}

// Uses a different bar position from OwnLook, 40 against 70, so the two pictures show the bar at
// different lengths.
TEST_P(ReportDialogSnapshots, SendProgressWindow) {
    auto window = StartSendProgress(options, ctx.outcome, true, true);
    ASSERT_NE(window, nullptr);
    window->SetStatusText(options.GetCustomText(111) + " 1/2: " + (Ru() ? "Отправка сообщения..." : "Sending message..."));
    window->SetBarPosition(40);
    harness.Drain();
    Keep(window->Window(), "send_progress", 110);
    window->Close();
    harness.Drain();
}

// The language name ends the test name, as in Languages/ReportDialogSnapshots.StepsDialog/ru.
// googletest takes only letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Languages, ReportDialogSnapshots, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param.name; });

}  // namespace
