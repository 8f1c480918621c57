// The HTML form reader and the connection's form-field operations.
#include "reporting/web/html_form.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "reporting/web/http_connection.h"

namespace reporting {

namespace {

// The cast matters: tolower is undefined for negative values, which bytes above 127 become where
// char is signed.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// The sizes are compared first, because std::equal would otherwise read past the end of a shorter
// second text.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsAtNoCase(std::string_view text, std::size_t at, std::string_view what) {
    // The length test comes first, so substr is never asked for a start beyond the end, and a
    // match cut off by the end of the text does not count.
    return at + what.size() <= text.size() && SameNoCase(text.substr(at, what.size()), what);
}

std::size_t FindNoCaseFrom(std::string_view text, std::string_view what, std::size_t from) {
    if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
    for (std::size_t i = from; i + what.size() <= text.size(); ++i)
        if (StartsAtNoCase(text, i, what)) return i;
    return std::string_view::npos;
}

// Removes blanks and all control characters at both ends, so tabs and line ends go too. The
// unsigned comparison keeps bytes above 127.
std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text. Otherwise replacing "&amp;" by "&" could look
    // at its own output again. `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The whole text has to be a number: "12" and "+12" pass, while "", "12a" and a value too large
// for long long fail. The plus sign is skipped by hand because from_chars does not accept one.
bool ToInt(std::string_view text, long long& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && first != end;
}

// One attribute of a tag text, from `position` on; the position is shared inside a tag.
std::string Attribute(std::string_view tagText, std::string_view name, std::size_t& position) {
    // A missing attribute gives an empty text and leaves the position alone. A found one moves it,
    // so the next attribute is looked for only behind this one.
    std::string value;
    FindTagText(tagText, std::string(name) + "=", kAttributeTerminators, value, position);
    return StripQuotes(value);
}

// A tag closed with "/>" leaves its slash at the end of the tag text, where it would stick to the
// last attribute's value.
std::string DropFinalSlash(std::string text) {
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Calls `each` with every tag text of `tag` in order until it returns true.
template <typename Each>
bool ForEachTag(std::string_view html, std::string_view tag, const std::vector<std::string>& terminators, Each each) {
    // Each hit moves the position forward and a miss returns false, so the loop ends.
    std::size_t position = 0;
    std::string text;
    while (FindTagText(html, tag, terminators, text, position))
        if (each(text)) return true;
    return false;
}

}  // namespace

void DecodeHtmlEntities(std::string& text) {
    static const std::pair<std::string_view, std::string_view> named[] = {
        {"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&apos;", "'"}};
    for (const auto& [from, to] : named) ReplaceAll(text, from, to);
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find("&#", from);
        if (start == std::string::npos) return;
        const std::size_t end = text.find(';', start + 2);
        long long code = 0;
        // "&#65;" has start 0 and end 4; the digits between them give 65, and the five characters
        // become "A". A reference without a semicolon or with something other than a decimal
        // number stays as it is, and the search moves on.
        if (end != std::string::npos && ToInt(std::string_view(text).substr(start + 2, end - start - 2), code))
            text.replace(start, end - start + 1, 1, static_cast<char>(code & 0xFF));
        from = start + 1;   // the character after the one that replaced the reference
    }
}

