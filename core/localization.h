// Per-user settings (interface language and unit system) and the two-language
// caption dictionary. The values here are process-wide: both programs read them
// from every window.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace core {

// Where both programs keep their two settings in the settings store.
inline constexpr const char* kSettingsKey = "Software\\Orvane\\Morvel\\Param";

// 0 English, 1 Russian; selects the part of every caption value.
extern std::int32_t LanguageIndex;
// 0: forces in daN, stresses in daN/mm2; 1: forces in kN, stresses in N/mm2.
extern std::int32_t UnitSystem;

// Key = value lines; each value is the English text, ";" and the Russian text.
// Keys match without regard to letter case; the order of addition is kept.
class TCaptionDictionary {
public:
    // Sets the entry of key (replacing an entry whose key matches without
    // regard to case, in place); an empty value removes the entry.
    void AddText(const std::string& key, const std::string& value);
    // The whole value of key, "" when the key is absent.
    std::string Value(const std::string& key) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    void Clear() { entries_.clear(); }

private:
    int IndexOf(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> entries_;
};

extern TCaptionDictionary CaptionDictionary;

// Display name of the system's default language ("Русский (Россия)", ...).
std::string GetSystemLanguageName();

// The start-up sequence: language from the system, then from the store (which
// wins), written back; units read and written back; the "Wait" caption. When
// the store cannot be written, the program goes on with the values it has and
// the result tells the user so (the store's folder and the reason, in the
// program's language); otherwise "".
std::string InitLocalization();
void FreeLocalization();

void SetLanguage(std::int32_t index);
// The user's choice of language: SetLanguage, which changes the language for this run before it stores it.
// When the store cannot be written, the change still holds until the program ends and the result is what
// the user is told, in the new language (the store's folder and the reason); otherwise "".
std::string ChangeLanguage(std::int32_t index);
std::int32_t LoadLanguage();
bool IsEnglish();

void AddText(const std::string& key, const std::string& value);
// The text of key in the current language; "" for an unknown key. A value that
// lacks the part of the current language gives its first (English) part.
std::string GetText(const std::string& key);

// The part of a two-language text "English;Russian" for the current language, chosen as GetText
// chooses a value's part. For the programs' own messages, which are not caption keys.
std::string TextOf(const std::string& value);
// TextOf(value) with each "%1", "%2", ... replaced by the argument of that number.
std::string FormatText(const std::string& value, const std::vector<std::string>& arguments);

// A file error in the program's language. `message` is the platform's English text, "<lead> \"<path>\":
// <reason>" with the system's reason; in English it stays as it is, in Russian it becomes the Russian
// lead (the second part of `lead`, "English;Russian"), the path and the system's reason in Russian (the
// system's English text when it is not one of the reasons a user meets with files).
std::string FileErrorText(const std::string& message, const std::string& lead, const std::string& path);

void SetUnits(std::int32_t system);
// The user's choice of unit system, stored as ChangeLanguage stores the language; the same result.
std::string ChangeUnits(std::int32_t system);
std::int32_t LoadUnits();
double ForceFactor();
double StressFactor();

// Puts every process-wide value of this module back to its state before any
// setting was read (for tests and for a program restart in one process).
void ResetLocalization();

}  // namespace core
