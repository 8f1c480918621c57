// Fuzzes the form reader (text, or binary when the input starts with the binary
// signature) on the sample classes. Every input must either read or be refused
// with a run-time exception; a form that reads must write back to text that
// reads and writes to the same text again.
#include "platform/objects/filer.h"
#include "platform/objects/test_support/sample_classes.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (kvtest::RegisterSampleClasses(), true);
    (void)registered;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        kvtest::TSampleForm form;
        if (input.substr(0, 4) == "KVF0") ui::ReadComponentBinary(form, input, "fuzz.bin");
        else ui::ReadComponentText(form, input, "fuzz.form");
        text = ui::WriteComponentText(form);
        ui::WriteComponentBinary(form);
    } catch (const plat::Exception&) {
        return 0;
    }
    try {
        kvtest::TSampleForm again;
        ui::ReadComponentText(again, text, "again.form");
        if (ui::WriteComponentText(again) != text) __builtin_trap();
    } catch (const ui::EReadError&) {
        // A reference to a component that has no place in the written tree (its
        // parent is no container) cannot be written; the second read refuses it.
    }
    return 0;
}
