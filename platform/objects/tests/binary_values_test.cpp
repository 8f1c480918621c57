// The binary value encoding: hand-made byte strings of the value codes, and the
// aligned grid's stored format list read from and written back to bytes.
#include "platform/objects/filer.h"
#include "platform/objects/formvalue.h"

#include <gtest/gtest.h>

#include <map>

using namespace ui;

namespace {

// Renders bytes as upper-case pairs, so a failed comparison prints something readable: the two
// bytes 02 F5 come out as "02 F5". The loop variable is unsigned because a signed F5 would be
// negative, and b >> 4 would then index before the start of digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Takes ints so that codes such as 0xFF can be listed without a cast each. Growing the string byte
// by byte also keeps zero bytes, at which construction from a plain literal would stop.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

form::Value Int(std::int64_t n) {
    form::Value v;
    v.kind = form::ValueKind::Integer;
    v.integer = n;
    return v;
}

// Each value is printed, compared with the expected bytes, then parsed and printed again.
// Comparing bytes both times avoids the need for an equality test on form::Value.
TEST(BinaryValues, EachCodeAsTheRunTimeWritesIt) {
    struct Case {
        form::Value value;
        const char* hex;
    };
    form::Value f;
    f.kind = form::ValueKind::Float;
    f.real = 1.25L;  // 1.01b · 2^0: mantissa $A000000000000000, exponent $3FFF
    form::Value s;
    s.kind = form::ValueKind::String;
    s.text = "ab";
    form::Value id;
    id.kind = form::ValueKind::Ident;
    id.text = "alLeft";
    form::Value set;
    set.kind = form::ValueKind::Set;
    set.members = {"a", "bc"};
    form::Value bin;
    bin.kind = form::ValueKind::Binary;
    bin.text = Bytes({1, 2, 3});
    form::Value t;
    t.kind = form::ValueKind::True;
    form::Value nil;
    nil.kind = form::ValueKind::Nil;
    form::Value list;
    list.kind = form::ValueKind::List;
    list.items = {Int(0), t};
    // Integers take the narrowest code that holds them, low byte first: 127 fits 02 with one byte,
    // 128 needs 03 with two, and 5000000000 is beyond 32 bits and takes 13 with eight. A set is a
    // run of length-prefixed names closed by an empty one, and a list ends with a single 00 after
    // its last item.
    const Case cases[] = {
        {Int(0), "02 00"},
        {Int(-11), "02 F5"},
        {Int(127), "02 7F"},
        {Int(128), "03 80 00"},
        {Int(-32768), "03 00 80"},
        {Int(-16777208), "04 08 00 00 FF"},
        {Int(5000000000LL), "13 00 F2 05 2A 01 00 00 00"},
        {f, "05 00 00 00 00 00 00 00 A0 FF 3F"},
        {s, "06 02 61 62"},
        {id, "07 06 61 6C 4C 65 66 74"},
        {t, "09"},
        {nil, "0D"},
        {set, "0B 01 61 02 62 63 00"},
        {bin, "0A 03 00 00 00 01 02 03"},
        {list, "01 02 00 09 00"},
    };
    for (const Case& c : cases) {
        std::string bytes = form::PrintBinaryValue(c.value);
        EXPECT_EQ(Hex(bytes), c.hex);
        // And back: the same bytes again.
        EXPECT_EQ(Hex(form::PrintBinaryValue(form::ParseBinaryValue(bytes, "v.bin"))), c.hex);
    }
    // Long strings: $0C and $14 (UTF-8) with 32-bit lengths are read; $0C is written past 255 bytes.
    form::Value longText = form::ParseBinaryValue(Bytes({0x14, 3, 0, 0, 0}) + "\xD0\xAF" "b", "v.bin");
    // The length 3 counts bytes, not letters: D0 AF is one Cyrillic letter and "b" the third byte.
    // The literal is split because b is a hexadecimal digit and would otherwise be taken into the
    // escape \xAF.
    EXPECT_EQ(longText.text, "\xD0\xAF" "b");
    form::Value big;
    big.kind = form::ValueKind::String;
    big.text = std::string(300, 'x');
    // 300 is 0x012C, so the length after the code reads 2C 01 00 00.
    EXPECT_EQ(Hex(form::PrintBinaryValue(big).substr(0, 5)), "0C 2C 01 00 00");
}

TEST(BinaryValues, DamagedBytesAreRefusedWithTheirOffset) {
    struct Case {
        std::string bytes;
        const char* message;
    };
    // The offset is the point the reader had reached when it gave up. In the second case that is
    // 5, one code byte plus four length bytes, where 16 bytes are claimed and one is left. The
    // float is complete at 11 bytes, but its exponent bits are all ones, which encodes no finite
    // number.
    const Case cases[] = {
        {Bytes({0x01, 0x02}), "v.bin:offset 2: Unexpected end of the form data"},
        {Bytes({0x0A, 0x10, 0, 0, 0, 1}), "v.bin:offset 5: Binary property longer than the file"},
        {Bytes({0x06, 0x05, 'a'}), "v.bin:offset 2: String longer than the file"},
        {Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F}), "v.bin:offset 5: String longer than the file"},
        {Bytes({0x42}), "v.bin:offset 1: Invalid value code 66"},
        {Bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}), "v.bin:offset 11: Invalid float value"},
        {Bytes({0x02, 0x01, 0x02}), "v.bin:offset 2: Data after the end of the value"},
        {Bytes({0x07, 0x02, '1', 'a'}), "v.bin:offset 4: Invalid identifier"},
    };
    for (const Case& c : cases) {
        try {
            form::ParseBinaryValue(c.bytes, "v.bin");
            ADD_FAILURE() << "accepted " << Hex(c.bytes);
        } catch (const EReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << Hex(c.bytes);
        }
    }
}

