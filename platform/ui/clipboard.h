// TClipboard (platform/docs/gui-layer.md §4.5, §4.9): the class library's clipboard over the platform/base
// clipboard service (QClipboard in production). Formats are byte blocks; CF_TEXT and CF_UNICODETEXT hold
// UTF-8 text followed by a NUL; registered formats travel under a MIME type of their own.
#pragma once

#include <map>
#include <string>

#include "platform/objects/object.h"

namespace ui {

enum : unsigned { CF_TEXT = 1, CF_BITMAP = 2, CF_UNICODETEXT = 13 };

// A format number for a name (from $C000, the same number for the same name in a run).
unsigned RegisterClipboardFormat(const std::string& name);

class TClipboard : public TPersistent {
    KV_OBJECT(TClipboard, TPersistent)
public:
    // Open and Close nest; what is written between the outermost pair replaces the clipboard's whole
    // content at the Close. A write outside Open opens and closes around itself.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(unsigned format) const;
    std::string GetAsText() const;
    void SetAsText(const std::string& text);
    // Copies the text into buf (at most size - 1 bytes, never cutting a character, then a NUL) and returns
    // the bytes copied.
    int GetTextBuf(char* buf, int size) const;
    void SetTextBuf(const char* text);
    // The byte block of a format ("" when absent); text formats end with a NUL.
    std::string GetAsHandle(unsigned format) const;
    void SetAsHandle(unsigned format, const std::string& block);

private:
    int open_ = 0;
    bool written_ = false;
    std::map<std::string, std::string> pending_;
};

// The process's clipboard object.
TClipboard& Clipboard();

}  // namespace ui
