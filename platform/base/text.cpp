/*
 * Decodes, encodes, case-maps, compares and cleans UTF-8 text one code point at a time. DecodeOne
 * is the reader under nearly all of it: its callers loop while the position is inside the text,
 * and as each call moves it by at least one byte the loops end on malformed input too. AppendUtf8
 * is the matching writer. A bad byte thus turns into U+FFFD in converted text, while Utf8Left and
 * Trim cut the original bytes and Displayable escapes what cannot be shown.
 */
#include "platform/base/text.h"

namespace plat {

namespace {

// Decodes one code point at `pos`; advances pos. Malformed input yields
// U+FFFD and consumes one byte.
char32_t DecodeOne(std::string_view s, std::size_t& pos) {
    // The caller must make sure pos is below the size; no check is made here.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this many bytes. Anything lower is an overlong form: C0 80
    // would decode to 0, below 0x80, and is refused.
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // All following bytes must be present: D0 at the end of the text has extra 1 and pos + 1 equal
    // to the size.
    if (pos + extra >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // ED A0 80 passes the bit patterns but gives 0xD800, a surrogate. Just one byte is consumed,
    // so the two bytes left over become a U+FFFD each.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return cp;
}

}  // namespace

// A value that is no valid code point is replaced, so what is written decodes again. U+0416 takes
// two bytes: 0xC0 | 0x10 and 0x80 | 0x16, that is D0 96.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) DecodeOne(text, pos);
    return count;
}

std::string Utf8Left(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // The cut falls between code points, and the bytes before it are returned unchanged, malformed
    // ones included; a text with fewer characters than count is returned whole.
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) DecodeOne(text, pos);
    return std::string(text.substr(0, pos));
}

std::u32string Utf8ToUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out += DecodeOne(text, pos);
    return out;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = DecodeOne(text, pos);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten 0x200 give the pair
            // D83D DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts as half of a pair only if a low one follows; the size is tested
        // before the next unit is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

char32_t UpperCaseChar(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs: mostly even upper / odd lower, with an odd-aligned run.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
        // The parity rule below would turn dotless i into U+0130, and U+0149 and U+017F into
        // letters they do not pair with.
        if (c == 0x131) return 'I';
        if (c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? c - 1 : c;
        if (c == 0x4CF) return 0x4C0;
        return (c % 2 == 1) ? c - 1 : c;
    }
    return c;
}

char32_t LowerCaseChar(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Has to come before the range below, which would make U+0179 of it.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F) {
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x130) return 'i';
        if (c == 0x138 || c == 0x149 || c == 0x17F || c == 0x131) return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
        if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
        // U+04C0 pairs with U+04CF at the far end of the run, not with its neighbour.
        if (c == 0x4C0) return 0x4CF;
        return (c % 2 == 0) ? c + 1 : c;
    }
    return c;
}

std::string UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, UpperCaseChar(DecodeOne(text, pos)));
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, LowerCaseChar(DecodeOne(text, pos)));
    return out;
}

bool SameTextWhole(std::string_view a, std::string_view b) {
    // Separate positions, because letters that match may differ in byte length: dotless i takes
    // two bytes, "I" one.
    std::size_t pa = 0, pb = 0;
    while (pa < a.size() && pb < b.size()) {
        // Two ASCII characters, what names almost always hold, compare without decoding.
        const auto ca = static_cast<unsigned char>(a[pa]), cb = static_cast<unsigned char>(b[pb]);
        if (ca < 0x80 && cb < 0x80) {
            if (ca != cb && UpperCaseChar(ca) != UpperCaseChar(cb)) return false;
            ++pa;
            ++pb;
            continue;
        }
        if (UpperCaseChar(DecodeOne(a, pa)) != UpperCaseChar(DecodeOne(b, pb))) return false;
    }
    // Equal only if both ran out together; otherwise one text is merely the beginning of the
    // other.
    return pa == a.size() && pb == b.size();
}

std::string Trim(std::string_view text) {
    // Bytes compare as unsigned: as signed chars the bytes of non-ASCII letters would be negative
    // and be trimmed too.
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Displayable(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    auto escape = [](std::string& out, unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            escape(out, b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // A well-formed sequence is kept whole; any other byte is escaped on its own.
        std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
        bool ok = n != 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (ok) {
            // Decoding catches what the bit patterns let through, overlong forms and surrogates;
            // U+0080 to U+009F are refused as control characters.
            const std::u32string cp = Utf8ToUtf32(text.substr(i, n));
            ok = cp.size() == 1 && cp[0] != 0xFFFD && !(cp[0] >= 0x80 && cp[0] < 0xA0) && !(cp[0] >= 0xD800 && cp[0] < 0xE000);
        }
        if (!ok) {
            // Only this byte is escaped and the next is judged afresh: FF D0 96 gives \xFF and
            // then the letter intact.
            escape(out, b);
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace plat

