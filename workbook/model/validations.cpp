/*
 * Turns a data-validation rule into the body of a DV record and back, and holds the rules in a
 * list. BuildDV and LoadDV must agree on the order of the body: option bits, four strings, two
 * sized token strings, then the ranges. Formulas are compiled and decoded relative to the top left
 * cell of the first range. LoadDV keeps the tokens it read beside the text decoded from them;
 * BuildDV prefers those tokens and compiles the text only when they no longer match it or cannot
 * be remapped.
 */
#include "workbook/model/validations.h"

#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "workbook/common/errors.h"
#include "workbook/common/strings.h"
#include "workbook/formulas/compiler.h"
#include "workbook/formulas/decoder.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// Indexed by validation type. Both list kinds share record type 3 and bit 0x80 tells them apart:
// vtListFormula (3) gives 3, vtList (4) gives 0x83.
const std::uint8_t kTypeToBiff[9] = {0, 1, 2, 3, 3 | 0x80, 4, 5, 6, 7};
// Three bits cannot express vtList, so 3 maps to vtListFormula here and LoadDV tests bit 0x80
// itself.
const std::uint8_t kBiffToType[8] = {0, 1, 2, 3, 5, 6, 7, 8};

void PutDVString(std::string& out, const std::u16string& s) {
    if (s.empty()) {
        // An empty string is stored as length 1, option byte 0 and one zero character;
        // ReadDVString turns that form back into an empty string.
        out += std::string_view("\x01\x00\x00\x00", 4);
        return;
    }
    // The length field has 16 bits, so longer text is cut to 65,535 units.
    std::u16string t = s.size() > 0xFFFF ? s.substr(0, 0xFFFF) : s;
    PutU16(out, static_cast<unsigned>(t.size()));
    PutU8(out, 1);
    out += WideToRawBytes(t);
}

std::u16string ReadDVString(ByteReader& r) {
    std::uint16_t n = r.U16();
    if (n == 0) return {};
    std::uint8_t opt = r.U8();
    std::u16string s;
    if (opt & 1) {
        s = RawBytesToWide(r.Bytes(2u * n));
    } else {
        for (unsigned char c : r.Bytes(n)) s.push_back(c);  // compressed characters are Latin-1
        if (s == std::u16string(1, u'\0')) s.clear();
    }
    return s;
}

}  // namespace

std::string TCellValidation::BuildDV(TXLSFormulaParser& compiler, const TPtgRemap* remap) const {
    // A type beyond vtCustom is written as 0 instead of indexing past the table.
    std::uint32_t options = Type <= vtCustom ? kTypeToBiff[Type] : 0;
    if (ErrorStyle == veWarning) options |= 0x10;
    if (ErrorStyle == veInformation) options |= 0x20;
    if (AllowBlank) options |= 0x100;
    if (!ShowDropDown) options |= 0x200;
    if (ShowInput) options |= 0x40000;
    if (ShowError) options |= 0x80000;
    // The record counts operators from 0: voGreater (5) is stored as 4 and LoadDV adds the 1 back.
    // voDefault and voBetween both leave the field 0, so voDefault reads back as voBetween.
    if (Operator >= 2 && Operator <= 8) options |= static_cast<std::uint32_t>(Operator - 1) << 20;
    std::string out;
    PutU32(out, options);
    PutDVString(out, PromptTitle);
    PutDVString(out, ErrorTitle);
    PutDVString(out, PromptText);
    PutDVString(out, ErrorText);
    std::uint16_t baseRow = 0;
    std::uint8_t baseCol = 0;
    if (Ranges.Count() > 0) {
        TRangeRect first = Ranges.GetRect(0);
        baseRow = first.Row1;
        baseCol = first.Col1;
    }
    const TKeptFormula* kept[2] = {&Kept1, &Kept2};
    int which = 0;
    for (const std::string* f : {&Formula1, &Formula2}) {
        const TKeptFormula& k = *kept[which++];
        if (k.Holds(*f)) {
            // The remap gets a copy, as this method is const; when it fails the copy is dropped
            // and the text is compiled below.
            std::string tokens = k.Tokens;
            if (remap == nullptr || RemapPtgIndexes(tokens, *remap)) {
                PutU16(out, static_cast<unsigned>(tokens.size()));
                PutU16(out, 0);
                out += tokens;
                continue;
            }
        }
        std::string text = plat::Trim(*f);
        if (Type == vtList) {
            // A literal list gets the quotes it lacks, so a,b compiles as "a,b". The size test
            // below keeps a lone opening quote from also counting as the closing one.
            if (text.empty() || text.front() != '"') text.insert(0, 1, '"');
            if (text.size() < 2 || text.back() != '"') text += '"';
        }
        std::string tokens = text.empty() ? std::string() : compiler.CompileAt(text, baseRow, baseCol);
        PutU16(out, static_cast<unsigned>(tokens.size()));
        PutU16(out, 0);
        out += tokens;
    }
    PutU16(out, static_cast<unsigned>(Ranges.Count()));
    for (int i = 0; i < Ranges.Count(); ++i) {
        TRangeRect r = Ranges.GetRect(i);
        PutU16(out, r.Row1);
        PutU16(out, r.Row2);
        PutU16(out, r.Col1);
        PutU16(out, r.Col2);
    }
    return out;
}

