// The parsed form: a tree of objects, properties and values that the text and
// the binary encodings both read into and print from. TReader and TWriter work
// on this tree, so the two encodings cannot disagree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::form {

enum class ValueKind { Integer, Float, String, Ident, False, True, Nil, Set, List, Collection, Binary };

struct Property;

struct Item {  // one collection item
    std::vector<Property> properties;
    int line = 0;
};

struct Value {
    ValueKind kind = ValueKind::Nil;
    int line = 0;  // text: the line; binary: the byte offset
    std::int64_t integer = 0;
    bool hex = false;  // an integer written as 0x00BBGGRR (colours)
    long double real = 0;
    std::string text;      // string, identifier, or the bytes of a binary value
    std::string resource;  // binary taken from an embedded resource (res"...")
    std::vector<std::string> members;  // set
    std::vector<Value> items;          // list
    std::vector<Item> collection;
};

struct Property {
    std::string name;  // a dotted path walks sub-objects
    Value value;
    int line = 0;
};

struct Object {
    bool isInline = false;
    std::string className;
    std::string name;
    std::vector<Property> properties;
    std::vector<Object> children;
    int line = 0;
};

// Deepest nesting of objects, lists and collections a form may have; deeper input is refused.
constexpr int kMaxNesting = 64;

// Text encoding (.form files). Errors are EReadError "<file>:<line>: <text>".
Object ParseText(std::string_view text, const std::string& fileName);
std::string PrintText(const Object& object);
std::string PrintValueText(const Value& value);

// Binary encoding: value codes $00..$14, property names as length-prefixed strings,
// a form as the signature "KVF0" then the root object. Errors name the byte offset.
Object ParseBinary(std::string_view bytes, const std::string& fileName);
std::string PrintBinary(const Object& object);
Value ParseBinaryValue(std::string_view bytes, const std::string& fileName);
std::string PrintBinaryValue(const Value& value);

// The run time's general float text with "." ("1.5", "2", "1E-6", "1.5E20").
std::string FloatText(long double value);

}  // namespace ui::form
