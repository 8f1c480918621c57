/*
 * Keeps the workbooks, sheets and names that formulas refer to by index, and converts them between
 * reference text, memory and BIFF8 records. The table owns a list of documents, one of which is
 * the workbook itself, and a list of extern sheet entries that join a document index to a first
 * and last sheet. Reading appends to these lists in record order, because formulas hold positions
 * in them; resolving text finds or appends entries, and the Build methods turn them back into
 * record bodies. ParseName needs the extern sheets read before it, and BuildName may add some, so
 * BuildExternSheet belongs after it.
 */
#include "workbook/formulas/link_table.h"

#include <algorithm>
#include <optional>

#include "platform/base/exceptions.h"
#include "workbook/common/errors.h"
#include "workbook/common/strings.h"
#include "workbook/records/byte_reader.h"

namespace xls {

namespace {

// Ordered by the code a record stores, 0 to 13. In memory the index is one higher, which leaves 0
// for a name that is not built in: Print_Area has code 6 and index 7.
const char16_t* const kBuiltInNames[14] = {
    u"Consolidate_Area", u"Auto_Open", u"Auto_Close", u"Extract",       u"Database",
    u"Criteria",         u"Print_Area", u"Print_Titles", u"Recorder",  u"Data_From",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title", u"_FilterDatabase",
};

[[noreturn]] void LinkError() { throw EXLSError(xeLinkTable); }

// BIFF8 compressed characters are Latin-1: one UTF-16 unit per byte.
std::u16string Latin1ToWide(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) out.push_back(c);
    return out;
}

// The count is in characters, so UTF-16 text takes twice as many bytes from the reader.
std::u16string ReadWideChars(ByteReader& r, std::size_t count, bool utf16) {
    if (!utf16) return Latin1ToWide(r.Bytes(count));
    return RawBytesToWide(r.Bytes(count * 2));
}

// 'It''s' becomes It's. Text without an apostrophe at both ends comes back unchanged, with its
// doubled apostrophes left alone.
std::u16string StripEnclosingApostrophes(std::u16string_view text) {
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') {
        // Inside a quoted sheet or path an apostrophe is written doubled.
        std::u16string inner(text.substr(1, text.size() - 2));
        return WideReplaceAll(inner, u"''", u"'");
    }
    return std::u16string(text);
}

std::u16string RemoveBrackets(std::u16string_view text) {
    std::u16string out;
    for (char16_t c : text)
        if (c != u'[' && c != u']') out.push_back(c);
    return out;
}

// Row and column count from zero, so the largest values, 65535 and 255, just fit their types.
struct StrictCell {
    std::uint16_t row = 0;
    std::uint8_t col = 0;
    bool rowAbs = false;
    bool colAbs = false;
};

// A cell of a formula: optional "$", one to three letters, optional "$",
// decimal digits only; the row 1..65536 and the column A..IV. Anything else
// (A0, IW1, A+1, A0x10) is not a cell: a formula must never refer silently to
// another cell than the one written.
std::optional<StrictCell> ParseStrictCell(std::u16string_view t) {
    StrictCell c;
    std::size_t i = 0;
    if (i < t.size() && t[i] == u'$') { c.colAbs = true; ++i; }
    long col = 0;
    std::size_t letters = 0;
    // Up to four letters are taken, so that a fourth shows in the count and is refused below,
    // while col stays far from overflow.
    while (i < t.size() && letters < 4) {
        char16_t ch = t[i];
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
        if (ch < u'A' || ch > u'Z') break;
        // The letters are digits 1 to 26 in base 26: IV is 9 * 26 + 22 = 256, the last column
        // allowed, and IW is 257.
        col = col * 26 + (ch - u'A' + 1);
        ++letters;
        ++i;
    }
    if (letters == 0 || letters > 3 || col > 256) return std::nullopt;
    if (i < t.size() && t[i] == u'$') { c.rowAbs = true; ++i; }
    // Letters alone, as in "AB" or "AB$", are no cell; such a text may still be a name.
    if (i >= t.size()) return std::nullopt;
    long row = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
        row = row * 10 + (t[i] - u'0');
        // Checked after each digit, so a long run of digits is refused before row can overflow.
        if (row > 65536) return std::nullopt;
    }
    if (row < 1) return std::nullopt;
    c.row = static_cast<std::uint16_t>(row - 1);
    c.col = static_cast<std::uint8_t>(col - 1);
    return c;
}

// Fills kind 1 (one cell) or 2 (two cells joined by ":") from the text.
bool ParseRef(std::u16string_view t, TXLSLinkParameters& p, bool& isArea) {
    auto colon = t.find(u':');
    if (colon == std::u16string_view::npos) {
        auto c = ParseStrictCell(t);
        if (!c) return false;
        p.FirstRow = p.LastRow = c->row;
        p.FirstCol = p.LastCol = c->col;
        p.FirstRowAbs = p.LastRowAbs = c->rowAbs;
        p.FirstColAbs = p.LastColAbs = c->colAbs;
        isArea = false;
        return true;
    }
    auto a = ParseStrictCell(t.substr(0, colon));
    auto b = ParseStrictCell(t.substr(colon + 1));
    // Both halves are parsed before anything is stored, so a failure leaves p and isArea as they
    // were and the caller can try another reading of the text. The corners are kept in the order
    // written: B2:A1 gives first row 1 and last row 0.
    if (!a || !b) return false;
    p.FirstRow = a->row;
    p.FirstCol = a->col;
    p.FirstRowAbs = a->rowAbs;
    p.FirstColAbs = a->colAbs;
    p.LastRow = b->row;
    p.LastCol = b->col;
    p.LastRowAbs = b->rowAbs;
    p.LastColAbs = b->colAbs;
    isArea = true;
    return true;
}

