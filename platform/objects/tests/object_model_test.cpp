// The object model: ownership and notifications, delegates, message dispatch,
// assignment, string lists, RTTI by name, the class registry and resources.
#include "platform/objects/filer.h"
#include "platform/objects/lists.h"
#include "platform/objects/resources.h"
#include "platform/objects/test_support/sample_classes.h"
#include "platform/objects/typinfo.h"

#include <gtest/gtest.h>

using namespace ui;
using namespace kvtest;

namespace {

// The log of the running test, or null outside one. Watchers check it before writing, so one that
// is destroyed after the test has ended does no harm.
std::vector<std::string>* g_events = nullptr;

// Logs its destruction and every notification it receives.
class TWatcher : public TComponent {
    KV_OBJECT(TWatcher, TComponent)
public:
    TWatcher(TComponent* owner, std::string name) : TComponent(owner) { SetName(name); }
    // This body runs before the base destructor frees the owned components, so an owner is logged
    // ahead of them. From then on the object counts as a plain TComponent, and virtual calls made
    // by the base destructor no longer reach the Notification below.
    ~TWatcher() override {
        if (g_events) g_events->push_back("destroy " + GetName());
    }
    void Notification(TComponent* c, TOperation op) override {
        // A component's news about itself is left out. The line is logged before the call to the
        // base, so an owner's entry comes ahead of those of its components.
        if (g_events && c != this)
            g_events->push_back(GetName() + (op == opInsert ? " insert " : " remove ") + c->GetName());
        TComponent::Notification(c, op);  // passes it on to the owned components
        // Drops the pointer once its target is going. Only the address is compared, so this works
        // even though the target is already partly destroyed.
        if (op == opRemove && c == watched) watched = nullptr;
    }
    TComponent* watched = nullptr;
};

class ObjectModel : public ::testing::Test {
protected:
    // The events vector belongs to the fixture, so each test starts with an empty log.
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
    std::vector<std::string> events;
};

TEST_F(ObjectModel, OwnerFreesLastCreatedFirstAndNotifiesOnRemoval) {
    {
        // Lives on the stack in its own block, so that leaving the block destroys it while the log
        // can still be examined.
        TWatcher root(nullptr, "Root");
        auto* a = NewComponent<TWatcher>(&root, "A");
        NewComponent<TWatcher>(&root, "B");
        EXPECT_EQ(root.ComponentCount(), 2);
        EXPECT_EQ(root.FindComponent("b")->GetName(), "B");
        EXPECT_EQ(a->ComponentIndex(), 0);
        // Removes the entries from setting up Root, A and B, so the expected list starts with the
        // arrival of C.
        events.clear();
        NewComponent<TWatcher>(&root, "C");  // inserted nameless, then named in its constructor
        // Freeing one tells the owner and the owner's components.
        Free(root.FindComponent("C"));
        // "destroy C" comes first because the removal is announced by the base destructor, after
        // the body of ~TWatcher. The name is still readable at that point, or the last three
        // entries would lack it.
        EXPECT_EQ(events, (std::vector<std::string>{"Root insert ", "A insert ", "B insert ", "destroy C", "Root remove C",
                                                    "A remove C", "B remove C"}));
        events.clear();
    }
    // The owner going frees its components last created first, without notifications among them.
    EXPECT_EQ(events, (std::vector<std::string>{"destroy Root", "destroy B", "destroy A"}));
}

TEST_F(ObjectModel, FreeNotificationReachesAComponentOfAnotherOwner) {
    TWatcher left(nullptr, "Left");
    TWatcher right(nullptr, "Right");
    // Target and Watcher have different owners, so the usual path through an owner does not
    // connect them. Only the registration below does.
    auto* target = NewComponent<TWatcher>(&right, "Target");
    auto* watcher = NewComponent<TWatcher>(&left, "Watcher");
    watcher->watched = target;
    target->FreeNotification(watcher);
    events.clear();
    Free(target);
    // Cleared by Watcher's own Notification, which shows that the message arrived with the right
    // component and operation.
    EXPECT_EQ(watcher->watched, nullptr);
    EXPECT_NE(std::find(events.begin(), events.end(), "Watcher remove Target"), events.end());

    // Removed again, no notification comes.
    auto* other = NewComponent<TWatcher>(&right, "Other");
    watcher->watched = other;
    other->FreeNotification(watcher);
    other->RemoveFreeNotification(watcher);
    events.clear();
    Free(other);
    EXPECT_EQ(watcher->watched, other);  // dangling on purpose: nobody told it
    EXPECT_EQ(std::find(events.begin(), events.end(), "Watcher remove Other"), events.end());
}

TEST_F(ObjectModel, NamesAreIdentifiersUniquePerOwner) {
    TComponent root(nullptr);
    auto* a = NewComponent<TComponent>(&root);
    a->SetName("Edit1");
    auto* b = NewComponent<TComponent>(&root);
    // Names are compared without regard to case, so EDIT1 clashes with Edit1 under the same owner.
    EXPECT_THROW(b->SetName("EDIT1"), EComponentError);
    try {
        b->SetName("1abc");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "\"1abc\" is not a valid component name");
    }
    b->SetName("Edit2");
    a->SetName("edit1");  // the same name in another case is a rename of itself
    EXPECT_EQ(root.FindComponent("EDIT1"), a);
    EXPECT_EQ(root.FindComponent(""), nullptr);
    TComponent elsewhere(nullptr);
    auto* c = NewComponent<TComponent>(&elsewhere);
    EXPECT_NO_THROW(c->SetName("Edit1"));  // unique per owner only
}

