// The grid support: the show-hint chain (order, removal, a handler the application had before) and the
// clipboard transfer of streams (whole content with one zero after it, an empty stream, a foreign block
// with bytes after its text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/grids/gridsupport.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/test_support/app_harness.h"

namespace {

using namespace ui;

struct Handler : TObject {
    Handler(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    void Show(std::string& hint, bool& canShow, THintInfo&) {
        log->push_back(name + " saw '" + hint + "'");
        hint += name;
        if (name == "veto") canShow = false;
    }
    TShowHintEvent Event() { return TShowHintEvent::Of(this, &Handler::Show); }
};

class KitGridSupport : public ::testing::Test {
protected:
    ~KitGridSupport() override { kit::FinalizeHintChain(); }
    ui::test::AppHarness h;
};

TEST_F(KitGridSupport, HintHandlersRunLastRegisteredFirstAndRemoveCompletely) {
    std::vector<std::string> log;
    Handler before("app", &log), a("A", &log), b("B", &log);
    Application().OnShowHint = before.Event();
    kit::AddHintHandler(a.Event());
    kit::AddHintHandler(b.Event());
    EXPECT_EQ(kit::HintHandlerCount(), 3);  // the application's own handler was registered first

    std::string hint = "h";
    bool canShow = true;
    THintInfo info;
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(log, (std::vector<std::string>{"B saw 'h'", "A saw 'hB'", "app saw 'hBA'"}));
    EXPECT_EQ(hint, "hBAapp");

    // Removing one grid's handler leaves the other working; a handler registered twice goes with one removal.
    kit::AddHintHandler(b.Event());
    kit::RemoveHintHandler(b.Event());
    log.clear();
    hint = "";
    Application().OnShowHint(hint, canShow, info);
    EXPECT_EQ(log, (std::vector<std::string>{"A saw ''", "app saw 'A'"}));

    // The end of the chain gives the application its first handler back.
    kit::FinalizeHintChain();
    EXPECT_TRUE(Application().OnShowHint == before.Event());
    EXPECT_EQ(kit::HintHandlerCount(), 0);
}

TEST_F(KitGridSupport, StreamsReachTheClipboardWholeWithOneZeroAfterThem) {
    // Longer than the 32768-byte chunks of the copy.
    std::string text;
    for (int i = 0; text.size() < 70000; ++i) text += "line " + std::to_string(i) + "\r\n";
    text.resize(70000);
    TMemoryStream s;
    kit::WriteTextToStream(s, text);
    kit::StreamToClipboard(s, CF_TEXT);
    std::string block = Clipboard().GetAsHandle(CF_TEXT);
    ASSERT_EQ(block.size(), 70001u);
    EXPECT_EQ(block.back(), '\0');
    EXPECT_EQ(block.substr(0, 70000), text);

    TMemoryStream back;
    kit::ClipboardToStream(back, CF_TEXT);
    EXPECT_EQ(back.Bytes(), text);

    TMemoryStream empty;
    kit::StreamToClipboard(empty, CF_TEXT);
    EXPECT_EQ(Clipboard().GetAsHandle(CF_TEXT), std::string(1, '\0'));
    TMemoryStream none;
    kit::ClipboardToStream(none, CF_TEXT);
    EXPECT_EQ(none.Size(), 0);
}

TEST_F(KitGridSupport, PastedTextEndsAtItsFirstZeroByte) {
    // Another program's block: the text, its zero, then what else the block held.
    unsigned fmt = RegisterClipboardFormat("kv-grid-test");
    Clipboard().SetAsHandle(fmt, std::string("abc\0junk\0", 9));
    TMemoryStream s;
    kit::ClipboardToStream(s, fmt);
    EXPECT_EQ(s.Bytes(), "abc");
    // A format the clipboard does not hold gives an empty transfer.
    TMemoryStream t;
    kit::ClipboardToStream(t, CF_TEXT);
    EXPECT_EQ(t.Bytes(), "");
}

}  // namespace
