// Run-time type information and the identifier tables of the form files.
#include "platform/objects/typinfo.h"

#include "platform/base/text.h"

#include <cstdio>

namespace ui {

namespace {

// Reads and writes published properties by name through the accessors in each class's PropInfo,
// and converts colours, cursors and short cuts between numbers and text. A property call first
// finds its PropInfo, then checks the kind, and only then touches the object, so an unknown name
// or a wrong kind fails before an accessor runs. Writes of ordinals, enumerations, booleans and
// sets meet in one function that tests for read-only and range. The identifier functions need no
// object: they search constant tables from the top, and both directions use the same table.
const PropInfo& Need(const TObject& object, std::string_view name) {
    const PropInfo* p = object.ClassType().FindProperty(name);
    if (p == nullptr) throw EPropertyError("Unknown property: " + std::string(name));
    return *p;
}

// Callers use this as a plain statement with no return after it, so it has to keep throwing;
// otherwise they would go on to an accessor that does not belong to the property's kind.
[[noreturn]] void WrongKind(const PropInfo& p) {
    throw EPropertyError("Invalid property type: " + p.name);
}

// The gate for the functions that go through getOrd and setOrd. An unknown name is reported before
// a wrong kind, because Need runs first.
const PropInfo& NeedOrd(const TObject& object, std::string_view name) {
    const PropInfo& p = Need(object, name);
    if (!p.IsOrdinal()) WrongKind(p);
    return p;
}

// The one place where ordinal values reach a setter. An empty setOrd marks a read-only property,
// and that is tested before the range.
void CheckedSetOrd(TObject& object, const PropInfo& p, std::int64_t value) {
    if (!p.setOrd) throw EPropertyError("Property " + p.name + " is read-only");
    // The limits count only when minValue is below maxValue; equal limits, such as 0 and 0, mean
    // that no range is declared and any value passes. With limits 1 and 10, both 1 and 10 are
    // accepted and 11 raises ERangeError.
    if (p.minValue < p.maxValue && (value < p.minValue || value > p.maxValue))
        throw plat::ERangeError("Range check error: " + p.name);
    p.setOrd(object, value);
}

// One row of an identifier table. The tables are searched row by row, so they need no sorting, but
// the order of rows decides which name a shared value gets.
struct NamedValue {
    const char* name;
    std::int32_t value;
};

// Identifiers first in this table win when a value has two (clSilver before clLtGray).
const NamedValue kColors[] = {
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080},       {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},        {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},         {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},       {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clNone", 0x1FFFFFFF},      {"clDefault", 0x20000000},
    // System colours: $FF000000 + index.
    {"clScrollBar", static_cast<std::int32_t>(0xFF000000u)},
    {"clBackground", static_cast<std::int32_t>(0xFF000001u)},
    {"clActiveCaption", static_cast<std::int32_t>(0xFF000002u)},
    {"clInactiveCaption", static_cast<std::int32_t>(0xFF000003u)},
    {"clMenu", static_cast<std::int32_t>(0xFF000004u)},
    {"clWindow", static_cast<std::int32_t>(0xFF000005u)},
    {"clWindowFrame", static_cast<std::int32_t>(0xFF000006u)},
    {"clMenuText", static_cast<std::int32_t>(0xFF000007u)},
    {"clWindowText", static_cast<std::int32_t>(0xFF000008u)},
    {"clCaptionText", static_cast<std::int32_t>(0xFF000009u)},
    {"clActiveBorder", static_cast<std::int32_t>(0xFF00000Au)},
    {"clInactiveBorder", static_cast<std::int32_t>(0xFF00000Bu)},
    {"clAppWorkSpace", static_cast<std::int32_t>(0xFF00000Cu)},
    {"clHighlight", static_cast<std::int32_t>(0xFF00000Du)},
    {"clHighlightText", static_cast<std::int32_t>(0xFF00000Eu)},
    {"clBtnFace", static_cast<std::int32_t>(0xFF00000Fu)},
    {"clBtnShadow", static_cast<std::int32_t>(0xFF000010u)},
    {"clGrayText", static_cast<std::int32_t>(0xFF000011u)},
    {"clBtnText", static_cast<std::int32_t>(0xFF000012u)},
    {"clInactiveCaptionText", static_cast<std::int32_t>(0xFF000013u)},
    {"clBtnHighlight", static_cast<std::int32_t>(0xFF000014u)},
    {"cl3DDkShadow", static_cast<std::int32_t>(0xFF000015u)},
    {"cl3DLight", static_cast<std::int32_t>(0xFF000016u)},
    {"clInfoText", static_cast<std::int32_t>(0xFF000017u)},
    {"clInfoBk", static_cast<std::int32_t>(0xFF000018u)},
    {"clHotLight", static_cast<std::int32_t>(0xFF00001Au)},
    {"clGradientActiveCaption", static_cast<std::int32_t>(0xFF00001Bu)},
    {"clGradientInactiveCaption", static_cast<std::int32_t>(0xFF00001Cu)},
    {"clMenuHighlight", static_cast<std::int32_t>(0xFF00001Du)},
    {"clMenuBar", static_cast<std::int32_t>(0xFF00001Eu)},
};

// crSizeAll and crSize share -22; crSizeAll stands first, so it is the name given for that value,
// while both names are understood when read. No row has -5, so that number has no identifier.
const NamedValue kCursors[] = {
    {"crDefault", 0},     {"crNone", -1},       {"crArrow", -2},     {"crCross", -3},
    {"crIBeam", -4},      {"crSizeNESW", -6},   {"crSizeNS", -7},    {"crSizeNWSE", -8},
    {"crSizeWE", -9},     {"crUpArrow", -10},   {"crHourGlass", -11}, {"crDrag", -12},
    {"crNoDrop", -13},    {"crHSplit", -14},    {"crVSplit", -15},   {"crMultiDrag", -16},
    {"crSQLWait", -17},   {"crNo", -18},        {"crAppStart", -19}, {"crHelp", -20},
    {"crHandPoint", -21}, {"crSizeAll", -22},   {"crSize", -22},
};

// Holds just the keys whose names cannot be worked out from their codes; KeyName computes digits,
// letters and function keys. A row added here works for writing and for reading, since both go
// through KeyName.
const NamedValue kKeys[] = {
    {"BkSp", 0x08}, {"Tab", 0x09}, {"Enter", 0x0D}, {"Esc", 0x1B}, {"Space", 0x20},
    {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23}, {"Home", 0x24}, {"Left", 0x25},
    {"Up", 0x26}, {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D}, {"Del", 0x2E},
};

}  // namespace

bool HasProperty(const TObject& object, std::string_view name) { return object.ClassType().FindProperty(name) != nullptr; }
// Returns nullptr for an unpublished name instead of raising, so the caller has to test the
// result.
const PropInfo* GetPropInfo(const TObject& object, std::string_view name) { return object.ClassType().FindProperty(name); }
std::vector<const PropInfo*> GetPropList(const TObject& object) { return object.ClassType().PropList(); }

std::int64_t GetOrdProp(TObject& object, std::string_view name) { return NeedOrd(object, name).getOrd(object); }
void SetOrdProp(TObject& object, std::string_view name, std::int64_t value) {
    CheckedSetOrd(object, NeedOrd(object, name), value);
}

// Gives text for any ordinal property, not just enumerations: a boolean becomes True or False, and
// other kinds become the decimal number.
std::string GetEnumProp(TObject& object, std::string_view name) {
    const PropInfo& p = NeedOrd(object, name);
    std::int64_t v = p.getOrd(object);
    if (p.kind == PropKind::Boolean) return v ? "True" : "False";
    if (p.kind != PropKind::Enum) return std::to_string(v);
    // A value without a name is returned as its number, which also keeps the index below inside
    // names. With three names, 2 gives the third name and 3 gives the text "3".
    if (v < 0 || v >= static_cast<std::int64_t>(p.names.size())) return std::to_string(v);
    return p.names[static_cast<std::size_t>(v)];
}

// Takes identifiers for boolean and enumeration properties and rejects other ordinal kinds. An
// identifier that matches nothing falls through to the error at the end, and the property is left
// unchanged.
void SetEnumProp(TObject& object, std::string_view name, std::string_view identifier) {
    const PropInfo& p = NeedOrd(object, name);
    if (p.kind == PropKind::Boolean) {
        if (plat::SameText(identifier, "True")) return CheckedSetOrd(object, p, 1);
        if (plat::SameText(identifier, "False")) return CheckedSetOrd(object, p, 0);
    } else if (p.kind == PropKind::Enum) {
        // The position in names is the ordinal value itself, so the order of names must follow the
        // enumeration.
        for (std::size_t i = 0; i < p.names.size(); ++i)
            if (plat::SameText(p.names[i], identifier)) return CheckedSetOrd(object, p, static_cast<std::int64_t>(i));
    } else {
        WrongKind(p);
    }
    throw EPropertyError("Invalid enumeration value '" + std::string(identifier) + "' for " + p.name);
}

std::string SetToString(const PropInfo& info, std::int64_t bits, bool brackets) {
    std::string out = brackets ? "[" : "";
    bool first = true;
    // Bit i stands for names[i]. With names a, b, c the mask 5 gives "[a,c]", and 0 gives "[]".
    // Bits beyond the last name are left out without an error, and the limit of 64 keeps the shift
    // within the width of the mask.
    for (std::size_t i = 0; i < info.names.size() && i < 64; ++i) {
        if (!((static_cast<std::uint64_t>(bits) >> i) & 1u)) continue;
        if (!first) out += ',';
        out += info.names[i];
        first = false;
    }
    if (brackets) out += ']';
    return out;
}

// The reverse of SetToString, with the brackets optional. Empty text and "[]" both give 0, and a
// member named twice sets the same bit again.
std::int64_t StringToSet(const PropInfo& info, std::string_view text) {
    std::string s = plat::Trim(text);
    if (!s.empty() && s.front() == '[') {
        if (s.back() != ']') throw EPropertyError("Invalid set text: " + s);
        s = s.substr(1, s.size() - 2);
    }
    std::uint64_t bits = 0;
    std::size_t start = 0;
    while (start <= s.size()) {
        auto comma = s.find(',', start);
        std::string member = plat::Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!member.empty()) {
            std::size_t i = 0;
            while (i < info.names.size() && !plat::SameText(info.names[i], member)) ++i;
            // The second test keeps the shift below 64 even when the property has more names than
            // the mask has bits.
            if (i >= info.names.size() || i >= 64)
                throw EPropertyError("Invalid enumeration value '" + member + "' for " + info.name);
            bits |= std::uint64_t{1} << i;
        } else if (comma != std::string::npos) {
            // An empty member is refused when a comma follows it, as in "a,,b" or ",a". At the end
            // of the text it is let through, which is what allows an empty set and also accepts
            // "a,".
            throw EPropertyError("Invalid set text: " + std::string(text));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return static_cast<std::int64_t>(bits);
}

std::string GetSetProp(TObject& object, std::string_view name, bool brackets) {
    const PropInfo& p = NeedOrd(object, name);
    if (p.kind != PropKind::Set) WrongKind(p);
    return SetToString(p, p.getOrd(object), brackets);
}

void SetSetProp(TObject& object, std::string_view name, std::string_view text) {
    const PropInfo& p = NeedOrd(object, name);
    if (p.kind != PropKind::Set) WrongKind(p);
    // The whole text is parsed before the setter is called, so a bad member leaves the property as
    // it was.
    CheckedSetOrd(object, p, StringToSet(p, text));
}

std::string GetStrProp(TObject& object, std::string_view name) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::String) WrongKind(p);
    return p.getStr(object);
}

