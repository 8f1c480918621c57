/*
 * Stores and finds values in one byte string by searching for the tag framed in delimiters. Both
 * functions build the same marker and act on its first occurrence, and neither escapes or checks
 * the tag or value.
 */
#include "workbook/common/tagged_attributes.h"

namespace xls {

std::string SetTaggedValue(std::string_view attributes, std::string_view tag, std::string_view value) {
    std::string entry;
    // With an empty value the entry stays empty, so the code below removes an existing entry, or
    // returns the attributes unchanged when the tag is absent.
    if (!value.empty()) {
        entry.reserve(3 * kTagDelimiter.size() + tag.size() + value.size());
        entry.append(kTagDelimiter).append(tag).append(kTagDelimiter).append(value).append(kTagDelimiter);
    }
    std::string marker;
    marker.append(kTagDelimiter).append(tag).append(kTagDelimiter);
    const std::size_t p = attributes.find(marker);
    if (p == std::string_view::npos) return std::string(attributes).append(entry);
    const std::size_t valueStart = p + marker.size();
    const std::size_t close = attributes.find(kTagDelimiter, valueStart);
    std::string result(attributes.substr(0, p));
    // The new entry takes the old one's place, so the order of entries is kept.
    result += entry;
    // A damaged entry (no closing delimiter) runs to the end of the string:
    // it is replaced, and the entries before it are kept.
    if (close != std::string_view::npos) result.append(attributes.substr(close + kTagDelimiter.size()));
    return result;
}

std::string GetTaggedValue(std::string_view attributes, std::string_view tag) {
    std::string marker;
    marker.append(kTagDelimiter).append(tag).append(kTagDelimiter);
    const std::size_t p = attributes.find(marker);
    if (p == std::string_view::npos) return {};
    const std::size_t valueStart = p + marker.size();
    const std::size_t close = attributes.find(kTagDelimiter, valueStart);
    // An entry without its closing delimiter reads as empty, just like a missing tag.
    if (close == std::string_view::npos) return {};
    return std::string(attributes.substr(valueStart, close - valueStart));
}

}  // namespace xls
