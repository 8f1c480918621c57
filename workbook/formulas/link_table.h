// The link table of a workbook: the documents formulas refer to (the workbook
// itself, external workbooks, add-ins), the EXTERNSHEET entries (a document
// with a first and a last sheet) and the defined names of each document. The
// formula compiler resolves references in it (adding documents, sheets, names
// and entries as it goes), the decoder asks it for the text of an entry or a
// name, and the reader and writer exchange SUPBOOK, EXTERNNAME, EXTERNSHEET and
// NAME bodies with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/common/rectangles.h"

namespace xls {

inline constexpr std::uint16_t kNoIndex = 0xFFFF;
// The sheet pair of an EXTERNSHEET entry that only carries names of a document.
inline constexpr std::uint16_t kNameSheet = 0xFFFE;

// Built-in names: index 1..14 (bit 7 ignored) gives the text and the BIFF code
// (index - 1); other indexes give "" and code 255.
std::u16string BuiltInNameText(std::uint8_t index);
std::uint8_t BuiltInNameCode(std::uint8_t index);

// BIFF8 encoded file names of SUPBOOK records.
std::u16string EncodeSupBookPath(std::u16string_view path);
std::u16string DecodeSupBookPath(std::u16string_view encoded);

// Option bits of a NAME record beside the built-in flag.
inline constexpr std::uint16_t kNameBuiltIn = 0x0020;

struct TXLSLinkName {
    std::u16string Name;
    std::uint16_t SheetIndex = kNoIndex;
    TRangeRects Rects;
    std::uint8_t BuiltIn = 0;  // 0 ordinary, 1..14 built-in
    std::string RawBody;       // NAME or EXTERNNAME body it was read from
    // The NAME record's option word (hidden, function, macro, function group,
    // built-in ...): a function stored as a name must be written back as one.
    std::uint16_t Options = 0;
    // The sheet a local name belongs to (0-based); kNoIndex for a name of the
    // whole workbook.
    std::uint16_t LocalSheet = kNoIndex;
    // The name's parsed expression as read, and the one to write for a name
    // that holds no plain list of areas (a function, a constant, a formula).
    std::string Formula;
    // The data that follows the expression in the record (array constants).
    std::string FormulaExtra;
    // True when the expression is nothing but the areas in Rects, all on the
    // one sheet SheetIndex of the workbook itself and all absolute.
    bool OnlyAreas = false;
};

// A defined name as the file read held it, in the order of its NAME records:
// what the positions in the read formulas' name tokens stand for.
struct TXLSReadName {
    std::u16string Name;
    std::uint16_t LocalSheet = kNoIndex;  // 0-based sheet of a local name
    std::uint8_t BuiltIn = 0;
};

class TXLSLinkDocument {
public:
    std::u16string Path;
    bool OwnWorkbook = false;
    bool AddIn = false;
    std::string RawBody;  // SUPBOOK body it was read from

    void AddSheetName(std::u16string_view name);
    std::uint16_t IndexOfSheetName(std::u16string_view name) const;
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    const std::u16string& GetSheetName(int index) const;

    // Appends a name; a built-in index other than 0 takes the built-in text.
    // Returns its position.
    int AddName(std::u16string_view text, const TRangeRects* rects, std::uint16_t sheetIndex,
                std::uint8_t builtIn);
    std::uint16_t IndexOfName(std::u16string_view text) const;
    // The name a formula on sheet `scope` (kNoIndex: a workbook-wide formula)
    // means by `text`: the one local to that sheet, else the workbook's;
    // another sheet's local name is not seen there (kNoIndex).
    std::uint16_t IndexOfNameInScope(std::u16string_view text, std::uint16_t scope) const;
    int NameCount() const { return static_cast<int>(names_.size()); }
    TXLSLinkName& GetName(int index);
    const TXLSLinkName& GetName(int index) const;