void SetStrProp(TObject& object, std::string_view name, const std::string& value) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::String) WrongKind(p);
    if (!p.setStr) throw EPropertyError("Property " + p.name + " is read-only");
    p.setStr(object, value);
}

// Only the Float kind is accepted; a property of another kind raises an error and is not
// converted.
long double GetFloatProp(TObject& object, std::string_view name) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::Float) WrongKind(p);
    return p.getFloat(object);
}

void SetFloatProp(TObject& object, std::string_view name, long double value) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::Float) WrongKind(p);
    if (!p.setFloat) throw EPropertyError("Property " + p.name + " is read-only");
    p.setFloat(object, value);
}

TObject* GetObjectProp(TObject& object, std::string_view name) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::Object && p.kind != PropKind::Component) WrongKind(p);
    return p.getObj(object);
}

void SetObjectProp(TObject& object, std::string_view name, TObject* value) {
    const PropInfo& p = Need(object, name);
    if (p.kind != PropKind::Object && p.kind != PropKind::Component) WrongKind(p);
    if (!p.setObj) throw EPropertyError("Property " + p.name + " is read-only");
    // The setter itself reports by its result whether it took the object, and a false result
    // becomes the cast error here.
    if (!p.setObj(object, value)) throw EInvalidCast("Invalid class typecast");
}

