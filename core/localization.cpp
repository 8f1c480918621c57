#include "core/localization.h"
#include "platform/base/ui_language.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/text_helpers.h"
#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/folders.h"
#include "platform/base/number_text.h"
#include "platform/base/settings_store.h"
#include "platform/base/text.h"

namespace core {

std::int32_t LanguageIndex = 0;

namespace {
// The platform's own boxes and file dialogs speak the language the program is set to.
const bool kUiLanguageQuery = (plat::SetUiLanguageQuery([] {
                                   return LanguageIndex == 1 ? plat::UiLanguage::Russian : plat::UiLanguage::English;
                               }),
                               true);
}  // namespace
std::int32_t UnitSystem = 0;
TCaptionDictionary CaptionDictionary;

namespace {

double forceFactor = 1.0;
double stressFactor = 1.0;

// Reads an integer kept as a string value. Missing, or not an integer: the
// default. A value of another type raises (the callers swallow that).
std::int32_t ReadIntSetting(const char* name, std::int32_t fallback) {
    plat::SettingsStore store;
    std::optional<std::string> text = store.ReadString(kSettingsKey, name);
    if (!text) return fallback;
    return plat::StrToIntDef(*text, fallback);
}

void WriteIntSetting(const char* name, std::int32_t value) {
    plat::SettingsStore store;
    store.WriteString(kSettingsKey, name, plat::IntToStr(value));
}

std::string RussianReason(const std::string& reason);

// Writes back a value read at start (which creates the key on first run). Without a settings store (no
// configuration folder for it) there is nothing to write to: the program runs on the values it read, the
// defaults, and keeps none of them. A store that cannot be written (its folder cannot be made or written,
// its file is past its bound, another process keeps it locked) does not stop the program either: what the
// user is to be told is returned for the program to show, "" when the value was written.
template <class Set>
std::string WriteBack(Set set) {
    try {
        set();
    } catch (const plat::EInOutError& e) {
        if (!plat::SettingsStore::DefaultPath().empty()) return e.what();
    }
    return {};
}

// Sets the unit system and its factors, without storing it.
void ApplyUnits(std::int32_t system) {
    UnitSystem = system;
    forceFactor = system != 0 ? 0.01 : 1.0;
    stressFactor = system != 0 ? 10.0 : 1.0;
}

// What the user is told when a setting cannot be stored, at start or on a change ("English;Russian").
struct FailureTexts {
    const char* unusable;  // %1 the store's folder, %2 the reason
    const char* busy;      // %1 the store another process keeps locked
};

const FailureTexts kStartFailure = {
    "The settings cannot be kept in the folder \"%1\": %2.\r\nThe program starts, but changes to its settings "
    "are not kept.;Настройки не удаётся сохранить в папке \"%1\": %2.\r\nПрограмма запускается, но изменения "
    "настроек не сохраняются.",
    "Another process keeps the settings store \"%1\" locked.\r\nThe program starts with the settings it read, but "
    "does not keep them.;Другой процесс держит хранилище настроек \"%1\" заблокированным.\r\nПрограмма "
    "запускается с прочитанными настройками, но не сохраняет их."};
const FailureTexts kChangeFailure = {
    "The setting cannot be kept in the folder \"%1\": %2.\r\nThe change holds until the program ends.;Настройку "
    "не удаётся сохранить в папке \"%1\": %2.\r\nИзменение действует до конца работы программы.",
    "Another process keeps the settings store \"%1\" locked.\r\nThe change holds until the program ends.;Другой "
    "процесс держит хранилище настроек \"%1\" заблокированным.\r\nИзменение действует до конца работы "
    "программы."};

// The failure of the store in the program's language: a store another process keeps locked is named (its folder
// is usable); otherwise the store's folder and the system's reason.
std::string SettingsFailureText(const std::string& failure, const FailureTexts& texts) {
    if (failure.find(plat::SettingsStore::kBusyReason) != std::string::npos)
        return FormatText(texts.busy, {plat::SettingsStore::DefaultPath()});
    std::string folder = plat::ExtractFilePath(plat::SettingsStore::DefaultPath());
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The platform's message ends with the system's reason after the quoted path; one without it is
    // shown whole (in Russian, the bound of the store's size has a text of its own).
    const std::size_t at = failure.rfind("\": ");
    std::string reason = at == std::string::npos ? failure : failure.substr(at + 3);
    if (LanguageIndex == 1)
        reason = failure.find(" is larger than ") != std::string::npos
                     ? "файл настроек больше " + std::to_string(plat::SettingsStore::kMaxFileBytes >> 20) +
                           " МиБ, наибольшего размера, который читается"
                     : RussianReason(reason);
    return FormatText(texts.unusable, {folder, reason});
}

}  // namespace

int TCaptionDictionary::IndexOf(const std::string& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (plat::SameText(entries_[i].first, key)) return static_cast<int>(i);
    return -1;
}

void TCaptionDictionary::AddText(const std::string& key, const std::string& value) {
    int index = IndexOf(key);
    if (value.empty()) {
        if (index >= 0) entries_.erase(entries_.begin() + index);
    } else if (index >= 0) {
        entries_[index].second = value;
    } else {
        entries_.emplace_back(key, value);
    }
}

std::string TCaptionDictionary::Value(const std::string& key) const {
    int index = IndexOf(key);
    return index >= 0 ? entries_[index].second : std::string();
}

std::string GetSystemLanguageName() { return plat::SystemLanguageName(); }

std::string InitLocalization() {
    LanguageIndex = 0;
    if (GetSystemLanguageName() == "Русский (Россия)") LanguageIndex = 1;
    CaptionDictionary.Clear();
    // The stored value wins; the system's choice survives only when the stored
    // value cannot be read at all.
    LoadLanguage();
    std::string failure = WriteBack([] { SetLanguage(LanguageIndex); });
    ApplyUnits(0);
    LoadUnits();
    // A store that could not take the language takes the units no better: they are set without another
    // try (which would wait for a locked store again).
    if (failure.empty())
        failure = WriteBack([] { SetUnits(UnitSystem); });
    else
        ApplyUnits(UnitSystem);
    AddText("Wait", "Wait...;Ждите...");
    return failure.empty() ? std::string() : SettingsFailureText(failure, kStartFailure);
}

void FreeLocalization() { CaptionDictionary.Clear(); }

void SetLanguage(std::int32_t index) {
    LanguageIndex = index;
    WriteIntSetting("Language", index);
}

std::int32_t LoadLanguage() {
    try {
        LanguageIndex = ReadIntSetting("Language", 1);
    } catch (const plat::Exception&) {
        // A value of the wrong type or an unreadable store: keep the current value.
    }
    return LanguageIndex;
}

std::string ChangeLanguage(std::int32_t index) {
    const std::string failure = WriteBack([index] { SetLanguage(index); });
    return failure.empty() ? std::string() : SettingsFailureText(failure, kChangeFailure);
}

bool IsEnglish() { return LanguageIndex == 0; }

void AddText(const std::string& key, const std::string& value) { CaptionDictionary.AddText(key, value); }

std::string TextOf(const std::string& value) {
    const std::size_t separator = value.find(';');
    if (LanguageIndex == 1 && separator != std::string::npos && separator + 1 < value.size())
        return value.substr(separator + 1);
    return value.substr(0, separator);
}

std::string FormatText(const std::string& value, const std::vector<std::string>& arguments) {
    const std::string text = TextOf(value);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < arguments.size()) {
            out += arguments[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The system's reason in Russian, found by the system's own English text of each error number.
std::string RussianReason(const std::string& reason) {
    static const std::pair<int, const char*> kReasons[] = {
        {ENOENT, "нет такого файла или папки"},
        {ENOTDIR, "часть пути не является папкой"},
        {EACCES, "отказано в доступе"},
        {EPERM, "операция не позволена"},
        {EROFS, "файловая система доступна только для чтения"},
        {ENOSPC, "на диске не осталось места"},
        {EDQUOT, "превышена дисковая квота"},
        {EISDIR, "это папка"},
        {EEXIST, "файл уже существует"},
        {ENAMETOOLONG, "слишком длинное имя файла"},
        {ELOOP, "слишком много символьных ссылок"},
        {EIO, "ошибка ввода-вывода"},
        {EBUSY, "устройство или ресурс занято"},
        {ETXTBSY, "файл занят"},
        {EFBIG, "файл слишком велик"},
        {EMFILE, "открыто слишком много файлов"},
    };
    for (const auto& [number, russian] : kReasons)
        if (reason == std::strerror(number)) return russian;
    // The platform's own reasons: what stands under a name where a file is read, and a file past the bound
    // of what is read from it ("The file "<path>" is larger than 16 MiB (16777216 bytes), ...").
    static const std::pair<const char*, const char*> kOwnReasons[] = {
        {"it is a FIFO, not a file", "это FIFO, а не файл"},
        {"it is a socket, not a file", "это сокет, а не файл"},
        {"it is a device, not a file", "это устройство, а не файл"},
    };
    for (const auto& [english, russian] : kOwnReasons)
        if (reason == english) return russian;
    const std::string larger = "\" is larger than ";
    const std::size_t at = reason.find(larger);
    if (reason.rfind("The file \"", 0) == 0 && at != std::string::npos) {
        const std::size_t from = at + larger.size();
        const std::size_t digits = reason.find_first_not_of("0123456789", from);
        if (digits != std::string::npos && digits > from) {
            const std::string number = reason.substr(from, digits - from);
            const bool mebibytes = reason.compare(digits, 4, " MiB") == 0;
            return "файл больше " + number + (mebibytes ? " МиБ" : " байт") +
                   ", наибольшего размера, который из него читается";
        }
    }
    if (reason == plat::SettingsStore::kBusyReason) return "другой процесс держит его заблокированным дольше 5 секунд";
    return reason;
}

}  // namespace

std::string FileErrorText(const std::string& message, const std::string& lead, const std::string& path) {
    if (LanguageIndex != 1) return message;
    // The reason follows the quoted path; a message without one keeps the platform's whole text.
    // A message that ends with the path has no reason; any other keeps the platform's whole text.
    const std::string quoted = "\"" + path + "\"";
    const std::size_t at = message.find(quoted + ": ");
    std::string reason = at != std::string::npos ? message.substr(at + quoted.size() + 2) : message;
    if (at == std::string::npos && message.size() >= quoted.size() &&
        message.compare(message.size() - quoted.size(), quoted.size(), quoted) == 0)
        reason.clear();
    return TextOf(lead) + " " + quoted + (reason.empty() ? "" : ": " + RussianReason(reason));
}

std::string GetText(const std::string& key) {
    std::string value = CaptionDictionary.Value(key);
    if (value.empty()) return {};
    TStrArray parts = SplitString(value, ';');
    if (parts.empty()) return {};
    if (LanguageIndex >= 0 && static_cast<std::size_t>(LanguageIndex) < parts.size()) return parts[LanguageIndex];
    return parts[0];
}

void SetUnits(std::int32_t system) {
    ApplyUnits(system);
    WriteIntSetting("Units", system);
}

std::string ChangeUnits(std::int32_t system) {
    const std::string failure = WriteBack([system] { SetUnits(system); });
    return failure.empty() ? std::string() : SettingsFailureText(failure, kChangeFailure);
}

std::int32_t LoadUnits() {
    try {
        UnitSystem = ReadIntSetting("Units", 0);
    } catch (const plat::Exception&) {
        // As for the language: keep the current value.
    }
    return UnitSystem;
}

double ForceFactor() { return forceFactor; }
double StressFactor() { return stressFactor; }

void ResetLocalization() {
    LanguageIndex = 0;
    UnitSystem = 0;
    forceFactor = 1.0;
    stressFactor = 1.0;
    CaptionDictionary.Clear();
}

}  // namespace core