bool FindTagText(std::string_view html, std::string_view tag, const std::vector<std::string>& terminators,
                 std::string& text, std::size_t& position) {
    text.clear();
    // An earlier hit that ran to the end of the page leaves the position at size + 1, so it is
    // capped here. If nothing is found, the position stays unchanged and the text is empty.
    const std::size_t at = FindNoCaseFrom(html, tag, std::min(position, html.size()));
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + tag.size();
    // The text starts right behind the tag's opening, so the scan begins inside a tag.
    bool inTag = true, inDouble = false, inSingle = false;
    std::size_t k = start;
    for (; k < html.size(); ++k) {
        // A terminator counts unless it stands between quotes inside a tag. Outside a tag quotes
        // are ordinary characters, so an apostrophe in page text cannot hide the terminator.
        if ((!inDouble && !inSingle) || !inTag) {
            bool stop = false;
            for (const auto& t : terminators) stop = stop || StartsAtNoCase(html, k, t);
            if (stop) break;
        }
        const char c = html[k];
        if (inTag) {
            if (c == '"') inDouble = !inDouble;
            else if (c == '\'') inSingle = !inSingle;
            else if (c == '>' && !inDouble && !inSingle) inTag = false;
        } else if (c == '<') {
            inTag = true;
        }
    }
    // One past the character that stopped the scan. Callers that need this character itself go
    // back by one.
    position = k + 1;
    text = Trim(html.substr(start, k - start));
    // "name = value" reads as "name=value".
    for (std::size_t i = text.find('='); i != std::string::npos; i = text.find('=', i + 1)) {
        std::size_t b = i;
        while (b > 0 && text[b - 1] == ' ') --b;
        text.erase(b, i - b);
        i = b;
        std::size_t e = i + 1;
        while (e < text.size() && text[e] == ' ') ++e;
        text.erase(i + 1, e - i - 1);
    }
    // Decoding comes last, so a quote or bracket written as an entity cannot disturb the search
    // for the end above.
    DecodeHtmlEntities(text);
    return true;
}