// One sheet name or two joined by ":", both non-empty.
bool SplitSheets(std::u16string_view text, std::u16string& first, std::u16string& last) {
    auto colon = text.find(u':');
    if (colon == std::u16string_view::npos) {
        if (text.empty()) return false;
        first = last = std::u16string(text);
        return true;
    }
    first = std::u16string(text.substr(0, colon));
    last = std::u16string(text.substr(colon + 1));
    return !first.empty() && !last.empty();
}

// The "!" that ends the sheet or document part of a reference: the one right
// after a leading quoted part ('Line!2'!A1), else the first one.
std::size_t FindSheetBang(std::u16string_view text) {
    // In 'Line!2'!A1 the closing apostrophe is at 7 and the result is 8, where a plain search
    // would stop at 5 inside the name. When no "!" follows the closing apostrophe, the plain
    // search below decides.
    if (!text.empty() && text[0] == u'\'') {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != u'\'') continue;
            if (i + 1 < text.size() && text[i + 1] == u'\'') {
                ++i;  // a doubled apostrophe inside the quotes
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == u'!') return i + 1;
            break;
        }
    }
    return text.find(u'!');
}

}  // namespace

std::u16string BuiltInNameText(std::uint8_t index) {
    // Only the low seven bits choose the name, so 0x87 and 7 both give Print_Area. Zero and
    // anything above 14 give an empty text.
    index &= 0x7F;
    if (index < 1 || index > 14) return {};
    return kBuiltInNames[index - 1];
}

// The reverse step of the one ParseName makes: index 7 goes back to code 6. An index outside 1 to
// 14 gives 255, which is no valid code.
std::uint8_t BuiltInNameCode(std::uint8_t index) {
    index &= 0x7F;
    if (index < 1 || index > 14) return 255;
    return static_cast<std::uint8_t>(index - 1);
}

std::u16string EncodeSupBookPath(std::u16string_view pathIn) {
    std::size_t b = 0, e = pathIn.size();
    while (b < e && pathIn[b] <= u' ') ++b;
    while (e > b && pathIn[e - 1] <= u' ') --e;
    // Double backslashes must go first; the loop after this would otherwise turn each of them into
    // two folder separators, and the start of a network path would be lost.
    std::u16string path = WideReplaceAll(pathIn.substr(b, e - b), u"\\\\", std::u16string{u'\x01', u'\x40'});
    for (auto& c : path)
        if (c == u'\\') c = u'\x03';
    if (path.size() >= 2 && path[1] == u':') {
        std::size_t rest = 2;
        if (rest < path.size() && path[rest] == u'\x03') ++rest;
        path = std::u16string{u'\x01', path[0]} + path.substr(rest);
    }
    // A text with "|" gets no leading 1. DecodeSupBookPath relies on that missing mark to turn 3
    // back into "|" and not into a backslash.
    if (path.find(u'|') != std::u16string::npos) {
        for (auto& c : path)
            if (c == u'|') c = u'\x03';
        return path;
    }
    return std::u16string(1, u'\x01') + path;
}

// Reverses EncodeSupBookPath: the characters 1, 1, C, d, 3, b.xls give C:\d\b.xls. It also accepts
// 2 as a separator, which the encoder does not write.
std::u16string DecodeSupBookPath(std::u16string_view encoded) {
    if (encoded.empty() || encoded[0] != u'\x01') {
        std::u16string out(encoded);
        for (auto& c : out)
            if (c == u'\x03') c = u'|';
        return out;
    }
    std::u16string_view s = encoded.substr(1);
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'\x02' || c == u'\x03') {
            out.push_back(u'\\');
        } else if (c == u'\x01' && i + 1 < s.size()) {
            char16_t n = s[i + 1];
            // The character after the 1 belongs to it, a drive letter or the mark of a network
            // path, and must not be read again as ordinary text.
            ++i;
            if (n == u'\x40') {
                out += u"\\\\";
            } else {
                out.push_back(n);
                out.push_back(u':');
                // The encoder dropped the backslash after the drive, so it is put back here, but
                // only when something follows: a bare drive stays "C:".
                if (i + 1 < s.size()) out.push_back(u'\\');
            }
        } else {
            out.push_back(c);
        }
    }
    if (!out.empty() && out.back() == u'\\') out.pop_back();
    return out;
}

// ---- TXLSLinkDocument ------------------------------------------------------

void TXLSLinkDocument::AddSheetName(std::u16string_view name) {
    // A name is stored once and keeps its position, since extern sheet entries refer to sheets by
    // index.
    if (IndexOfSheetName(name) == kNoIndex) sheets_.emplace_back(name);
}

