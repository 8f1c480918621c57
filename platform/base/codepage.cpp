/*
 * Converts text between UTF-8 and three single-byte code pages. Bytes below 0x80 pass unchanged
 * and need no table; the upper 128 are looked up in a table one way and in a hash map built from
 * it the other way. An unsupported page throws before any text is converted.
 */
#include "platform/base/codepage.h"

#include <array>
#include <unordered_map>

#include "platform/base/codepage_tables.h"
#include "platform/base/exceptions.h"
#include "platform/base/text.h"

namespace plat {

namespace {

int g_ansiCodePage = 1251;

const char16_t* HighTable(int codePage) {
    switch (codePage) {
        case 1250: return detail::kCodePage1250High;
        case 1251: return detail::kCodePage1251High;
        case 1252: return detail::kCodePage1252High;
        default: return nullptr;
    }
}

const char16_t* CheckedTable(int codePage) {
    if (codePage == 0) codePage = g_ansiCodePage;
    const char16_t* table = HighTable(codePage);
    if (!table) throw ERangeError("Code page " + std::to_string(codePage) + " is not supported");
    return table;
}

// Reverse maps of the tables' upper halves, built together on first use: the initialisation of a static
// is safe when several threads convert text at once.
const std::unordered_map<char32_t, unsigned char>& ReverseMap(int codePage) {
    using Map = std::unordered_map<char32_t, unsigned char>;
    static const std::array<Map, 3> maps = [] {
        std::array<Map, 3> built;
        for (int slot = 0; slot < 3; ++slot) {
            const char16_t* table = HighTable(1250 + slot);
            for (int i = 0; i < 128; ++i) built[slot].emplace(table[i], static_cast<unsigned char>(0x80 + i));
        }
        return built;
    }();
    // The index is unchecked: callers first replace 0 by the ANSI page and pass CheckedTable, so
    // 1250 gives slot 0 and 1252 slot 2.
    return maps[codePage - 1250];
}

}  // namespace

bool IsSupportedCodePage(int codePage) { return HighTable(codePage) != nullptr; }

int AnsiCodePage() { return g_ansiCodePage; }

void SetAnsiCodePage(int codePage) {
    CheckedTable(codePage);
    g_ansiCodePage = codePage;
}

char32_t CodePageCharToUnicode(unsigned char byte, int codePage) {
    const char16_t* table = CheckedTable(codePage);
    return byte < 0x80 ? byte : table[byte - 0x80];
}

int UnicodeToCodePageChar(char32_t c, int codePage) {
    if (codePage == 0) codePage = g_ansiCodePage;
    CheckedTable(codePage);
    if (c < 0x80) return static_cast<int>(c);
    const auto& reverse = ReverseMap(codePage);
    auto it = reverse.find(c);
    return it == reverse.end() ? -1 : it->second;
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
    // Resolved once, so that the whole text is converted with one page.
    if (codePage == 0) codePage = g_ansiCodePage;
    // Checked here as well as per character, or an empty text would accept an unsupported page.
    CheckedTable(codePage);
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : Utf8ToUtf32(utf8)) {
        int b = UnicodeToCodePageChar(c, codePage);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
    const char16_t* table = CheckedTable(codePage);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Plain char may be signed, and a negative value would pass the test below as ASCII. As
        // unsigned, 0xC0 in page 1251 reads entry 0x40, U+0410, which takes two bytes in UTF-8.
        const auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b < 0x80 ? b : table[b - 0x80]);
    }
    return out;
}

}  // namespace plat