std::optional<std::string> ColorToIdent(std::int32_t color) {
    for (const auto& c : kColors)
        if (c.value == color) return std::string(c.name);
    return std::nullopt;
}

std::optional<std::int32_t> IdentToColor(std::string_view ident) {
    for (const auto& c : kColors)
        if (plat::SameText(c.name, ident)) return c.value;
    return std::nullopt;
}

std::optional<std::string> CursorToIdent(int cursor) {
    for (const auto& c : kCursors)
        if (c.value == cursor) return std::string(c.name);
    return std::nullopt;
}

std::optional<int> IdentToCursor(std::string_view ident) {
    for (const auto& c : kCursors)
        if (plat::SameText(c.name, ident)) return c.value;
    return std::nullopt;
}

namespace {
// The single source of key names for both directions. Digits and capital letters have their
// character codes as key codes. An empty result means the key has no name.
std::string KeyName(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
    // Subtracting 0x6F makes 0x70 come out as F1 and 0x87 as F24.
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x6F);  // VK_F1 … VK_F24
    for (const auto& k : kKeys)
        if (k.value == key) return k.name;
    return {};
}
}  // namespace

// The low byte is the key and the modifiers are written in a fixed order: 0x6053 gives
// "Shift+Ctrl+S". A key without a name gives empty text, even when modifiers are set.
std::string ShortCutToText(std::uint16_t shortCut) {
    std::string key = KeyName(shortCut & 0xFF);
    if (key.empty()) return {};
    std::string out;
    if (shortCut & scShift) out += "Shift+";
    if (shortCut & scCtrl) out += "Ctrl+";
    if (shortCut & scAlt) out += "Alt+";
    return out + key;
}

