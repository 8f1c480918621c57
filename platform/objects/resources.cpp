// The resource store.
#include "platform/objects/resources.h"

#include "platform/objects/object.h"

#include <map>
#include <mutex>

namespace ui {

namespace {
// Keys are owned strings, while values are only views of the registered bytes. The transparent
// std::less<> lets find() take a string_view without building a std::string.
struct Store {
    std::mutex mutex;
    std::map<std::string, std::string_view, std::less<>> entries;
};
// Built on the first call, so a registration that runs during static initialization finds a
// constructed store whatever order the source files are initialized in.
Store& TheStore() {
    static Store store;
    return store;
}
}  // namespace

void RegisterResource(std::string_view name, const unsigned char* data, std::size_t size) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto [it, inserted] =
        s.entries.emplace(std::string(name), std::string_view(reinterpret_cast<const char*>(data), size));
    // emplace leaves an existing entry alone, so the first registration stays in force when this
    // throws.
    if (!inserted) throw EInvalidOperation("Resource " + std::string(name) + " registered twice");
}

std::optional<std::string_view> FindResource(std::string_view name) {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.entries.find(name);
    if (it == s.entries.end()) return std::nullopt;
    return it->second;
}

std::string_view LoadResource(std::string_view name) {
    auto found = FindResource(name);
    if (!found) throw EResNotFound("Resource " + std::string(name) + " not found");
    // The view is used after the lock is gone; that holds because entries are never erased.
    return *found;
}

std::vector<std::string> ResourceNames() {
    auto& s = TheStore();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> names;
    for (const auto& e : s.entries) names.push_back(e.first);
    return names;
}

}  // namespace ui