    void Clear();

private:
    friend class TXLSLinkTable;
    std::vector<std::u16string> sheets_;
    std::vector<std::unique_ptr<TXLSLinkName>> names_;
};

struct TXLSExternSheet {
    std::uint16_t Document = 0;
    std::uint16_t FirstSheet = 0;
    std::uint16_t LastSheet = 0;
    bool operator==(const TXLSExternSheet&) const = default;
};

// Reference kinds of TXLSLinkParameters.
enum TXLSRefKind : std::uint8_t {
    rkNone = 0,
    rkCell = 1,
    rkArea = 2,
    rkCell3D = 3,
    rkCell3DRange = 4,
    rkArea3D = 5,
    rkSheetPrefix = 6,
    rkDefinedName = 7,
    rkExternName = 8,
    rkExternCell3D = 9,
    rkExternArea3D = 10,
};

struct TXLSLinkParameters {
    std::u16string Text;
    std::uint8_t Kind = rkNone;
    std::uint16_t ExternSheet = 0;
    std::uint16_t FirstRow = 0;
    std::uint16_t LastRow = 0;
    std::uint8_t FirstCol = 0;
    std::uint8_t LastCol = 0;
    bool FirstRowAbs = false;
    bool LastRowAbs = false;
    bool FirstColAbs = false;
    bool LastColAbs = false;
    std::uint16_t NameIndex = 0;  // 1-based in formulas; ReferenceText takes it 0-based
    // The sheet whose formula is being resolved (its local names come before
    // the workbook's); kNoIndex for a formula of the whole workbook.
    std::uint16_t ScopeSheet = kNoIndex;
};

class TXLSLinkTable {
public:
    TXLSLinkTable();

    void Clear();
    void ResetOwnDocument();

    // Notes the sheets and names of the workbook as read, which formulas kept
    // as read refer to by position; ResetOwnDocument keeps them, Clear drops them.
    void KeepReadState();
    const std::vector<std::u16string>& ReadSheets() const { return readSheets_; }
    const std::vector<TXLSReadName>& ReadNames() const { return readNames_; }

    // The lists' lengths, and the table cut back to them: what a save adds to
    // the table is taken away again afterwards, what was read stays.
    struct TMark {
        std::size_t Documents = 0;
        std::size_t ExternSheets = 0;
        std::vector<std::size_t> Names;
    };
    TMark Mark() const;
    void Rollback(const TMark& mark);

    int DocumentCount() const { return static_cast<int>(documents_.size()); }
    TXLSLinkDocument& GetDocument(int index);
    const TXLSLinkDocument& GetDocument(int index) const;
    int ExternSheetCount() const { return static_cast<int>(externSheets_.size()); }
    const TXLSExternSheet& GetExternSheet(int index) const;

    std::uint16_t OwnDocumentIndex() const;
    TXLSLinkDocument& OwnDocument() { return *own_; }
    const TXLSLinkDocument& OwnDocument() const { return *own_; }

    std::uint16_t FindOrAddExternSheet(std::uint16_t document, std::uint16_t first, std::uint16_t last,
                                       std::uint8_t addFlag);
    std::uint16_t FindOrAddDocument(std::u16string_view path);
    void AddOwnSheetRefs();

    // Fills the kind and the fields from params.Text; false when the text
    // cannot be a reference at all.
    bool ResolveReference(TXLSLinkParameters& params);
    // Text of a sheet prefix (kind 6), a defined name (7) or an external name
    // (8); EXLSError 14 for indexes outside the lists.
    std::u16string ReferenceText(const TXLSLinkParameters& params) const;

    void ReadSupBook(std::string_view body);
    void ReadExternName(std::string_view body);
    void ReadExternSheet(std::string_view body);
    int ReadName(std::string_view body);

    std::string BuildSupBook(int documentIndex) const;
    std::string BuildExternName(int documentIndex, int nameIndex) const;
    std::string BuildExternSheet() const;
    std::string BuildName(int nameIndex);

private:
    void ParseName(TXLSLinkName& name, std::string_view body) const;
    bool ResolveOwn3D(TXLSLinkParameters& p, std::u16string_view sheetPart, std::u16string_view refPart);
    bool ResolveExtern3D(TXLSLinkParameters& p, std::u16string_view sheetPart, std::u16string_view refPart);

    std::vector<std::unique_ptr<TXLSLinkDocument>> documents_;
    std::vector<TXLSExternSheet> externSheets_;
    TXLSLinkDocument* own_ = nullptr;
    std::vector<std::u16string> readSheets_;
    std::vector<TXLSReadName> readNames_;
};

}  // namespace xls