// Handlers are listed by message number in Describe, and each one adds to log, so the order of
// calls can be read off as one string.
class TBase : public TObject {
    KV_OBJECT(TBase, TObject)
public:
    static void Describe(ClassBuilder<TBase>& c) {
        c.Message(100, &TBase::Msg100);
        c.Message(200, &TBase::Msg200);
    }
    void Msg100(TMessage& m) { log += "base100;"; m.Result = 1; }
    // No class above TBase handles 200, so Inherited ends up in DefaultHandler.
    void Msg200(TMessage& m) { log += "base200;"; Inherited(m); }
    // Takes whatever no class has a handler for, and logs the number so the tests can tell which
    // message fell through.
    void DefaultHandler(TMessage& m) override {
        log += "default" + std::to_string(m.Msg) + ";";
    }
    std::string log;
};

class TDerived : public TBase {
    KV_OBJECT(TDerived, TBase)
public:
    // Only 100 is listed here; 200 is found in TBase because the search goes on up the class
    // chain.
    static void Describe(ClassBuilder<TDerived>& c) { c.Message(100, &TDerived::Msg100Derived); }
    void Msg100Derived(TMessage& m) {
        log += "derived100;";
        Inherited(m);  // continues with the base's handler
        log += "after;";
    }
};

TEST_F(ObjectModel, DispatchSearchesUpAndInheritedContinuesAboveTheHandler) {
    TDerived d;
    TMessage m{100};
    d.Dispatch(m);
    // "after;" at the end shows that Inherited is an ordinary nested call: control comes back to
    // the derived handler once the base has finished.
    EXPECT_EQ(d.log, "derived100;base100;after;");
    // Set by the base handler and seen here because all the handlers work on the same message
    // object.
    EXPECT_EQ(m.Result, 1);
    d.log.clear();
    TMessage m2{200};
    d.Dispatch(m2);
    EXPECT_EQ(d.log, "base200;default200;");
    d.log.clear();
    TMessage m3{300};
    d.Dispatch(m3);
    EXPECT_EQ(d.log, "default300;");
    EXPECT_TRUE(d.InheritsFrom(TBase::StaticClass()));
    EXPECT_FALSE(TBase().InheritsFrom(TDerived::StaticClass()));
    EXPECT_EQ(d.ClassName(), "TDerived");
}

