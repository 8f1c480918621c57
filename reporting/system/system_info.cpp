// System information on Linux: /etc/os-release, uname, /proc, statvfs, the
// locale, the user database, capabilities and the network interfaces.
#include "reporting/system/system_info.h"

#include "platform/base/text.h"
#include "tracing/modules/module_info.h"
#include "tracing/pipeline/gui_services.h"
#include "tracing/util/files.h"
#include "tracing/util/text_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <chrono>
#include <map>
#include <sstream>

// Turns kernel text files, C library calls and the output of a child process into the short
// strings of a report. FillSystemValues drives the work: it passes the paths of its query to the
// getters, which read a source through ReadFileText, ProcNumber or ProcValue and hand raw numbers
// to formatters such as MegabytesText and NetworkTexts. The getters keep no data between calls and
// read their source again each time, so their order is free. The printer query is the slow step,
// because it starts another program and waits for it.
extern char** environ;

namespace reporting {

// Only appends the zone and never shifts the time, so tm must already be in that zone. tm_wday and
// tm_mon index the name tables unchecked: they must lie in 0..6 and 0..11, and tm_wday must be
// filled in by the caller. The names come from fixed tables because strftime would follow the
// locale, while mail headers need the English ones.
std::string Rfc822Date(const std::tm& tm, int utcOffsetMinutes) {
    static const char* const dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The zone's own hours and minutes: every date of a report and its clock name one moment.
    const int minutes = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    char zone[16];
    // The sign is printed apart from the absolute value, so that neither half gets a minus of its
    // own: -210 gives 210, then 3 and 30, hence "-0330". The % 100 holds the hours to two digits.
    std::snprintf(zone, sizeof zone, "%c%02d%02d", utcOffsetMinutes < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %d %02d:%02d:%02d %s", dayNames[tm.tm_wday], tm.tm_mday,
                  monthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
    return buffer;
}

std::string FormatRfc822Date(double days, int utcOffsetMinutes) {
    // The days already hold local time; the offset goes along just to be printed.
    // CompilationDateText does the shift before it calls this.
    return Rfc822Date(tracing::CalendarOfDays(days), utcOffsetMinutes);
}

std::string FilterPrintableText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, bytes from 128 on are negative and would count as below 32;
        // without the cast the bytes of UTF-8 letters would all turn into blanks.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u != '\r' && u != '\n' && u < 32) c = ' ';
    }
    return out;
}

std::string HtmlEscape(std::string_view text) {
    // The ampersand has to go first: replaced later, it would hit the entities made by the other
    // steps and turn "&lt;" into "&amp;lt;".
    std::string out = tracing::ReplaceAllText(text, "&", "&amp;");
    out = tracing::ReplaceAllText(out, "\"", "&quot;");
    out = tracing::ReplaceAllText(out, "'", "&#039;");
    out = tracing::ReplaceAllText(out, "<", "&lt;");
    out = tracing::ReplaceAllText(out, ">", "&gt;");
    // Blanks are replaced in pairs, so a single one stays an ordinary blank where a line may wrap;
    // three blanks become two entities and one blank.
    out = tracing::ReplaceAllText(out, "  ", "&nbsp;&nbsp;");
    // The line break goes last because its tag holds "<" and ">", which the steps above would
    // escape. A lone CR or LF is left as it is.
    return tracing::ReplaceAllText(out, "\r\n", "<br>\r\n");
}

std::string MegabytesText(std::uint64_t bytes) {
    // Rounded to the nearest integer, a half to the even neighbour.
    const double mb = std::nearbyint(static_cast<double>(bytes) / 1048576.0);
    // 1572864 bytes are 1.5 and give "2 Mb"; 2621440 bytes are 2.5 and give "2 Mb" as well.
    return std::to_string(static_cast<long long>(mb)) + " Mb";
}

std::string GigabytesText(std::uint64_t bytes) {
    char buffer[64];
    // Two decimals are always printed, so the text has a point at which the stripping of zeros
    // stops: 100 gigabytes go from "100.00" to "100." and then to "100". Zero bytes end as "0 Gb".
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(bytes) / 1073741824.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Has to follow the loop over the zeros, since the point is last only once both decimals are
    // gone; 1.5 gigabytes keep theirs as "1.5".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text + " Gb";
}

