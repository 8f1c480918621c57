/*
 * Supplies the platform's own dialog texts in the language the program currently wants. The
 * program installs a function that names the language, and UiText calls it on each lookup and
 * searches a fixed English-Russian table. No answer is cached, so a language switch shows in the
 * next text requested.
 */
#include "platform/base/ui_language.h"

#include <utility>

namespace plat {

namespace {

// A function-local static is built on first use, so a query installed during another file's static
// initialization finds a constructed object.
std::function<UiLanguage()>& Query() {
    static std::function<UiLanguage()> query;
    return query;
}

struct Pair {
    std::string_view english, russian;
};

// The words of the platform's message boxes and file dialogs, with the accelerators they carry.
constexpr Pair kTexts[] = {
    {"OK", "OK"},
    {"Cancel", "Отмена"},
    {"&Yes", "&Да"},
    {"&No", "&Нет"},
    {"&Retry", "&Повтор"},
    {"Yes", "Да"},
    {"No", "Нет"},
    {"Warning", "Предупреждение"},
    {"Error", "Ошибка"},
    {"Information", "Информация"},
    {"Confirm", "Подтверждение"},
    {"Open", "Открыть"},
    {"Save As", "Сохранить как"},
    {"Look in:", "Папка:"},
    {"File name:", "Имя файла:"},
    {"Files of type:", "Тип файлов:"},
    {"Save as type:", "Тип файла:"},
    {"&Open", "&Открыть"},
    {"&Save", "&Сохранить"},
    {"The path does not exist.", "Путь не существует."},
};

}  // namespace

void SetUiLanguageQuery(std::function<UiLanguage()> query) { Query() = std::move(query); }

UiLanguage CurrentUiLanguage() { return Query() ? Query()() : UiLanguage::English; }

// Matching is exact, accelerator included: "&Open" and "Open" are separate entries.
std::string UiText(std::string_view english) {
    if (CurrentUiLanguage() == UiLanguage::Russian)
        for (const Pair& p : kTexts)
            if (p.english == english) return std::string(p.russian);
    return std::string(english);
}

}  // namespace plat