TEST_F(ObjectModel, DelegatesCompareByObjectAndMember) {
    TSampleForm f1, f2;
    auto a = TNotifyEvent::Of(&f1, &TSampleForm::ButtonClick);
    EXPECT_EQ(a, TNotifyEvent::Of(&f1, &TSampleForm::ButtonClick));
    EXPECT_FALSE(a == TNotifyEvent::Of(&f2, &TSampleForm::ButtonClick));
    // The same object with another method is not equal either: both halves have to match.
    EXPECT_FALSE(a == TNotifyEvent::Of(&f1, &TSampleForm::FormShow));
    TNotifyEvent none;
    EXPECT_FALSE(static_cast<bool>(none));
    EXPECT_TRUE(static_cast<bool>(a));
    f1.SetName("F1");
    a(&f1);
    EXPECT_EQ(f1.log.back(), "ButtonClick F1");
}

TEST_F(ObjectModel, AssignWithoutAConversionNamesBothClasses) {
    TStringList list;
    TSampleFont font;
    try {
        list.Assign(&font);
        FAIL();
    } catch (const plat::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TSampleFont to a TStringList");
    }
    TStringList other;
    other.SetCommaText("a,\"b c\",d");
    list.Assign(&other);
    // Every line is closed with a line break, the last one too. The quotes are gone, but the blank
    // they protected in "b c" is kept.
    EXPECT_EQ(list.GetText(), "a\r\nb c\r\nd\r\n");
}

TEST_F(ObjectModel, StringLists) {
    TStringList list;
    int changes = 0;
    // A delegate needs an object with a method, so this small class counts the calls through a
    // pointer to the local variable.
    struct Counter : TObject {
        int* n;
        void Changed(TObject*) { ++*n; }
    } counter;
    counter.n = &changes;
    list.OnChange = TNotifyEvent::Of(&counter, &Counter::Changed);
    list.Add("Бета");
    list.Add("alpha");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.IndexOf("БЕТА"), 0);  // case-insensitive, Cyrillic too
    // Between these two calls changes are held back. Without them the Add and the Delete would
    // each raise OnChange and the count would be 4.
    list.BeginUpdate();
    list.Add("x");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changes, 3);  // one change for the whole update
    // Two entries are left at this point, alpha and x, so index 5 is past the end.
    EXPECT_THROW(list.Get(5), plat::EListError);
    try {
        list.Delete(-1);
    } catch (const plat::EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
    }

    TStringList sorted;
    // Sorting is switched on while the list is empty, so each Add finds its own place. The order
    // ignores case: a comparison by character code would also put Apple first, but FIG below
    // counts as a duplicate of fig.
    sorted.SetSorted(true);
    sorted.SetDuplicates(dupError);
    for (const char* s : {"pear", "Apple", "fig"}) sorted.Add(s);
    EXPECT_EQ(sorted.GetCommaText(), "Apple,fig,pear");
    EXPECT_THROW(sorted.Add("FIG"), plat::EListError);
    // A sorted list picks the position itself, so a caller's index is refused even where the text
    // is new.
    EXPECT_THROW(sorted.Insert(0, "z"), plat::EListError);

    TStringList text;
    text.SetText("a\r\nb\nc\rd");
    // All three kinds of line break count, and \r\n counts as one. The last line needs no break
    // after it, which makes a, b, c and d.
    EXPECT_EQ(text.Count(), 4);
    text.SetCommaText(" \"q \"\"x\"\" \" , y ,");
    // The comma at the end opens a third, empty entry. Blanks around y are dropped, while the one
    // inside the quotes before the closing quote belongs to the text.
    EXPECT_EQ(text.Count(), 3);
    EXPECT_EQ(text.Get(0), "q \"x\" ");
    EXPECT_EQ(text.Get(1), "y");
    EXPECT_EQ(text.Get(2), "");
    // Quotes come back only where they are needed: around the text with blanks and quotes, and
    // around the empty entry, which would otherwise be invisible.
    EXPECT_EQ(text.GetCommaText(), "\"q \"\"x\"\" \",y,\"\"");
}

