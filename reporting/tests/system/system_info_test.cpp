// System values against the system's own tools (hostname, free, df, ip) and
// the text helpers against worked examples and Python's email.utils.
#include "reporting/system/system_info.h"

#include "tools/testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace reporting {
namespace {

// Works on its own copy and strips newlines and spaces from the end, so a tool's output compares
// equal to a plain value. Leading blanks stay, and a string of nothing but these characters
// becomes empty.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(SystemInfo, Rfc822DatesAgainstPythonsEmailUtils) {
    // 5 March 2013 14:02:09 = 41338 days + 14:02:09.
    const double march5 = 41338.0 + (14 * 3600 + 2 * 60 + 9) / 86400.0;
    // The date is already local time. The offset sets the suffix and does not move the clock,
    // which is why 14:02:09 stays the same for every zone here.
    EXPECT_EQ(FormatRfc822Date(march5, 180), "Tue, 5 Mar 2013 14:02:09 +0300");
    EXPECT_EQ(FormatRfc822Date(march5, -300), "Tue, 5 Mar 2013 14:02:09 -0500");
    EXPECT_EQ(FormatRfc822Date(march5, 600), "Tue, 5 Mar 2013 14:02:09 +1000");
    EXPECT_EQ(FormatRfc822Date(march5, -660), "Tue, 5 Mar 2013 14:02:09 -1100");
    // Zones with minutes keep them.
    EXPECT_EQ(FormatRfc822Date(march5, 345), "Tue, 5 Mar 2013 14:02:09 +0545");
    // The sign covers hours and minutes together: -210 is -(3 * 60 + 30), so the text is -0330.
    // Rounding the hours down would give -4 instead.
    EXPECT_EQ(FormatRfc822Date(march5, -210), "Tue, 5 Mar 2013 14:02:09 -0330");
    // The fixed cases stand above this check, so they run even where Python's module is absent.
    KV_REQUIRE_PYTHON_MODULE("email.utils");
    // Some fractions are not whole seconds and test the rounding: 0.999988 of a day is 86398.96
    // seconds, which rounds to 23:59:59, while cutting it off would give 23:59:58.
    const double days[] = {36526.0, 45322.999988, 45351.5, 47000.25, 40000.0417};
    const int zones[] = {0, 180, -420, 720, 345, -210, 765};  // minutes east of UTC
    // One Python run formats every case, one line each.
    std::ostringstream script;
    // Seventeen digits carry a double exactly through text. With the default six, 45322.999988
    // would reach Python as 45323, which is the next day.
    script.precision(17);
    script << "import datetime, email.utils\n";
    // Python writes the day with two digits, as in "05 Mar". The slice at 5 to 7 drops that
    // leading zero to match the "5 Mar" form expected above.
    for (double d : days)
        for (int zone : zones)
            script << "t = datetime.datetime(1899, 12, 30) + datetime.timedelta(seconds=round(" << d << " * 86400))\n"
                   << "t = t.replace(tzinfo=datetime.timezone(datetime.timedelta(minutes=" << zone << ")))\n"
                   << "s = email.utils.format_datetime(t)\n"
                   << "print(s[:5] + s[5:7].lstrip('0') + s[7:])\n";
    const kvtest::ProcessResult r = kvtest::RunProcess({"/usr/bin/python3", "-c", script.str()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    // The loops must nest in the same order as those that wrote the script, because each output
    // line is matched to its case by position alone.
    for (double d : days) {
        for (int zone : zones) {
            std::string line;
            ASSERT_TRUE(std::getline(lines, line));
            EXPECT_EQ(FormatRfc822Date(d, zone), line) << d << " " << zone;
        }
    }
}

TEST(SystemInfo, DisplayAndCompilationDateTexts) {
    EXPECT_EQ(DisplayModeText(1024, 768, 24), "1024 x 768, 24 bit");
    // A depth of zero leaves out the bit part, while a width of zero gives no text at all.
    EXPECT_EQ(DisplayModeText(1920, 1080, 0), "1920 x 1080");
    EXPECT_EQ(DisplayModeText(0, 768, 24), "");
    EXPECT_EQ(DisplayDpiText(96), "96");
    EXPECT_EQ(DisplayDpiText(0), "");
    // Built at 11:02:09 UTC on 5 March 2013: in a zone three hours east that is 14:02:09 there.
    const double builtUtc = 41338.0 + (11 * 3600 + 2 * 60 + 9) / 86400.0;
    // Unlike FormatRfc822Date, this takes a UTC time and moves it into the zone: 11:02:09 plus 180
    // minutes is 14:02:09.
    EXPECT_EQ(CompilationDateText(builtUtc, 180), "Tue, 5 Mar 2013 14:02:09 +0300");
    EXPECT_EQ(CompilationDateText(builtUtc, -300), "Tue, 5 Mar 2013 06:02:09 -0500");
    // Five hours and three quarters east: 16:47:09 there, not the rounded zone's 17:02:09.
    EXPECT_EQ(CompilationDateText(builtUtc, 345), "Tue, 5 Mar 2013 16:47:09 +0545");
    // Zero stands for no known build time and gives an empty text, not a date in 1899.
    EXPECT_EQ(CompilationDateText(0, 180), "");
}

// The print service's client is a script standing in for lpstat, answering as CUPS's does.
TEST(SystemInfo, PrinterFromThePrintServicesClient) {
    kvtest::TempDir dir;
    // Writes a shell script, makes it executable and returns its path. The stream is a temporary
    // that closes at the end of its statement, so the script is complete before anything runs it.
    auto client = [&](const std::string& name, const std::string& body) {
        const std::string path = dir.Path() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    // The -d answer supplies the printer's name and the -l answer its description, which the
    // expected text puts in parentheses. The other indented lines must not be picked up.
    const std::string office = client(
        "office", "case \"$1\" in\n"
                  "-d) echo 'system default destination: Office_Laser';;\n"
                  "-l) echo 'printer Office_Laser is idle.  enabled since Sun 13 Dec 2026'\n"
                  "    echo '\tForm mounted:'\n"
                  "    echo '\tDescription: HP LaserJet 4250'\n"
                  "    echo '\tLocation: second floor';;\n"
                  "esac\n");
    // With no Description line the name stands alone, without empty parentheses.
    const std::string bare = client("bare", "case \"$1\" in\n"
                                            "-d) echo 'system default destination: Plotter';;\n"
                                            "-l) echo 'printer Plotter is idle.';;\n"
                                            "esac\n");
    // This client succeeds but names no printer, while the next one fails with exit code 1 and
    // writes to stderr. Both must give an empty text with a reason.
    const std::string none = client("none", "echo 'no system default destination'\n");
    const std::string down = client("down", "echo 'lpstat: Scheduler is not running.' >&2\nexit 1\n");
    struct Case {
        std::string client;
        std::string text;
        bool reason;
    } cases[] = {
        {office, "Office_Laser (HP LaserJet 4250)", false},
        {bare, "Plotter", false},
        {none, "", true},
        {down, "", true},
        {dir.Path() + "/missing", "", true},
    };
    for (const Case& c : cases) {
        const TPrinterAnswer answer = GetPrinter(c.client);
        EXPECT_EQ(answer.Text, c.text) << c.client;
        // A reason must be present exactly when the case expects one, so a found printer must
        // leave it empty.
        EXPECT_EQ(!answer.Reason.empty(), c.reason) << c.client;
    }
}

TEST(SystemInfo, TextHelpers) {
    // An ampersand is escaped even where the text already looks like an entity, so the reader sees
    // the characters as they were written.
    EXPECT_EQ(HtmlEscape("&lt;"), "&amp;lt;");
    EXPECT_EQ(HtmlEscape("a  b"), "a&nbsp;&nbsp;b");
    EXPECT_EQ(HtmlEscape("x\r\ny"), "x<br>\r\ny");
    EXPECT_EQ(HtmlEscape("\"'<>"), "&quot;&#039;&lt;&gt;");
    // The explicit length takes in all seven characters. The tab and the control character become
    // spaces, while the line break is kept.
    EXPECT_EQ(FilterPrintableText(std::string("a\tb\r\nc\x01", 7)), "a b\r\nc ");
    EXPECT_EQ(MegabytesText(3u * 1048576u + 524288u), "4 Mb");  // a half goes to the even neighbour
    EXPECT_EQ(MegabytesText(2u * 1048576u + 524288u), "2 Mb");
    EXPECT_EQ(GigabytesText(1073741824ull * 3 / 2), "1.5 Gb");
    EXPECT_EQ(GigabytesText(1073741824ull * 2), "2 Gb");
    // Two decimals at most, with trailing zeros dropped, as in "1.5 Gb" and "2 Gb" above.
    EXPECT_EQ(GigabytesText(1234567890123ull), "1149.78 Gb");
    EXPECT_EQ(PrivilegesText({{"cap_net_raw", true}, {"cap_kill", false}}),
              "cap_net_raw                     - ON\r\ncap_kill                        - OFF\r\n");
    // Quotes go around the parameter that contains a space, so its bounds stay visible in the
    // joined line.
    EXPECT_EQ(CommandLineParametersText({"-x", "my file.tsp"}), "-x \"my file.tsp\"");
    EXPECT_EQ(CommandLineParametersText({}), "");
}

TEST(SystemInfo, NetworkTextsOfTwoAdapters) {
    EXPECT_EQ(PaddedIpText("192.168.1.5"), "192.168.001.005");
    EXPECT_EQ(PaddedIpText(""), "000.000.000.000");
    // The result holds one text per field, not per adapter: each joins that field's values from
    // both adapters in order. An empty address becomes zeros, so the positions still line up.
    const std::array<std::string, 6> texts =
        NetworkTexts({{"192.168.1.5", "255.255.255.0", "192.168.1.1", "10.0.0.53", "", "ON"},
                      {"10.1.2.3", "255.0.0.0", "", "", "", ""}});
    EXPECT_EQ(texts[0], "192.168.001.005 - 010.001.002.003");
    EXPECT_EQ(texts[1], "255.255.255.000 - 255.000.000.000");
    EXPECT_EQ(texts[2], "192.168.001.001 - 000.000.000.000");
    EXPECT_EQ(texts[3], "010.000.000.053 - 000.000.000.000");
    EXPECT_EQ(texts[4], "000.000.000.000 - 000.000.000.000");
    // The padding of the last state stays; only the final " - " goes.
    EXPECT_EQ(texts[5], "ON              - ??" + std::string(13, ' '));
}

TEST(SystemInfo, ProcFilesOfAFakeSystem) {
    kvtest::TempDir dir;
    // Free memory comes from MemAvailable, not MemFree: 1024512 / 1024 is 1000.5, and the half
    // goes to the even 1000.
    std::ofstream(dir.File("meminfo")) << "MemTotal:       2048000 kB\nMemFree:  1 kB\nMemAvailable:    1024512 kB\n";
    // 90061.75 is 86400 + 3600 + 60 + 1 seconds, one of each unit. The fraction is dropped, and a
    // count of one takes the singular word.
    std::ofstream(dir.File("uptime")) << "90061.75 12.0\n";
    std::ofstream(dir.File("cpuinfo")) << "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n";
    EXPECT_EQ(GetTotalMemoryText(dir.Path()), "2000 Mb");
    EXPECT_EQ(GetFreeMemoryText(dir.Path()), "1000 Mb");
    EXPECT_EQ(GetSystemUpTimeText(dir.Path()), "1 day, 1 hour, 1 minute, 1 second");
    EXPECT_EQ(GetProcessorText(dir.Path()), "GenuineIntel - Family 6 Model 85");
    // Opening the file again empties it, so the vendor and family lines are gone and the text must
    // come from the model name, trimmed of its blanks.
    std::ofstream(dir.File("cpuinfo")) << "model name\t:   Test CPU @ 2.0GHz  \n";
    EXPECT_EQ(GetProcessorText(dir.Path()), "Test CPU @ 2.0GHz");
    EXPECT_EQ(GetProcessorText(dir.File("missing")), "Unknown processor");
    EXPECT_EQ(GetTotalMemoryText(dir.File("missing")), "");
    std::ofstream(dir.File("os-release")) << "NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    // rfind with position 0 tests just the start of the text, since what follows the opening
    // parenthesis is not fixed by this file.
    EXPECT_EQ(GetOsNameText(dir.File("os-release")).rfind("Debian GNU/Linux 12 (bookworm) (", 0), 0u);
}

TEST(SystemInfo, ValuesAgainstTheSystemsOwnTools) {
    KV_REQUIRE_PROGRAM("hostname");
    KV_REQUIRE_PROGRAM("free");
    KV_REQUIRE_PROGRAM("df");
    KV_REQUIRE_PROGRAM("ip");
    std::string host = Trimmed(kvtest::RunProcess({"hostname", "-s"}).out);
    EXPECT_EQ(GetComputerNameText(), host);

    // free -b: total on the "Mem:" line, available in its last column.
    std::istringstream free(kvtest::RunProcess({"free", "-b"}).out);
    std::string line;
    std::getline(free, line);
    // The first line read was the column header; this second read replaces it with the "Mem:"
    // line.
    std::getline(free, line);
    std::istringstream fields(line);
    std::string label;
    unsigned long long total = 0, used = 0, unused = 0, shared = 0, cache = 0, available = 0;
    fields >> label >> total >> used >> unused >> shared >> cache >> available;
    EXPECT_EQ(GetTotalMemoryText(), MegabytesText(total));
    // Free memory moves while the test runs: within 64 Mb.
    const long long freeMb = std::atoll(GetFreeMemoryText().c_str());
    EXPECT_NEAR(static_cast<double>(freeMb), static_cast<double>(available) / 1048576.0, 64.0);

    std::istringstream df(kvtest::RunProcess({"df", "-B1", "--output=size,avail", "/"}).out);
    // Skips df's header. The sizes below are in bytes because of -B1.
    std::getline(df, line);
    unsigned long long size = 0, avail = 0;
    df >> size >> avail;
    EXPECT_EQ(GetTotalDiskText("/"), GigabytesText(size));
    EXPECT_NEAR(std::atof(GetFreeDiskText("/").c_str()), static_cast<double>(avail) / 1073741824.0, 0.5);

    // ip -4 -o addr: every non-loopback address is in field 7.1, in order.
    std::istringstream ip(kvtest::RunProcess({"ip", "-4", "-o", "addr"}).out);
    std::string expected;
    while (std::getline(ip, line)) {
        std::istringstream f(line);
        std::string index, name, family, address;
        f >> index >> name >> family >> address;
        if (name == "lo") continue;
        if (!expected.empty()) expected += " - ";
        expected += PaddedIpText(address.substr(0, address.find('/')));
    }
    TSystemValues values;
    FillSystemValues(values);
    EXPECT_EQ(values.Network[0], expected);
    EXPECT_EQ(values.ComputerName, host);
    EXPECT_FALSE(values.OsType.empty());
    EXPECT_FALSE(values.OsBuild.empty());
    EXPECT_FALSE(values.Processor.empty());
    EXPECT_FALSE(values.UserId.empty());
    EXPECT_EQ(values.Company, "");
}

TEST(SystemInfo, LanguageOfTheMessagesLocale) {
    const char* saved = std::getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer from getenv. After
    // this, saved is used just to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    EXPECT_EQ(GetSystemLanguageText(), "Russian");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(GetSystemLanguageText(), "");
    // The environment is shared by the whole test process, so the variable is put back, or removed
    // again if it was not set.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
}  // namespace reporting

namespace reporting {
namespace {

TEST(SystemInfo, ExceptionAndProgramTexts) {
    EXPECT_EQ(ApplicationNameText("/opt/tarvel/bin/tarvel", " Span tool "), "tarvel - (Span tool)");
    EXPECT_EQ(ApplicationNameText("/opt/tarvel/bin/tarvel", ""), "tarvel");
    const std::string message = "Bad value";
    // A full stop is added to a message that lacks one. A null pointer gives a stock text, but an
    // empty message stays empty and does not become a lone full stop.
    EXPECT_EQ(ExceptionMessageText(&message), "Bad value.");
    EXPECT_EQ(ExceptionMessageText(nullptr), "Unknown error message.");
    const std::string empty;
    EXPECT_EQ(ExceptionMessageText(&empty), "");
}

TEST(SystemInfo, VideoCardFromTheDrmDevices) {
    kvtest::TempDir dir;
    // This must run before the card is created below, while the directory is still empty.
    EXPECT_EQ(GetVideoCardText(dir.Path()), "");
    const std::string device = dir.File("card0/device");
    std::filesystem::create_directories(device);
    std::filesystem::create_directories(dir.File("drivers/i915"));
    std::ofstream(device + "/vendor") << "0x8086\n";
    std::ofstream(device + "/device") << "0x46a6\n";
    // The driver's name appears in no file here: it is the last part of the link's target, i915.
    std::filesystem::create_directory_symlink(dir.File("drivers/i915"), device + "/driver");
    EXPECT_EQ(GetVideoCardText(dir.Path()), "PCI 0x8086:0x46a6 (driver i915)");
}

}  // namespace
}  // namespace reporting
