// The show-hint chain and the clipboard transfer of the grid support (gridsupport.h).
#include "kit/grids/gridsupport.h"

#include <algorithm>

#include "platform/ui/clipboard.h"

namespace kit {

namespace {

// The object the dispatcher is a method of, and the chain of registered handlers.
class THintDispatcher : public ui::TObject {
    KV_OBJECT(THintDispatcher, ui::TObject)
public:
    void Dispatch(std::string& hintStr, bool& canShow, ui::THintInfo& hintInfo) {
        // A copy: a handler may register or remove handlers while it runs.
        std::vector<ui::TShowHintEvent> chain = chain_;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (*it) (*it)(hintStr, canShow, hintInfo);
    }
    ui::TShowHintEvent Self() { return ui::TShowHintEvent::Of(this, &THintDispatcher::Dispatch); }
    std::vector<ui::TShowHintEvent> chain_;
};

THintDispatcher& Dispatcher() {
    static THintDispatcher d;
    return d;
}

// Installs the dispatcher in the application; a handler the application had before is registered first.
void Install() {
    THintDispatcher& d = Dispatcher();
    ui::TApplication& app = ui::Application();
    if (app.OnShowHint == d.Self()) return;
    if (app.OnShowHint) d.chain_.insert(d.chain_.begin(), app.OnShowHint);
    app.OnShowHint = d.Self();
}

}  // namespace

void AddHintHandler(const ui::TShowHintEvent& handler) {
    Install();
    Dispatcher().chain_.push_back(handler);
}

void RemoveHintHandler(const ui::TShowHintEvent& handler) {
    auto& chain = Dispatcher().chain_;
    chain.erase(std::remove(chain.begin(), chain.end(), handler), chain.end());
}

int HintHandlerCount() { return static_cast<int>(Dispatcher().chain_.size()); }

void FinalizeHintChain() {
    THintDispatcher& d = Dispatcher();
    ui::TApplication& app = ui::Application();
    if (app.OnShowHint == d.Self()) app.OnShowHint = d.chain_.empty() ? ui::TShowHintEvent() : d.chain_.front();
    d.chain_.clear();
}

void WriteTextToStream(ui::TStream& stream, const std::string& text) {
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void StreamToClipboard(ui::TStream& stream, unsigned format) {
    stream.SetPosition(0);
    std::int64_t size = stream.Size();
    std::string block(static_cast<std::size_t>(size) + 1, '\0');
    std::int64_t done = 0;
    while (done < size) {
        std::int64_t n = stream.Read(block.data() + done, std::min<std::int64_t>(32768, size - done));
        if (n <= 0) break;
        done += n;
    }
    block.resize(static_cast<std::size_t>(done) + 1);  // the copied bytes and the zero after them
    ui::TClipboard& clip = ui::Clipboard();
    clip.Open();
    clip.Clear();
    clip.SetAsHandle(format, block);
    clip.Close();
}

void ClipboardToStream(ui::TStream& stream, unsigned format) {
    ui::TClipboard& clip = ui::Clipboard();
    clip.Open();
    std::string block = clip.HasFormat(format) ? clip.GetAsHandle(format) : std::string();
    clip.Close();
    // The text ends at its first zero byte, wherever the block ends.
    block.resize(std::min(block.size(), block.find('\0')));
    stream.SetPosition(0);
    WriteTextToStream(stream, block);
}

}  // namespace kit
