// Reading and writing form files: the sample form with every kind of value,
// the Loaded order after the fix-ups, the round trip, and refused input.
#include "platform/objects/filer.h"
#include "platform/objects/resources.h"
#include "platform/objects/test_support/sample_classes.h"
#include "platform/objects/typinfo.h"

#include <gtest/gtest.h>


using namespace ui;
using namespace kvtest;

namespace {

class FormFiles : public ::testing::Test {
protected:
    // The reader looks classes up by name, so they have to be registered before a form is read.
    // SetUp runs before each test, and registering the same classes again does no harm.
    void SetUp() override { RegisterSampleClasses(); }

    static std::string SampleText() { return std::string(LoadResource("forms/sample.form")); }

    // The message of the EReadError that reading `text` raises ("" when none).
    static std::string ReadError(const std::string& text) {
        // Each text gets a new form, so components left by one refused text cannot clash with the
        // names in the next.
        TSampleForm form;
        try {
            ReadComponentText(form, text, "bad.form");
        } catch (const EReadError& e) {
            return e.what();
        }
        // Text that is accepted by mistake yields "", which matches no expected message, so the
        // comparison in the caller fails.
        return "";
    }
};

TEST_F(FormFiles, SampleFormLoadsEveryKindOfValue) {
    TSampleForm form;
    InitInheritedComponent(form, "forms/sample.form");

    EXPECT_EQ(form.GetName(), "SampleForm");
    EXPECT_EQ(form.GetWidth(), 300);
    EXPECT_EQ(form.GetCaption(), "Пример \"one\"\tвкладка");
    // These pointers are filled in by the reader, which matches component names with the form's
    // fields. They are asserted because the lines below dereference them.
    ASSERT_NE(form.Panel1, nullptr);
    ASSERT_NE(form.Button1, nullptr);
    ASSERT_NE(form.List1, nullptr);
    EXPECT_EQ(form.FindComponent("panel1"), form.Panel1);

    // Nesting: the button's block is inside the panel's; all are owned by the root.
    EXPECT_EQ(form.Button1->Parent(), form.Panel1);
    EXPECT_EQ(form.Button1->Owner(), &form);
    EXPECT_EQ(form.Panel1->Parent(), &form);
    // Ownership is flat although the blocks are nested: Button1 sits inside Panel1 but counts
    // here, along with Panel1, List1 and Timer1.
    EXPECT_EQ(form.ComponentCount(), 4);

    // Enumeration, colour identifier and hex colour, set.
    EXPECT_EQ(form.Button1->GetAlign(), saRight);
    EXPECT_EQ(form.Panel1->GetColor(), static_cast<std::int32_t>(0xFF000018u));  // clInfoBk
    EXPECT_EQ(form.Panel1->GetFont()->GetColor(), 0x123456);
    EXPECT_EQ(form.Panel1->GetFont()->GetStyle(), (TSampleStyles{fsBold, fsUnderline}));
    EXPECT_EQ(form.Panel1->GetFont()->GetHeight(), -11);  // untouched default

    // A reference to a component read later.
    EXPECT_EQ(form.Button1->GetBuddy(), form.List1);

    // Booleans, float, cursor and short cut.
    TSampleList& list = *form.List1;
    EXPECT_FALSE(list.GetVisible());
    // 1.25 has an exact binary representation, so comparing with == is sound here.
    EXPECT_EQ(list.GetRatio(), 1.25L);
    EXPECT_EQ(list.GetCursor(), -21);
    EXPECT_EQ(list.GetShortCut(), scCtrl | 'S');

    // String list and collection.
    ASSERT_EQ(list.GetItems()->Count(), 3);
    EXPECT_EQ(list.GetItems()->Strings(0), "Concrete");
    EXPECT_EQ(list.GetItems()->Strings(1), "Metal");
    // An empty string is an entry of its own and is not dropped at the end of the list.
    EXPECT_EQ(list.GetItems()->Strings(2), "");
    ASSERT_EQ(list.GetColumns()->Count(), 2);
    auto* col0 = dynamic_cast<TSampleColumn*>(list.GetColumns()->Items(0));
    auto* col1 = dynamic_cast<TSampleColumn*>(list.GetColumns()->Items(1));
    ASSERT_TRUE(col0 && col1);
    EXPECT_EQ(col0->GetWidth(), 80);
    EXPECT_EQ(col0->GetCaption(), "Span");
    // The same form written out in the layout test below gives no width for the second item, so 64
    // is the column's default.
    EXPECT_EQ(col1->GetWidth(), 64);
    EXPECT_EQ(col1->GetCaption(), "Sag");

    // The mixed defined list, item by item with the value types the reader reports.
    ASSERT_EQ(list.data.size(), 11u);
    // The reported type follows the size of the number: 1 fits one byte, -70000 is below the
    // 16-bit minimum of -32768 and needs 32 bits, and 5000000000 needs 64.
    EXPECT_EQ(list.data[0].type, vaInt8);
    EXPECT_EQ(list.data[0].integer, 1);
    EXPECT_EQ(list.data[1].type, vaInt32);
    EXPECT_EQ(list.data[1].integer, -70000);
    EXPECT_EQ(list.data[2].type, vaInt64);
    EXPECT_EQ(list.data[2].integer, 5000000000LL);
    EXPECT_EQ(list.data[3].type, vaString);
    EXPECT_EQ(list.data[3].text, "text");
    EXPECT_EQ(list.data[4].type, vaIdent);
    EXPECT_EQ(list.data[4].text, "ident");
    EXPECT_EQ(list.data[5].type, vaTrue);
    EXPECT_EQ(list.data[6].type, vaList);
    // The item is written as (2 (3)): two entries, the second a list itself. The size is asserted
    // first because items[1] is not range-checked.
    ASSERT_EQ(list.data[6].items.size(), 2u);
    EXPECT_EQ(list.data[6].items[1].type, vaList);
    EXPECT_EQ(list.data[6].items[1].items.at(0).integer, 3);
    EXPECT_EQ(list.data[7].type, vaExtended);
    EXPECT_EQ(list.data[7].real, 2.5L);
    EXPECT_EQ(list.data[8].type, vaSet);
    EXPECT_EQ(list.data[8].members, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.data[9].type, vaNil);
    EXPECT_EQ(list.data[10].type, vaBinary);
    EXPECT_EQ(list.data[10].text, std::string("\x0A\x0B"));

    // The binary property: 40 bytes 00..27 over two joined pieces.
    ASSERT_EQ(list.blob.size(), 40u);
    // Without the cast, a byte of 80 or more would be negative where char is signed and turn into
    // a huge number when compared with the unsigned index.
    for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(static_cast<unsigned char>(list.blob[i]), i);

    // Events bound to the root's handlers by name.
    ASSERT_TRUE(static_cast<bool>(form.Button1->OnClick));
    form.Button1->OnClick(form.Button1);
    ASSERT_TRUE(static_cast<bool>(form.OnShow));
    form.OnShow(&form);
    // The log already holds the Loaded entries from reading, so only the last two entries belong
    // to the calls just made.
    EXPECT_EQ(form.log.back(), "FormShow");
    EXPECT_EQ(form.log[form.log.size() - 2], "ButtonClick Button1");
    // Delegates are equal only for the same object and the same method, so this also rules out a
    // handler bound to another form.
    EXPECT_EQ(form.Button1->OnClick, TNotifyEvent::Of(&form, &TSampleForm::ButtonClick));
}

TEST_F(FormFiles, LoadedRunsOnceInReadingOrderAfterTheFixups) {
    TSampleForm form;
    InitInheritedComponent(form, "forms/sample.form");
    // Button1's Loaded already sees List1, which is read after it: fix-ups come first.
    EXPECT_EQ(form.log, (std::vector<std::string>{"Loaded SampleForm", "Loaded Panel1", "Loaded Button1 buddy=List1",
                                                  "Loaded List1", "Loaded Timer1"}));
    // The casts bring the pointers to one type, which a braced list needs before the loop can
    // deduce its element type.
    for (auto* c : {static_cast<TSampleControl*>(&form), static_cast<TSampleControl*>(form.Panel1), form.Button1,
                    static_cast<TSampleControl*>(form.List1)}) {
        // Exactly one call: Button1 is both nested in Panel1 and owned by the form, and must not
        // be told twice.
        EXPECT_EQ(c->loadedCalls, 1) << c->GetName();
        EXPECT_EQ(c->ComponentState() & (csLoading | csReading), 0u) << c->GetName();
    }
    // The button takes its parent's colour at Loaded (ParentColor), which its stored predicate keeps out of the file.
    EXPECT_EQ(form.Button1->GetColor(), form.Panel1->GetColor());
    EXPECT_FALSE(form.Button1->IsColorStored());
}

// The comparison is exact, so sample.form must itself be kept as the writer would lay it out, with
// the same property order, indentation and spelling. A change to the writer's layout needs the
// same change in that file.
TEST_F(FormFiles, WritingGivesBackTheSameText) {
    TSampleForm form;
    InitInheritedComponent(form, "forms/sample.form");
    EXPECT_EQ(WriteComponentText(form), SampleText());
}

TEST_F(FormFiles, DefaultsAreOmittedAndStoredPredicatesHonoured) {
    TSampleForm form;
    form.SetName("F");
    auto* button = NewComponent<TSampleControl>(&form);
    button->SetName("B");
    button->SetParentComponent(&form);
    auto* timer = NewComponent<TSampleTimer>(&form);
    timer->SetName("T");
    // Values equal to their defaults, and a colour kept from the parent (not stored).
    button->SetAlign(saLeft);
    button->SetVisible(true);
    button->GetFont()->SetHeight(-11);
    button->SetColor(0x0000FF);
    // This has to follow SetColor. An explicit SetColor makes the colour stored, as the second
    // half of the test shows, and following the parent takes it out of the file again.
    button->SetParentColor(true);
    timer->SetInterval(1000);
    // A component whose properties are all left out still gets its block, since the block is what
    // creates it on reading.
    const std::string expected =
        "TSampleForm F {\n"
        "  TSampleControl B {\n"
        "  }\n"
        "  TSampleTimer T {\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(WriteComponentText(form), expected);

    // Changed values are written, a NoDefault-free ordinal at its default is not, the colour as identifier or hex.
    button->SetColor(0x0000FF);
    button->SetCaption("a\\b\n\x01");
    timer->SetEnabled(false);
    // Caption stands before Color although Color was set first: the writer follows the order in
    // which the properties are published, not the order of the calls.
    const std::string expected2 =
        "TSampleForm F {\n"
        "  TSampleControl B {\n"
        "    Caption = \"a\\\\b\\n\\u{1}\"\n"
        "    Color = clRed\n"
        "  }\n"
        "  TSampleTimer T {\n"
        "    Enabled = False\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(WriteComponentText(form), expected2);
    button->SetColor(0x00102030);
    // No identifier belongs to 0x00102030, so the writer falls back to eight hexadecimal digits.
    // The blanks and line break in the search text pin down the whole line.
    EXPECT_NE(WriteComponentText(form).find("    Color = 0x00102030\n"), std::string::npos);
}

TEST_F(FormFiles, CommentsLayoutAndLetterCaseDoNotMatter) {
    // The same form as sample.form in another layout, names in other cases, strings joined with "+".
    const std::string text = R"(// a comment
tsampleform SampleForm { WIDTH = 300  Caption = "Пример " + "\"one\"\tвкладка" onshow = formshow
  TSamplePanel Panel1 { Left = 8 Top = 8 Width = 200 Height = 100 Color = CLINFOBK
    font.color = 0x123456 Font.Style = [ fsBold ,fsUnderline ]   // blanks in a set
    TSampleControl Button1 { Left = 10 Align = SARIGHT Buddy = list1 OnClick = ButtonClick } }
  TSampleList List1 { Top = 120 Visible = false Ratio = 125e-2 Cursor = crHandPoint ShortCut = "ctrl+s"
    Items.Strings = ("Concrete" "Metal" "") Columns = < item { Width = 80 Caption = "Span" } item { Caption = "Sag" } >
    Data = (1 -70000 5000000000 "text" ident true (2 (3)) 2.5 [a,b] NIL x"0a 0b")
    Blob = x"00010203 04050607 08090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324252627" }
  TSampleTimer Timer1 { Interval = 250 } }
)";
    TSampleForm form;
    ReadComponentText(form, text, "other.form");
    // Writing restores the usual spelling because the names come from the classes, tables and
    // objects, not from the text that was read: SARIGHT and list1 are written as saRight and
    // List1, and 125e-2 as the same number as in the sample.
    EXPECT_EQ(WriteComponentText(form), SampleText());
}

