// The process list from /proc/<pid>/stat and the exe link.
#include "tracing/modules/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "tracing/modules/file_info.h"

namespace tracing {

namespace {

std::unique_ptr<TTelvanProcessesList> gProcessesList;

constexpr int kSchedDeadline = 6;  // not named by every libc's headers

// The fields of /proc/<pid>/stat this list uses.
struct ProcessStat {
    std::string command;
    pid_t parent = 0;
    int nice = 0;
    std::uint32_t threads = 0;
    std::uint64_t residentPages = 0;
    int policy = SCHED_OTHER;
};

// The first line of a small file; false when it cannot be read. One read of a
// /proc file gives the kernel's whole text (a stream would copy it through
// buffers and a locale for every field, once for each process of the list).
bool ReadFirstLine(const std::string& file, std::string& line) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    line.clear();
    char buffer[1024];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        ok = got >= 0;
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
        if (line.find('\n') != std::string::npos) break;
    }
    close(fd);
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.erase(end);
    return ok;
}

// "pid (command) state ppid ...": the command may hold blanks and parentheses,
// so the fields start after the last ")".
bool ReadStat(const std::string& file, ProcessStat& stat) {
    std::string text;
    if (!ReadFirstLine(file, text)) return false;
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    stat.command = text.substr(open + 1, close - open - 1);
    // The fields after the command, split at blanks; fields 1 and 2 are before, field 3 (state) is next.
    std::vector<std::string_view> field{{}, {}, {}};
    const std::string_view rest = std::string_view(text).substr(close + 1);
    for (std::size_t at = 0; at < rest.size();) {
        while (at < rest.size() && std::isspace(static_cast<unsigned char>(rest[at]))) ++at;
        const std::size_t from = at;
        while (at < rest.size() && !std::isspace(static_cast<unsigned char>(rest[at]))) ++at;
        if (at > from) field.push_back(rest.substr(from, at - from));
    }
    auto number = [&](std::size_t k) {
        return k < field.size() ? std::strtoll(std::string(field[k]).c_str(), nullptr, 10) : 0;
    };
    if (field.size() <= 4) return false;
    stat.parent = static_cast<pid_t>(number(4));
    stat.nice = static_cast<int>(number(19));
    stat.threads = static_cast<std::uint32_t>(number(20));
    stat.residentPages = static_cast<std::uint64_t>(std::max<long long>(number(24), 0));
    stat.policy = static_cast<int>(number(41));
    return true;
}

std::string ReadLink(const std::string& link) {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

TTelvanProcessesList* ProcessesList() { return gProcessesList.get(); }

void CreateProcessesList() {
    if (!gProcessesList) gProcessesList = std::make_unique<TTelvanProcessesList>();
}

void FreeProcessesList() { gProcessesList.reset(); }

void RefreshProcessesList(TTelvanProcessesList& list, const std::string& procFolder) {
    std::lock_guard guard(list.Mutex());
    list.Clear();
    DIR* folder = opendir(procFolder.c_str());
    if (!folder) return;
    std::vector<pid_t> ids;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        if (id > 0 && *end == '\0') ids.push_back(static_cast<pid_t>(id));
    }
    closedir(folder);

    // Many processes run the same program: its version texts are read once.
    std::map<std::string, FileVersionTexts> versions;
    const long pageSize = sysconf(_SC_PAGESIZE);
    for (pid_t id : ids) {
        const std::string dir = procFolder + "/" + std::to_string(id);
        ProcessStat stat;
        if (!ReadStat(dir + "/stat", stat)) continue;  // ended meanwhile
        auto info = std::make_unique<TTelvanProcessInfo>();
        info->ProcessId = id;
        info->FilePath = ReadLink(dir + "/exe");
        if (info->FilePath.empty()) {
            // Another user's process or a kernel thread: its command name only.
            info->FilePath = stat.command;
        } else {
            auto found = versions.find(info->FilePath);
            if (found == versions.end()) found = versions.emplace(info->FilePath, GetFileVersionTexts(info->FilePath)).first;
            info->FileDescription = found->second.description;
            info->FileVersion = found->second.version;
        }
        info->PriorityClass = PriorityClassOf(stat.policy, stat.nice);
        info->MemoryInUse = stat.residentPages * static_cast<std::uint64_t>(pageSize);
        info->ThreadCount = stat.threads;
        list.Add(std::move(info));
    }
    list.SortBy([](const TTelvanProcessInfo& p) { return p.ProcessId; });
}

void RefreshProcessesList() {
    if (TTelvanProcessesList* list = ProcessesList()) RefreshProcessesList(*list);
}

pid_t ParentProcessId() { return getppid(); }

std::uint32_t PriorityClassOf(int policy, int nice) {
    if (policy == SCHED_FIFO || policy == SCHED_RR || policy == kSchedDeadline) return kPriorityRealTime;
    if (policy == SCHED_IDLE || nice >= 10) return kPriorityLow;
    if (nice > 0) return kPriorityBelowNormal;
    if (nice == 0) return kPriorityNormal;
    if (nice > -10) return kPriorityAboveNormal;
    return kPriorityHigh;
}

std::string PriorityClassText(std::uint32_t priorityClass) {
    switch (priorityClass) {
        case kPriorityNormal: return "Normal";
        case kPriorityLow: return "Low";
        case kPriorityHigh: return "High";
        case kPriorityRealTime: return "Real-Time";
        case kPriorityBelowNormal: return "Below-Normal";
        case kPriorityAboveNormal: return "Above-Normal";
        default: return "";
    }
}

}  // namespace tracing
