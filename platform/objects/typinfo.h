// Run-time type information on the published-property tables: get and set a
// property by name (enumerations and sets by their identifiers), list them, and
// the identifier tables of colours, cursors and short cuts that form files use.
#pragma once

#include "platform/objects/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Property lookups by name (case-insensitive). The Get/Set functions raise
// EPropertyError "Unknown property: X" for a name the class does not publish.
class EPropertyError : public plat::Exception { public: using Exception::Exception; };

bool HasProperty(const TObject& object, std::string_view name);
const PropInfo* GetPropInfo(const TObject& object, std::string_view name);
std::vector<const PropInfo*> GetPropList(const TObject& object);

std::int64_t GetOrdProp(TObject& object, std::string_view name);
void SetOrdProp(TObject& object, std::string_view name, std::int64_t value);
std::string GetEnumProp(TObject& object, std::string_view name);
void SetEnumProp(TObject& object, std::string_view name, std::string_view identifier);
// Sets in their text form "[a,b]"; blanks are allowed when read.
std::string GetSetProp(TObject& object, std::string_view name, bool brackets = true);
void SetSetProp(TObject& object, std::string_view name, std::string_view text);
std::string GetStrProp(TObject& object, std::string_view name);
void SetStrProp(TObject& object, std::string_view name, const std::string& value);
long double GetFloatProp(TObject& object, std::string_view name);
void SetFloatProp(TObject& object, std::string_view name, long double value);
TObject* GetObjectProp(TObject& object, std::string_view name);
void SetObjectProp(TObject& object, std::string_view name, TObject* value);

// Set text of a property's members from a bit mask and back (EPropertyError on an unknown member).
std::string SetToString(const PropInfo& info, std::int64_t bits, bool brackets = true);
std::int64_t StringToSet(const PropInfo& info, std::string_view text);

// Colours: "clBtnFace" ↔ $FF00000F, "clRed" ↔ $000000FF; the TColor values as 32-bit integers.
std::optional<std::string> ColorToIdent(std::int32_t color);
std::optional<std::int32_t> IdentToColor(std::string_view ident);
// Cursors: crDefault 0, crArrow -2 … crHandPoint -21.
std::optional<std::string> CursorToIdent(int cursor);
std::optional<int> IdentToCursor(std::string_view ident);

// Short cuts: key code | scShift $2000 | scCtrl $4000 | scAlt $8000; English key names.
constexpr std::uint16_t scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
std::string ShortCutToText(std::uint16_t shortCut);
std::uint16_t TextToShortCut(std::string_view text);  // 0 for a text that is no short cut

}  // namespace ui