TEST_F(FormFiles, BinaryFormRoundTripsToTheSameText) {
    TSampleForm form;
    InitInheritedComponent(form, "forms/sample.form");
    std::string bytes = WriteComponentBinary(form);
    ASSERT_EQ(bytes.substr(0, 4), "KVF0");
    // A second, empty form, so everything compared below must have come through the bytes.
    TSampleForm again;
    ReadComponentBinary(again, bytes, "sample.bin");
    EXPECT_EQ(WriteComponentText(again), SampleText());
    // Equal bytes prove more than equal text: the values also kept their encoding, such as the
    // width chosen for each integer.
    EXPECT_EQ(WriteComponentBinary(again), bytes);
}

TEST_F(FormFiles, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"TSampleForm F {\n  Foo = 1\n}", "bad.form:2: Property F.Foo does not exist"},
        {"TSampleForm F {\n\n  Font.Foo = 1\n}", "bad.form:3: Property F.Font.Foo does not exist"},
        {"TSampleForm F {\n  Left.X = 1\n}", "bad.form:2: Property F.Left.X does not exist"},
        {"TSampleForm F {\n  TNoSuchClass X {\n  }\n}", "bad.form:2: Class TNoSuchClass not found"},
        {"TSampleForm F {\n  OnShow = NoSuchHandler\n}", "bad.form:2: Handler NoSuchHandler not found in TSampleForm for F.OnShow"},
        {"TSampleForm F {\n  TSampleControl B {\n    Buddy = Ghost\n  }\n}", "bad.form:3: Component Ghost not found for B.Buddy"},
        {"TSampleForm F {\n  Width = \"wide\"\n}", "bad.form:2: Invalid property value for F.Width: integer expected"},
        {"TSampleForm F {\n  Width = 99999999999\n}", "bad.form:2: Invalid property value for F.Width: out of range"},
        {"TSampleForm F {\n  Align = saNowhere\n}", "bad.form:2: Invalid property value for F.Align: unknown identifier saNowhere"},
        {"TSampleForm F {\n  Font.Style = [fsBold, fsHuge]\n}", "bad.form:2: Invalid property value for F.Font.Style: unknown identifier fsHuge"},
        {"TSampleForm F {\n  Color = clNoColour\n}", "bad.form:2: Invalid property value for F.Color: unknown colour clNoColour"},
        {"TSampleForm F {\n  Caption = \"open\n}", "bad.form:2: Unterminated string"},
        {"TSampleForm F {\n  Caption = \"bad \\q\"\n}", "bad.form:2: Invalid escape in string"},
        {"TSampleForm F {\n  Left = 1\n", "bad.form:3: Property or object expected"},
        {"TSampleForm F {\n  TSampleList L {\n    Blob = x\"123\"\n  }\n}", "bad.form:3: Odd number of hexadecimal digits in binary data"},
        {"TSampleForm F {\n  TSampleList L {\n    Data = 5\n  }\n}", "bad.form:3: List expected in L.Data"},
        {"TSampleForm F {\n  TSampleList L {\n    Blob = res\"no/such.png\"\n  }\n}", "bad.form:3: Resource no/such.png not found for L.Blob"},
        {"TSampleForm F {\n  TSampleList L {\n\n    Blob = res\"\"\n  }\n}", "bad.form:4: Empty resource name"},
        {"TSampleForm F {\n  TSampleControl B {\n  }\n  TSampleControl b {\n  }\n}", "bad.form:4: A component named b already exists"},
        {"TSampleForm F {\n  TSampleControl Panel1 {\n  }\n}", "bad.form:2: Field Panel1 of TSampleForm cannot hold a TSampleControl"},
        {"TOtherForm F {\n}", "bad.form:1: The form is of class TOtherForm, not TSampleForm"},
        {"TSampleForm F {\n  Name = \"G\"\n}", "bad.form:2: Property F.Name is read-only"},
        {"TSampleForm F {\n  Width = 1 }\n}", "bad.form:3: Text after the end of the form"},
    };
    // The text is added to the failure output, since several cases share the same line number and
    // differ only in content.
    for (const Case& c : cases) EXPECT_EQ(ReadError(c.text), c.message) << c.text;
}

