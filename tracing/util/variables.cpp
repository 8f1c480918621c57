// Placeholder expansion and the library-private table of published variables.
#include "tracing/util/variables.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/base/text.h"

namespace tracing {

namespace {

// Guards each access to Table(). As a function-local static it is created on first use, so it also
// works during the start-up of other static objects.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}
// Callers must hold TableLock() for as long as they use the returned reference.
std::map<std::string, std::string>& Table() {
    static std::map<std::string, std::string> table;
    return table;
}

bool IsNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The formatted text must fit 32 bytes with its terminator; the date takes 10 characters and the
// time 8.
std::string NowText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

}  // namespace

void PublishVariable(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(TableLock());
    if (value.empty()) Table().erase(name);
    else Table()[name] = value;
}

void ClearPublishedVariables() {
    std::lock_guard<std::mutex> guard(TableLock());
    Table().clear();
}

std::map<std::string, std::string> PublishedVariables() {
    std::lock_guard<std::mutex> guard(TableLock());
    // The copy is made before the guard is released, so the caller can walk it without the lock.
    return Table();
}

std::string ResolveVariable(std::string_view name) {
    const std::string key(name);
    {
        std::lock_guard<std::mutex> guard(TableLock());
        const auto it = Table().find(key);
        if (it != Table().end() && !it->second.empty()) return it->second;
    }
    if (!key.empty()) {
        const char* value = std::getenv(key.c_str());
        // An environment variable that is set but empty counts as absent, so the built-in names
        // still get their turn.
        if (value && *value) return value;
    }
    // Only the built-in names ignore case; the lookups above use the name as written.
    const std::string lower = plat::LowerCase(key);
    if (lower == "date") return NowText("%Y-%m-%d");
    if (lower == "time") return NowText("%H:%M:%S");
    if (lower == "cd") {
        char buffer[4096];
        // If getcwd fails, for instance on a path too long for the buffer, the result is empty.
        if (getcwd(buffer, sizeof buffer)) return buffer;
    }
    return {};
}

std::string ExpandPercentNames(std::string_view text) {
    std::string out(text);
    std::size_t p = 0;
    while (p < out.size()) {
        if (out[p] != '%') {
            ++p;
            continue;
        }
        std::size_t q = p + 1;
        while (q < out.size() && IsNameChar(out[q])) ++q;
        if (q >= out.size()) break;  // the name runs to the end: no closing "%"
        if (out[q] == '%') {
            const std::string value = ResolveVariable(std::string_view(out).substr(p + 1, q - p - 1));
            out.replace(p, q + 1 - p, value);
            // Continuing behind the inserted value keeps its own "%" signs from being expanded.
            p += value.size();
        } else {
            // The character that ended the name is no "%", so it can be skipped too: in "50%,
            // %date%" the scan resumes after the comma and still finds the placeholder.
            p = q + 1;
        }
    }
    return out;
}

}  // namespace tracing
