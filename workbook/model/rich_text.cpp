/*
 * Translates character formatting between descriptor text, fonts of the workbook's font table and
 * the binary run lists of the file. Descriptors are cut apart one by one, each body is laid over
 * the base font to get a table font, and the result becomes two runs: one starts that font, the
 * other returns to the base. The font being edited lives in the table itself, so LoadCurrent has
 * to come before the changes and StoreCurrent after them. Runs kept from a file bypass the text
 * form and only have their font indexes renumbered.
 */
#include "workbook/model/rich_text.h"

#include <cstdio>
#include <optional>

#include "platform/base/number_text.h"
#include "platform/base/text.h"
#include "workbook/common/strings.h"
#include "workbook/model/palette.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Returns what stands between the first occurrence of the key and the next semicolon or the end:
// "size:" in "size:12;font:Arial;" gives "12". The search is case-sensitive, and a key with
// nothing after it gives an empty value, not nullopt.
std::optional<std::string> ValueOf(const std::string& text, std::string_view key) {
    auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    auto from = at + key.size();
    auto end = text.find(';', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

struct Run {
    int index;
    int font;
};

// Descriptors as (start run, end run) pairs, with file font indexes.
template <class F>
void ForEachDescriptor(std::string_view descriptors, int baseIndex, TVirtualFontTable& fonts, F&& f) {
    // The added semicolon lets a last descriptor written without one still end in ");".
    std::string text = plat::Trim(descriptors) + ";";
    for (auto close = text.find(");"); close != std::string::npos; close = text.find(");")) {
        std::string chunk = text.substr(0, close + 2);
        text.erase(0, close + 2);
        auto open = chunk.find('(');
        std::string range = chunk.substr(0, open);
        std::string body = open == std::string::npos ? std::string() : chunk.substr(open + 1);
        auto dash = range.find('-');
        int first = plat::StrToInt(plat::Trim(range.substr(0, dash)));
        int last = plat::StrToInt(plat::Trim(dash == std::string::npos ? std::string() : range.substr(dash + 1)));
        int font = FontIndexToFile(FontFromDescriptor(body, baseIndex, fonts));
        int base = FontIndexToFile(baseIndex);
        // Descriptors count characters from 1 and include the last, while runs count from 0: 3-7
        // starts its font at 2 and returns to the base font at 7, the eighth character.
        f(Run{first - 1, font}, Run{last, base});
    }
}

}  // namespace

std::string RunDescriptorOfFont(int first, int last, int fontIndex, TVirtualFontTable& fonts) {
    if (fontIndex < 0 || fontIndex >= fonts.Count()) return {};
    const TFontImage font = fonts.LoadCurrent(fontIndex);
    std::string parts;
    std::string style;
    if (font.Bold) style += 'b';
    if (font.Italic) style += 'i';
    if (font.Underline) style += 'u';
    if (!style.empty()) parts += "style:" + style + ";";
    char colour[16];
    // The digits follow the stored byte order, blue first, so pure red is written 0000FF;
    // FontFromDescriptor reads them back the same way.
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(PaletteColor(font.Color) & 0xFFFFFF));
    parts += std::string("color:") + colour + ";";
    parts += "size:" + std::to_string(font.Size) + ";";
    parts += "font:" + RawUtf16ToAnsi(WideToRawBytes(FontImageName(font))) + ";";
    if (font.Script == 1) parts += "script:super;";
    if (font.Script == 2) parts += "script:sub;";
    return std::to_string(first) + "-" + std::to_string(last) + "(" + parts + ");";
}

