// The language of the texts the platform itself shows: the titles of message boxes, their buttons and
// the labels of the open and save dialogs. The program decides it (it has its own language setting);
// until it says, the platform speaks English.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class UiLanguage { English, Russian };

// The program's answer to "which language now": asked at each dialog, so a language switch takes
// effect at the next box. An empty function means English.
void SetUiLanguageQuery(std::function<UiLanguage()> query);
UiLanguage CurrentUiLanguage();

// The platform's own text in the current language: one of its English texts ("&Yes", "Warning",
// "File name:", ...) in Russian when Russian is in force; any other text comes back unchanged.
std::string UiText(std::string_view english);

}  // namespace plat