// Accepts the modifiers in any order, and repeating one changes nothing. "Ctrl+Del" gives 0x4000 |
// 0x2E = 0x402E.
std::uint16_t TextToShortCut(std::string_view text) {
    std::uint16_t mods = 0;
    std::string s = plat::Trim(text);
    for (;;) {
        auto plus = s.find('+');
        // A plus sign at the very end is not taken as a separator. "Ctrl+" therefore stays whole,
        // matches no key name and gives 0.
        if (plus == std::string::npos || plus + 1 >= s.size()) break;
        std::string mod = s.substr(0, plus);
        if (plat::SameText(mod, "Shift")) mods |= scShift;
        else if (plat::SameText(mod, "Ctrl")) mods |= scCtrl;
        else if (plat::SameText(mod, "Alt")) mods |= scAlt;
        else return 0;
        s = s.substr(plus + 1);
    }
    // Finds the key by trying the name of each code, so what ShortCutToText writes is looked up by
    // the same names.
    for (int key = 1; key < 256; ++key) {
        std::string name = KeyName(key);
        // Unnamed codes must be skipped, or an empty text would match the first of them and return
        // a key.
        if (!name.empty() && plat::SameText(name, s)) return static_cast<std::uint16_t>(mods | key);
    }
    return 0;
}

}  // namespace ui