// An exact, case-sensitive search. It stops before kNoIndex, so that value can only mean "not
// found".
std::uint16_t TXLSLinkDocument::IndexOfSheetName(std::u16string_view name) const {
    for (std::size_t i = 0; i < sheets_.size() && i < kNoIndex; ++i)
        if (sheets_[i] == name) return static_cast<std::uint16_t>(i);
    return kNoIndex;
}

const std::u16string& TXLSLinkDocument::GetSheetName(int index) const {
    plat::CheckListIndex(index, SheetCount());
    return sheets_[index];
}

// Appends without looking for an equal name and returns the zero-based position. With a non-zero
// builtIn the text argument is ignored and the name comes from the table; null rects leave the
// name without areas.
int TXLSLinkDocument::AddName(std::u16string_view text, const TRangeRects* rects, std::uint16_t sheetIndex,
                              std::uint8_t builtIn) {
    auto name = std::make_unique<TXLSLinkName>();
    name->Name = builtIn != 0 ? BuiltInNameText(builtIn) : std::u16string(text);
    name->SheetIndex = sheetIndex;
    name->BuiltIn = builtIn;
    if (rects) name->Rects.AddAll(*rects);
    names_.push_back(std::move(name));
    return NameCount() - 1;
}

std::uint16_t TXLSLinkDocument::IndexOfName(std::u16string_view text) const {
    for (std::size_t i = 0; i < names_.size() && i < kNoIndex; ++i)
        if (names_[i]->Name == text) return static_cast<std::uint16_t>(i);
    return kNoIndex;
}

// Finds the name a formula on sheet `scope` would see: that sheet's own name wins over one for the
// whole workbook, wherever they stand in the list. With a global Rate at 0 and a Rate of sheet 2
// at 5, scope 2 gives 5 and scope 1 gives 0. Names of other sheets are passed over.
std::uint16_t TXLSLinkDocument::IndexOfNameInScope(std::u16string_view text, std::uint16_t scope) const {
    std::uint16_t global = kNoIndex;
    for (std::size_t i = 0; i < names_.size() && i < kNoIndex; ++i) {
        const TXLSLinkName& n = *names_[i];
        if (n.Name != text) continue;
        // Built-in names keep their sheet in SheetIndex, ordinary ones in LocalSheet.
        const std::uint16_t owner = n.BuiltIn != 0 ? n.SheetIndex : n.LocalSheet;
        if (owner == scope && scope != kNoIndex) return static_cast<std::uint16_t>(i);
        // Only remembered, not returned, because a name of the sheet itself may still follow.
        if (owner == kNoIndex && global == kNoIndex) global = static_cast<std::uint16_t>(i);
    }
    return global;
}

TXLSLinkName& TXLSLinkDocument::GetName(int index) {
    plat::CheckListIndex(index, NameCount());
    return *names_[index];
}

const TXLSLinkName& TXLSLinkDocument::GetName(int index) const {
    plat::CheckListIndex(index, NameCount());
    return *names_[index];
}

// The kind flags and the raw record body are left alone; ResetOwnDocument sets those it needs
// itself.
void TXLSLinkDocument::Clear() {
    Path.clear();
    sheets_.clear();
    names_.clear();
}

// ---- TXLSLinkTable ---------------------------------------------------------

TXLSLinkTable::TXLSLinkTable() { Clear(); }

void TXLSLinkTable::Clear() {
    documents_.clear();
    externSheets_.clear();
    readSheets_.clear();
    readNames_.clear();
    auto own = std::make_unique<TXLSLinkDocument>();
    own->OwnWorkbook = true;
    // The list owns the document and own_ only points to it. The pointer survives growth and
    // reordering of the list, because the object itself stays where it is on the heap.
    own_ = own.get();
    documents_.push_back(std::move(own));
}

// Empties the document in place instead of replacing it, so own_, its position in the list and the
// extern sheet entries that name that position stay valid.
void TXLSLinkTable::ResetOwnDocument() {
    own_->Clear();
    own_->RawBody.clear();
    own_->OwnWorkbook = true;
}

// Copies the sheet names and the identity of each name, in order, so that they outlast a later
// ResetOwnDocument. Clear drops the copies.
void TXLSLinkTable::KeepReadState() {
    readSheets_ = own_->sheets_;
    readNames_.clear();
    for (const auto& n : own_->names_) readNames_.push_back({n->Name, n->LocalSheet, n->BuiltIn});
}

// Records list lengths only. Rollback can therefore cut off what was appended later, but cannot
// bring back entries that were changed or removed.
TXLSLinkTable::TMark TXLSLinkTable::Mark() const {
    TMark m;
    m.Documents = documents_.size();
    m.ExternSheets = externSheets_.size();
    for (const auto& d : documents_) m.Names.push_back(d->names_.size());
    return m;
}