TEST_F(FormFiles, HostileNestingIsRefusedWithoutACrash) {
    // 10,000 nested objects, lists and collections: each refused at the depth limit.
    std::string objects = "TSampleForm F {\n";
    // None of these blocks is closed, so the depth check has to strike on the way down, before the
    // reader can notice the missing braces.
    for (int i = 0; i < 10000; ++i) objects += "TSamplePanel P" + std::to_string(i) + " {\n";
    std::string message = ReadError(objects);
    EXPECT_NE(message.find("Nesting too deep"), std::string::npos) << message;
    // Only the start of the message and the phrase are checked, because each object opens on its
    // own line and the number therefore depends on the depth limit. Finding the prefix at position
    // 0 means the message begins with it.
    EXPECT_EQ(message.rfind("bad.form:", 0), 0u) << message;

    std::string lists = "TSampleForm F {\n  TSampleList L {\n    Data = " + std::string(10000, '(') + "\n}}";
    message = ReadError(lists);
    EXPECT_EQ(message, "bad.form:3: Nesting too deep");

    std::string binary = "KVF0";
    // Built by hand: 0B is the length of "TSampleForm", 01 that of "F" and 04 that of "Data". Each
    // 01 byte after that opens another list inside the one before.
    binary += '\x0B';
    binary += "TSampleForm";
    binary += '\x01';
    binary += 'F';
    binary += '\x04';
    binary += "Data";
    for (int i = 0; i < 10000; ++i) binary += '\x01';
    TSampleForm form;
    try {
        ReadComponentBinary(form, binary, "deep.bin");
        ADD_FAILURE() << "deep binary form was read";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("deep.bin:offset "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Nesting too deep"), std::string::npos) << e.what();
    }
}

TEST_F(FormFiles, BinaryDataLongerThanTheFileIsRefused) {
    // A binary property ($0A) claiming 4 GB with three bytes behind it.
    std::string bytes = std::string("KVF0\x0BTSampleForm\x01" "F", 18);
    // The explicit sizes 18 and 13 give the exact byte counts of the pieces. The literals are
    // split after \x01 and \xFF because the F and the abc that follow are hexadecimal digits and
    // would be drawn into the escape.
    bytes += std::string("\x04" "Blob" "\x0A\xFF\xFF\xFF\xFF" "abc", 13);
    TSampleForm form;
    try {
        ReadComponentBinary(form, bytes, "long.bin");
        ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
        // 28 is where the data would start: 18 bytes up to the form's name, then five for the
        // property name with its length, one for the code and four for the claimed length.
        EXPECT_EQ(std::string(e.what()), "long.bin:offset 28: Binary property longer than the file");
    }
}

TEST_F(FormFiles, InlineFrameTakesItsOwnFormThenTheBlocksProperties) {
    // A frame class whose constructor reads its own form, embedded inline.
    static const char frameText[] =
        "TSampleInlineFrame Frame {\n  Caption = \"inner\"\n  Width = 5\n  TSampleControl Inner {\n    Left = 3\n  }\n}\n";
    struct Registered {
        // The size is reduced by one to leave out the literal's closing zero byte, which is not
        // part of the form text.
        Registered() { RegisterResource("forms/inline_frame.form", reinterpret_cast<const unsigned char*>(frameText), sizeof frameText - 1); }
    };
    // A static local registers the text once per process, since a name registered twice is
    // refused. It has to come before the form is read, because the frame's constructor loads this
    // resource.
    static Registered once;
    const std::string outer =
        "TSampleForm F {\n"
        "  inline TSampleInlineFrame Frame1 {\n"
        "    Caption = \"outer\"\n"
        "  }\n"
        "}\n";
    TSampleForm form;
    ReadComponentText(form, outer, "outer.form");
    // The frame's own text calls it Frame, but it is found as Frame1: the name in the outer block
    // replaces the inner one.
    auto* frame = dynamic_cast<TSampleControl*>(form.FindComponent("Frame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetCaption(), "outer");  // the block's value wins
    EXPECT_EQ(frame->GetWidth(), 5);          // the frame's own form still applies
    // Inner is looked up in the frame, not in the form: the frame was the root when its own text
    // was read and so owns what that text created.
    ASSERT_NE(frame->FindComponent("Inner"), nullptr);
    EXPECT_EQ(dynamic_cast<TSampleControl*>(frame->FindComponent("Inner"))->GetLeft(), 3);
    // Written back: the frame's own properties that differ from its defaults, and no children.
    EXPECT_EQ(WriteComponentText(form),
              "TSampleForm F {\n"
              "  inline TSampleInlineFrame Frame1 {\n"
              "    Width = 5\n"
              "    Caption = \"outer\"\n"
              "  }\n"
              "}\n");
    // A child object inside an inline block is refused at the child's own line, 3, not at the line
    // that opens the block.
    EXPECT_EQ(ReadError("TSampleForm F {\n  inline TSampleInlineFrame G {\n    TSampleControl X {\n    }\n  }\n}"),
              "bad.form:3: An inline block sets the frame's own properties only");
}

}  // namespace

namespace kvtest {
// A frame: a panel that reads its own form file when created.
class TSampleInlineFrame : public TSamplePanel {
    KV_OBJECT(TSampleInlineFrame, TSamplePanel)
public:
    // The frame's form is read while the object is being constructed, so its values and children
    // are in place before the reader applies the outer block. This order lets the outer Caption
    // win while Width 5 stays.
    explicit TSampleInlineFrame(ui::TComponent* owner) : TSamplePanel(owner) {
        InitInheritedComponent(*this, "forms/inline_frame.form");
    }
};
// The comma expression runs the registration while the program's static objects are initialised
// and yields a value for the constant, so the reader can find the class before any test starts.
const bool kFrameRegistered = (ui::RegisterClass<TSampleInlineFrame>(), true);
}  // namespace kvtest