std::string PrivilegesText(const std::vector<std::pair<std::string, bool>>& privileges) {
    std::string text;
    for (const auto& [name, on] : privileges)
        text += tracing::PadRightText(name, 31) + (on ? " - ON" : " - OFF") + "\r\n";
    return text;
}

std::string PaddedIpText(std::string_view address) {
    if (address.empty()) return "000.000.000.000";
    std::string out;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = address.find('.', start);
        std::string piece(address.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (piece.size() < 3) piece = std::string(3 - piece.size(), '0') + piece;
        if (part > 0) out += '.';
        out += piece;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::array<std::string, 6> NetworkTexts(const std::vector<TNetworkAdapter>& adapters) {
    std::array<std::string, 6> texts;
    for (const TNetworkAdapter& a : adapters) {
        texts[0] += PaddedIpText(a.Address) + " - ";
        texts[1] += PaddedIpText(a.Mask) + " - ";
        texts[2] += PaddedIpText(a.Gateway) + " - ";
        texts[3] += PaddedIpText(a.Dns1) + " - ";
        texts[4] += PaddedIpText(a.Dns2) + " - ";
        texts[5] += tracing::PadRightText(a.Dhcp.empty() ? std::string("??") : a.Dhcp, 16) + "- ";
    }
    // Each entry was added with its separator, so the last one is cut here. The test on the size
    // also covers the empty texts of an empty adapter list. In the DHCP text the cut takes one
    // blank of the padding along.
    for (std::string& t : texts)
        if (t.size() >= 3 && t.compare(t.size() - 3, 3, " - ") == 0) t.resize(t.size() - 3);
    return texts;
}

namespace {

// Reads through the stream until it ends instead of asking for the size first, because files under
// /proc report a size of 0. A file that cannot be opened gives the same empty text as an empty
// file, and callers treat the two alike.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number after "key:" in a /proc file of "key: value" lines; -1 when absent.
long long ProcNumber(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of the comparison, so a key that is only the beginning of a longer one
        // does not match. atoll skips the blanks before the number and stops at the unit:
        // "MemTotal:  2048 kB" gives 2048.
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::atoll(line.c_str() + key.size() + 1);
    }
    return -1;
}

// Value of the first line whose part before the colon equals the key. The key is trimmed before
// comparing because /proc/cpuinfo puts tabs between name and colon, and it must match whole, so
// "model" does not find "model name". With several processors the first one answers. GetPrinter
// uses it for the client's output too.
std::string ProcValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (plat::Trim(line.substr(0, colon)) == key) return plat::Trim(line.substr(colon + 1));
    }
    return {};
}

}  // namespace

std::string GetComputerNameText() {
    char name[256] = {};
    // One byte less than the buffer is offered and the buffer starts zeroed, so the name is
    // terminated even when it had to be cut.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    std::string text = name;
    // Keeps the host part alone: "pc1.example.org" gives "pc1".
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) text.resize(dot);
    return text;
}

std::string GetCurrentUserName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user id without an entry is no error for getpwuid_r: it returns 0 and leaves found null,
    // so both must be tested. The strings of the entry lie in the local buffer and have to be
    // copied before the return. The effective user is asked for, not the one who logged in.
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return {};
    return found->pw_name;
}

std::string GetRegisteredOwnerName() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_gecos) return {};
    std::string gecos = found->pw_gecos;
    // The comment field of the user database holds the full name first and then, after commas,
    // details such as room and telephone; only the name is wanted.
    const std::size_t comma = gecos.find(',');
    if (comma != std::string::npos) gecos.resize(comma);
    return plat::Trim(gecos);
}

std::string GetTotalMemoryText(const std::string& procFolder) {
    // A missing file and a missing key both arrive as -1, which keeps "unknown" apart from a true
    // 0. The kernel counts in units of 1024 bytes: 2097152 kB becomes "2048 Mb".
    const long long kb = ProcNumber(ReadFileText(procFolder + "/meminfo"), "MemTotal");
    return kb < 0 ? std::string() : MegabytesText(static_cast<std::uint64_t>(kb) * 1024u);
}

std::string GetFreeMemoryText(const std::string& procFolder) {
    // MemAvailable is the kernel's estimate of what programs can still get, including caches it
    // can give back; MemFree would look far too low on a machine that has run for a while.
    const long long kb = ProcNumber(ReadFileText(procFolder + "/meminfo"), "MemAvailable");
    return kb < 0 ? std::string() : MegabytesText(static_cast<std::uint64_t>(kb) * 1024u);
}

