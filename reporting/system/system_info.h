// Values of the report's general fields on Linux: the program, the user, the
// computer, the operating system and the network, each a short text that is
// empty when the system cannot answer (nothing here raises). Also the date
// format of reports and mail headers and small text helpers.
#pragma once

#include "reporting/system/system_values.h"

#include <array>
#include <optional>
#include <string>
#include <ctime>
#include <string_view>
#include <vector>

namespace reporting {

// "Tue, 5 Mar 2013 14:02:09 +0300" of a local date-time (days since 30 December
// 1899) in a zone the given minutes east of UTC ("+0545" for 345).
std::string FormatRfc822Date(double days, int utcOffsetMinutes);
// The same of a calendar date-time.
std::string Rfc822Date(const std::tm& tm, int utcOffsetMinutes);

// CR, LF and characters from 32 on are kept; every other character becomes a blank.
std::string FilterPrintableText(std::string_view text);
// "&", '"', "'", "<", ">", two blanks and CR LF replaced one after the other.
std::string HtmlEscape(std::string_view text);

// Megabytes rounded to the nearest integer (a half to the even neighbour) + " Mb".
std::string MegabytesText(std::uint64_t bytes);
// Gigabytes with at most two decimals and no trailing zeros + " Gb".
std::string GigabytesText(std::uint64_t bytes);
// One line per capability: the name padded to 31 characters, " - ON" when
// effective, else " - OFF"; CR LF after every line.
std::string PrivilegesText(const std::vector<std::pair<std::string, bool>>& privileges);

// One network interface with an IPv4 address.
struct TNetworkAdapter {
    std::string Address, Mask, Gateway, Dns1, Dns2;
    std::string Dhcp;  // "ON", "OFF" or "" when unknown
};
// "192.168.1.5" → "192.168.001.005"; "" → "000.000.000.000".
std::string PaddedIpText(std::string_view address);
// The six network texts of the adapters, joined by " - " per text.
std::array<std::string, 6> NetworkTexts(const std::vector<TNetworkAdapter>& adapters);

// The values of the running system. Values the system gives no honest answer
// for stay empty: the registered organization, the foreground window (without a
// display connection), the video card and printer when none is found, DHCP.
struct TSystemQuery {
    std::string ProgramFile;        // default: the running program
    std::string OsReleaseFile = "/etc/os-release";
    std::string ProcFolder = "/proc";
    std::string ResolvConfFile = "/etc/resolv.conf";
    std::vector<std::string> Arguments;  // argv[1..]; default: /proc/self/cmdline
};
void FillSystemValues(TSystemValues& values, const TSystemQuery& query = {});

// Single values (each empty when unknown).
std::string GetComputerNameText();
std::string GetCurrentUserName();
std::string GetRegisteredOwnerName();
std::string GetTotalMemoryText(const std::string& procFolder = "/proc");
std::string GetFreeMemoryText(const std::string& procFolder = "/proc");
std::string GetTotalDiskText(const std::string& path);
std::string GetFreeDiskText(const std::string& path);
std::string GetSystemUpTimeText(const std::string& procFolder = "/proc");
std::string GetProcessorText(const std::string& procFolder = "/proc");
std::string GetOsNameText(const std::string& osReleaseFile = "/etc/os-release");
std::string GetOsBuildText();
std::string GetOsUpdateText();
std::string GetSystemLanguageText();
std::string GetCharsetText();
std::string GetPrivilegesText();
// argv[1..] joined by blanks; an argument holding a blank is quoted.
std::string CommandLineParametersText(const std::vector<std::string>& arguments);
std::vector<std::string> OwnArguments();
std::vector<TNetworkAdapter> GetNetworkAdapters(const std::string& procFolder = "/proc",
                                                const std::string& resolvConf = "/etc/resolv.conf");

// The program's name: its file name, " - (" + description + ")" when there is one.
std::string ApplicationNameText(const std::string& programFile, const std::string& description);
// The module of the exception address the same way.
std::string ExceptionModuleText(const std::string& moduleFile, const std::string& description);
// The exception's message with a final "." ("Unknown error message." without one).
std::string ExceptionMessageText(const std::string* message);
// "1024 x 768, 24 bit"; empty when the size is unknown (the depth part then too).
std::string DisplayModeText(int width, int height, int bitsPerPixel);
// The vertical logical DPI in decimal; empty when unknown.
std::string DisplayDpiText(int dpi);
// The build time of the program's library data (UTC, days since 30 December
// 1899, written when the program was linked) in the local zone; empty for 0.
std::string CompilationDateText(double buildTimeUtc, int utcOffsetMinutes);
std::string GetCompilationDateText(int utcOffsetMinutes);

// The default printer of the print service, asked through its command-line
// client ("lpstat -d", then "lpstat -l -p NAME" for its description):
// "NAME" or "NAME (description)". Without one, Text is empty and Reason says
// why (no client, no scheduler, no default destination).
struct TPrinterAnswer {
    std::string Text;
    std::string Reason;
};
TPrinterAnswer GetPrinter(const std::string& lpstat = "lpstat");
std::string GetPrinterText();

// Runs a program (searched on PATH) and returns its standard output, or
// nullopt when it cannot be started, does not end within the time (it is then
// killed) or ends with a non-zero status. Standard error is discarded.
std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int timeoutMs);

// The first display adapter from the kernel's DRM devices: vendor and device
// ids and the driver name, "(driver <name>)"; empty when none (as under Xvfb).
std::string GetVideoCardText(const std::string& drmFolder = "/sys/class/drm");

}  // namespace reporting