// The format records of the aligned grid's stored lists, as far as the bytes go:
// entries of index, items (code, value) and the terminator 0.
struct Font {
    // The fields hold the signed values as read: the colour bytes 08 00 00 FF arrive as -16777208,
    // not as 4278190088.
    std::int64_t color = 0, height = 0, pitch = 0, style = 0;
    std::string name;
};
struct Brush {
    std::int64_t color = 0, style = 0;
};
struct Format {
    // 0 is a real value for align and wordwrap, so -1 marks them as absent. Columns 1 to 5 of the
    // test store align 0, which must be written back, while their missing wordwrap must not
    // appear.
    int align = -1, wordwrap = -1, editable = 0;
    bool hasBrush = false, hasSelBrush = false, hasFont = false, hasSelFont = false;
    Brush brush, selBrush;
    Font font, selFont;
};

class TFormatGrid : public TComponent {
    KV_OBJECT(TFormatGrid, TComponent)
public:
    using TComponent::TComponent;
    // Ordered by column index, so the list is written in ascending order whatever order it was
    // read in. A repeated index replaces the earlier record.
    std::map<int, Format> propCol;

    void DefineProperties(TFiler& filer) override {
        TComponent::DefineProperties(filer);
        // The final true has the property written even when propCol is empty; the last check of
        // the grid test depends on that.
        filer.DefineProperty(
            "PropCol", [this](TReader& r) { ReadList(r); }, [this](TWriter& w) { WriteList(w); }, true);
    }

private:
    // The five fields carry no codes of their own, so their order is the format. It has to stay
    // the same as in WriteFont.
    static Font ReadFont(TReader& r) {
        Font f;
        f.color = r.ReadInteger();
        f.height = r.ReadInteger();
        f.name = r.ReadString();
        f.pitch = r.ReadInteger();
        f.style = r.ReadInteger() & 0xFF;  // stored forms carry other bits above the style
        return f;
    }
    static Brush ReadBrush(TReader& r) {
        Brush b;
        b.color = r.ReadInteger();
        b.style = r.ReadInteger();
        return b;
    }
    void ReadList(TReader& r) {
        r.ReadListBegin();
        while (!r.EndOfList()) {
            int index = r.ReadInteger() & 0xFFFF;
            // A fresh record for each entry, so nothing carries over from the column before.
            Format f;
            // Each case reads its own value, so a value of 0 is not taken for the end: in column 1
            // the integers 1, 1, 0, 0 are the index, the align code, align 0 and the terminator.
            for (int code = r.ReadInteger(); code != 0; code = r.ReadInteger()) {
                switch (code) {
                case 1: f.align = r.ReadInteger(); break;
                case 2: f.wordwrap = r.ReadInteger(); break;
                case 3: f.editable = r.ReadInteger(); break;
                case 4: f.hasBrush = true; f.brush = ReadBrush(r); break;
                case 5: f.hasSelBrush = true; f.selBrush = ReadBrush(r); break;
                case 6: f.hasFont = true; f.font = ReadFont(r); break;
                case 7: f.hasSelFont = true; f.selFont = ReadFont(r); break;
                default: break;
                }
            }
            propCol[index] = f;
        }
        r.ReadListEnd();
    }
    static void WriteFont(TWriter& w, const Font& f) {
        w.WriteInteger(f.color);
        w.WriteInteger(f.height);
        w.WriteString(f.name);
        w.WriteInteger(f.pitch);
        w.WriteInteger(f.style);
    }
    // Items go out in ascending code order, so only input stored in that order comes back byte for
    // byte.
    void WriteList(TWriter& w) {
        w.WriteListBegin();
        for (const auto& [index, f] : propCol) {
            w.WriteInteger(index);
            if (f.align >= 0) { w.WriteInteger(1); w.WriteInteger(f.align); }
            if (f.wordwrap >= 0) { w.WriteInteger(2); w.WriteInteger(f.wordwrap); }
            if (f.editable) { w.WriteInteger(3); w.WriteInteger(f.editable); }
            if (f.hasBrush) { w.WriteInteger(4); w.WriteInteger(f.brush.color); w.WriteInteger(f.brush.style); }
            if (f.hasSelBrush) { w.WriteInteger(5); w.WriteInteger(f.selBrush.color); w.WriteInteger(f.selBrush.style); }
            if (f.hasFont) { w.WriteInteger(6); WriteFont(w, f.font); }
            if (f.hasSelFont) { w.WriteInteger(7); WriteFont(w, f.selFont); }
            // This ends one record and is an encoded integer, 02 00. The end of the whole list is
            // the single byte 00 from WriteListEnd.
            w.WriteInteger(0);
        }
        w.WriteListEnd();
    }
};