std::string GetTotalDiskText(const std::string& path) {
    struct statvfs s {};
    if (statvfs(path.c_str(), &s) != 0) return {};
    // The block counts of statvfs are in units of f_frsize, not f_bsize. The cast comes before the
    // multiplication so that it is done in 64 bits.
    return GigabytesText(static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize);
}

std::string GetFreeDiskText(const std::string& path) {
    struct statvfs s {};
    if (statvfs(path.c_str(), &s) != 0) return {};
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
    // write and may be less than all the unused space.
    return GigabytesText(static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize);
}

std::string GetSystemUpTimeText(const std::string& procFolder) {
    const std::string text = ReadFileText(procFolder + "/uptime");
    if (text.empty()) return {};
    // Whole seconds (no 49.7-day wrap). Half a second more keeps a whole
    // number of seconds from truncating to one less after the division.
    const double seconds = std::floor(std::atof(text.c_str()));
    return tracing::ElapsedTimeText((seconds + 0.5) / 86400.0);
}

std::string GetProcessorText(const std::string& procFolder) {
    const std::string text = ReadFileText(procFolder + "/cpuinfo");
    std::string name = ProcValue(text, "model name");
    // Without a model name the text is built from the numeric ids. They are added only when vendor
    // and family are both known; with no vendor the name stays empty and ends as "Unknown
    // processor", so this getter never returns an empty text.
    if (name.empty()) {
        const std::string vendor = ProcValue(text, "vendor_id");
        const std::string family = ProcValue(text, "cpu family");
        const std::string model = ProcValue(text, "model");
        name = vendor;
        if (!vendor.empty() && !family.empty()) name += " - Family " + family + " Model " + model;
    }
    return name.empty() ? "Unknown processor" : name;
}

std::string GetOsNameText(const std::string& osReleaseFile) {
    const std::string text = ReadFileText(osReleaseFile);
    std::istringstream in(text);
    std::string line, name;
    while (std::getline(in, line)) {
        // The loop does not stop at a match, so when the key is repeated the last line counts, as
        // it would for a shell that sources the file. The 12 is the length of "PRETTY_NAME=".
        if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
        name = line.substr(12);
        // Quotes are taken off only as a matching pair; the size test keeps a lone quote character
        // from counting as both its own start and end.
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
            name = name.substr(1, name.size() - 2);
    }
    struct utsname u {};
    if (uname(&u) == 0) {
        // The kernel's name stands in when the release file gave none. The machine type is added
        // in both cases, as in "Linux (x86_64)"; if uname fails the name goes out without it.
        if (name.empty()) name = u.sysname;
        name += std::string(" (") + u.machine + ")";
    }
    return name;
}

std::string GetOsBuildText() {
    struct utsname u {};
    return uname(&u) == 0 ? std::string(u.release) : std::string();
}

std::string GetOsUpdateText() {
    struct utsname u {};
    return uname(&u) == 0 ? plat::Trim(u.version) : std::string();
}

