// Fuzzes the HTML form reader: the input is a field name, a newline and a page.
// Every reader runs on the page; a found tag's position never goes back or past
// the page, decoding never makes a text longer, and the form-field operations
// add at most one field each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reporting/web/html_form.h"
#include "reporting/web/http_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    const std::string name(eol == std::string_view::npos ? std::string_view() : input.substr(0, eol));
    const std::string page(eol == std::string_view::npos ? input : input.substr(eol + 1));

    std::string decoded = page;
    reporting::DecodeHtmlEntities(decoded);
    if (decoded.size() > page.size()) __builtin_trap();

    for (const auto* tag : {"<input ", "<textarea ", "<select ", "<option "}) {
        std::size_t position = 0;
        std::string text;
        for (int i = 0; i < 64 && reporting::FindTagText(page, tag, reporting::kInputTerminators, text, position); ++i)
            if (position == 0 || position > page.size() + 1) __builtin_trap();
    }
    std::string value;
    reporting::FindInputValue(page, name, value);
    reporting::FindTextAreaValue(page, name, value);
    reporting::FindSelectValue(page, name, value);
    reporting::FindSelectOptionByLabel(page, name, name, value);
    reporting::SelectedOptionValue(page);
    reporting::FindOptionValueByLabel(page, name);
    if (reporting::TextAfterMarker(page, name).size() > page.size()) __builtin_trap();

    reporting::THTTPConnection connection;
    connection.LastResponse.Body = page;
    connection.AddInputField(name);
    connection.AddTextAreaField(name);
    connection.AddSelectField(name);
    connection.AddSelectFieldIfSet(name);
    connection.AddSelectFieldByLabel(name, name);
    connection.IncrementCounterField(name);
    if (connection.FormFields.size() > 6) __builtin_trap();
    connection.ResponseMatches(name, name, name);
    return 0;
}
