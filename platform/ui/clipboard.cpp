// TClipboard: see clipboard.h.
#include "platform/ui/clipboard.h"

#include <cstring>
#include <vector>

#include "platform/base/services.h"

namespace ui {

namespace {

// A name's place in this list is its format number less 0xC000, so names are only appended;
// removing or moving one would change the numbers already given out.
std::vector<std::string>& Registered() {
    static std::vector<std::string> names;
    return names;
}

// The MIME type a format travels under; "" for formats the clipboard does not carry.
std::string MimeOf(unsigned format) {
    if (format == CF_TEXT || format == CF_UNICODETEXT) return plat::kClipboardText;
    // The second registered name has number 0xC001 and index 1. A number past the last registered
    // name falls through to "".
    if (format >= 0xC000 && format - 0xC000 < Registered().size())
        return "application/x-kv-" + Registered()[format - 0xC000];
    return {};
}

std::string UpToNul(const std::string& block) { return block.substr(0, block.find('\0')); }

}  // namespace

unsigned RegisterClipboardFormat(const std::string& name) {
    auto& names = Registered();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return unsigned(0xC000 + i);
    names.push_back(name);
    return unsigned(0xC000 + names.size() - 1);
}

void TClipboard::Open() {
    // Only the outermost Open starts afresh; a nested one keeps what was already written.
    if (open_++ == 0) {
        written_ = false;
        pending_.clear();
    }
}

void TClipboard::Close() {
    if (open_ == 0) return;
    // With nothing written the clipboard stays as it was. Clear sets written_ with an empty
    // pending_, so there the empty set replaces the content.
    if (--open_ == 0 && written_) plat::Clipboard().SetData(pending_);
}

void TClipboard::Clear() {
    Open();
    pending_.clear();
    written_ = true;
    Close();
}

bool TClipboard::HasFormat(unsigned format) const {
    std::string mime = MimeOf(format);
    return !mime.empty() && plat::Clipboard().HasFormat(mime);
}

std::string TClipboard::GetAsText() const { return plat::ClipboardText().value_or(""); }

void TClipboard::SetAsText(const std::string& text) { SetAsHandle(CF_TEXT, text); }

int TClipboard::GetTextBuf(char* buf, int size) const {
    if (!buf || size <= 0) return 0;
    std::string text = UpToNul(GetAsText());
    // One byte is kept for the NUL: a size of 5 takes at most 4 bytes of text.
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    // Never end inside a UTF-8 sequence.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    return int(n);
}

void TClipboard::SetTextBuf(const char* text) { SetAsText(text ? text : ""); }

std::string TClipboard::GetAsHandle(unsigned format) const {
    std::string mime = MimeOf(format);
    if (mime.empty()) return {};
    auto data = plat::Clipboard().GetData(mime);
    if (!data) return {};
    // The NUL is added even to empty text, so a present text format never gives "".
    if (mime == plat::kClipboardText) return UpToNul(*data) + '\0';
    return *data;
}

void TClipboard::SetAsHandle(unsigned format, const std::string& block) {
    std::string mime = MimeOf(format);
    // Thrown before Open, so a refused format leaves the nesting count alone.
    if (mime.empty()) throw EInvalidOperation("Unsupported clipboard format " + std::to_string(format));
    Open();
    pending_[mime] = mime == plat::kClipboardText ? UpToNul(block) : block;
    written_ = true;
    Close();
}

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

}  // namespace ui