void TXLSLinkTable::Rollback(const TMark& mark) {
    ResetOwnDocument();
    // The own document always stays; it may only have moved in a list that grew.
    std::vector<std::unique_ptr<TXLSLinkDocument>> kept;
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (i < mark.Documents || documents_[i].get() == own_) kept.push_back(std::move(documents_[i]));
    documents_ = std::move(kept);
    for (std::size_t i = 0; i < documents_.size() && i < mark.Names.size(); ++i) {
        auto& names = documents_[i]->names_;
        // Cuts only, never extends: growing the list would fill it with null pointers.
        if (documents_[i].get() != own_ && names.size() > mark.Names[i]) names.resize(mark.Names[i]);
    }
    if (externSheets_.size() > mark.ExternSheets) externSheets_.resize(mark.ExternSheets);
}

TXLSLinkDocument& TXLSLinkTable::GetDocument(int index) {
    plat::CheckListIndex(index, DocumentCount());
    return *documents_[index];
}

const TXLSLinkDocument& TXLSLinkTable::GetDocument(int index) const {
    plat::CheckListIndex(index, DocumentCount());
    return *documents_[index];
}

const TXLSExternSheet& TXLSLinkTable::GetExternSheet(int index) const {
    plat::CheckListIndex(index, ExternSheetCount());
    return externSheets_[index];
}

// Searched each time and not stored, because ReadSupBook can move the own document within the
// list.
std::uint16_t TXLSLinkTable::OwnDocumentIndex() const {
    for (std::size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].get() == own_) return static_cast<std::uint16_t>(i);
    return kNoIndex;
}

// Returns the position of an equal entry, or appends one when bit 0 of addFlag is set. Without
// that bit, or with the list full, the result is kNoIndex. Existing entries are never moved, as
// formulas refer to them by position.
std::uint16_t TXLSLinkTable::FindOrAddExternSheet(std::uint16_t document, std::uint16_t first, std::uint16_t last,
                                                  std::uint8_t addFlag) {
    TXLSExternSheet e{document, first, last};
    for (std::size_t i = 0; i < externSheets_.size(); ++i)
        if (externSheets_[i] == e) return static_cast<std::uint16_t>(i);
    if ((addFlag & 1) == 0 || externSheets_.size() >= kNoIndex) return kNoIndex;
    externSheets_.push_back(e);
    return static_cast<std::uint16_t>(externSheets_.size() - 1);
}

std::uint16_t TXLSLinkTable::FindOrAddDocument(std::u16string_view path) {
    for (std::size_t i = 0; i < documents_.size(); ++i) {
        const auto& d = *documents_[i];
        // The own workbook has an empty path too, so an empty path matches only a document marked
        // as add-in.
        if (d.Path == path && (!path.empty() || d.AddIn)) return static_cast<std::uint16_t>(i);
    }
    auto doc = std::make_unique<TXLSLinkDocument>();
    doc->Path = std::u16string(path);
    doc->AddIn = path.empty();
    documents_.push_back(std::move(doc));
    return static_cast<std::uint16_t>(documents_.size() - 1);
}

// Gives every own sheet an entry for itself alone, added in sheet order; entries already there are
// reused.
void TXLSLinkTable::AddOwnSheetRefs() {
    auto own = OwnDocumentIndex();
    for (int i = 0; i < own_->SheetCount(); ++i)
        FindOrAddExternSheet(own, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i), 1);
}

// Reads sheet and cell against the workbook's own sheets, so these must have been added before.
// Both sheets and the cell are checked before an entry is added, and a text that does not fit
// leaves the table unchanged. With Sheet1 and Sheet3 at 0 and 2, Sheet1:Sheet3!A1 makes an entry 0
// to 2 and the kind rkCell3DRange.
bool TXLSLinkTable::ResolveOwn3D(TXLSLinkParameters& p, std::u16string_view sheetPart, std::u16string_view refPart) {
    std::u16string first, last;
    if (!SplitSheets(StripEnclosingApostrophes(sheetPart), first, last)) return false;
    auto i1 = own_->IndexOfSheetName(first);
    auto i2 = own_->IndexOfSheetName(last);
    if (i1 == kNoIndex || i2 == kNoIndex) return false;
    bool isArea = false;
    if (!ParseRef(refPart, p, isArea)) return false;
    p.ExternSheet = FindOrAddExternSheet(OwnDocumentIndex(), i1, i2, 1);
    if (isArea)
        p.Kind = rkArea3D;
    else
        p.Kind = first == last ? rkCell3D : rkCell3DRange;
    return true;
}

// The "]" divides workbook and sheets: 'C:\d\[b.xls]S1'!A1 gives the document C:\d\b.xls and the
// sheet S1. Sheets the document does not list yet are added, since the text is the only source for
// them here. All checks come before the first addition.
bool TXLSLinkTable::ResolveExtern3D(TXLSLinkParameters& p, std::u16string_view sheetPart,
                                    std::u16string_view refPart) {
    std::u16string stripped = StripEnclosingApostrophes(sheetPart);
    auto close = stripped.find(u']');
    if (close == std::u16string::npos) return false;
    std::u16string first, last;
    if (!SplitSheets(std::u16string_view(stripped).substr(close + 1), first, last)) return false;
    bool isArea = false;
    if (!ParseRef(refPart, p, isArea)) return false;
    auto docIndex = FindOrAddDocument(RemoveBrackets(std::u16string_view(stripped).substr(0, close)));
    auto& doc = *documents_[docIndex];
    doc.AddSheetName(first);
    doc.AddSheetName(last);
    p.ExternSheet = FindOrAddExternSheet(docIndex, doc.IndexOfSheetName(first), doc.IndexOfSheetName(last), 1);
    p.Kind = isArea ? rkExternArea3D : rkExternCell3D;
    return true;
}

