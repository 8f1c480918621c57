/*
 * Splits separated text into elements, reduces a path to its bare file name and sets the decimal
 * separator for number conversions.
 */
#include "core/text_helpers.h"

#include "platform/base/number_text.h"

namespace core {

TStrArray SplitString(const std::string& text, char separator) {
    TStrArray result(1);
    std::size_t i = 0;
    while (i < text.size() && text[i] == separator) ++i;
    for (; i < text.size(); ++i) {
        if (text[i] != separator) {
            result.back() += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == separator) {
            // Inside a run: only its last separator starts a new element.
        } else {
            result.emplace_back();
        }
    }
    // For ";;a;;b;" the last separator has opened an empty element after "a" and "b", which is
    // dropped here. Text without elements gives an empty array.
    if (result.back().empty()) result.pop_back();
    return result;
}

std::string FileNameWithoutExt(const std::string& path) {
    if (path.empty()) return {};
    std::size_t start = path.find_last_of("\\/:");
    std::string name = start == std::string::npos ? path : path.substr(start + 1);
    // The first point counts: "a.tar.gz" gives "a", and ".cfg" gives "".
    std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void SetPointDecimalSeparator() { plat::SetDecimalSeparator('.'); }

}  // namespace core