TEST_F(ObjectModel, RttiByName) {
    RegisterSampleClasses();
    TSampleForm form;
    auto* list = NewComponent<TSampleList>(&form);
    EXPECT_TRUE(HasProperty(*list, "columns"));
    EXPECT_FALSE(HasProperty(*list, "Data"));  // a defined property is not published

    // Published order: base class first, in order of description.
    std::vector<std::string> names;
    for (const PropInfo* p : GetPropList(*list)) names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "Left", "Top", "Width", "Height", "Caption", "Align",
                                               "ParentColor", "Color", "Font", "Visible", "Buddy", "OnClick", "Ratio",
                                               "Cursor", "ShortCut", "Items", "Columns"}));

    SetEnumProp(*list, "Align", "SACENTER");
    EXPECT_EQ(list->GetAlign(), saCenter);
    // The name was set as SACENTER but comes back as declared, because only the ordinal is stored.
    EXPECT_EQ(GetEnumProp(*list, "Align"), "saCenter");
    EXPECT_EQ(GetEnumProp(*list, "Visible"), "True");
    EXPECT_THROW(SetEnumProp(*list, "Align", "saNowhere"), EPropertyError);
    EXPECT_THROW(GetOrdProp(*list, "NoSuch"), EPropertyError);

    auto* font = dynamic_cast<TSampleFont*>(GetObjectProp(*list, "Font"));
    // The property hands out the list's own font, not a copy, so the style changes below act on
    // the list itself.
    ASSERT_EQ(font, list->GetFont());
    SetSetProp(*font, "Style", "[ fsItalic , fsStrikeOut ]");
    EXPECT_EQ(font->GetStyle(), (TSampleStyles{fsItalic, fsStrikeOut}));
    EXPECT_EQ(GetSetProp(*font, "Style"), "[fsItalic,fsStrikeOut]");
    // A set read as a number has one bit per member at its ordinal: fsItalic is bit 1 and
    // fsStrikeOut bit 3, giving 2 + 8 = 10.
    EXPECT_EQ(GetOrdProp(*font, "Style"), 0b1010);
    SetSetProp(*font, "Style", "[]");
    EXPECT_EQ(GetSetProp(*font, "Style"), "[]");
    EXPECT_THROW(SetSetProp(*font, "Style", "[fsHuge]"), EPropertyError);

    SetStrProp(*list, "Caption", "Пролёт");
    EXPECT_EQ(GetStrProp(*list, "Caption"), "Пролёт");
    SetOrdProp(*list, "Width", 42);
    EXPECT_EQ(list->GetWidth(), 42);
    // 1 << 40 does not fit 32 bits. Cutting it down would quietly give a width of 0, so the value
    // is refused instead.
    EXPECT_THROW(SetOrdProp(*list, "Width", 1LL << 40), plat::ERangeError);
    SetFloatProp(*list, "Ratio", 0.5L);
    EXPECT_EQ(GetFloatProp(*list, "Ratio"), 0.5L);
    SetObjectProp(*list, "Buddy", list);
    EXPECT_EQ(list->GetBuddy(), list);
    EXPECT_THROW(SetObjectProp(*list, "Buddy", font), EInvalidCast);  // a font is no control
}

