// The resource store: names mapped to bytes embedded in the program (form
// files, PNG glyphs, image strips). kv_add_resources() in cmake/resources.cmake
// generates the registrations; a name registered twice is an error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Registers bytes that live as long as the program (static data). A name
// registered twice raises EInvalidOperation "Resource X registered twice".
void RegisterResource(std::string_view name, const unsigned char* data, std::size_t size);
// Null when unknown. Names match exactly (they are paths).
std::optional<std::string_view> FindResource(std::string_view name);
// EResNotFound "Resource X not found".
std::string_view LoadResource(std::string_view name);
std::vector<std::string> ResourceNames();

// Made by the registration code that kv_add_resources generates.
struct ResourceRegistration {
    ResourceRegistration(const char* name, const unsigned char* data, std::size_t size) {
        RegisterResource(name, data, size);
    }
};

}  // namespace ui
