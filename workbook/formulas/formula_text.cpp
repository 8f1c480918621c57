/*
 * Scans a formula's text once, left to right, and cuts out sheet prefixes and words that may be
 * names, then uses those pieces to rewrite a formula for another sheet. FormulaTextParts yields
 * offsets into the text it was given, and RedirectSheetReferences copies the stretches between
 * matching parts unchanged, so offsets stay valid while the output grows or shrinks. Nothing is
 * shared between calls.
 */
#include "workbook/formulas/formula_text.h"

namespace xls {

namespace {

// Characters of a name, a cell reference or an unquoted sheet name.
bool IsWordChar(char16_t c) {
    // Every code unit from 0x80 up counts, so accented letters and both halves of a surrogate pair
    // stay inside one word.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.' || c == u'\\' || c == u'?' || c >= 0x80;
}

// The end of the quoted part that starts at `at` (one past its closing
// apostrophe), or npos when it is not closed.
std::size_t QuotedEnd(std::u16string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != u'\'') continue;
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::u16string_view::npos;
}

// Expects both enclosing apostrophes, as QuotedEnd delimits them.
std::u16string Unquoted(std::u16string_view quoted) {
    std::u16string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        out.push_back(quoted[i]);
        if (quoted[i] == u'\'' && quoted[i + 1] == u'\'') ++i;
    }
    return out;
}

}  // namespace

std::vector<TFormulaTextPart> FormulaTextParts(std::u16string_view text) {
    std::vector<TFormulaTextPart> parts;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // After a sheet prefix comes its cell or area, which names nothing.
    const auto skipReference = [&](std::size_t at) {
        while (at < n && (IsWordChar(text[at]) || text[at] == u'$' || text[at] == u':')) ++at;
        return at;
    };
    while (i < n) {
        const char16_t c = text[i];
        if (c == u'"') {
            for (++i; i < n; ++i) {
                if (text[i] != u'"') continue;
                if (i + 1 < n && text[i + 1] == u'"') {
                    ++i;
                    continue;
                }
                break;
            }
            // Steps past the closing quote; for an unclosed string it only moves further beyond
            // the end, which stops the outer loop.
            ++i;
        } else if (c == u'\'') {
            const std::size_t end = QuotedEnd(text, i);
            // An unclosed apostrophe ends the scan, and the parts found so far are returned.
            if (end == std::u16string_view::npos) break;
            const bool sheet = end < n && text[end] == u'!';
            parts.push_back({sheet ? TFormulaTextPart::Sheet : TFormulaTextPart::Word, i, end,
                             Unquoted(text.substr(i, end - i))});
            i = sheet ? skipReference(end + 1) : end;
        } else if (IsWordChar(c)) {
            std::size_t end = i;
            while (end < n && IsWordChar(text[end])) ++end;
            // A range of sheets written without quotes: First:Last!A1.
            std::size_t sheetEnd = end;
            if (end < n && text[end] == u':') {
                std::size_t k = end + 1;
                while (k < n && IsWordChar(text[k])) ++k;
                // In A1:B2 no "!" follows, so the two cells come out as separate words.
                if (k > end + 1 && k < n && text[k] == u'!') sheetEnd = k;
            }
            // Tested before the number check below, so a sheet called 2020 is still found in
            // 2020!A1.
            if (sheetEnd < n && text[sheetEnd] == u'!') {
                parts.push_back({TFormulaTextPart::Sheet, i, sheetEnd, std::u16string(text.substr(i, sheetEnd - i))});
                i = skipReference(sheetEnd + 1);
                continue;
            }
            // Blanks before the parenthesis are passed over, so "SUM (" is still a call.
            std::size_t after = end;
            while (after < n && text[after] == u' ') ++after;
            const bool call = after < n && text[after] == u'(';
            const bool number = c >= u'0' && c <= u'9';
            if (!call && !number) parts.push_back({TFormulaTextPart::Word, i, end, std::u16string(text.substr(i, end - i))});
            i = end;
        } else {
            ++i;
        }
    }
    return parts;
}

std::u16string QuotedSheetName(std::u16string_view sheet) {
    std::u16string out = u"'";
    for (char16_t c : sheet) {
        out.push_back(c);
        if (c == u'\'') out.push_back(u'\'');
    }
    return out + u"'";
}

std::u16string RedirectSheetReferences(std::u16string_view formula, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    std::size_t at = 0;
    for (const TFormulaTextPart& part : FormulaTextParts(formula)) {
        // A range of sheets has "First:Last" as its text and so does not equal a single name. The
        // comparison is case-sensitive.
        if (part.Kind != TFormulaTextPart::Sheet || part.Text != from) continue;
        out.append(formula.substr(at, part.Begin - at));
        out += QuotedSheetName(to);
        // End lies before the "!", which is therefore copied with the next stretch: Old!A1+1
        // becomes 'New'!A1+1.
        at = part.End;
    }
    out.append(formula.substr(at));
    return out;
}

}  // namespace xls
