// Support of the aligned grid: an object list that owns its items, the chain that lets any number of
// handlers share the application's single OnShowHint event, and the transfer of a memory stream to and
// from the clipboard in a given clipboard format (whole content plus one terminating zero byte).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/forms.h"
#include "platform/objects/streams.h"

namespace kit {

// A list of objects it owns: Delete frees the item, Remove finds and frees it, the list frees every item
// from the last to the first when it goes.
template <class T> class TOwnedObjectList {
public:
    TOwnedObjectList() = default;
    TOwnedObjectList(const TOwnedObjectList&) = delete;
    TOwnedObjectList& operator=(const TOwnedObjectList&) = delete;
    virtual ~TOwnedObjectList() {
        while (!items_.empty()) items_.pop_back();
    }
    int Count() const { return static_cast<int>(items_.size()); }
    T* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    int Add(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    // Frees the item at the index, then removes the slot.
    virtual void Delete(int index) {
        items_.at(static_cast<std::size_t>(index)).reset();
        items_.erase(items_.begin() + index);
    }
    // Deletes (frees) the item; its former index, or -1 when it is not in the list.
    virtual int Remove(const T* item) {
        for (int i = 0; i < Count(); ++i)
            if (items_[static_cast<std::size_t>(i)].get() == item) {
                Delete(i);
                return i;
            }
        return -1;
    }

private:
    std::vector<std::unique_ptr<T>> items_;
};

// ---- the show-hint chain ------------------------------------------------------------------------------
// The application has one OnShowHint; the chain puts a dispatcher there that calls every registered handler,
// the last registered first, each with the same by-reference arguments (so each sees what the earlier ones
// changed). A handler the application already had when the chain started is registered first.
void AddHintHandler(const ui::TShowHintEvent& handler);
// Removes every entry equal to the handler (registered twice, it goes with one removal).
void RemoveHintHandler(const ui::TShowHintEvent& handler);
// The number of handlers registered.
int HintHandlerCount();
// The end of the chain: the application's OnShowHint goes back to the first entry (the handler it had before
// the chain started), or to none when the chain is empty, and every entry is dropped.
void FinalizeHintChain();

// ---- clipboard transfer ---------------------------------------------------------------------------------
// Writes the text's bytes, without a terminator, at the stream's position.
void WriteTextToStream(ui::TStream& stream, const std::string& text);
// Puts the stream's whole content on the clipboard in the format, followed by one zero byte.
void StreamToClipboard(ui::TStream& stream, unsigned format);
// Writes the clipboard's data of the format into the stream from its start, up to the first zero byte (a
// block handed over by another program may be larger than its text); nothing when the format is absent.
void ClipboardToStream(ui::TStream& stream, unsigned format);

}  // namespace kit