void TCellValidation::LoadDV(std::string_view body, TPtgParser& decoder, bool strict, std::uint16_t sheet) {
    if (body.empty()) return;
    ByteReader r(body, xeInvalidCellProperty);
    std::uint32_t options = r.U32();
    std::u16string strings[4];
    for (auto& s : strings) s = ReadDVString(r);
    std::string tokens[2];
    for (auto& t : tokens) {
        std::uint16_t size = r.U16();
        r.Skip(2);
        t = r.Bytes(size);
    }
    std::uint16_t count = r.U16();
    // Each range takes four 16-bit values, so 3 ranges need 24 bytes, checked before the first is
    // read.
    r.Need(8u * count);
    TRangeRects ranges;
    for (unsigned i = 0; i < count; ++i) {
        std::uint16_t r1 = r.U16(), r2 = r.U16(), c1 = r.U16(), c2 = r.U16();
        if (c1 > 255 || c2 > 255) throw EXLSError(xeInvalidRowOrColumn);
        ranges.AddRect(r1, r2, static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c2));
    }
    // Everything is read: fill the rule.
    std::uint8_t type = kBiffToType[options & 7];
    if ((options & 7) == 3 && (options & 0x80)) type = vtList;
    Type = type;
    std::uint32_t style = (options >> 4) & 3;
    // Style 3 has no enum value; ErrorStyle then keeps what it had.
    if (style != 3) ErrorStyle = static_cast<std::uint8_t>(style);
    Operator = static_cast<std::uint8_t>(((options >> 20) & 7) + 1);
    AllowBlank = (options & 0x100) != 0;
    ShowDropDown = (options & 0x200) == 0;
    ShowInput = (options & 0x40000) != 0;
    ShowError = (options & 0x80000) != 0;
    PromptTitle = strings[0];
    ErrorTitle = strings[1];
    PromptText = strings[2];
    ErrorText = strings[3];
    Ranges = TRangeRects();
    Ranges.AddAll(ranges);
    std::uint16_t baseRow = 0;
    std::uint8_t baseCol = 0;
    if (ranges.Count() > 0) {
        baseRow = ranges.GetRect(0).Row1;
        baseCol = ranges.GetRect(0).Col1;
    }
    std::string* targets[2] = {&Formula1, &Formula2};
    for (int i = 0; i < 2; ++i) {
        std::string text;
        bool ok = true;
        try {
            // A result of 0 means success; a plat::Exception counts as failure too, so both end in
            // the same check below.
            ok = decoder.DecodeFormula(sheet, baseRow, tokens[i], 0, baseCol) == 0;
            if (ok) text = decoder.ResultText();
        } catch (const plat::Exception&) {
            ok = false;
        }
        if (!ok) {
            text.clear();
            if (strict) throw EXLSError(xeFormulaNotRecognized);
        }
        if (Type == vtList) {
            if (!text.empty() && text.front() == '"') text.erase(0, 1);
            if (!text.empty() && text.back() == '"') text.pop_back();
        }
        *targets[i] = text;
        TKeptFormula& k = i == 0 ? Kept1 : Kept2;
        k = TKeptFormula();
        // The text is stored as it stands after the quotes are taken off, since BuildDV compares
        // it with Formula1 or Formula2. A formula that did not decode keeps its tokens with an
        // empty text.
        if (!tokens[i].empty()) k = TKeptFormula{tokens[i], {}, text};
    }
}

int TCellValidations::Add(std::unique_ptr<TCellValidation> rule) {
    rules_.push_back(std::move(rule));
    return Count() - 1;
}

TCellValidation& TCellValidations::Get(int index) {
    plat::CheckListIndex(index, Count());
    // Rules are held by pointer, so the returned reference stays good when Add makes the vector
    // grow.
    return *rules_[index];
}

}  // namespace xls