// Takes at most one quote from each end, whether or not they pair up. The second emptiness test
// covers a text that was a single quote.
std::string StripQuotes(std::string_view text) {
    auto quote = [](char c) { return c == '"' || c == '\''; };
    if (!text.empty() && quote(text.front())) text.remove_prefix(1);
    if (!text.empty() && quote(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool FindInputValue(std::string_view html, std::string_view name, std::string& value) {
    return ForEachTag(html, "<input ", kInputTerminators, [&](const std::string& raw) {
        const std::string tag = DropFinalSlash(raw);
        std::size_t position = 0;
        const std::string found = Attribute(tag, "name", position);
        const std::string v = Attribute(tag, "value", position);   // only after the name
        // An input of the right name but with an empty value does not end the search; a later one
        // of that name may still supply it. Without a hit `value` is left untouched.
        if (SameNoCase(found, name) && !v.empty()) {
            value = v;
            return true;
        }
        return false;
    });
}

bool FindTextAreaValue(std::string_view html, std::string_view name, std::string& value) {
    bool result = false;
    ForEachTag(html, "<textarea ", kTextAreaTerminators, [&](const std::string& raw) {
        const std::string tag = DropFinalSlash(raw);
        std::size_t position = 0;
        if (!SameNoCase(Attribute(tag, "name", position), name)) return false;
        // The tag text runs from the attributes into the content, so what follows the first
        // bracket is the content.
        const std::size_t gt = tag.find('>');
        // Kept apart from the return value below, which only stops the search: a text area without
        // a closing bracket ends it too, but counts as not found.
        result = gt != std::string::npos;
        if (result) value = Trim(std::string_view(tag).substr(gt + 1));
        return true;   // the first text area of that name ends the search
    });
    return result;
}

namespace {

// Finds the first select of that name and hands `read` the rest of its text, where the options
// are. The result tells only whether the select exists, not whether `read` found anything.
template <typename Read>
bool WithSelect(std::string_view html, std::string_view name, Read read) {
    return ForEachTag(html, "<select ", kSelectTerminators, [&](const std::string& tag) {
        std::size_t position = 0;
        if (!SameNoCase(Attribute(tag, "name", position), name)) return false;
        // The position lies one behind the character that ended the name, so going back by one
        // keeps that character. If the name ran to the end of the tag, min gives an empty rest.
        read(std::string_view(tag).substr(std::min(tag.size(), position > 0 ? position - 1 : 0)));
        return true;
    });
}

}  // namespace

// True with an empty value means that the select is there but no option is marked. The form-field
// operations below tell this apart from a missing select.
bool FindSelectValue(std::string_view html, std::string_view name, std::string& value) {
    return WithSelect(html, name, [&](std::string_view rest) { value = SelectedOptionValue(rest); });
}

bool FindSelectOptionByLabel(std::string_view html, std::string_view name, std::string_view label,
                             std::string& value) {
    return WithSelect(html, name, [&](std::string_view rest) { value = FindOptionValueByLabel(rest, label); });
}

// Searches the whole option text in any case, so both a bare "selected" and selected="selected"
// count.
bool IsSelectedOption(std::string_view optionText) { return FindNoCaseFrom(optionText, "selected", 0) != std::string_view::npos; }

std::string SelectedOptionValue(std::string_view selectText) {
    std::string value;
    // The first marked option decides, even if it has no value; with none marked the result is
    // empty.
    ForEachTag(selectText, "<option ", kOptionTerminators, [&](const std::string& option) {
        if (!IsSelectedOption(option)) return false;
        std::size_t position = 0;
        value = Attribute(option, "value", position);
        return true;
    });
    return value;
}

std::string FindOptionValueByLabel(std::string_view selectText, std::string_view label) {
    std::string value;
    const bool found = ForEachTag(selectText, "<option ", kOptionTerminators, [&](const std::string& option) {
        std::size_t position = 0;
        const std::string v = Attribute(option, "value", position);
        // What follows the value attribute, starting with the character that ended it, so a
        // closing bracket is still there to mark where the label begins.
        std::string rest = option.substr(std::min(option.size(), position > 0 ? position - 1 : 0));
        // Entity-like runs ("&" up to the next blank) are not part of the label.
        for (std::size_t amp = rest.find('&'); amp != std::string::npos; amp = rest.find('&', amp)) {
            const std::size_t blank = rest.find(' ', amp);
            rest.erase(amp, (blank == std::string::npos ? rest.size() : blank) - amp);
        }
        const std::size_t gt = rest.find('>');
        const std::string text = Trim(gt == std::string::npos ? std::string_view(rest) : std::string_view(rest).substr(gt + 1));
        if (!SameNoCase(text, label)) return false;
        value = v;
        return true;
    });
    return found ? value : std::string();
}

std::string TextAfterMarker(std::string_view html, std::string_view markerText, int occurrence) {
    // The result is cut from this lowered copy too, so it comes back in lower case.
    const std::string lower = ToLower(html);
    // The marker is lowered too: a marker with capitals ("ixBug=") must still be found in the lowered page.
    const std::string marker = ToLower(markerText);
    std::size_t at = std::string::npos, from = 0;
    // An occurrence below 1 counts as 1. Each round starts behind the previous hit; too few hits
    // or an empty marker give an empty result.
    for (int i = 0; i < std::max(1, occurrence); ++i) {
        at = marker.empty() ? std::string::npos : lower.find(marker, from);
        if (at == std::string::npos) return {};
        from = at + marker.size();
    }
    // The value ends at a blank, quote, ampersand, bracket or backslash, or at the end of the
    // page: with the marker "ixBug=", the text ?ixBug=12&x gives "12".
    const std::size_t end = lower.find_first_of(" \"&'<>\\", from);
    return lower.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string ValueOfLine(const std::vector<std::string>& list, int index) {
    // The negative test must come before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
    return SplitFieldLine(list[static_cast<std::size_t>(index)]).second;
}

std::string AppendReproduceText(const std::string& text, const std::string& steps) {
    if (steps.empty()) return text;
    return text + "\r\n\r\n---\r\n\r\n" + steps;
}

// The connection's form-field operations: each reads the last answer's page.

void THTTPConnectionBase::AddField(const std::string& name, const std::string& value) {
    // Name and value are kept as one line and taken apart again with SplitFieldLine. Nothing
    // checks for duplicates, so adding a name twice sends it twice.
    FormFields.push_back(name + "=" + value);
}

void THTTPConnectionBase::AddInputField(const std::string& name) {
    std::string value;
    // FindInputValue reports only non-empty values, so an empty input adds no field at all.
    if (FindInputValue(LastResponse.Body, name, value)) AddField(name, value);
}

void THTTPConnectionBase::AddTextAreaField(const std::string& name) {
    std::string value;
    // Unlike an input, an empty text area is found and does add a field with an empty value.
    if (FindTextAreaValue(LastResponse.Body, name, value)) AddField(name, value);
}

void THTTPConnectionBase::AddSelectField(const std::string& name) {
    std::string value;
    // The page may offer the field as a select or as a plain input; the input is tried only if
    // there is no such select. A select without a marked option adds an empty value.
    if (FindSelectValue(LastResponse.Body, name, value)) AddField(name, value);
    else AddInputField(name);
}

void THTTPConnectionBase::AddSelectFieldIfSet(const std::string& name) {
    std::string value;
    if (FindSelectValue(LastResponse.Body, name, value)) {
        // The one difference from AddSelectField: an empty choice is left out, and the input is
        // not tried either.
        if (!value.empty()) AddField(name, value);
    } else {
        AddInputField(name);
    }
}

void THTTPConnectionBase::AddSelectFieldByLabel(const std::string& name, const std::string& label) {
    std::string value;
    // There is no fallback here. If the select exists but no option has the label, the field is
    // added with an empty value.
    if (FindSelectOptionByLabel(LastResponse.Body, name, label, value)) AddField(name, value);
}

void THTTPConnectionBase::AddExtraFields(const std::vector<std::string>& extraFields) {
    // The last four lines of the list are never sent. With six lines the loop takes indexes 0 and
    // 1; with fewer than five there is nothing to do.
    if (extraFields.size() < 5) return;
    for (std::size_t i = 0; i + 4 < extraFields.size(); ++i) {
        const std::string name = SplitFieldLine(extraFields[i]).first;
        const auto same = std::find_if(FormFields.begin(), FormFields.end(),
                                       [&](const std::string& line) { return SplitFieldLine(line).first == name; });
        // An extra field replaces the first field of the same name, compared with case, and goes
        // to the end of the list, so the order changes as well.
        if (same != FormFields.end()) FormFields.erase(same);
        FormFields.push_back(extraFields[i]);
    }
}

bool THTTPConnectionBase::IncrementCounterField(const std::string& name) {
    std::string value;
    // The result is ignored on purpose of what follows: without such an input the value stays
    // empty, no counter is found, and an empty field is added.
    FindInputValue(LastResponse.Body, name, value);
    // In "[v7 - 9]: AB (E)" the dash is found at 3, the number runs from 6 to the bracket at 7,
    // and the value becomes "[v7 - 10]: AB (E)". A value without a readable number is added
    // unchanged.
    if (const std::size_t dash = value.find(" - "); dash != std::string::npos) {
        const std::size_t from = dash + 3;
        const std::size_t close = value.find(']', from);
        const std::size_t end = close == std::string::npos ? value.size() : close;
        long long number = 0;
        if (ToInt(std::string_view(value).substr(from, end - from), number)) {
            // At the limit no field is added, so a caller has to look at the result before sending
            // the form.
            if (number >= kCounterLimit) return false;
            value = value.substr(0, from) + std::to_string(number + 1) + value.substr(end);
        }
    }
    AddField(name, value);
    return true;
}

void THTTPConnectionBase::AddSummaryField(const std::string& name, const std::string& version,
                                          const std::string& bugId, const std::string& exceptionClass) {
    // Starts the count at 1 in the very layout that IncrementCounterField reads; the two must
    // change together.
    AddField(name, "[v" + version + " - 1]: " + bugId + " (" + exceptionClass + ")");
}

void THTTPConnectionBase::AddSearchField(const std::string& name, const std::string& /*version*/,
                                         const std::string& bugId, const std::string& exceptionClass) {
    // This is the end of the summary text, without version and count, so it fits an entry whatever
    // its counter has reached.
    AddField(name, bugId + " (" + exceptionClass + ")");
}

bool THTTPConnectionBase::ResponseMatches(const std::string& document, const std::string& must,
                                          const std::string& mustNot) const {
    // An empty argument switches its check off. The document name must match as a whole, the other
    // two texts may stand anywhere in the page, and case is ignored throughout.
    if (!document.empty() && !SameNoCase(LastResponse.DocumentName, document)) return false;
    const std::string body = ToLower(LastResponse.Body);
    if (!must.empty() && body.find(ToLower(must)) == std::string::npos) return false;
    if (!mustNot.empty() && body.find(ToLower(mustNot)) != std::string::npos) return false;
    return true;
}

}  // namespace reporting