std::string GetSystemLanguageText() {
    // The language of the messages locale, named in English.
    static const std::map<std::string, std::string> names = {
        {"ar", "Arabic"},   {"bg", "Bulgarian"},  {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},
        {"el", "Greek"},    {"en", "English"},    {"es", "Spanish"},    {"et", "Estonian"},  {"fi", "Finnish"},
        {"fr", "French"},   {"he", "Hebrew"},     {"hr", "Croatian"},   {"hu", "Hungarian"}, {"it", "Italian"},
        {"ja", "Japanese"}, {"kk", "Kazakh"},     {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},
        {"nb", "Norwegian"}, {"nl", "Dutch"},     {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
        {"ru", "Russian"},  {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sr", "Serbian"},   {"sv", "Swedish"},
        {"tr", "Turkish"},  {"uk", "Ukrainian"},  {"zh", "Chinese"}};
    std::string locale;
    // The order in which the C library looks for the messages locale: the first variable that is
    // set and not empty decides, even when its language is missing from the table.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // Cuts territory, encoding and modifier: "de_AT.UTF-8" gives "de". Without any of these marks
    // the result is npos and the whole text is the code. "C.UTF-8" gives "C", which is not in the
    // table, so the language stays empty.
    const std::size_t end = locale.find_first_of("_.@");
    const std::string code = locale.substr(0, end);
    const auto it = names.find(code);
    return it == names.end() ? std::string() : it->second;
}

std::string GetCharsetText() { return std::to_string(tracing::DefaultAnsiCharset()); }

std::string GetPrivilegesText() {
    // The capabilities of the process: permitted ones listed, " - ON" when effective.
    static const char* const capNames[] = {
        "cap_chown",        "cap_dac_override",  "cap_dac_read_search", "cap_fowner",       "cap_fsetid",
        "cap_kill",         "cap_setgid",        "cap_setuid",          "cap_setpcap",      "cap_linux_immutable",
        "cap_net_bind_service", "cap_net_broadcast", "cap_net_admin",   "cap_net_raw",      "cap_ipc_lock",
        "cap_ipc_owner",    "cap_sys_module",    "cap_sys_rawio",       "cap_sys_chroot",   "cap_sys_ptrace",
        "cap_sys_pacct",    "cap_sys_admin",     "cap_sys_boot",        "cap_sys_nice",     "cap_sys_resource",
        "cap_sys_time",     "cap_sys_tty_config", "cap_mknod",          "cap_lease",        "cap_audit_write",
        "cap_audit_control", "cap_setfcap",      "cap_mac_override",    "cap_mac_admin",    "cap_syslog",
        "cap_wake_alarm",   "cap_block_suspend", "cap_audit_read",      "cap_perfmon",      "cap_bpf",
        "cap_checkpoint_restore"};
    // Version 3 of the interface splits the 64 bits into two 32-bit halves and writes two
    // structures, hence the array of two; a single one would be overrun. The pid 0 asks for the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return {};
    std::vector<std::pair<std::string, bool>> list;
    for (unsigned bit = 0; bit < 64; ++bit) {
        // Capability 39, for example, is bit 7 of the second structure.
        const bool permitted = (data[bit / 32].permitted >> (bit % 32)) & 1u;
        if (!permitted) continue;
        const bool effective = (data[bit / 32].effective >> (bit % 32)) & 1u;
        // A kernel newer than the table may report bits beyond it; they are shown by number, as in
        // "cap_45", instead of reading past the end of the table.
        const std::string name = bit < std::size(capNames) ? capNames[bit] : "cap_" + std::to_string(bit);
        list.emplace_back(name, effective);
    }
    return PrivilegesText(list);
}

std::string CommandLineParametersText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
    }
    return text;
}

std::vector<std::string> OwnArguments() {
    const std::string text = ReadFileText("/proc/self/cmdline");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        // The kernel ends each argument with a zero byte. Two in a row mean an empty argument,
        // which is kept; the zero byte after the last argument ends the loop without adding one
        // more.
        const std::size_t end = text.find('\0', start);
        arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The first entry is the program itself. The test matters because the file may be unreadable
    // or empty, and erasing from an empty vector is undefined.
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

std::vector<TNetworkAdapter> GetNetworkAdapters(const std::string& procFolder, const std::string& resolvConf) {
    std::vector<TNetworkAdapter> adapters;
    // Gateways per interface from the routing table (default routes).
    std::map<std::string, std::string> gateways;
    {
        std::istringstream in(ReadFileText(procFolder + "/net/route"));
        std::string line;
        // Skips the heading line of the table.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string iface, destination, gateway;
            fields >> iface >> destination >> gateway;
            // An all-zero destination marks a default route. The first one of an interface is
            // kept; later ones for the same interface are ignored.
            if (destination != "00000000" || gateways.count(iface)) continue;
            // The kernel prints the address as one hexadecimal number in the byte order of the
            // machine, so storing the number back restores the bytes without a swap. On a
            // little-endian machine "0101A8C0" becomes 192.168.1.1.
            const unsigned long g = std::strtoul(gateway.c_str(), nullptr, 16);
            in_addr a{};
            a.s_addr = static_cast<in_addr_t>(g);  // the table holds the address in network order
            gateways[iface] = inet_ntoa(a);
        }
    }
    std::vector<std::string> dns;
    {
        std::istringstream in(ReadFileText(resolvConf));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string key, value;
            fields >> key >> value;
            in_addr a{};
            // Only IPv4 servers are taken, since PaddedIpText splits at dots; IPv6 servers are
            // passed over and do not use up one of the two places.
            if (key == "nameserver" && inet_pton(AF_INET, value.c_str(), &a) == 1) dns.push_back(value);
        }
    }
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
        // The list has one entry per address, not per interface: one with two IPv4 addresses gives
        // two adapters, and IPv6 entries are dropped here. ifa_addr is null for interfaces without
        // an address and must be tested before its family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (i->ifa_flags & IFF_LOOPBACK) continue;
        TNetworkAdapter a;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        a.Address = text;
        if (i->ifa_netmask) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr, text, sizeof text);
            a.Mask = text;
        }
        const auto g = gateways.find(i->ifa_name);
        if (g != gateways.end()) a.Gateway = g->second;
        if (dns.size() > 0) a.Dns1 = dns[0];
        if (dns.size() > 1) a.Dns2 = dns[1];
        adapters.push_back(a);
    }
    freeifaddrs(list);
    return adapters;
}

