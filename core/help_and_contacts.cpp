#include "core/help_and_contacts.h"

#include "core/localization.h"
#include "platform/base/files.h"
#include "platform/base/services.h"

namespace core {

std::string ContactDevelopersText() {
    if (IsEnglish())
        return "\r\n\r\nPlease report this to the developers of the program, describing what you were doing "
               "when it happened:\r\nOrvane, e-mail: support@orvane.example";
    return "\r\n\r\nПожалуйста, сообщите об этом разработчикам программы и опишите, что вы делали, "
           "когда это случилось:\r\nOrvane, e-mail: support@orvane.example";
}

std::string DeveloperContacts(int variant) {
    if (variant != 0) {
        if (IsEnglish()) return "Orvane\r\nE-mail: support@orvane.example\r\nWeb: https://orvane.example";
        return "Orvane\r\nЭл. почта: support@orvane.example\r\nСайт: https://orvane.example";
    }
    if (IsEnglish()) return "Developed by Orvane.\r\nQuestions and suggestions: support@orvane.example";
    return "Разработка: Orvane.\r\nВопросы и предложения: support@orvane.example";
}

void OpenHelpPdf(const std::string& folder, const std::string& baseName) {
    std::string name = baseName + (IsEnglish() ? "_en.pdf" : "_ru.pdf");
    plat::Shell().Open(folder.empty() ? name : plat::JoinPath(folder, name));
}

}  // namespace core