// A binary form holding one grid with the property PropCol given as value bytes.
std::string GridForm(const std::string& propColValue) {
    // After the signature come the class name, the object name and the property name, each behind
    // a length byte: 11, 4 and 7 are the lengths of the three texts and must change with them.
    std::string form = "KVF0";
    form += Bytes({11}) + "TFormatGrid" + Bytes({4}) + "Grid";
    form += Bytes({7}) + "PropCol" + propColValue;
    form += Bytes({0, 0});  // end of properties, end of children
    return form;
}

TEST(BinaryValues, AlignedGridFormatListReadsAndWritesBack) {
    // The column formats of the catalogue grid as stored: column 0 left-aligned with
    // an MS Sans Serif font whose style integer carries bits above the style byte,
    // columns 1 to 5 right-aligned.
    std::string value = Bytes({0x01, 0x02, 0x00, 0x02, 0x01, 0x02, 0x01, 0x02, 0x06, 0x04, 0x08, 0x00, 0x00, 0xFF,
                               0x02, 0xF5, 0x06, 0x0D}) +
                        "MS Sans Serif" + Bytes({0x02, 0x00, 0x04, 0x00, 0xCC, 0xEC, 0x18, 0x02, 0x00});
    for (int col = 1; col <= 5; ++col) value += Bytes({0x02, col, 0x02, 0x01, 0x02, 0x00, 0x02, 0x00});
    value += Bytes({0x00});

    TFormatGrid grid(nullptr);
    ReadComponentBinary(grid, GridForm(value), "grid.bin");
    ASSERT_EQ(grid.propCol.size(), 6u);
    const Format& c0 = grid.propCol.at(0);
    EXPECT_EQ(c0.align, 1);  // alLeft
    ASSERT_TRUE(c0.hasFont);
    EXPECT_EQ(c0.font.color, -16777208);  // clWindowText
    EXPECT_EQ(c0.font.height, -11);
    EXPECT_EQ(c0.font.name, "MS Sans Serif");
    EXPECT_EQ(c0.font.pitch, 0);
    EXPECT_EQ(c0.font.style, 0);  // the low byte of $18ECCC00: no style
    for (int col = 1; col <= 5; ++col) {
        EXPECT_EQ(grid.propCol.at(col).align, 0) << col;  // alRight
        EXPECT_FALSE(grid.propCol.at(col).hasFont);
    }

    // Written back: identical except the style integer, now the smallest encoding of 0.
    std::string expected = value;
    const std::string oldStyle = Bytes({0x04, 0x00, 0xCC, 0xEC, 0x18});
    // Five bytes shrink to two. ReadFont kept only the low byte of 0x18ECCC00, which is 0, so the
    // writer has no upper bits left to restore.
    expected.replace(expected.find(oldStyle), oldStyle.size(), Bytes({0x02, 0x00}));
    // The grid was made without a name, so a match of the whole form also shows that it took
    // "Grid" from the input.
    EXPECT_EQ(Hex(WriteComponentBinary(grid)), Hex(GridForm(expected)));

    // A bold font stored as 04 01 CC EC 18 loads as bold (style bit 0).
    std::string bold = value;
    // One past the code byte 04 is the lowest byte of the integer, so the stored style becomes
    // 0x18ECCC01 and the mask leaves 1.
    bold[bold.find(oldStyle) + 1] = 0x01;
    TFormatGrid boldGrid(nullptr);
    ReadComponentBinary(boldGrid, GridForm(bold), "grid.bin");
    EXPECT_EQ(boldGrid.propCol.at(0).font.style, 1);

    // An empty list is the two bytes 01 00.
    TFormatGrid empty(nullptr);
    ReadComponentBinary(empty, GridForm(Bytes({0x01, 0x00})), "grid.bin");
    EXPECT_TRUE(empty.propCol.empty());
    EXPECT_EQ(Hex(WriteComponentBinary(empty)), Hex(GridForm(Bytes({0x01, 0x00}))));
}

}  // namespace