std::string ApplicationNameText(const std::string& programFile, const std::string& description) {
    const std::string name = programFile.substr(programFile.rfind('/') == std::string::npos ? 0 : programFile.rfind('/') + 1);
    const std::string trimmed = plat::Trim(description);
    return trimmed.empty() ? name : name + " - (" + trimmed + ")";
}

std::string ExceptionModuleText(const std::string& moduleFile, const std::string& description) {
    return ApplicationNameText(moduleFile, description);
}

std::string ExceptionMessageText(const std::string* message) {
    // A null pointer means that there is no message and gives the stock text; an empty message is
    // a message and stays empty, without a final period.
    std::string text = message ? *message : std::string("Unknown error message.");
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string GetVideoCardText(const std::string& drmFolder) {
    for (int card = 0; card < 8; ++card) {
        const std::string device = drmFolder + "/card" + std::to_string(card) + "/device";
        const std::string vendor = plat::Trim(ReadFileText(device + "/vendor"));
        const std::string id = plat::Trim(ReadFileText(device + "/device"));
        // Either id is enough to accept a card; a number with neither is passed over, so gaps
        // among card0 to card7 do no harm.
        if (vendor.empty() && id.empty()) continue;
        std::string driver;
        char target[4096];
        // The driver entry is a link whose last path part is the driver's name. readlink writes no
        // terminating zero, so one byte is held back for it. Without the link the name stays empty
        // and the text ends in "(driver )".
        const ssize_t n = ::readlink((device + "/driver").c_str(), target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            driver = target;
            driver = driver.substr(driver.rfind('/') == std::string::npos ? 0 : driver.rfind('/') + 1);
        }
        return "PCI " + vendor + ":" + id + " (driver " + driver + ")";
    }
    return {};
}

std::string DisplayModeText(int width, int height, int bitsPerPixel) {
    // The size is required, the depth optional: 1024, 768 and 0 give "1024 x 768".
    if (width <= 0 || height <= 0) return {};
    std::string text = std::to_string(width) + " x " + std::to_string(height);
    if (bitsPerPixel > 0) text += ", " + std::to_string(bitsPerPixel) + " bit";
    return text;
}

std::string DisplayDpiText(int dpi) { return dpi > 0 ? std::to_string(dpi) : std::string(); }

std::string CompilationDateText(double buildTimeUtc, int utcOffsetMinutes) {
    if (buildTimeUtc == 0) return {};
    // The divisor has to be floating point: an offset of 180 minutes is 0.125 day, while an
    // integer division would give 0 for every zone.
    return FormatRfc822Date(buildTimeUtc + utcOffsetMinutes / 1440.0, utcOffsetMinutes);
}

std::string GetCompilationDateText(int utcOffsetMinutes) {
    const tracing::TTelvanModuleInfo* info = tracing::GetModuleInfo(tracing::MainModuleHandle());
    return info != nullptr ? CompilationDateText(info->DataBuildTime, utcOffsetMinutes) : std::string();
}

std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int timeoutMs) {
    if (argv.empty()) return std::nullopt;
    int out[2];
    // Close-on-exec keeps both ends out of the child, and out of any program another thread starts
    // meanwhile. The copy made by dup2 on descriptor 1 does not inherit the flag, so the child
    // keeps its output.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which outlive the call. The cast only satisfies
    // the signature; the strings are not written to.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent has closed its own writing end by now, whether or not the start worked. Left
    // open, it would keep the pipe alive and the read below would never see the end of the output.
    if (started != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    bool timedOut = false;
    // A fixed end on the steady clock: each turn waits only for what is left, so a program that
    // writes a little at a time cannot stretch the limit, and a change of the system time has no
    // effect.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes means that every writing end is closed, the normal way out of the
        // loop.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // Must come before waitpid, which would otherwise wait for a program that is still running.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    // Collects the child in every case, after a kill too, so that no zombie stays behind; a signal
    // that interrupts the wait just starts it again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

TPrinterAnswer GetPrinter(const std::string& lpstat) {
    // The print service's client answers in the C locale's words.
    constexpr int kTimeoutMs = 3000;
    TPrinterAnswer answer;
    const std::optional<std::string> destination = CommandOutput({lpstat, "-d"}, kTimeoutMs);
    if (!destination) {
        answer.Reason = "the print service cannot be asked (" + lpstat + " is missing or failed)";
        return answer;
    }
    const std::string key = "system default destination:";
    const std::size_t at = destination->find(key);
    if (at == std::string::npos) {
        answer.Reason = "the print service has no default printer";
        return answer;
    }
    // Takes the rest of that line. If no line feed follows, the count is still huge after the
    // subtractions and substr stops at the end of the text.
    std::string name = plat::Trim(destination->substr(at + key.size(), destination->find('\n', at) - at - key.size()));
    if (name.empty()) {
        answer.Reason = "the print service has no default printer";
        return answer;
    }
    answer.Text = name;
    // The description is an extra: when this second call fails, the name found above is still the
    // answer.
    if (const std::optional<std::string> details = CommandOutput({lpstat, "-l", "-p", name}, kTimeoutMs)) {
        const std::string description = ProcValue(*details, "Description");
        if (!description.empty()) answer.Text += " (" + description + ")";
    }
    return answer;
}

std::string GetPrinterText() { return GetPrinter().Text; }

// Sets neither CompilationDate nor the exception fields; those keep what the caller put in. The
// form and display fields are likewise left as they were when the GUI layer offers no service for
// them.
void FillSystemValues(TSystemValues& v, const TSystemQuery& query) {
    const std::string program = query.ProgramFile.empty() ? tracing::GetProgramFileName() : query.ProgramFile;
    // ELF files carry no description resource.
    v.ApplicationName = ApplicationNameText(program, "");
    v.Parameters = CommandLineParametersText(query.Arguments.empty() ? OwnArguments() : query.Arguments);
    v.UserId = GetCurrentUserName();
    v.UserName = GetRegisteredOwnerName();
    v.Company.clear();
    v.Privileges = GetPrivilegesText();
    v.ComputerName = GetComputerNameText();
    v.TotalMemory = GetTotalMemoryText(query.ProcFolder);
    v.FreeMemory = GetFreeMemoryText(query.ProcFolder);
    // The disk texts describe the file system that holds the program. For "/app" and for a bare
    // file name the folder comes out empty, and the root folder is used instead.
    const std::string folder = program.substr(0, program.rfind('/') == std::string::npos ? 0 : program.rfind('/'));
    v.TotalDisk = GetTotalDiskText(folder.empty() ? "/" : folder);
    v.FreeDisk = GetFreeDiskText(folder.empty() ? "/" : folder);
    v.SystemUpTime = GetSystemUpTimeText(query.ProcFolder);
    v.Processor = GetProcessorText(query.ProcFolder);
    v.VideoCard = GetVideoCardText();
    v.Printer = GetPrinterText();
    // The GUI layer answers for its windows and its screen; a console program has neither.
    const tracing::TGuiServices& gui = tracing::GuiServices();
    if (gui.ForegroundWindow) {
        const tracing::TForegroundWindow front = gui.ForegroundWindow();
        v.FormClass = front.ClassName;
        v.FormText = tracing::SingleLineText(front.Text);
    }
    if (gui.Display) {
        const tracing::TDisplayInfo display = gui.Display();
        v.DisplayMode = DisplayModeText(display.Width, display.Height, display.BitsPerPixel);
        v.DisplayDpi = DisplayDpiText(display.Dpi);
    }
    v.OsType = GetOsNameText(query.OsReleaseFile);
    v.OsBuild = GetOsBuildText();
    v.OsUpdate = GetOsUpdateText();
    v.Language = GetSystemLanguageText();
    v.Charset = GetCharsetText();
    v.Network = NetworkTexts(GetNetworkAdapters(query.ProcFolder, query.ResolvConfFile));
}

}  // namespace reporting
