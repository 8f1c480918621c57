// Reading and writing components in form files. TReader applies a parsed form
// to a root and the components it creates (properties through their write
// accessors, references fixed up after the whole root, then Loaded in reading
// order); TWriter builds the form of a root back from the property tables.
// Both are TFilers, so a class's DefineProperties serves reading and writing.
#pragma once

#include "platform/objects/formvalue.h"
#include "platform/objects/lists.h"
#include "platform/objects/object.h"
#include "platform/objects/streams.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TReader;
class TWriter;

// The value types of the run time's form streams, as NextValue reports them.
enum TValueType {
    vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6,
    vaIdent = 7, vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13,
    vaCollection = 14, vaInt64 = 0x13, vaUTF8String = 0x14,
};

class TFiler : public TObject {
    KV_OBJECT(TFiler, TObject)
public:
    using ReaderProc = std::function<void(TReader&)>;
    using WriterProc = std::function<void(TWriter&)>;
    using StreamProc = std::function<void(TStream&)>;

    explicit TFiler(TComponent* root) : root_(root) {}
    TComponent* Root() const { return root_; }

    // A property beyond the published ones; `hasData` decides whether it is written.
    virtual void DefineProperty(const std::string& name, const ReaderProc& read, const WriterProc& write,
                                bool hasData) = 0;
    virtual void DefineBinaryProperty(const std::string& name, const StreamProc& read, const StreamProc& write,
                                      bool hasData) = 0;

protected:
    TComponent* root_;
};

class TReader : public TFiler {
    KV_OBJECT(TReader, TFiler)
public:
    TReader(TComponent* root, std::string fileName) : TFiler(root), file_(std::move(fileName)) {}

    // Reads a parsed form into the root; the form's class must be the root's class.
    void ReadRoot(const form::Object& form);
    // The block of the component being read: its properties, then its children (TComponent::ReadState).
    void ReadData(TComponent* component);

    TComponent* Owner() const { return root_; }
    // The component whose block encloses the one being read.
    TComponent* Parent() const { return parent_; }
    const std::string& FileName() const { return file_; }

    // ---- values, for DefineProperty readers ----
    TValueType NextValue() const;
    // Consumes the next value and returns its type; vaList enters the list, vaNull leaves it.
    TValueType ReadValue();
    bool ReadBoolean();
    int ReadInteger();
    std::int64_t ReadInt64();
    long double ReadFloat();
    std::string ReadString();
    std::string ReadIdent();  // also True, False and nil
    std::vector<std::string> ReadSet();
    std::string ReadBinary();
    // The resource name of the binary value read last ("" when it was written inline).
    const std::string& LastResourceName() const { return lastResource_; }
    void ReadListBegin();
    bool EndOfList() const { return NextValue() == vaNull; }
    void ReadListEnd();
    void ReadCollection(TCollection& collection);
    void SkipValue();

    void DefineProperty(const std::string& name, const ReaderProc& read, const WriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const StreamProc& read, const StreamProc& write,
                              bool hasData) override;

    // EReadError "<file>:<line>: <message>" at the value or property being read.
    [[noreturn]] void Error(const std::string& message) const;
    // Binary forms: positions in errors are byte offsets ("<file>:offset <n>: ...").
    void SetPositionsAreOffsets(bool offsets) { offsets_ = offsets; }

private:
    struct Cursor {
        const form::Value* items;
        std::size_t count;
        std::size_t pos;
    };
    struct Fixup {
        TObject* object;
        const PropInfo* prop;
        std::string name;
        std::string path;
        int line;
    };
    void ReadComponent(const form::Object& block, TComponent* parent);
    void ReadProperty(TObject& target, const form::Property& property, const std::string& ownerPath);
    void SetValue(TObject& object, const PropInfo& prop, const form::Value& value, const std::string& path);
    void ReadDefined(TPersistent& object, const std::string& name, const form::Value& value, const std::string& path);
    const form::Value& Take(const char* what);
    const form::Value* Peek() const;
    void ResolveFixups();
    [[noreturn]] void ErrorAt(int line, const std::string& message) const;

    std::string file_;
    TComponent* parent_ = nullptr;
    const form::Object* block_ = nullptr;
    std::vector<TComponent*> loaded_;
    std::vector<Fixup> fixups_;
    // State of the DefineProperties offer in progress.
    std::string pendingName_;
    const form::Value* pendingValue_ = nullptr;
    std::string pendingPath_;
    bool claimed_ = false;
    std::vector<Cursor> cursors_;
    int line_ = 0;
    bool offsets_ = false;
    std::string lastResource_;
};

class TWriter : public TFiler {
    KV_OBJECT(TWriter, TFiler)
public:
    explicit TWriter(TComponent* root) : TFiler(root) {}

    form::Object WriteRoot();

    // ---- values, for DefineProperty writers ----
    void WriteListBegin();
    void WriteListEnd();
    void WriteInteger(std::int64_t value);
    void WriteFloat(long double value);
    void WriteString(const std::string& value);
    void WriteIdent(const std::string& value);
    void WriteBoolean(bool value);
    void WriteSet(const std::vector<std::string>& members);
    void WriteBinary(const std::string& bytes);
    // A binary value that stands for an embedded resource (res"name").
    void WriteResource(const std::string& name);
    void WriteCollection(TCollection& collection);

    void DefineProperty(const std::string& name, const ReaderProc& read, const WriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const StreamProc& read, const StreamProc& write,
                              bool hasData) override;

private:
    form::Object WriteComponent(TComponent* component);
    void WriteProperties(TObject& object, const std::string& prefix, std::vector<form::Property>& out);
    std::optional<form::Value> ValueOf(TObject& object, const PropInfo& prop);
    form::Value CollectionValue(TCollection& collection);
    void Put(form::Value value);
    void AddDefined(const std::string& name, const std::function<void()>& produce);

    std::vector<form::Property>* props_ = nullptr;
    std::string prefix_;
    std::vector<std::vector<form::Value>*> stack_;
    int depth_ = 0;
};

// ---- Reading and writing whole roots ----
// Reads a text form into root (EReadError with file and line on any fault).
void ReadComponentText(TComponent& root, std::string_view text, const std::string& fileName);
void ReadComponentBinary(TComponent& root, std::string_view bytes, const std::string& fileName);
std::string WriteComponentText(TComponent& root);
std::string WriteComponentBinary(TComponent& root);
// Reads the embedded form file `resourceName` (text) into root, as a form's constructor does.
void InitInheritedComponent(TComponent& root, std::string_view resourceName);

}  // namespace ui