// Tries the readings from the narrowest to the widest: a plain cell, a cell on an own sheet, an
// own name, a cell of another workbook, and last an external or add-in name. The order matters,
// because the last step accepts nearly any word and adds it to the table. Own sheets and names
// must therefore be present first, or a reference to them would be recorded as external.
bool TXLSLinkTable::ResolveReference(TXLSLinkParameters& p) {
    const std::u16string& text = p.Text;
    if (text.empty()) return false;
    bool isArea = false;
    if (ParseRef(text, p, isArea)) {
        p.Kind = isArea ? rkArea : rkCell;
        return true;
    }
    auto bang = FindSheetBang(text);
    std::u16string_view sheetPart, refPart;
    if (bang != std::u16string::npos) {
        sheetPart = std::u16string_view(text).substr(0, bang);
        refPart = std::u16string_view(text).substr(bang + 1);
        if (!sheetPart.empty() && ResolveOwn3D(p, sheetPart, refPart)) return true;
    }
    auto own = own_->IndexOfNameInScope(StripEnclosingApostrophes(text), p.ScopeSheet);
    if (own != kNoIndex) {
        p.Kind = rkDefinedName;
        // Stored counting from one, as formulas do; ReferenceText takes the index counting from
        // zero.
        p.NameIndex = static_cast<std::uint16_t>(own + 1);
        return true;
    }
    if (bang != std::u16string::npos && !sheetPart.empty() && ResolveExtern3D(p, sheetPart, refPart)) return true;
    // Anything else names an external or add-in name.
    std::u16string name = bang == std::u16string::npos ? text : std::u16string(refPart);
    // A name with a blank is written in apostrophes; a blank or a quote outside
    // them is an intersection or a string, not a name. An error constant such as
    // #REF! after a sheet is a reference gone, not a name either.
    const bool quoted = name.size() >= 2 && name.front() == u'\'' && name.back() == u'\'';
    if (quoted) name = name.substr(1, name.size() - 2);
    else if (name.find_first_of(u" \"") != std::u16string::npos) return false;
    // In Sheet1!#REF! the first "!" leaves #REF! as the name, which is refused here, before a
    // document is added for it.
    if (name.empty() || name.front() == u'#') return false;
    std::u16string path =
        bang == std::u16string::npos ? std::u16string() : RemoveBrackets(StripEnclosingApostrophes(sheetPart));
    auto docIndex = FindOrAddDocument(path);
    auto& doc = *documents_[docIndex];
    auto nameIndex = doc.IndexOfName(name);
    if (nameIndex == kNoIndex) nameIndex = static_cast<std::uint16_t>(doc.AddName(name, nullptr, 0, 0));
    // An external name has no sheets, so kNameSheet fills both places, and all names of a document
    // share this one entry.
    p.ExternSheet = FindOrAddExternSheet(docIndex, kNameSheet, kNameSheet, 1);
    p.Kind = rkExternName;
    p.NameIndex = static_cast<std::uint16_t>(nameIndex + 1);
    return true;
}

// Writes the text for a sheet prefix, an own name or an external name; other kinds raise a link
// error, as does an index out of range. NameIndex counts from zero here.
std::u16string TXLSLinkTable::ReferenceText(const TXLSLinkParameters& p) const {
    std::u16string path, sheetText, nameText;
    const TXLSLinkDocument* doc = nullptr;
    if (p.Kind == rkSheetPrefix || p.Kind == rkExternName) {
        if (p.ExternSheet >= externSheets_.size()) LinkError();
        const auto& e = externSheets_[p.ExternSheet];
        if (e.Document >= documents_.size()) LinkError();
        doc = documents_[e.Document].get();
        path = doc->Path;
        if (p.Kind == rkSheetPrefix) {
            if (e.FirstSheet >= doc->sheets_.size() || e.LastSheet >= doc->sheets_.size()) LinkError();
            sheetText = doc->sheets_[e.FirstSheet];
            if (e.LastSheet != e.FirstSheet) sheetText += u":" + doc->sheets_[e.LastSheet];
        }
    } else if (p.Kind == rkDefinedName) {
        doc = own_;
    } else {
        LinkError();
    }
    if (p.Kind == rkDefinedName || p.Kind == rkExternName) {
        if (p.NameIndex >= doc->names_.size()) LinkError();
        nameText = doc->names_[p.NameIndex]->Name;
    }
    std::u16string result = path;
    if (!sheetText.empty()) {
        if (!path.empty()) {
            auto slash = path.rfind(u'\\');
            std::size_t cut = slash == std::u16string::npos ? 0 : slash + 1;
            // For C:\d\b.xls and sheet S1 the cut is at 5, which gives C:\d\[b.xls]S1.
            result = path.substr(0, cut) + u"[" + path.substr(cut) + u"]";
        }
        result += sheetText;
    }
    if (!result.empty()) {
        // Path and sheet are quoted as one piece, so apostrophes inside are doubled first. Only an
        // external name gets its "!" here; a sheet prefix is returned without one.
        result = u"'" + WideReplaceAll(result, u"'", u"''") + u"'";
        if (p.Kind == rkExternName) result += u"!";
    }
    if (!nameText.empty()) {
        if (nameText.find(u' ') != std::u16string::npos && nameText.front() != u'\'')
            result += u"'" + nameText + u"'";
        else
            result += nameText;
    }
    return result;
}