TEST(IdentifierTables, ColoursCursorsShortCuts) {
    // The cast is needed because 0xFF00000F is above the largest signed 32-bit number; as a colour
    // it is a negative value.
    EXPECT_EQ(IdentToColor("clBtnFace"), static_cast<std::int32_t>(0xFF00000Fu));
    EXPECT_EQ(IdentToColor("CLRED"), 0x0000FF);
    EXPECT_EQ(IdentToColor("clMenuBar"), static_cast<std::int32_t>(0xFF00001Eu));
    EXPECT_EQ(IdentToColor("clNope"), std::nullopt);
    EXPECT_EQ(ColorToIdent(0xC0C0C0), "clSilver");  // not its alias clLtGray
    EXPECT_EQ(ColorToIdent(static_cast<std::int32_t>(0xFF000015u)), "cl3DDkShadow");
    EXPECT_EQ(ColorToIdent(0x123456), std::nullopt);
    EXPECT_EQ(ColorToIdent(0x1FFFFFFF), "clNone");
    EXPECT_EQ(CursorToIdent(-21), "crHandPoint");
    EXPECT_EQ(IdentToCursor("crDefault"), 0);

    EXPECT_EQ(ShortCutToText(scCtrl | 'S'), "Ctrl+S");
    EXPECT_EQ(ShortCutToText(scShift | 0x2E), "Shift+Del");
    // The modifiers are written in a fixed order, Shift, Ctrl, Alt, however the bits were
    // combined.
    EXPECT_EQ(ShortCutToText(scShift | scCtrl | scAlt | 0x71), "Shift+Ctrl+Alt+F2");
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(TextToShortCut("Ctrl+S"), scCtrl | 'S');
    EXPECT_EQ(TextToShortCut("shift+del"), scShift | 0x2E);
    EXPECT_EQ(TextToShortCut("Alt+Enter"), scAlt | 0x0D);
    EXPECT_EQ(TextToShortCut("F12"), 0x7B);
    // One unknown part makes the whole text invalid; the S is not kept alone. The result 0 is the
    // value for no short cut, the same as for a modifier without a key.
    EXPECT_EQ(TextToShortCut("Hyper+S"), 0);
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
}

TEST(ClassRegistry, FindsRegisteredClassesByName) {
    RegisterSampleClasses();
    RegisterSampleClasses();  // registering the same class again is harmless
    // Comparing addresses shows that the lookup returns the class's one descriptor and not an
    // equal copy.
    EXPECT_EQ(&FindClass("tsamplelist"), &TSampleList::StaticClass());
    // The two lookups differ on a missing class: GetClass returns null for callers that can go on,
    // FindClass throws.
    EXPECT_EQ(GetClass("TNoSuchThing"), nullptr);
    try {
        FindClass("TNoSuchThing");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNoSuchThing not found");
    }
    // A class is creatable by name for the reader.
    TComponent owner(nullptr);
    // The owner is passed to the factory, so the new component belongs to it from construction on.
    auto made = FindClass("TSampleTimer").factory(&owner);
    EXPECT_EQ(made->ClassName(), "TSampleTimer");
    EXPECT_EQ(made->Owner(), &owner);
}

TEST(ResourceStore, EmbeddedFilesAndDuplicates) {
    // The test forms are embedded by kv_add_resources under their path below tests/.
    auto form = FindResource("forms/sample.form");
    ASSERT_TRUE(form.has_value());
    // The first 24 characters are exactly the heading of the form, brace included.
    EXPECT_EQ(form->substr(0, 24), "TSampleForm SampleForm {");
    EXPECT_FALSE(FindResource("forms/none.form").has_value());
    EXPECT_THROW(LoadResource("forms/none.form"), EResNotFound);
    // Static, so the bytes stay in place after the test for a store that outlives it.
    static const unsigned char bytes[] = {1, 2, 3};
    RegisterResource("test/duplicate.bin", bytes, 3);
    // The name alone decides: even identical bytes are refused a second time, and the first
    // registration stays readable.
    EXPECT_THROW(RegisterResource("test/duplicate.bin", bytes, 3), EInvalidOperation);
    EXPECT_EQ(LoadResource("test/duplicate.bin").size(), 3u);
}

}  // namespace
