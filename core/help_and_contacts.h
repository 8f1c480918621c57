// What both programs tell the user about help and the developers: the help
// PDF in the current language and the developers' contact texts.
#pragma once

#include <string>

namespace core {

// Appended to the start-up failure message: begins with two line breaks.
std::string ContactDevelopersText();
// The contact block of the About box; a zero and a non-zero variant differ.
std::string DeveloperContacts(int variant);

// Opens folder/<baseName>_en.pdf or _ru.pdf (by the current language) with the
// desktop's default program; a failure to start it is ignored.
void OpenHelpPdf(const std::string& folder, const std::string& baseName);

}  // namespace core