// ---- Records ---------------------------------------------------------------

void TXLSLinkTable::ReadSupBook(std::string_view body) {
    if (body.size() < 4) LinkError();
    std::string_view tail = body.substr(2);
    if (tail == std::string_view("\x01\x04", 2)) {
        auto it = std::find_if(documents_.begin(), documents_.end(), [&](auto& d) { return d.get() == own_; });
        auto own = std::move(*it);
        // The own document already exists from Clear, so its record adds nothing and only moves it
        // to the end, the position that this record has among those read so far.
        documents_.erase(it);
        documents_.push_back(std::move(own));
        return;
    }
    auto doc = std::make_unique<TXLSLinkDocument>();
    // Kept whole, so that BuildSupBook can return an ordinary document's record exactly as it was
    // read.
    doc->RawBody = std::string(body);
    if (tail == std::string_view("\x01\x3A", 2)) {
        doc->AddIn = true;
    } else {
        ByteReader r(body, xeLinkTable);
        r.Skip(2);
        std::uint16_t len = r.U16();
        bool utf16 = (r.U8() & 1) != 0;
        doc->Path = DecodeSupBookPath(ReadWideChars(r, len, utf16));
        // Reads sheet names until the body ends; the sheet count in the first two bytes is
        // skipped, not used.
        while (!r.AtEnd()) {
            std::uint16_t n = r.U16();
            bool wide = (r.U8() & 1) != 0;
            doc->AddSheetName(ReadWideChars(r, n, wide));
        }
    }
    documents_.push_back(std::move(doc));
}

void TXLSLinkTable::ReadExternName(std::string_view body) {
    // The name goes to the document read last, so at least one must have been added beside the own
    // one.
    if (documents_.size() < 2) LinkError();
    ByteReader r(body, xeLinkTable);
    r.Skip(2);
    std::uint16_t sheet = r.U16();
    r.Skip(2);
    std::uint8_t n = r.U8();
    bool utf16 = (r.U8() & 1) != 0;
    auto name = std::make_unique<TXLSLinkName>();
    // The expression after the name is not parsed; it survives only in this copy, which
    // BuildExternName returns unchanged.
    name->RawBody = std::string(body);
    name->SheetIndex = sheet;
    name->Name = ReadWideChars(r, n, utf16);
    documents_.back()->names_.push_back(std::move(name));
}

void TXLSLinkTable::ReadExternSheet(std::string_view body) {
    if (body.size() < 2) return;
    ByteReader r(body, xeLinkTable);
    std::uint16_t count = r.U16();
    r.Need(6u * count);
    for (unsigned i = 0; i < count; ++i) {
        TXLSExternSheet e;
        e.Document = r.U16();
        e.FirstSheet = r.U16();
        e.LastSheet = r.U16();
        // Appended even if an equal entry exists: formulas refer to entries by their position in
        // the record, and merging two would shift all that follow.
        externSheets_.push_back(e);
    }
}

