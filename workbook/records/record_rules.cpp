#include "workbook/records/record_rules.h"

#include <algorithm>
#include <iterator>
#include <cstdio>

#include "platform/base/byte_order.h"
#include "workbook/records/record_types.h"

namespace xls {

namespace {

// Record numbers the format defines outside the chart range 1001-1068, sorted.
constexpr std::uint16_t kKnownTypes[] = {
    0x0006, 0x000A, 0x000C, 0x000D, 0x000E, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016,
    0x0017, 0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x0022, 0x0023, 0x0026, 0x0027, 0x0028,
    0x0029, 0x002A, 0x002B, 0x002F, 0x0031, 0x003C, 0x003D, 0x0040, 0x0041, 0x0042, 0x004D, 0x0050, 0x0051,
    0x0052, 0x0055, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0063, 0x007D, 0x007F,
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099, 0x009A,
    0x009B, 0x009C, 0x009D, 0x009E, 0x00A0, 0x00A1, 0x00A9, 0x00AB, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1,
    0x00B2, 0x00B4, 0x00B5, 0x00B6, 0x00B8, 0x00B9, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3,
    0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0,
    0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DC, 0x00DD, 0x00DE,
    0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E5, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EF, 0x00F0,
    0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD,
    0x00FF, 0x0100, 0x0103, 0x0122, 0x0137, 0x0138, 0x013D, 0x013E, 0x0140, 0x0141, 0x014D, 0x014E, 0x014F,
    0x0150, 0x0151, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156, 0x0157, 0x0158, 0x0159, 0x015A, 0x015B, 0x015F,
    0x0160, 0x0161, 0x0162, 0x0191, 0x0192, 0x0193, 0x0194, 0x0195, 0x0196, 0x0197, 0x0198, 0x0199, 0x019A,
    0x01A9, 0x01AA, 0x01AB, 0x01AD, 0x01AE, 0x01AF, 0x01B0, 0x01B1, 0x01B2, 0x01B5, 0x01B6, 0x01B7, 0x01B8,
    0x01BA, 0x01BB, 0x01BC, 0x01BD, 0x01BE, 0x01C0, 0x01C1, 0x01C2, 0x0200, 0x0201, 0x0203, 0x0204, 0x0205,
    0x0207, 0x0208, 0x020B, 0x0221, 0x0225, 0x0236, 0x023E, 0x027E, 0x0293, 0x041E, 0x04BC, 0x0809,
};

static_assert(std::is_sorted(std::begin(kKnownTypes), std::end(kKnownTypes)));

// The later additions: 0800-0813 and 0850-08A7 (sheet features, table
// styles, themes, the repeated chart and pivot records ...).
constexpr bool IsLaterAddition(std::uint16_t type) {
    return (type >= 0x0800 && type <= 0x0813 && type != 0x0809) || (type >= 0x0850 && type <= 0x08A7);
}

constexpr bool IsChartRecord(std::uint16_t type) { return type >= 0x1001 && type <= 0x1068; }

// The known numbers as one bit each, all below 1100 hex: the walk asks for
// nearly every record, and a search of the sorted list cost more than the
// rest of its look at a cell record.
constexpr std::size_t kKnownBits = 0x1100;
struct TKnownTable {
    std::uint64_t Words[kKnownBits / 64] = {};
};
constexpr TKnownTable MakeKnownTable() {
    TKnownTable table;
    for (std::size_t n = 0; n < kKnownBits; ++n) {
        const auto type = static_cast<std::uint16_t>(n);
        if (std::binary_search(std::begin(kKnownTypes), std::end(kKnownTypes), type) || IsLaterAddition(type) ||
            IsChartRecord(type))
            table.Words[n / 64] |= std::uint64_t{1} << (n % 64);
    }
    return table;
}
constexpr TKnownTable kKnownTable = MakeKnownTable();
// Every known number lies in the table.
constexpr bool NoneKnownAbove() {
    for (std::size_t n = kKnownBits; n <= 0xFFFF; ++n) {
        const auto type = static_cast<std::uint16_t>(n);
        if (IsLaterAddition(type) || IsChartRecord(type)) return false;
    }
    return kKnownTypes[std::size(kKnownTypes) - 1] < kKnownBits;
}
static_assert(NoneKnownAbove());

std::size_t U8(std::string_view b, std::size_t at) { return static_cast<std::uint8_t>(b[at]); }
std::size_t U16(std::string_view b, std::size_t at) { return plat::ReadLE16(b.data() + at); }
// Bytes of `count` characters whose width bit 0 of the option byte at `flagsAt` gives.
std::size_t Chars(std::string_view b, std::size_t count, std::size_t flagsAt) {
    return count * ((U8(b, flagsAt) & 1) ? 2 : 1);
}

}  // namespace

bool IsKnownRecordType(std::uint16_t type) {
    return type < kKnownBits && ((kKnownTable.Words[type / 64] >> (type % 64)) & 1) != 0;
}

bool RecordSizeFits(std::uint16_t type, std::size_t n) {
    if (n > kMaxRecordBody) return false;
    const auto exactly = [&](std::size_t size) { return n == size; };
    const auto within = [&](std::size_t lo, std::size_t hi) { return n >= lo && n <= hi; };
    const auto entries = [&](std::size_t head, std::size_t entry, std::size_t least) {
        return n >= head + least * entry && (n - head) % entry == 0;
    };
    switch (type) {
        case rtEOF:
        case rtInterfaceEnd:
        case rtExcel9File:
        case 0x0060:  // TEMPLATE
        case 0x0086:  // WRITEPROT
        case 0x009B:  // FILTERMODE
        case 0x00D3:  // OBPROJ
            return exactly(0);
        case rtCalcCount:
        case rtCalcMode:
        case rtPrecision:
        case rtRefMode:
        case rtIteration:
        case rtProtect:
        case rtPassword:
        case rtWindowProtect:
        case rtDate1904:
        case rtPrintHeaders:
        case rtPrintGridLines:
        case rtBackup:
        case rtCodePage:
        case rtDefColWidth:
        case 0x005E:  // UNCALCED
        case 0x005F:  // SAVERECALC
        case rtObjProtect:
        case rtWsBool:
        case 0x0082:  // GRIDSET
        case rtHCenter:
        case rtVCenter:
        case rtHideObj:
        case 0x0099:  // STANDARDWIDTH
        case 0x009C:  // FNGROUPCOUNT
        case 0x009D:  // AUTOFILTERINFO
        case 0x00DA:  // BOOKBOOL
        case rtScenProtect:
        case 0x0160:  // USESELFS
        case rtDsf:
        case 0x01AF:  // PROT4REV
        case 0x01B7:  // REFRESHALL
        case 0x01BC:  // PROT4REVPASS
        case rtUsersViewEnd:
            return exactly(2);
        case rtCountry:
        case rtScl:
        case 0x0162:  // XL5MODIFY
            return exactly(4);
        case rtDelta:
        case rtLeftMargin:
        case rtRightMargin:
        case rtTopMargin:
        case rtBottomMargin:
        case rtGuts:
        case rtRecalcId:
            return exactly(8);
        case rtBlank: return exactly(6);
        case rtBoolErr: return exactly(8);
        case rtRk:
        case rtLabelSst: return exactly(10);
        case rtNumber: return exactly(14);
        case rtRow:
        case rtTable: return exactly(16);
        case rtWindow1:
        case 0x01B2:  // DVAL
            return exactly(18);
        case rtXF: return exactly(20);
        case rtSetup: return exactly(34);
        case rtInterfaceHdr:
        case rtMms: return within(0, 2);
        case rtDefaultRowHeight: return within(2, 4);
        case rtPane: return within(9, 10);
        case rtColInfo: return within(10, 12);
        case rtDimensions: return within(10, 14);
        case rtWindow2: return within(10, 18);
        case rtBOF: return within(8, 20);
        case rtFormula: return n >= 22;
        case rtMulRk: return entries(6, 6, 1);
        case rtMulBlank: return entries(6, 2, 1);
        case rtMergedCells: return entries(2, 8, 0);
        case rtExternSheet:
        case rtVerticalPageBreaks:
        case rtHorizontalPageBreaks: return entries(2, 6, 0);
        case rtPalette: return entries(2, 4, 0);
        case rtTabId: return entries(0, 2, 0);
        case rtExtSst: return entries(2, 8, 0);
        case 0x00D7: return entries(4, 2, 0);  // DBCELL
        case rtIndex: return entries(16, 4, 0);
        case rtSst: return n >= 8;
        case rtSelection: return n >= 15;
        case rtBoundSheet: return n >= 8;
        case rtFont: return n >= 16;
        case rtFormat: return n >= 5;
        case rtLabel: return n >= 8;
        case rtRString: return n >= 11;
        case rtString: return n >= 2;
        case rtArray: return n >= 14;
        case rtShrFmla: return n >= 10;
        case rtSupBook: return n >= 4;
        case rtNote: return n >= 10;
        case rtName: return n >= 14;
        case rtStyle: return n >= 4;
        case rtTxo: return n >= 18;
        case rtImData: return n >= 8;
        case rtHeader:
        case rtFooter: return n == 0 || n >= 3;
        case rtObj: return n >= 4;
        case rtMsoDrawing: return n >= 8;
        // The later additions begin with a 12-byte header of their own.
        case rtSheetExt: return n == 20 || n == 40;
        case rtBookExt: return within(20, 22);
        case rtXFExt: return n >= 20;
        case rtStyleExt: return n >= 22;
        case rtHeaderFooter: return n >= 38;
        default: return true;
    }
}

bool RecordSizeAllowed(std::uint16_t type, std::size_t n) {
    if (n > kMaxRecordBody) return false;
    // Nearly every record fits its kind as it stands: no search for those.
    if (RecordSizeFits(type, n)) return true;
    // The least body that fits the kind.
    std::size_t least = 0;
    while (least <= n && !RecordSizeFits(type, least)) ++least;
    return least <= n;
}

bool RecordBodyFits(std::uint16_t type, std::string_view b) {
    const std::size_t n = b.size();
    if (!RecordSizeFits(type, n)) return false;
    switch (type) {
        case rtLabel: return n == 8 || n == 9 + Chars(b, U16(b, 6), 8);
        case rtRString: {
            // A long text, or its runs, go on in CONTINUE records.
            const std::size_t text = 9 + Chars(b, U16(b, 6), 8);
            return n < text + 2 || n <= text + 2 + 4 * U16(b, text);
        }
        case rtBoundSheet: return n == 8 + Chars(b, U8(b, 6), 7);
        case rtFont: return n == 16 + Chars(b, U8(b, 14), 15);
        case rtFormat: return n == 5 + Chars(b, U16(b, 2), 4);
        case rtHeader:
        case rtFooter: return n == 0 || n == 3 + Chars(b, U16(b, 0), 2);
        // Data after the tokens (of array constants) is rare: the walk takes
        // it where no other end of the record leads in step.
        case rtFormula: return n == 22 + U16(b, 20);
        case rtMulRk: return U16(b, n - 2) == U16(b, 2) + (n - 6) / 6 - 1;
        case rtMulBlank: return U16(b, n - 2) == U16(b, 2) + (n - 6) / 2 - 1;
        case rtMergedCells: return n == 2 + 8 * U16(b, 0);
        case rtPalette: return n == 2 + 4 * U16(b, 0);
        case rtSelection: return n == 9 + 6 * U16(b, 7);
        case rtExternSheet: {
            // A long list goes on in CONTINUE records.
            const std::size_t whole = 2 + 6 * U16(b, 0);
            return n == whole || (whole > kMaxRecordBody && n < whole);
        }
        case rtSst: {
            // The strings end where the record ends, or the table goes on in
            // CONTINUE records (the record is then full of it).
            std::size_t at = 8;
            for (std::uint32_t i = 0, count = plat::ReadLE32(b.data() + 4); i < count; ++i) {
                if (at + 3 > n) return true;
                const std::size_t chars = U16(b, at);
                const std::uint8_t option = static_cast<std::uint8_t>(U8(b, at + 2));
                at += 3;
                std::size_t runs = 0, extra = 0;
                if (option & 8) {
                    if (at + 2 > n) return true;
                    runs = U16(b, at);
                    at += 2;
                }
                if (option & 4) {
                    if (at + 4 > n) return true;
                    extra = plat::ReadLE32(b.data() + at);
                    at += 4;
                }
                at += chars * ((option & 1) ? 2 : 1) + 4 * runs + extra;
                if (at > n) return true;
            }
            return at == n;
        }
        case rtString: {
            // A long text goes on in CONTINUE records.
            if (n < 3) return n == 2 && U16(b, 0) == 0;
            return n <= 3 + Chars(b, U16(b, 0), 2);
        }
        // A style: built in (high bit of the format index) with its number and
        // level, else its name.
        case rtStyle: return (U16(b, 0) & 0x8000) ? n == 4 : n >= 5 && n == 5 + Chars(b, U16(b, 2), 4);
        // The text and its runs follow in CONTINUE records; what follows the
        // fixed part is a linked formula of the stated length (0 for comments).
        case rtTxo: return n == 18 || n == 18 + U16(b, 16);
        // A comment: cell, options, object id, the author, and a pad byte some writers add.
        case rtNote: {
            if (n < 11) return U16(b, 8) == 0;
            const std::size_t author = 11 + Chars(b, U16(b, 8), 10);
            return n == author || n == author + 1;
        }
        // A defined name: the name's characters and its formula's tokens. Data
        // after the tokens (of array constants, or the texts of old menus) is
        // taken where no other end of the record leads in step.
        case rtName: {
            const std::size_t chars = U8(b, 3), tokens = U16(b, 4);
            if (chars > 0 && n < 15) return false;
            const std::size_t whole = 14 + (chars > 0 ? 1 + Chars(b, chars, 14) : 0) + tokens;
            return n == whole || (chars == 0 && n == whole + 1);
        }
        // The drawing objects' parts, each with its kind and length, up to the part that ends them.
        case rtObj: {
            // The common part comes first; an object of the older layout is not judged.
            if (U16(b, 0) != 0x0015) return true;
            std::size_t at = 0;
            while (at + 4 <= n) {
                const std::size_t kind = U16(b, at), length = U16(b, at + 2);
                if (kind == 0) return at + 4 == n;
                // A list's part does not state its true length.
                if (kind == 0x0013) return true;
                at += 4 + length;
            }
            return at == n;
        }
        // Drawing records, each with an 8-byte header; a container's parts
        // follow its header, and the drawing goes on in the next record. A
        // record cut inside a part is full (the rest is in a CONTINUE record).
        case rtMsoDrawing: {
            std::size_t at = 0;
            while (at + 8 <= n) {
                const bool container = (U8(b, at) & 0x0F) == 0x0F;
                // In 64 bits: a length near 4 GiB added in 32 would wrap around and never move on.
                at += 8 + (container ? std::size_t{0} : std::size_t{plat::ReadLE32(b.data() + at + 4)});
            }
            return at == n || (at > n && n == kMaxRecordBody);
        }
        // The workbook itself or an add-in (4 bytes), else the document's name and its sheets' names.
        case rtSupBook: {
            const std::size_t sheets = U16(b, 0), chars = U16(b, 2);
            if (chars == 0x0401 || chars == 0x3A01) return n == 4;
            if (n < 5) return false;
            std::size_t at = 5 + Chars(b, chars, 4);
            for (std::size_t k = 0; k < sheets; ++k) {
                if (at + 3 > n) return false;
                at += 3 + Chars(b, U16(b, at), at + 2);
            }
            return at == n;
        }
        // The offsets of the row blocks' records, in the order of the stream, at most one for each 32 rows
        // from the first row to the last.
        case rtIndex: {
            const std::uint32_t first = plat::ReadLE32(b.data() + 4), after = plat::ReadLE32(b.data() + 8);
            const std::size_t blocks = after > first ? (after - 1) / 32 - first / 32 + 1 : 0;
            if ((n - 16) / 4 > blocks) return false;
            for (std::size_t at = 16, last = 0; at < n; at += 4) {
                const std::size_t offset = plat::ReadLE32(b.data() + at);
                if (offset <= last) return false;
                last = offset;
            }
            return true;
        }
        // Each of the (up to) four texts is there when its count says so.
        case rtHeaderFooter: {
            std::size_t at = 38;
            for (std::size_t k = 0; k < 4; ++k) {
                if (U16(b, 30 + 2 * k) == 0) continue;
                if (at + 3 > n) return false;
                at += 3 + Chars(b, U16(b, at), at + 2);
            }
            return at == n;
        }
        case rtSheetExt:
        case rtBookExt: return n == plat::ReadLE32(b.data() + 12);
        // Properties, each with its kind and its length (header included).
        case rtXFExt:
        case rtStyleExt: {
            std::size_t at = 20, count = U16(b, 18);
            if (type == rtStyleExt) {
                at = 18 + 2 * U16(b, 16);
                if (at + 4 > n) return false;
                count = U16(b, at + 2);
                at += 4;
            }
            for (std::size_t k = 0; k < count; ++k) {
                if (at + 4 > n) return false;
                const std::size_t length = U16(b, at + 2);
                if (length < 4) return false;
                at += length;
            }
            return at == n;
        }
        default: return true;
    }
}

TTextPieces TextPiecesOf(std::string_view txo) {
    if (txo.size() < 14) return {};
    return {U16(txo, 10), U16(txo, 12)};
}

bool TextPieceFits(const TTextPieces& left, std::string_view b) {
    const std::size_t n = b.size();
    if (left.chars > 0) {
        if (n < 1) return false;
        const std::size_t width = (U8(b, 0) & 1) ? 2 : 1;
        if ((n - 1) % width != 0) return false;
        const std::size_t chars = (n - 1) / width;
        // A long text goes on in the next CONTINUE record: this one is then full.
        return chars == left.chars || (chars > 0 && chars < left.chars && n + width > kMaxRecordBody);
    }
    return n == left.runBytes || (n < left.runBytes && n == kMaxRecordBody);
}

void TakeTextPiece(TTextPieces& left, std::string_view b) {
    if (left.chars > 0) {
        const std::size_t chars = b.empty() ? 0 : (b.size() - 1) / ((U8(b, 0) & 1) ? 2 : 1);
        left.chars -= std::min(chars, left.chars);
        return;
    }
    left.runBytes -= std::min(b.size(), left.runBytes);
}

bool RecordLengthInBody(std::uint16_t type) {
    switch (type) {
        case rtLabel:
        case rtRString:
        case rtBoundSheet:
        case rtFont:
        case rtFormat:
        case rtHeader:
        case rtFooter:
        case rtFormula:
        case rtMulRk:
        case rtMulBlank:
        case rtMergedCells:
        case rtPalette:
        case rtSelection:
        case rtExternSheet:
        case rtString:
        case rtSst:
        case rtStyle:
        case rtTxo:
        case rtNote:
        case rtName:
        case rtObj:
        case rtMsoDrawing:
        case rtHeaderFooter:
        case rtSheetExt:
        case rtBookExt:
        case rtXFExt:
        case rtStyleExt:
        case rtSupBook:
        case rtIndex: return true;
        default: return false;
    }
}

std::string DescribeRecord(std::uint16_t type) {
    const char* what = nullptr;
    switch (type) {
        case rtFormula: what = "a formula cell"; break;
        case rtNumber: what = "a number cell"; break;
        case rtRk: what = "a number cell"; break;
        case rtMulRk: what = "a run of number cells"; break;
        case rtLabelSst:
        case rtLabel:
        case rtRString: what = "a text cell"; break;
        case rtBlank: what = "a formatted empty cell"; break;
        case rtMulBlank: what = "a run of formatted empty cells"; break;
        case rtBoolErr: what = "a Boolean or error cell"; break;
        case rtString: what = "the text result of a formula"; break;
        case rtRow: what = "a row"; break;
        case rtColInfo: what = "columns"; break;
        case rtBOF: what = "the start of a part"; break;
        case rtEOF: what = "the end of a part"; break;
        case rtBoundSheet: what = "a sheet of the workbook"; break;
        case rtSst: what = "the shared strings"; break;
        case rtContinue: what = "the continuation of a record"; break;
        case rtFont: what = "a font"; break;
        case rtXF: what = "a cell format"; break;
        case rtFormat: what = "a number format"; break;
        case rtName: what = "a defined name"; break;
        case rtMergedCells: what = "merged areas"; break;
        case rtHlink: what = "a hyperlink"; break;
        case rtMsoDrawing:
        case rtMsoDrawingGroup:
        case rtObj:
        case rtTxo:
        case rtNote: what = "pictures and comments"; break;
        default: break;
    }
    char number[8];
    std::snprintf(number, sizeof number, "%04X", static_cast<unsigned>(type));
    return std::string("record ") + number + (what != nullptr ? std::string(" (") + what + ")" : std::string());
}

}  // namespace xls