int FontFromDescriptor(std::string_view body, int baseIndex, TVirtualFontTable& fonts) {
    TFontImage& font = fonts.LoadCurrent(baseIndex);
    std::string text;
    // The body passed by ForEachDescriptor still ends in ");", so parentheses are dropped here.
    for (char c : body)
        if (c != '(' && c != ')') text += c;
    text = plat::Trim(text) + ";";
    bool any = false;
    if (auto v = ValueOf(text, "style:")) {
        any = true;
        std::string s = LowerAscii(plat::Trim(*v));
        if (s.find('b') != std::string::npos) font.Bold = true;
        if (s.find('i') != std::string::npos) font.Italic = true;
        if (s.find('u') != std::string::npos) font.Underline = true;
    }
    if (auto v = ValueOf(text, "script:")) {
        any = true;
        std::string s = LowerAscii(plat::Trim(*v));
        if (s.find("sub") != std::string::npos) font.Script = 2;
        // Tested last, so a value holding both words ends as superscript.
        if (s.find("super") != std::string::npos) font.Script = 1;
    }
    if (auto v = ValueOf(text, "color:")) {
        any = true;
        std::string s = LowerAscii(plat::Trim(*v));
        // The dollar sign makes StrToInt read the digits as hexadecimal.
        if (s.empty() || s[0] != '$') s.insert(0, 1, '$');
        font.Color = NearestPaletteIndex(static_cast<TColor>(plat::StrToInt(s)));
    }
    if (auto v = ValueOf(text, "size:")) {
        any = true;
        font.Size = static_cast<std::uint16_t>(plat::StrToInt(plat::Trim(*v)));
    }
    if (auto v = ValueOf(text, "font:")) {
        any = true;
        SetFontImageName(font, AnsiToWideCP(plat::Trim(*v)));
    }
    // Without a known key nothing is stored, so the table does not grow.
    return any ? fonts.StoreCurrent() : baseIndex;
}

std::string SstRunsFromDescriptors(std::string_view descriptors, int baseIndex, TVirtualFontTable& fonts) {
    std::string out;
    ForEachDescriptor(descriptors, baseIndex, fonts, [&](Run start, Run end) {
        for (const Run& r : {start, end}) {
            PutU16(out, static_cast<unsigned>(r.index));
            PutU16(out, static_cast<unsigned>(r.font));
        }
    });
    return out;
}

bool TKeptRuns::Holds(int baseFont, int fontCount) const {
    if (Runs.empty() || baseFont != BaseFont) return false;
    // Kept runs hold table indexes, not file indexes, so they compare with the count directly.
    for (std::size_t at = 0; at + 4 <= Runs.size(); at += 4)
        if (GetU16(Runs, at + 2) >= fontCount) return false;
    return true;
}

std::string TKeptRuns::SstRuns() const {
    std::string out;
    for (std::size_t at = 0; at + 4 <= Runs.size(); at += 4) {
        PutU16(out, GetU16(Runs, at));
        // Table index 4 is written as 5, while 3 stays 3.
        PutU16(out, static_cast<unsigned>(FontIndexToFile(GetU16(Runs, at + 2))));
    }
    return out;
}

std::string TKeptRuns::TxoRuns() const {
    std::string out;
    for (std::size_t at = 0; at + 4 <= Runs.size(); at += 4) {
        PutU16(out, GetU16(Runs, at));
        PutU16(out, static_cast<unsigned>(FontIndexToFile(GetU16(Runs, at + 2))));
        PutU32(out, 0);
    }
    return out;
}

// An end run is held back until the next descriptor is known and dropped if that one starts at the
// same character. So 1-3 followed by 4-6 gives runs at 0, 3 and 6, where SstRunsFromDescriptors
// writes position 3 twice.
std::string TxoRunsFromDescriptors(std::string_view descriptors, int baseIndex, TVirtualFontTable& fonts) {
    std::string out;
    auto put = [&](const Run& r) {
        PutU16(out, static_cast<unsigned>(r.index));
        PutU16(out, static_cast<unsigned>(r.font));
        PutU32(out, 0);
    };
    std::optional<Run> held;
    ForEachDescriptor(descriptors, baseIndex, fonts, [&](Run start, Run end) {
        if (held && held->index != start.index) put(*held);
        put(start);
        held = end;
    });
    // The last descriptor has no successor, so its return to the base font is written here.
    if (held) put(*held);
    return out;
}

}  // namespace xls