// Splits a name record into its header, text and formula, then walks the formula's tokens to see
// whether it is a plain list of areas on one own sheet. Areas found go into Rects, while the
// formula bytes are kept in any case. The extern sheets must have been read already, because each
// reference is looked up among them.
void TXLSLinkTable::ParseName(TXLSLinkName& name, std::string_view body) const {
    ByteReader r(body, xeLinkTable);
    const std::uint16_t options = r.U16();
    // Every option word is kept: a name that is a function, a macro or hidden
    // still names what formulas call by it.
    const bool builtIn = (options & kNameBuiltIn) != 0;
    name.Options = options;
    name.SheetIndex = kNoIndex;
    r.Skip(1);
    std::uint8_t n = r.U8();
    std::uint16_t formulaSize = r.U16();
    r.Skip(2);
    const std::uint16_t localSheet = r.U16();  // 1-based, 0 for the whole workbook
    name.LocalSheet = localSheet == 0 ? kNoIndex : static_cast<std::uint16_t>(localSheet - 1);
    r.Skip(4);
    bool utf16 = (r.U8() & 1) != 0;
    std::u16string text = ReadWideChars(r, n, utf16);
    if (builtIn) {
        unsigned code = text.empty() ? 255 : text[0];
        // A code above 13 has no entry in the table, so the name is treated as an ordinary one
        // with its stored text.
        name.BuiltIn = code <= 13 ? static_cast<std::uint8_t>(code + 1) : 0;
        name.Name = name.BuiltIn != 0 ? BuiltInNameText(name.BuiltIn) : text;
    } else {
        name.Name = text;
    }
    // The stated size is limited to the bytes left, so a short record gives a shorter formula.
    std::string formula = r.Bytes(std::min<std::size_t>(formulaSize, r.Left()));
    name.Formula = formula;
    name.FormulaExtra = r.Rest();
    // A list of areas is written as the writer writes one (BuildName): one
    // reference, or a tMemFunc over the references with a list operator after
    // the second and each later one; one cell as a cell reference, more as an
    // area, all of the reference class. Anything else (an operator between
    // references, parentheses, another token class) is a formula and is
    // written back as read.
    std::size_t pos = 0;
    bool memFunc = false;
    bool canonical = true;
    if (!formula.empty() && static_cast<std::uint8_t>(formula[0]) == 0x29) {
        memFunc = true;
        pos = 3;
        // The two bytes after the token hold the size of what follows. Two single cells take 7 + 7
        // bytes and one list operator, so the size is 15 in a formula of 18 bytes.
        canonical = formula.size() >= 3 && GetU16(formula, 1) == formula.size() - 3;
    }
    int tokens = 0;
    bool oneOwnSheet = true;
    // A relative reference (row or column flag set) means a place relative to
    // the cell that uses the name: no fixed area of a sheet.
    bool absolute = true;
    std::uint16_t firstExt = 0;
    while (pos < formula.size()) {
        auto t = static_cast<std::uint8_t>(formula[pos]);
        bool cell = t == 0x3A || t == 0x5A || t == 0x7A;
        bool area = t == 0x3B || t == 0x5B || t == 0x7B;
        if (!cell && !area) break;
        // A cell holds sheet entry, row and column at two bytes each; an area holds two rows and
        // two columns, hence 10.
        std::size_t size = cell ? 6 : 10;
        if (pos + 1 + size > formula.size()) break;
        // The list operator must follow the second and every later reference.
        if (tokens >= 1 && (pos + 1 + size >= formula.size() ||
                            static_cast<std::uint8_t>(formula[pos + 1 + size]) != 0x10))
            break;
        std::string_view d(formula.data() + pos + 1, size);
        std::uint16_t ext = GetU16(d, 0);
        if (ext >= externSheets_.size()) LinkError();
        if (tokens == 0) {
            name.SheetIndex = externSheets_[ext].FirstSheet;
            firstExt = ext;
        }
        // Areas over several sheets, of another workbook or on two sheets are no
        // areas of one sheet.
        const TXLSExternSheet& e = externSheets_[ext];
        if (ext != firstExt || e.FirstSheet != e.LastSheet || e.Document >= documents_.size() ||
            documents_[e.Document].get() != own_)
            oneOwnSheet = false;
        // The top two bits of a column word are the relative flags, so the high byte is tested:
        // byte 5 of a cell, bytes 7 and 9 of an area.
        const auto relative = [&](std::size_t at) { return (static_cast<std::uint8_t>(d[at]) & 0xC0) != 0; };
        if (cell ? relative(5) : relative(7) || relative(9)) absolute = false;
        if (cell) {
            auto row = GetU16(d, 2);
            auto col = static_cast<std::uint8_t>(d[4]);
            name.Rects.AddRect(row, row, col, col);
        } else {
            const TRangeRect rc{GetU16(d, 2), GetU16(d, 4), static_cast<std::uint8_t>(d[6]),
                                static_cast<std::uint8_t>(d[8])};
            name.Rects.AddRect(rc.Row1, rc.Row2, rc.Col1, rc.Col2);
            // One cell as an area would come back as a cell reference.
            if (rc.Row1 == rc.Row2 && rc.Col1 == rc.Col2) canonical = false;
        }
        if (t != 0x3A && t != 0x3B) canonical = false;
        pos += 1 + size;
        ++tokens;
        if (tokens >= 2) ++pos;  // the list operator, checked above
    }
    if (memFunc != (tokens >= 2)) canonical = false;
    // Set only when the walk reached the end of the formula and BuildName would write the same
    // form again. Areas met before the walk broke off stay in Rects whatever this flag says.
    name.OnlyAreas = tokens > 0 && pos == formula.size() && canonical && oneOwnSheet && absolute;
}

// The name is added only after ParseName has succeeded, so an error leaves the list as it was.
// Names keep record order, and the result counts from zero.
int TXLSLinkTable::ReadName(std::string_view body) {
    auto name = std::make_unique<TXLSLinkName>();
    name->RawBody = std::string(body);
    ParseName(*name, body);
    own_->names_.push_back(std::move(name));
    return own_->NameCount() - 1;
}

std::string TXLSLinkTable::BuildSupBook(int documentIndex) const {
    const auto& d = GetDocument(documentIndex);
    std::string out;
    // The own workbook and add-ins have short fixed forms, so they are tested before the raw body.
    if (d.OwnWorkbook) {
        PutU16(out, static_cast<unsigned>(d.SheetCount()));
        out += std::string_view("\x01\x04", 2);
    } else if (d.AddIn) {
        PutU16(out, 1);
        out += std::string_view("\x01\x3A", 2);
    } else if (!d.RawBody.empty()) {
        out = d.RawBody;
    } else {
        PutU16(out, static_cast<unsigned>(d.SheetCount()));
        std::u16string path = EncodeSupBookPath(d.Path);
        PutU16(out, static_cast<unsigned>(path.size()));
        // The 1 marks the characters as UTF-16, and the length before it counts characters, not
        // bytes.
        PutU8(out, 1);
        out += WideToRawBytes(path);
        for (const auto& s : d.sheets_) {
            PutU16(out, static_cast<unsigned>(s.size()));
            PutU8(out, 1);
            out += WideToRawBytes(s);
        }
    }
    return out;
}

