// The folders of the system: common application data, per-user application
// data, the program folder and the process's private temporary folder; and the
// system language.
#pragma once

#include <string>

namespace plat {

// $XDG_DATA_HOME, default ~/.local/share (no trailing "/"). Only absolute
// folders count: "" when neither that variable nor HOME names one.
std::string CommonAppDataFolder();
// $XDG_CONFIG_HOME, default ~/.config; "" as for CommonAppDataFolder.
std::string UserConfigFolder();
// Full path of the running executable ("" when it cannot be read): the one
// place that asks the system for it.
std::string ProgramFileName();
// Folder of the running executable (no trailing "/"; "." when unknown).
std::string ProgramFolder();
// A private folder of this process under $TMPDIR (when it names an absolute folder that takes one; else
// /tmp, else /var/tmp), created on
// first use and removed at process exit: "<program>-<pid>-XXXXXX", named
// after the running program's file.
std::string TempFolder();
// Removes the private folder with what it holds, now: for a process that ends without its exit clean-up
// (_exit). A later TempFolder makes a new one.
void RemoveTempFolder();
// "<program>" of those names.
std::string PrivateFolderPrefix();
// Removes the private folders this program's earlier processes left (ended
// without their exit clean-up: a crash, abort, a kill): those of the same
// program and user whose process no longer runs. Returns how many went.
int RemoveStaleTempFolders();

// Display name of the system's default language, "<Language> (<Country>)" in
// that language, derived from LC_ALL / LC_MESSAGES / LANG: ru_RU gives
// "Русский (Россия)", en_US "English (United States)"; anything unknown gives
// "English (United States)".
std::string SystemLanguageName();

}  // namespace plat
