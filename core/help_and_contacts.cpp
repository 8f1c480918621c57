/*
 * Picks the English or Russian wording at the moment of each call, so a change of language shows
 * at the next one; any language index other than 0 gives Russian. The contact functions only
 * return text, while opening the help also reports its own failures in a message box.
 */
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
    // Any non-zero variant gives the labelled block with the web address; zero gives the shorter
    // text without it.
    if (variant != 0) {
        if (IsEnglish()) return "Orvane\r\nE-mail: support@orvane.example\r\nWeb: https://orvane.example";
        return "Orvane\r\nЭл. почта: support@orvane.example\r\nСайт: https://orvane.example";
    }
    if (IsEnglish()) return "Developed by Orvane.\r\nQuestions and suggestions: support@orvane.example";
    return "Разработка: Orvane.\r\nВопросы и предложения: support@orvane.example";
}

void OpenHelpPdf(const std::string& folder, const std::string& baseName) {
    // The language decides the file as well as the messages: "guide" becomes "guide_en.pdf" or
    // "guide_ru.pdf".
    std::string name = baseName + (IsEnglish() ? "_en.pdf" : "_ru.pdf");
    // With an empty folder the bare name is used, which is looked up in the current directory.
    const std::string path = folder.empty() ? name : plat::JoinPath(folder, name);
    // Help that cannot be shown says why, so the user knows what to install or build.
    std::string problem;
    // The file is checked before the shell is asked, so that a missing file and a missing PDF
    // program get different messages. The shell is called only when the file exists.
    if (!plat::FileExists(path))
        problem = IsEnglish() ? "The help file \"" + path + "\" is missing: it is written when the program is built."
                              : "Файл справки \"" + path + "\" отсутствует: он создаётся при сборке программы.";
    else if (!plat::Shell().Open(path))
        problem = IsEnglish() ? "The help file \"" + path + "\" could not be opened: no program to show PDF files "
                                "is set up on this computer."
                              : "Не удалось открыть файл справки \"" + path + "\": на компьютере не настроена "
                                "программа для просмотра файлов PDF.";
    // An empty text means that the shell accepted the file, and no box is shown.
    if (problem.empty()) return;
    plat::MessageBoxRequest box;
    box.text = problem;
    box.caption = IsEnglish() ? "Help" : "Справка";
    box.icon = plat::MsgIcon::Warning;
    plat::Dialogs().MessageBox(box);
}

}  // namespace core