std::string TXLSLinkTable::BuildExternName(int documentIndex, int nameIndex) const {
    const auto& n = GetDocument(documentIndex).GetName(nameIndex);
    if (!n.RawBody.empty()) return n.RawBody;
    std::u16string text = n.Name;
    if (!text.empty() && text.front() == u'\'') text.erase(0, 1);
    if (!text.empty() && text.back() == u'\'') text.pop_back();
    // The length is stored in a single byte.
    if (text.size() > 255) text.resize(255);
    std::string out;
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU8(out, static_cast<unsigned>(text.size()));
    PutU8(out, 1);
    out += WideToRawBytes(text);
    // The expression: none for an add-in function; a #REF! error for a name
    // of another workbook, whose value is not known here.
    if (GetDocument(documentIndex).AddIn) {
        PutU16(out, 0);
    } else {
        out += std::string_view("\x02\x00\x1C\x17", 4);
    }
    return out;
}

std::string TXLSLinkTable::BuildExternSheet() const {
    std::string out;
    PutU16(out, static_cast<unsigned>(externSheets_.size()));
    for (const auto& e : externSheets_) {
        PutU16(out, e.Document);
        PutU16(out, e.FirstSheet);
        PutU16(out, e.LastSheet);
    }
    return out;
}

// Writes areas from Rects when there are any, otherwise the stored formula. Not const, because an
// area may need a new extern sheet entry for its sheet.
std::string TXLSLinkTable::BuildName(int nameIndex) {
    auto& n = own_->GetName(nameIndex);
    std::string formula;
    if (n.Rects.Count() > 0) {
        std::string refs;
        auto own = OwnDocumentIndex();
        for (int i = 0; i < n.Rects.Count(); ++i) {
            TRangeRect rc = n.Rects.GetRect(i);
            // One cell is a cell reference, as other programs write it.
            const bool cell = rc.Row1 == rc.Row2 && rc.Col1 == rc.Col2;
            PutU8(refs, cell ? 0x3A : 0x3B);
            PutU16(refs, FindOrAddExternSheet(own, n.SheetIndex, n.SheetIndex, 1));
            PutU16(refs, rc.Row1);
            if (!cell) PutU16(refs, rc.Row2);
            PutU16(refs, rc.Col1);
            if (!cell) PutU16(refs, rc.Col2);
            // The operator follows its operands, so three areas are written as first, second,
            // operator, third, operator, the order ParseName checks for.
            if (i >= 1) PutU8(refs, 0x10);
        }
        if (n.Rects.Count() >= 2) {
            PutU8(formula, 0x29);
            PutU16(formula, static_cast<unsigned>(refs.size()));
        }
        formula += refs;
    } else {
        formula = n.Formula;  // a function, a constant or a formula, compiled by the writer
    }
    bool builtIn = n.BuiltIn != 0;
    std::u16string text = n.Name.size() > 255 ? n.Name.substr(0, 255) : n.Name;
    // A print area or print titles belong to their sheet; other names to the
    // sheet they were read for, if any.
    const std::uint16_t local = builtIn ? static_cast<std::uint16_t>(n.SheetIndex + 1)
                                : n.LocalSheet == kNoIndex ? 0 : static_cast<std::uint16_t>(n.LocalSheet + 1);
    std::string out;
    if (n.Rects.Count() == 0) formula.resize(std::min<std::size_t>(formula.size(), kMaxFormulaBytes));
    // The built-in bit follows the BuiltIn field, not the options read, so flag and text form
    // agree even for a name whose code was unknown.
    PutU16(out, static_cast<unsigned>((n.Options & ~kNameBuiltIn) | (builtIn ? kNameBuiltIn : 0)));
    PutU8(out, 0);
    PutU8(out, builtIn ? 1 : static_cast<unsigned>(text.size()));
    PutU16(out, static_cast<unsigned>(formula.size()));
    // The same sheet number fills both words, counting from one; ParseName skips the first and
    // reads the second. An ordinary name for the whole workbook has 0.
    PutU16(out, local);
    PutU16(out, local);
    PutU32(out, 0);
    if (builtIn) {
        // A built-in name is stored as one single-byte character, its code, so the length above is
        // 1 and the UTF-16 flag is off.
        PutU8(out, 0);
        PutU8(out, BuiltInNameCode(n.BuiltIn));
    } else {
        PutU8(out, 1);
        out += WideToRawBytes(text);
    }
    // The extra bytes belong to the formula as read, so they are left out when the areas were
    // written anew.
    return out + formula + (n.Rects.Count() > 0 ? std::string() : n.FormulaExtra);
}

}  // namespace xls
