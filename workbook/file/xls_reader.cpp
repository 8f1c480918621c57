#include "workbook/file/xls_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/byte_order.h"
#include "platform/base/exceptions.h"
#include "platform/base/text.h"
#include "workbook/records/biff_stream.h"
#include "workbook/records/record_rules.h"
#include "workbook/records/record_types.h"
#include "workbook/container/cfile.h"
#include "workbook/file/xls_drawing.h"
#include "workbook/model/cells.h"
#include "workbook/records/crypto.h"
#include "workbook/common/errors.h"
#include "workbook/formulas/decoder.h"
#include "workbook/formulas/tokens.h"
#include "workbook/records/byte_reader.h"
#include "workbook/model/comments.h"
#include "workbook/model/hyperlinks.h"
#include "workbook/model/images.h"
#include "workbook/model/page_setup.h"
#include "workbook/model/palette.h"
#include "workbook/model/screen_metrics.h"
#include "workbook/model/number_formats.h"
#include "workbook/model/ranges.h"
#include "workbook/model/rich_text.h"
#include "workbook/model/rows_columns.h"
#include "workbook/common/strings.h"
#include "workbook/common/library_settings.h"
#include "workbook/model/validations.h"
#include "workbook/model/workbook.h"

namespace xls {

namespace {


// More cells than this, made by merged areas and hyperlinks over areas, can
// only come from a hostile file: a full sheet is 16.7 million cells.
constexpr std::uint64_t kMaxAreaCells = 4u << 20;

std::string_view BodyView(const TEasyStream& body) {
    return {reinterpret_cast<const char*>(body.Memory()), static_cast<std::size_t>(body.Size())};
}

std::uint16_t W(TEasyStream& s) {
    std::uint16_t v = 0;
    s.ReadWord(v);
    return v;
}

double ReadDouble(TEasyStream& s, bool& ok) {
    std::uint8_t b[8] = {};
    ok = s.ReadBlock(b, 8);
    double d = 0;
    std::memcpy(&d, b, 8);
    return d;
}

// Characters of a BIFF8 string inside one body: 8-bit characters are Latin-1.
std::u16string ReadChars(TEasyStream& s, std::uint32_t count, bool wide) {
    std::u16string out;
    const std::int64_t avail = wide ? s.Remaining() / 2 : s.Remaining();
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, avail));
    out.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (wide) {
            out.push_back(static_cast<char16_t>(W(s)));
        } else {
            std::uint8_t b = 0;
            s.ReadByte(b);
            out.push_back(static_cast<char16_t>(b));
        }
    }
    return out;
}

// Count (u16), flags (u8), characters: the common string of BOUNDSHEET,
// FORMAT, HEADER and the like (count u8 where the record says so).
std::u16string ReadBiffString(TEasyStream& s, bool byteCount) {
    std::uint32_t count = 0;
    if (byteCount) {
        std::uint8_t c = 0;
        s.ReadByte(c);
        count = c;
    } else {
        count = W(s);
    }
    std::uint8_t flags = 0;
    if (!s.ReadByte(flags)) return {};
    return ReadChars(s, count, (flags & 1) != 0);
}

// A number of the file as a cell value. No NaN or infinity is ever stored: such
// a number is what other programs show as #NUM!, and so is it here.
TCellValue NumberValue(double v) { return std::isfinite(v) ? TCellValue(v) : TCellValue::Error(ceNum); }

// The three sections of a header or footer text. Text before the first
// section code belongs to the centre, as spreadsheet programs show it; "&&"
// is a literal ampersand, never the start of a code; a section named twice
// goes on where it was left.
struct THeaderSections {
    std::u16string Left, Centre, Right;
};

THeaderSections SplitHeaderText(std::u16string_view text) {
    THeaderSections out;
    std::u16string* section = &out.Centre;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            const char16_t code = text[i + 1];
            std::u16string* next = code == u'L' ? &out.Left : code == u'C' ? &out.Centre : code == u'R' ? &out.Right
                                                                                                  : nullptr;
            if (next != nullptr) {
                section = next;
                ++i;
                continue;
            }
            // Any other code (a literal "&&" included) stays whole in its section.
            *section += text.substr(i, 2);
            ++i;
            continue;
        }
        *section += text[i];
    }
    return out;
}

}  // namespace

double RkToDouble(std::uint32_t rk) {
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return (rk & 1) ? value / 100 : value;
}

bool NumberToRk(double v, std::uint32_t& rk) {
    if (!std::isfinite(v)) return false;
    const auto exact = [&](std::uint32_t candidate) {
        if (std::bit_cast<std::uint64_t>(RkToDouble(candidate)) != std::bit_cast<std::uint64_t>(v)) return false;
        rk = candidate;
        return true;
    };
    // A 30-bit integer, or the 30 high bits of the double with the rest zero;
    // each also for the number times 100.
    constexpr double kMin = -536870912.0, kMax = 536870911.0;
    constexpr std::uint64_t kLowBits = 0x3FFFFFFFFull;  // the 34 bits an RK drops
    for (const std::uint32_t hundredths : {0u, 1u}) {
        const double x = hundredths ? v * 100 : v;
        if (!std::isfinite(x)) continue;
        if (x >= kMin && x <= kMax && x == std::trunc(x) &&
            exact((static_cast<std::uint32_t>(static_cast<std::int32_t>(x)) << 2) | 2u | hundredths))
            return true;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        if ((bits & kLowBits) == 0 && exact(static_cast<std::uint32_t>(bits >> 32) | hundredths)) return true;
    }
    return false;
}

TXLSReader::TXLSReader(TWorkbook& workbook, TXLSReadOptions options, std::function<void(double)> onProgress)
    : workbook_(workbook), options_(options), onProgress_(std::move(onProgress)),
      drawing_(std::make_unique<TMSOData>()) {}

TXLSReader::~TXLSReader() = default;

void TXLSReader::ReadFile(const std::string& fileName, std::u16string_view password) {
    Read([&] { return std::make_unique<TCFile>(fileName, cfmOpenRead); }, password);
}

void TXLSReader::ReadMemory(std::span<const std::uint8_t> bytes, std::u16string_view password) {
    Read([&] { return std::make_unique<TCFile>(bytes); }, password);
}

template <class Open>
void TXLSReader::Read(Open open, std::u16string_view password) {
    password_ = std::u16string(password);
    warnings_.clear();
    workbook_.Clear();
    try {
        {
            std::unique_ptr<TCFile> document = open();
            ReadWorkbookStream(*document);
        }
        RunPostPasses();
    } catch (...) {
        // The library's and the container's errors tell a damaged file with
        // their own codes; anything else is a fault of the reader and passes
        // on as it is. Either way nothing half-read stays.
        workbook_.Clear();
        workbook_.SetLoadState(0);
        throw;
    }
}

void TXLSReader::ReadWorkbookStream(TCFile& document) {
    auto* stream = dynamic_cast<TCFileStream*>(document.Root().FindItem("Workbook"));
    // Some programs name the same BIFF8 stream "Book", the name of the older formats.
    if (stream == nullptr) stream = dynamic_cast<TCFileStream*>(document.Root().FindItem("Book"));
    if (stream == nullptr) throw EXLSError::Formatted(xeStreamNotFound, {"Workbook"});
    workbook_.SetLoadState(1);
    TBIFFStream records(*stream);
    records.Rewind();
    records_ = &records;
    consumed_ = true;
    cursor_ = 0;
    zeroRunNext_ = -1;
    try {
        while (NextRecord()) Dispatch();
    } catch (...) {
        records_ = nullptr;
        throw;
    }
    records_ = nullptr;
    // A stream that stops before the end of its last substream has lost data: a
    // template read half must not pass for a whole one.
    if (firstRecord_)
        throw EXLSError::WithText(xeWorkbookStream, "The workbook stream holds no records.");
    // A part left open after the last sheet's (in slack after the records) holds nothing of the workbook.
    if (!globalsDone_ || (depth_ != 0 && sheetIndex_ < workbook_.Sheets().Count()))
        throw EXLSError::WithText(xeWorkbookStream, "The workbook stream ends before the end of its last part.");
    // A workbook is at least one sheet: a read that found none has lost them.
    if (workbook_.Sheets().Count() == 0)
        throw EXLSError::WithText(xeWorkbookStream, "The workbook stream names no sheets.");
    CheckWalk();
    workbook_.SetLoadState(2);
}

bool TXLSReader::NextRecord() {
    if (ended_) return false;
    if (!consumed_) {
        if (++retries_ > 1) throw EXLSReadError(kMsgRecordNotProcessed);
        return true;
    }
    const bool ok = WalkNext();
    consumed_ = false;
    retries_ = 0;
    if (!ok) {
        ended_ = true;
        consumed_ = true;
    }
    if (onProgress_) {
        // The end of the records is the end of the walk, whatever pads the stream after them.
        const std::int32_t size = records_->GetSize();
        onProgress_(!ok || size <= 0 ? 1.0 : std::min(1.0, static_cast<double>(records_->GetPosition()) / size));
    }
    return ok;
}

bool TXLSReader::Plausible(std::int64_t at, bool knownOnly) {
    TBIFFStream& s = *records_;
    const std::int64_t end = s.StreamSize();
    if (at == end || (at < end && s.ZerosFrom(at))) return true;
    std::uint16_t type = 0, length = 0;
    if (!s.HeaderAt(at, type, length)) return false;
    if (at + 4 + length > end && !IsKnownRecordType(type)) return false;
    // A record of number 0: the empty ones some writers put between records,
    // or the filler that makes an encrypted stream end with whole records.
    // Asked again inside the run looked through last, the answer is known:
    // a long run costs the walk linear time, not quadratic.
    if (type == 0) {
        const std::int64_t next = at + 4 + length;
        if (at != zeroRunNext_) {
            // Through the run to what follows it, in a loop (a run may be very long): the checks above end
            // the loop where they would end the answer.
            std::int64_t p = next;
            while (p < end && !s.ZerosFrom(p) && s.HeaderAt(p, type, length) && type == 0 && p + 4 + length <= end)
                p += 4 + length;
            zeroRunVerdict_ = Plausible(p, true);
        }
        zeroRunNext_ = next;
        return zeroRunVerdict_;
    }
    if (IsKnownRecordType(type)) {
        if (RecordSizeAllowed(type, length) && at + 4 + length <= end) return true;
        // A record of a known number whose own length is damaged: plausible
        // when an end that fits its kind leads in step (the walk finds it
        // when it gets there).
        if (knownOnly) return false;
        const std::int64_t most = std::min<std::int64_t>(end - at - 4, static_cast<std::int64_t>(kMaxRecordBody));
        for (std::int64_t n = 0; n <= most && searchWork_ < SearchBudget(); ++n, ++searchWork_)
            if (RecordSizeFits(type, static_cast<std::size_t>(n)) && InStep(at + 4 + n, 2, true)) return true;
        return false;
    }
    return !knownOnly && length <= kMaxRecordBody && Plausible(at + 4 + length, true);
}

std::int64_t TXLSReader::SearchBudget() {
    // Looking for the ends of damaged records is bounded, so that a hostile
    // stream cannot make the walk slow: past the bound, what is out of step is skipped.
    return 64 * records_->StreamSize() + (1 << 20);
}

bool TXLSReader::InStep(std::int64_t at, int records, bool knownOnly) {
    TBIFFStream& s = *records_;
    const std::int64_t end = s.StreamSize();
    for (int k = 0; k < records; ++k) {
        if (at == end || (at < end && s.ZerosFrom(at))) return true;
        std::uint16_t type = 0, length = 0;
        if (!s.HeaderAt(at, type, length) || !IsKnownRecordType(type) || !RecordSizeAllowed(type, length) ||
            at + 4 + length > end)
            return false;
        at += 4 + length;
    }
    return Plausible(at, knownOnly);
}

std::int64_t TXLSReader::FinerStart(std::int64_t q) {
    // Found after skipped bytes, the record at q may be bytes of the damaged part whose length happens to
    // lead in step, over records that are real. Real records follow each other closely: where a place
    // inside it is in step and reaches its end in two records or more, the walk goes on from there. (One
    // record there proves nothing: a cell's own body often reads as one.) Each place is looked at once, within
    // the search's bound.
    TBIFFStream& s = *records_;
    const std::int64_t end = s.StreamSize();
    for (std::uint16_t type = 0, length = 0; q < end && s.HeaderAt(q, type, length);) {
        const std::int64_t recordEnd = q + 4 + length;
        std::int64_t finer = -1;
        for (std::int64_t p = q + 1; p < recordEnd && p < end && finer < 0 && searchWork_ < SearchBudget(); ++p) {
            ++searchWork_;
            if (!InStep(p, 3)) continue;
            int records = 0;
            std::int64_t r = p;
            for (std::uint16_t t = 0, n = 0; r < recordEnd && s.HeaderAt(r, t, n); ++records, ++searchWork_) r += 4 + n;
            if (r == recordEnd && records >= 2) finer = p;
        }
        if (finer < 0) break;
        q = finer;
    }
    return q;
}

std::string TXLSReader::WalkPlace() {
    if (!globalsDone_) return " in the workbook's globals";
    if (depth_ == 0) return " between the sheets' parts";
    if (TSheet* sheet = CurrentSheet()) return " on sheet \"" + plat::Utf16ToUtf8(sheet->Name()) + "\"";
    return " in a part of no sheet";
}

bool TXLSReader::WalkNext() {
    TBIFFStream& s = *records_;
    const std::int64_t end = s.StreamSize();
    while (true) {
        const std::int64_t at = cursor_;
        std::uint16_t type = 0, length = 0;
        if (!s.HeaderAt(at, type, length)) return false;  // the stream ends (a part left open is found after the walk)
        // Zeros pad the stream after its last record; before the globals and
        // after the last sheet's part an empty record of number 0 ends the records too.
        if (type == 0 && (s.ZerosFrom(at) || (depth_ == 0 && (firstRecord_ || (globalsDone_ &&
                                                                             sheetIndex_ >= workbook_.Sheets().Count())))))
            return false;
        // The CONTINUE records after a text object's record hold its text and runs, as long as it says.
        const bool textPiece = type == rtContinue && textPieces_.Pending();
        const auto take = [&](std::size_t n) {
            s.ReadRecordAt(at, type, n);
            cursor_ = at + 4 + static_cast<std::int64_t>(n);
            const std::string_view body = BodyView(s.Record.Body);
            if (type == rtTxo) {
                textPieces_ = TextPiecesOf(body);
            } else if (textPiece) {
                TakeTextPiece(textPieces_, body);
            } else {
                textPieces_ = {};
            }
            return true;
        };
        const auto fits = [&](std::size_t n) {
            return RecordSizeFits(type, n) && at + 4 + static_cast<std::int64_t>(n) <= end &&
                   (!RecordLengthInBody(type) || s.BodyFitsAt(at, type, n)) &&
                   (!textPiece || TextPieceFits(textPieces_, s.BodyAt(at, type, n)));
        };
        // The end of the last sheet's part is the end of what the workbook holds: what follows it need not
        // be in step (some writers leave slack there).
        const bool lastEnd = type == rtEOF && depth_ == 1 && globalsDone_ && sheetIndex_ + 1 >= workbook_.Sheets().Count();
        if (fits(length) && (lastEnd || Plausible(at + 4 + length))) return take(length);
        if (depth_ == 0 && globalsDone_ && sheetIndex_ >= workbook_.Sheets().Count() && !Plausible(at)) {
            Warn(std::to_string(end - at) + " bytes after the end of the last sheet's part hold no records; they"
                 " were ignored.");
            return false;
        }
        const std::string record = DescribeRecord(type) + " at byte " + std::to_string(at) + WalkPlace();
        // The length leads where no record can begin, or does not fit the
        // record's kind: the record ends at the nearest place, fitting its
        // kind, from which the walk goes on in step.
        const std::int64_t most = std::min<std::int64_t>(end - at - 4, static_cast<std::int64_t>(kMaxRecordBody));
        for (std::int64_t n = 0; n <= most && searchWork_ < SearchBudget(); ++n, ++searchWork_) {
            if (n == length || !RecordSizeFits(type, static_cast<std::size_t>(n)) || !InStep(at + 4 + n, 2) ||
                !fits(static_cast<std::size_t>(n)))
                continue;
            Warn("The length of " + record + " reads " + std::to_string(length) + " bytes, but the record ends after " +
                 std::to_string(n) + ": it was read so, and the records after it were read in step.");
            return take(static_cast<std::size_t>(n));
        }
        const std::int64_t next = at + 4 + length;
        if (next <= end && InStep(next, 2)) {
            // No other end: the record is as long as it says. Writers add
            // padding and optional fields to some records; a record too short
            // for its kind cannot be read. Where it says it ends, two whole
            // records must follow: one record of a damaged length there is
            // what the bytes of any body (an encrypted one above all) show now
            // and then.
            if (RecordSizeAllowed(type, length)) return take(length);
            Warn("The length of " + record + " (" + std::to_string(length) +
                 " bytes) is too short for a record of its kind; it was left out, and what it held is lost.");
            cursor_ = next;
            continue;
        }
        // Neither: the record and what follows up to the next place in step are skipped.
        std::int64_t q = at + 1;
        while (q < end && !InStep(q, 3)) ++q;
        q = FinerStart(q);
        Warn("The length of " + record + " (" + std::to_string(length) +
             " bytes) leads out of step with the records, and no end of it was found: bytes " + std::to_string(at) +
             " to " + std::to_string(q - 1) + " were skipped, and what they held is lost.");
        cursor_ = q;
    }
}

bool TXLSReader::ContinueNext() {
    consumed_ = true;
    const bool more = NextRecord() && records_->Record.RecordType == rtContinue;
    aheadWaiting_ = !more;
    return more;
}

TSheet* TXLSReader::CurrentSheet() {
    if (!globalsDone_ || sheetIndex_ >= workbook_.Sheets().Count()) return nullptr;
    return &workbook_.Sheets().GetSheet(sheetIndex_);
}

void TXLSReader::Dispatch() {
    TBIFFRecord& rec = records_->Record;
    const std::uint16_t type = static_cast<std::uint16_t>(rec.RecordType);
    if (firstRecord_) {
        firstRecord_ = false;
        std::uint16_t version = 0, kind = 0;
        rec.Body.ReadWord(version);
        rec.Body.ReadWord(kind);
        rec.Body.SetPosition(0);
        if (type != rtBOF || kind != 0x0005)
            throw EXLSError::WithText(xeWorkbookStream, "The workbook stream does not begin with the workbook globals.");
        // A stream of an older format (a "Book" stream usually is) holds other records.
        if (version != 0x0600) throw EXLSError::Formatted(xeStreamNotFound, {"Workbook"});
    }
    consumed_ = true;  // handlers that read ahead clear it through ContinueNext
    if (type == rtBOF || type == rtEOF) {
        ReadBofEof(type == rtBOF);
        return;
    }
    // Records of embedded substreams (charts inside a sheet) are not the sheet's.
    if (depth_ > 1) return;
    // Between the sheets' parts a record belongs to no sheet: never to the sheet before or after it.
    if (globalsDone_ && depth_ == 0) {
        if (type != 0) {
            if (strayRecords_++ == 0) strayFirst_ = records_->RecordOffset();
        }
        return;
    }
    if (!globalsDone_) {
        switch (type) {
            case rtBoundSheet: ReadBoundSheet(); return;
            case rtSst: ReadSst(); return;
            case rtFont: ReadFont(); return;
            case rtFormat: ReadFormat(); return;
            case rtXF: ReadXF(); return;
            case rtPalette: ReadPalette(); return;
            case rtPassword: ReadPassword(); return;
            case rtProtect: workbook_.StructureProtected = W(rec.Body) != 0; return;
            case rtDate1904: workbook_.Date1904 = W(rec.Body) != 0; return;
            case rtFilePass: ReadFilePass(); return;
            case rtName: ReadNameRecord(); return;
            case rtExternSheet: workbook_.LinkTable().ReadExternSheet(BodyView(rec.Body)); return;
            case rtExternName: workbook_.LinkTable().ReadExternName(BodyView(rec.Body)); return;
            case rtSupBook: workbook_.LinkTable().ReadSupBook(BodyView(rec.Body)); return;
            case rtMsoDrawingGroup:
                if (options_.ReadDrawings) Skippable("The pictures and comments of the workbook", [&] { ReadDrawingGroup(); });
                return;
            default: return;
        }
    }
    TSheet* sheet = CurrentSheet();
    if (sheet == nullptr) return;  // a substream without a BOUNDSHEET
    if (type == rtUsersViewBegin || type == rtUsersViewEnd) {
        inCustomView_ = type == rtUsersViewBegin;
        return;
    }
    if (inCustomView_) return;
    switch (type) {
        case rtFormula: ReadFormula(*sheet); return;
        case rtPassword: ReadPassword(); return;
        case rtProtect: sheet->Protected = W(rec.Body) != 0; return;
        case rtHeader: ReadHeaderFooter(*sheet, true); return;
        case rtFooter: ReadHeaderFooter(*sheet, false); return;
        case rtLeftMargin:
        case rtRightMargin:
        case rtTopMargin:
        case rtBottomMargin: {
            bool ok = false;
            const double v = ReadDouble(rec.Body, ok);
            if (!ok || !std::isfinite(v)) return;
            TPageSetup& ps = sheet->PageSetup();
            (type == rtLeftMargin ? ps.LeftMargin : type == rtRightMargin ? ps.RightMargin
                                                    : type == rtTopMargin ? ps.TopMargin
                                                                          : ps.BottomMargin) = v;
            return;
        }
        case rtPrintHeaders: sheet->PageSetup().PrintHeadings = W(rec.Body) == 1; return;
        case rtPrintGridLines: sheet->PageSetup().PrintGridLines = W(rec.Body) == 1; return;
        case rtHCenter: sheet->PageSetup().CenterHorizontally = W(rec.Body) == 1; return;
        case rtVCenter: sheet->PageSetup().CenterVertically = W(rec.Body) == 1; return;
        case rtWsBool: {
            const std::uint16_t v = W(rec.Body);
            TPageSetup& ps = sheet->PageSetup();
            ps.SummaryRowsAbove = (v & 0x40) == 0;
            ps.SummaryColumnsLeft = (v & 0x80) == 0;
            ps.UseScale = (v & 0x100) == 0;
            return;
        }
        case rtPane: ReadPane(*sheet); return;
        case rtColInfo: if (options_.ReadColumnInfo) ReadColInfo(*sheet); return;
        case rtScl: ReadScl(*sheet); return;
        case rtSetup: ReadSetup(*sheet); return;
        case rtMulRk: ReadMulRk(*sheet); return;
        case rtDimensions: ReadDimensions(*sheet); return;
        case rtMulBlank: if (options_.ReadBlankCells) ReadMulBlank(*sheet); return;
        case rtMergedCells: ReadMergedCells(*sheet); return;
        case rtLabelSst: ReadLabelSst(*sheet); return;
        case rtHlink: Skippable("A hyperlink", [&] { ReadHlink(*sheet); }); return;
        case rtDV:
            if (options_.StrictFormulas) {
                ReadDV(*sheet);
            } else {
                Skippable("A data validation", [&] { ReadDV(*sheet); });
            }
            return;
        case rtBlank: if (options_.ReadBlankCells) ReadBlank(*sheet); return;
        case rtNumber: ReadNumber(*sheet); return;
        case rtLabel: ReadLabel(*sheet); return;
        case rtRString: ReadRString(*sheet); return;
        case rtBoolErr: ReadBoolErr(*sheet); return;
        case rtString: ReadString(*sheet); return;
        case rtRow: if (options_.ReadRowInfo) ReadRow(*sheet); return;
        case rtWindow2: ReadWindow2(*sheet); return;
        case rtRk: ReadRk(*sheet); return;
        case rtShrFmla: if (options_.ReadFormulas) ReadSharedFormula(); return;
        case rtArray:
            if (options_.ReadFormulas && records_->Record.Body.Size() >= 14)
                Decoder().SharedFormulas().AddArray(static_cast<std::uint16_t>(sheetIndex_),
                                                    BodyView(records_->Record.Body));
            return;
        case rtFeatHdr: ReadFeatHdr(*sheet); return;
        case rtTable:
            // First and last row (u16 each) and column (u8 each) of the table's
            // results, options, the input cells: 16 bytes.
            if (options_.ReadFormulas && rec.Body.Size() >= 16)
                tables_.emplace_back(sheetIndex_, std::string(BodyView(rec.Body)));
            return;
        case rtMsoDrawing:
            if (options_.ReadDrawings)
                Skippable("A drawing", [&] { drawing_->ReadSheetDrawing(BodyView(rec.Body), sheetIndex_); });
            return;
        case rtObj:
            if (!options_.ReadDrawings) return;
            // The older OBJ layout starts with a count of objects, never with the
            // common-data sub-record (0015) of the present one.
            if (rec.Body.Size() >= 26 && W(rec.Body) != 0x0015) {
                ReadLegacyObj();
                return;
            }
            rec.Body.SetPosition(0);
            Skippable("A drawing object", [&] { ReadObj(); });
            return;
        case rtImData: if (options_.ReadDrawings) ReadImData(); return;
        case rtTxo: if (options_.ReadDrawings) Skippable("The text of a comment", [&] { ReadTxo(); }); return;
        case rtNote:
            if (options_.ReadDrawings)
                Skippable("A comment", [&] { drawing_->ReadNote(BodyView(rec.Body), sheetIndex_); });
            return;
        default: return;
    }
}

void TXLSReader::CheckWalk() {
    TSheets& sheets = workbook_.Sheets();
    for (int s = 0; s < sheets.Count() && static_cast<std::size_t>(s) < foundAt_.size(); ++s) {
        const auto at = static_cast<std::size_t>(s);
        const std::string name = "\"" + plat::Utf16ToUtf8(sheets.GetSheet(s).Name()) + "\"";
        if (foundAt_[at] < 0) {
            Warn("The records of sheet " + name + " were not found in the file" +
                 (declaredAt_[at] != 0 ? " (the workbook's list of sheets puts them at byte " +
                                             std::to_string(declaredAt_[at]) + ")"
                                       : "") +
                 ": the sheet is empty.");
        } else if (declaredAt_[at] != 0 && foundAt_[at] != declaredAt_[at]) {
            Warn("The records of sheet " + name + " begin at byte " + std::to_string(foundAt_[at]) +
                 ", not at byte " + std::to_string(declaredAt_[at]) +
                 " where the workbook's list of sheets puts them: that offset is wrong, and the sheet was read from"
                 " where its records begin.");
        }
    }
    if (missingStrings_ > 0)
        Warn(std::to_string(missingStrings_) + (missingStrings_ == 1 ? " text cell names" : " text cells name") +
             " a shared string the file does not hold; " + (missingStrings_ == 1 ? "it was" : "they were") +
             " left out.");
    if (strayParts_ > 0)
        Warn(std::to_string(strayParts_) + (strayParts_ == 1 ? " part" : " parts") +
             " of the file after the workbook's globals belong to no sheet the file names; what they held was "
             "skipped.");
    if (strayRecords_ > 0)
        Warn(std::to_string(strayRecords_) + (strayRecords_ == 1 ? " record" : " records") + ", from byte " +
             std::to_string(strayFirst_) + " on, lie between the sheets' parts and belong to no sheet; " +
             (strayRecords_ == 1 ? "it was" : "they were") + " skipped.");
}

void TXLSReader::Warn(std::string text) {
    // A hostile file could hold very many damaged parts: the first ones tell enough.
    constexpr std::size_t kMaxWarnings = 1000;
    if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

template <class Handler>
void TXLSReader::Skippable(const char* part, Handler handler) {
    try {
        handler();
    } catch (const EXLSError& e) {
        std::string where = globalsDone_ ? " on sheet " + std::to_string(sheetIndex_ + 1) : std::string();
        Warn(std::string(part) + where + " was skipped: " + e.what());
    }
}

// ---- Globals ----

void TXLSReader::ReadNameRecord() {
    TXLSLinkTable& links = workbook_.LinkTable();
    try {
        links.ReadName(BodyView(records_->Record.Body));
    } catch (const EXLSError& e) {
        // Formulas refer to names by their position: a place holder keeps the others where they are.
        links.OwnDocument().AddName(u"", nullptr, kNoIndex, 0);
        Warn(std::string("A defined name was skipped: ") + e.what());
    }
}

void TXLSReader::ReadBofEof(bool bof) {
    if (bof) {
        // A BOF where the workbook's list of sheets puts a sheet's records
        // begins that sheet, also where the part before it has not ended (its
        // end was lost).
        const std::int64_t at = records_->RecordOffset();
        int declared = -1;
        for (std::size_t j = 0; j < declaredAt_.size() && declared < 0; ++j)
            if (foundAt_[j] < 0 && declaredAt_[j] != 0 && declaredAt_[j] == at) declared = static_cast<int>(j);
        if (declared >= 0 && depth_ > 0) {
            Warn("The part" + WalkPlace() + " does not end before byte " + std::to_string(at) + ", where sheet \"" +
                 plat::Utf16ToUtf8(workbook_.Sheets().GetSheet(declared).Name()) +
                 "\" begins: it was taken to end there.");
            depth_ = 0;
            globalsDone_ = true;
            pendingRow_ = pendingCol_ = pendingXF_ = -1;
        }
        if (declared >= 0 && depth_ == 0 && globalsDone_) sheetIndex_ = declared;
        ++depth_;
        if (depth_ == 1) {
            frozenPanes_ = false;
            inCustomView_ = false;
            if (globalsDone_) {
                const auto at = static_cast<std::size_t>(sheetIndex_);
                if (at < foundAt_.size()) {
                    if (foundAt_[at] < 0) foundAt_[at] = records_->RecordOffset();
                } else {
                    ++strayParts_;
                }
            }
        }
        return;
    }
    if (depth_ == 0) return;  // an EOF without its BOF changes nothing
    --depth_;
    if (depth_ == 0) {
        if (!globalsDone_) {
            globalsDone_ = true;
        } else {
            ++sheetIndex_;
        }
        pendingRow_ = pendingCol_ = pendingXF_ = -1;
    }
}

void TXLSReader::ReadBoundSheet() {
    TEasyStream& b = records_->Record.Body;
    std::uint32_t offset = 0;
    b.ReadDWord(offset);
    const std::uint16_t options = W(b);
    const std::u16string name = ReadBiffString(b, true);
    const int index = workbook_.Sheets().AddSheet(name);
    workbook_.LinkTable().OwnDocument().AddSheetName(name);
    declaredAt_.resize(static_cast<std::size_t>(index) + 1, 0);
    foundAt_.resize(static_cast<std::size_t>(index) + 1, -1);
    declaredAt_[static_cast<std::size_t>(index)] = offset;
    // Bits 0-1: 0 visible, 1 hidden, 2 very hidden (3 is no state of the format: hidden).
    TSheet& sheet = workbook_.Sheets().GetSheet(index);
    sheet.SetReadPosition(index);
    if (options & 3) sheet.Visible = false;
    sheet.VeryHidden = (options & 3) == 2;
}

bool TXLSReader::ReadContinuedBytes(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        while (records_->Record.Body.Remaining() == 0)
            if (!ContinueNext()) return false;
        records_->Record.Body.ReadByte(out[i]);
    }
    return true;
}

bool TXLSReader::SkipContinued(std::uint64_t n) {
    while (n > 0) {
        TEasyStream& b = records_->Record.Body;
        const std::uint64_t take = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(b.Remaining()));
        b.Skip(static_cast<std::int64_t>(take));
        n -= take;
        if (n > 0 && !ContinueNext()) return false;
    }
    return true;
}

bool TXLSReader::ReadContinuedChars(std::uint32_t count, std::uint8_t flags, std::u16string& text) {
    bool wide = (flags & 1) != 0;
    std::uint32_t left = count;
    while (true) {
        std::u16string piece = ReadChars(records_->Record.Body, left, wide);
        left -= static_cast<std::uint32_t>(piece.size());
        text += piece;
        if (left == 0) return true;
        // An odd byte left of a UTF-16 piece cannot be read: the next record goes on.
        if (!ContinueNext()) return false;
        std::uint8_t option = 0;
        if (!records_->Record.Body.ReadByte(option)) continue;  // an empty CONTINUE: try the next one
        wide = (option & 1) != 0;
    }
}

void TXLSReader::ReadSst() {
    aheadWaiting_ = false;
    records_->Record.Body.Skip(8);
    while (true) {
        if (records_->Record.Body.Remaining() < 2) {
            if (!ContinueNext()) return;  // the record after the table is dispatched next
            continue;
        }
        std::uint8_t head[3];
        if (!ReadContinuedBytes(head, 3)) break;
        const std::uint32_t count = static_cast<std::uint32_t>(head[0] | (head[1] << 8));
        const std::uint8_t option = head[2];
        std::uint32_t runs = 0, ext = 0;
        std::uint8_t more[4];
        if (option & 8) {
            if (!ReadContinuedBytes(more, 2)) break;
            runs = static_cast<std::uint32_t>(more[0] | (more[1] << 8));
        }
        if (option & 4) {
            if (!ReadContinuedBytes(more, 4)) break;
            ext = static_cast<std::uint32_t>(more[0] | (more[1] << 8) | (more[2] << 16)) |
                  (static_cast<std::uint32_t>(more[3]) << 24);
        }
        std::u16string text;
        const bool whole = ReadContinuedChars(count, option, text);
        strings_.push_back(std::move(text));
        if (!whole) break;
        if (runs > 0) {
            std::string bytes(4 * std::size_t{runs}, '\0');
            if (!ReadContinuedBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())) break;
            sstRuns_[static_cast<std::uint32_t>(strings_.size() - 1)].Runs = std::move(bytes);
        }
        if (!SkipContinued(ext)) break;
    }
    // Read ahead over the rest of the table's CONTINUE records; the record
    // after them is dispatched next.
    if (aheadWaiting_) return;
    while (ContinueNext()) {
    }
}

void TXLSReader::ReadFont() {
    TVirtualFontTable& fonts = workbook_.Fonts();
    if (!fontsCleared_) {
        fonts.Clear();
        fontsCleared_ = true;
    }
    fonts.AddRead(BodyView(records_->Record.Body));
}

void TXLSReader::ReadFormat() {
    TEasyStream& b = records_->Record.Body;
    const std::uint16_t id = W(b);
    const std::u16string text = ReadBiffString(b, false);
    workbook_.Formats().SetFormat(text, id);
}

void TXLSReader::ReadXF() {
    TVirtualXFTable& xfs = workbook_.XFs();
    if (!xfsCleared_) {
        xfs.Clear();
        xfsCleared_ = true;
    }
    TXFImage& image = xfs.ResetCurrent();
    XFRecordToImage(BodyView(records_->Record.Body), image);
    // A side without a line has no colour in the file (0): it keeps the
    // default, so that the default format a save writes reads back as the
    // default, and a file read and saved does not gain a format each time.
    for (int side = 0; side < 4; ++side)
        if (image.BorderStyle[static_cast<std::size_t>(side)] == 0)
            image.BorderColor[static_cast<std::size_t>(side)] = TXFImage{}.BorderColor[static_cast<std::size_t>(side)];
    if (image.FontIndex > 3) --image.FontIndex;
    // A font the file does not have would stop every change of the cells'
    // look and every save of their formatting runs: such a format takes font 0.
    if (image.FontIndex >= workbook_.Fonts().Count()) {
        Warn("Cell format " + std::to_string(xfs.Count()) + " names font " +
             std::to_string(FontIndexToFile(image.FontIndex)) + ", which the file does not have; it takes font 0.");
        image.FontIndex = 0;
    }
    int format = workbook_.Formats().IndexOfId(image.FormatIndex);
    // A built-in format that the file names by its id alone (one that depends
    // on the reading program's language, say) is kept by its id, without a
    // text of its own, so that it is saved as it was read.
    if (format < 0 && image.FormatIndex < kFirstCustomFormatId)
        format = workbook_.Formats().SetFormat(u"", image.FormatIndex);
    image.FormatIndex = static_cast<std::uint16_t>(format < 0 ? 0 : format);
    xfs.AddCurrent();
}

void TXLSReader::ReadPalette() {
    TEasyStream& b = records_->Record.Body;
    const std::uint16_t count = W(b);
    for (int i = 1; i <= count; ++i) {
        std::uint32_t colour = 0;
        if (!b.ReadDWord(colour)) break;
        if (i <= kPaletteSize) SetPaletteColor(i, colour & 0x00FFFFFFu);
    }
}

void TXLSReader::ReadPassword() {
    const std::uint16_t hash = W(records_->Record.Body);
    if (!globalsDone_) {
        workbook_.Password = hash;
    } else if (TSheet* sheet = CurrentSheet()) {
        sheet->Password = hash;
    }
}

void TXLSReader::ReadFilePass() {
    TEasyStream& b = records_->Record.Body;
    if (W(b) != 1) throw EXLSReadError(kMsgUnsupportedEncryption);
    W(b);
    if (W(b) != 1) throw EXLSReadError(kMsgStrongEncryption);
    TSalt salt{}, verifier{}, hash{};
    if (!b.ReadBlock(salt.data(), 16) || !b.ReadBlock(verifier.data(), 16) || !b.ReadBlock(hash.data(), 16))
        throw EXLSError::WithText(xeWorkbookStream, "The encryption record of the workbook is cut short.");
    TKeyMaterial key{};
    if (!CheckFilePassword(password_, salt, verifier, hash, key) &&
        !CheckFilePassword(kDefaultPassword, salt, verifier, hash, key))
        throw EXLSReadError(kMsgWrongPassword);
    records_->StartDecryption(key);
}

// ---- Cells ----

void TXLSReader::ApplyCellXF(int row, int col, int xf) {
    if (xf < 0 || xf >= workbook_.XFs().Count()) return;
    TSheet& sheet = workbook_.Sheets().GetSheet(sheetIndex_);
    ApplyCellXF(*sheet.Cells().GetCell(row, col).Lock(), xf);
}

void TXLSReader::ApplyCellXF(TCell& cell, int xf) {
    if (xf < 0 || xf >= workbook_.XFs().Count()) return;
    cell.SetXFKey(xf);
    if (IsDateXF(xf) && IsNumberKind(cell.Value().VarType()))
        cell.SetDateFromFile(cell.Value().AsDouble(), workbook_.Date1904);
}

bool TXLSReader::LookUpDateXF(int xf) {
    bool date = false;
    const int format = workbook_.XFs().GetXF(xf).FormatIndex;
    if (format >= 0 && format < workbook_.Formats().Count()) {
        const TNumberFormat f = workbook_.Formats().GetFormat(format);
        std::string kind = BuiltinFormatKind(f.Id);
        if (kind.empty() && !f.Text.empty()) kind = FormatTextKind(f.Text);
        date = kind == "date";
    }
    cachedXF_ = xf;
    cachedDate_ = date;
    return date;
}

void TXLSReader::SetCellValue(TSheet& sheet, int row, int col, const TCellValue& value, int xf) {
    TCells& cells = sheet.Cells();
    // Numbers, Booleans, errors and plain texts at a free position are
    // stored as they are read, without an item each: a sheet is mostly this.
    if (IsNumberKind(value.VarType()) || value.VarType() == varBoolean || value.IsError() ||
        value.VarType() == varOleStr) {
        const bool known = xf >= 0 && xf < workbook_.XFs().Count();
        const int look = known ? xf : workbook_.XFs().DefaultIndex();
        const bool date = known && IsNumberKind(value.VarType()) && IsDateXF(xf);
        const auto r = static_cast<std::uint16_t>(row), c = static_cast<std::uint16_t>(col);
        if (date ? std::isfinite(value.AsDouble()) &&
                       cells.AppendReadDate(r, c, value.AsDouble(), workbook_.Date1904, look)
                 : cells.AppendRead(r, c, value, look))
            return;
    }
    // The value stores the cell, so the look goes to the same cell: one lookup.
    const std::shared_ptr<TCell> cell = cells.GetCell(row, col).Lock();
    cell->SetValue(value);
    ApplyCellXF(*cell, xf);
}

void TXLSReader::ReadLabelSst(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    std::uint32_t index = 0;
    if (!b.ReadDWord(index)) return;
    if (index >= strings_.size()) {  // no such shared string
        ++missingStrings_;
        return;
    }
    SetCellValue(sheet, row, col, TCellValue::OleStr(strings_[index]), xf);
    if (sstRuns_.empty()) return;
    const TSstRuns& runs = SstRuns(index);
    if (runs.Descriptors.empty()) return;
    TItemRef<TCell> cell = sheet.Cells().GetCell(row, col);
    cell->SetKeptRichFormat(runs.Descriptors, TKeptRuns{cell->GetFontIndex(), runs.Runs});
}

const TXLSReader::TSstRuns& TXLSReader::SstRuns(std::uint32_t index) {
    static const TSstRuns none;
    const auto found = sstRuns_.find(index);
    if (found == sstRuns_.end()) return none;
    TSstRuns& entry = found->second;
    if (entry.Made) return entry;
    entry.Runs = KeptRunsOf(entry.Runs, strings_[index].size(), "shared string " + std::to_string(index + 1),
                            entry.Descriptors);
    entry.Made = true;
    return entry;
}

std::string TXLSReader::KeptRunsOf(std::string_view read, std::size_t textLength, const std::string& what,
                                   std::string& descriptors) {
    // Runs of 4 bytes: the first character and the font (the file's number);
    // each run ends where the next begins, the last at the end of the text.
    // The characters before the first run keep the cell's own font.
    const auto u16 = [&](std::size_t at) {
        return static_cast<int>(static_cast<std::uint8_t>(read[at]) | (static_cast<std::uint8_t>(read[at + 1]) << 8));
    };
    // A run of a font the file does not have is dropped: the run before it
    // goes on.
    struct Run {
        int first, font;
    };
    std::vector<Run> runs;
    const int fontCount = workbook_.Fonts().Count();
    int bad = -1;
    for (std::size_t k = 0; k < read.size() / 4; ++k) {
        const int file = u16(4 * k + 2);
        const int font = FontIndexFromFile(file);
        if (font >= fontCount) {
            if (bad < 0) bad = file;
            continue;
        }
        runs.push_back({u16(4 * k), font});
    }
    if (bad >= 0)
        Warn("A formatting run of " + what + " names font " + std::to_string(bad) +
             ", which the file does not have; the run was dropped.");
    const int length = static_cast<int>(textLength);
    std::string kept;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const int first = runs[k].first;
        const int end = k + 1 < runs.size() ? std::min(runs[k + 1].first, length) : length;
        if (first >= end) continue;  // an empty or out-of-order run describes no character
        descriptors += RunDescriptorOfFont(first + 1, end, runs[k].font, workbook_.Fonts());
        PutU16(kept, static_cast<unsigned>(first));
        PutU16(kept, static_cast<unsigned>(runs[k].font));
    }
    return kept;
}

void TXLSReader::ReadRString(TSheet& sheet) {
    // Row, column, XF, the text (count u16, option byte, characters), then the
    // run count (u16) and the runs (first character u16, font u16): the cell
    // record some writers use for every text with formatting runs.
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    const std::uint32_t count = W(b);
    std::uint8_t flags = 0;
    if (!b.ReadByte(flags)) return;
    std::u16string text;
    aheadWaiting_ = false;
    const bool whole = ReadContinuedChars(count, flags, text);
    std::string runs;
    std::uint8_t head[2];
    if (whole && ReadContinuedBytes(head, 2)) {
        runs.resize(4 * std::size_t{static_cast<unsigned>(head[0] | (head[1] << 8))});
        if (!ReadContinuedBytes(reinterpret_cast<std::uint8_t*>(runs.data()), runs.size())) runs.clear();
    }
    // The record's last CONTINUE is done; a record read ahead is dispatched next.
    if (!aheadWaiting_) consumed_ = true;
    if (!whole) {
        Warn("The text of the cell at row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1) +
             " is cut short: " + std::to_string(text.size()) + " of its " + std::to_string(count) +
             " characters were read.");
    }
    const std::size_t length = text.size();
    SetCellValue(sheet, row, col, TCellValue::OleStr(std::move(text)), xf);
    if (runs.empty() || col > 255) return;
    std::string descriptors;
    const std::string kept = KeptRunsOf(runs, length,
                                        "the text at row " + std::to_string(row + 1) + ", column " +
                                            std::to_string(col + 1),
                                        descriptors);
    if (descriptors.empty()) return;
    TItemRef<TCell> cell = sheet.Cells().GetCell(row, col);
    cell->SetKeptRichFormat(descriptors, TKeptRuns{cell->GetFontIndex(), kept});
}

void TXLSReader::ReadLabel(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    SetCellValue(sheet, row, col, TCellValue::OleStr(ReadBiffString(b, false)), xf);
}

void TXLSReader::ReadRk(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    std::uint32_t rk = 0;
    if (!b.ReadDWord(rk)) return;
    SetCellNumber(sheet, row, col, RkToDouble(rk), xf);
}

void TXLSReader::ReadMulRk(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b);
    const int col = W(b);
    // The run is read straight from the body, and a number of a known look
    // that shows no date goes straight to the sheet's list (what
    // SetCellNumber does, without looking up the list and the look table at
    // every cell, and a run of them in one step): it is most of a numeric sheet.
    const std::uint8_t* p = b.Memory() + b.Position();
    const std::int64_t left = b.Size() - b.Position();
    TCells& cells = sheet.Cells();
    const int looks = workbook_.XFs().Count();
    // A cell is taken while more than its 6 bytes are left (the last column's word follows them).
    const int count = left > 6 ? static_cast<int>(std::min<std::int64_t>((left - 7) / 6 + 1, 256 - int64_t{col})) : 0;
    const auto cellAt = [&](int k, double& number, int& xf) {
        xf = plat::ReadLE16(p + 6 * k);
        number = RkToDouble(plat::ReadLE32(p + 6 * k + 2));
        return std::isfinite(number) && xf < looks && !IsDateXF(xf);
    };
    const auto r = static_cast<std::uint16_t>(row);
    for (int k = 0; k < count;) {
        k += cells.AppendReadNumbers(r, static_cast<std::uint16_t>(col + k), count - k,
                                     [&](int i, double& number, int& xf) { return cellAt(k + i, number, xf); });
        if (k == count) break;
        // The cell the run did not take.
        double number = 0;
        int xf = 0;
        if (!(cellAt(k, number, xf) && cells.AppendReadNumber(r, static_cast<std::uint16_t>(col + k), number, false, xf)))
            SetCellNumber(sheet, row, col + k, number, xf);
        ++k;
    }
}

void TXLSReader::ReadDimensions(TSheet& sheet) {
    // The sheet's range, as the writer says it: a hint for room, never
    // trusted beyond what the rest of the stream can hold (a cell takes at
    // least 6 bytes of a record).
    TEasyStream& b = records_->Record.Body;
    std::uint32_t firstRow = 0, lastRow = 0;
    if (!b.ReadDWord(firstRow) || !b.ReadDWord(lastRow)) return;
    const std::uint16_t firstCol = W(b), lastCol = W(b);
    if (lastRow <= firstRow || lastCol <= firstCol || lastRow > 65536 || lastCol > 256) return;
    const std::int64_t left = std::max<std::int64_t>(0, std::int64_t{records_->GetSize()} - records_->GetPosition());
    const std::uint64_t cells = std::min<std::uint64_t>(std::uint64_t{lastRow - firstRow} * (lastCol - firstCol),
                                                        static_cast<std::uint64_t>(left / 6));
    sheet.Cells().Reserve(lastRow, static_cast<std::size_t>(cells));
}

void TXLSReader::SetCellNumber(TSheet& sheet, int row, int col, double number, int xf) {
    if (std::isfinite(number)) {
        const bool known = xf >= 0 && xf < workbook_.XFs().Count();
        const bool date = known && IsDateXF(xf);
        const auto r = static_cast<std::uint16_t>(row), c = static_cast<std::uint16_t>(col);
        const int look = known ? xf : workbook_.XFs().DefaultIndex();
        if (date ? sheet.Cells().AppendReadDate(r, c, number, workbook_.Date1904, look)
                 : sheet.Cells().AppendReadNumber(r, c, number, false, look))
            return;
    }
    SetCellValue(sheet, row, col, NumberValue(number), xf);
}

void TXLSReader::ReadNumber(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    bool ok = false;
    const double v = ReadDouble(b, ok);
    if (!ok) return;
    SetCellNumber(sheet, row, col, v, xf);
}

void TXLSReader::ReadBlank(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    if (xf >= workbook_.XFs().Count() || IsDefaultXFImage(workbook_.XFs().GetXF(xf))) return;
    if (sheet.Cells().AppendRead(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col), TCellValue(), xf))
        return;
    sheet.Cells().GetCell(row, col);
    ApplyCellXF(row, col, xf);
}

void TXLSReader::ReadMulBlank(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b);
    int col = W(b);
    while (b.Remaining() > 2 && col <= 255) {
        const int xf = W(b);
        if (xf < workbook_.XFs().Count() && !IsDefaultXFImage(workbook_.XFs().GetXF(xf)) &&
            !sheet.Cells().AppendRead(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(col), TCellValue(),
                                      xf)) {
            sheet.Cells().GetCell(row, col);
            ApplyCellXF(row, col, xf);
        }
        ++col;
    }
}

void TXLSReader::ReadBoolErr(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    std::uint8_t value = 0, isError = 0;
    if (!b.ReadByte(value) || !b.ReadByte(isError)) return;
    if (isError == 0) {
        SetCellValue(sheet, row, col, TCellValue(value != 0), xf);
    } else if (IsCellErrorCode(value)) {
        SetCellValue(sheet, row, col, TCellValue::Error(value), xf);
    } else {
        Warn("A cell with an unknown error value was skipped at row " + std::to_string(row + 1) + ", column " +
             std::to_string(col + 1) + ".");
    }
}

void TXLSReader::ReadFormula(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const int row = W(b), col = W(b), xf = W(b);
    std::uint8_t result[8] = {};
    if (!b.ReadBlock(result, 8)) return;
    TItemRef<TCell> cell = sheet.Cells().GetCell(row, col);
    if (result[6] == 0xFF && result[7] == 0xFF) {
        switch (result[0]) {
            case 0:  // text, in the STRING record that follows
                pendingRow_ = row;
                pendingCol_ = col;
                pendingXF_ = xf;
                break;
            case 1: cell->SetValue(TCellValue(result[2] != 0)); break;
            case 2:
                if (IsCellErrorCode(result[2])) cell->SetValue(TCellValue::Error(result[2]));
                break;
            case 3: cell->SetValue(TCellValue::OleStr(u"")); break;  // empty text: no STRING record follows
            default: break;
        }
    } else {
        cell->SetValue(NumberValue(plat::ReadLEDouble(result)));
    }
    if (options_.ReadFormulas) {
        std::uint16_t flags = W(b);
        b.Skip(4);
        const std::uint16_t length = W(b);
        // The tokens, then the data of their array constants up to the record's end.
        std::string tokens(static_cast<std::size_t>(std::max<std::int64_t>(b.Remaining(), 0)), '\0');
        b.ReadBlock(tokens.data(), static_cast<std::int64_t>(tokens.size()));
        std::string entry;
        entry.push_back(static_cast<char>(flags & 0xFF));
        entry.push_back(static_cast<char>(flags >> 8));
        PutU16(entry, static_cast<unsigned>(std::min<std::size_t>(length, tokens.size())));
        entry += tokens;
        formulas_.push_back(std::move(entry));
        cell->SetFormula(std::to_string(formulas_.size() - 1));
    }
    ApplyCellXF(row, col, xf);
}

void TXLSReader::ReadString(TSheet& sheet) {
    if (pendingRow_ < 0 || pendingCol_ < 0 || pendingXF_ < 0) return;
    TEasyStream& b = records_->Record.Body;
    const std::uint32_t count = W(b);
    std::uint8_t flags = 0;
    b.ReadByte(flags);
    std::u16string text;
    const int row = pendingRow_, col = pendingCol_, xf = pendingXF_;
    pendingRow_ = pendingCol_ = pendingXF_ = -1;
    aheadWaiting_ = false;
    ReadContinuedChars(count, flags, text);
    // The last CONTINUE of the text is done; a record read ahead is dispatched next.
    if (!aheadWaiting_) consumed_ = true;
    SetCellValue(sheet, row, col, TCellValue::OleStr(std::move(text)), xf);
}

void TXLSReader::ReadSharedFormula() {
    const std::string_view body = BodyView(records_->Record.Body);
    if (body.size() < 10) return;
    Decoder().SharedFormulas().Add(static_cast<std::uint16_t>(sheetIndex_), body);
}

// ---- Rows, columns, merged areas ----

void TXLSReader::ReadRow(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    if (b.Size() < 16) return;
    const int index = W(b);
    b.Skip(4);
    const std::uint16_t height = W(b);
    b.Skip(4);
    const std::uint16_t options = W(b);
    const std::uint16_t xf = W(b) & 0x0FFF;  // bits 12-15 are flags
    {
        TItemRef<TRow> row = sheet.Rows().GetRow(index);
        row->SetHeight((height & 0x7FFF) / 20.0);
        if (options & 0x20) row->MarkHidden(true);
        if (!(options & 0x40)) row->ClearCustomSize();
        if ((options & 0x80) && xf < workbook_.XFs().Count()) row->SetXFKey(xf);
    }
    for (int level = options & 7; level > 0; --level) sheet.GroupRows(index, index);
}

void TXLSReader::ReadColInfo(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    if (b.Size() < 10) return;
    const int first = W(b);
    int last = W(b);
    const std::uint16_t width = W(b);
    const int xf = W(b);
    const std::uint16_t options = W(b);
    if (first > 255) return;
    if (last > 255) last = 255;
    if (last < first) return;
    for (int c = first; c <= last; ++c) {
        TItemRef<TColumn> column = sheet.Columns().GetColumn(c);
        column->SetWidth(ColinfoUnitsToCharWidth(width));
        if (options & 1) column->MarkHidden(true);
        if (xf < workbook_.XFs().Count()) column->SetXFKey(xf);
    }
    for (int level = (options >> 8) & 7; level > 0; --level) sheet.GroupColumns(first, last);
}

bool TXLSReader::ReserveAreaCells(std::uint64_t cells) {
    if (areaCells_ + cells > kMaxAreaCells) return false;
    areaCells_ += cells;
    return true;
}

void TXLSReader::ReadMergedCells(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    b.Skip(2);
    while (b.Remaining() > 7) {
        const int r1 = W(b), r2 = W(b), c1 = W(b), c2 = W(b);
        if (r1 > r2 || c1 > c2 || c2 > 255) continue;
        if (!ReserveAreaCells(static_cast<std::uint64_t>(r2 - r1 + 1) * static_cast<std::uint64_t>(c2 - c1 + 1)))
            continue;
        TRange& range = sheet.Ranges().Add();
        range.AddRect(static_cast<std::uint16_t>(r1), static_cast<std::uint16_t>(r2), static_cast<std::uint8_t>(c1),
                      static_cast<std::uint8_t>(c2));
        range.Merge();
    }
}

// ---- Page setup, view, protection ----

void TXLSReader::ReadSetup(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    if (b.Size() < 12) return;
    TPageSetup& ps = sheet.PageSetup();
    ps.PaperSize = static_cast<std::uint8_t>(W(b) & 0xFF);
    ps.Scale = W(b);
    ps.StartPage = static_cast<std::int16_t>(W(b));
    ps.FitWidth = W(b);
    ps.FitHeight = W(b);
    const std::uint16_t options = W(b);
    ps.LeftToRight = options & 1;
    ps.Portrait = (options & 2) != 0;
    ps.BlackAndWhite = (options & 8) != 0;
    ps.Draft = (options & 16) != 0;
    if (!(options & 0x80)) ps.StartPage = -1;
    b.Skip(4);
    bool ok = false;
    double v = ReadDouble(b, ok);
    if (ok && std::isfinite(v)) ps.HeaderMargin = v;
    v = ReadDouble(b, ok);
    if (ok && std::isfinite(v)) ps.FooterMargin = v;
}

void TXLSReader::ReadHeaderFooter(TSheet& sheet, bool header) {
    TEasyStream& b = records_->Record.Body;
    if (b.Size() == 0) return;
    const std::u16string text = ReadBiffString(b, false);
    THeaderSections sections = SplitHeaderText(text);
    TPageSetup& ps = sheet.PageSetup();
    (header ? ps.HeaderLeft : ps.FooterLeft) = std::move(sections.Left);
    (header ? ps.HeaderCenter : ps.FooterCenter) = std::move(sections.Centre);
    (header ? ps.HeaderRight : ps.FooterRight) = std::move(sections.Right);
}

void TXLSReader::ReadPane(TSheet& sheet) {
    // Split panes keep their positions in twips: only frozen panes give rows and columns.
    if (!frozenPanes_) return;
    TEasyStream& b = records_->Record.Body;
    if (b.Size() < 4) return;
    sheet.FrozenCols = static_cast<std::uint8_t>(W(b) & 0xFF);
    sheet.FrozenRows = W(b);
}

void TXLSReader::ReadScl(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    const std::uint32_t num = W(b), den = W(b);
    if (den == 0) return;
    const std::uint32_t zoom = num * 100 / den;
    sheet.Zoom = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(zoom, 10, 400));
}

void TXLSReader::ReadWindow2(TSheet& sheet) {
    const std::uint16_t v = W(records_->Record.Body);
    sheet.ShowGridLines = (v & 0x0002) != 0;
    sheet.ShowHeadings = (v & 0x0004) != 0;
    frozenPanes_ = (v & 0x0008) != 0;
    sheet.ShowZeros = (v & 0x0010) != 0;
    sheet.RightToLeft = (v & 0x0040) != 0;
    sheet.PageBreakPreview = (v & 0x0800) != 0;
}

void TXLSReader::ReadFeatHdr(TSheet& sheet) {
    TEasyStream& b = records_->Record.Body;
    if (b.Remaining() <= 20) return;
    b.Skip(19);
    sheet.ProtectionOptions = W(b);
}

void TXLSReader::ReadDV(TSheet& sheet) {
    auto rule = std::make_unique<TCellValidation>();
    rule->LoadDV(BodyView(records_->Record.Body), Decoder(), options_.StrictFormulas,
                 static_cast<std::uint16_t>(sheetIndex_));
    sheet.Validations().Add(std::move(rule));
}

void TXLSReader::ReadHlink(TSheet& sheet) {
    const THyperlinkRecord link = ParseHyperlinkRecord(BodyView(records_->Record.Body));
    if (link.Target.empty()) return;
    if (link.FirstRow > link.LastRow || link.FirstCol > link.LastCol || link.FirstCol > 255) return;
    const int lastCol = std::min<int>(link.LastCol, 255);
    if (!ReserveAreaCells(static_cast<std::uint64_t>(link.LastRow - link.FirstRow + 1) *
                          static_cast<std::uint64_t>(lastCol - link.FirstCol + 1)))
        return;
    for (int r = link.FirstRow; r <= link.LastRow; ++r) {
        for (int c = link.FirstCol; c <= lastCol; ++c) {
            TItemRef<TCell> cell = sheet.Cells().GetCell(r, c);
            // The cell keeps the look the file gives it: a link that a
            // program sets turns its cell blue and underlined, one read does not.
            const int xf = cell->XFIndex();
            cell->SetHyperlink(link.Target);
            cell->SetHyperlinkKind(link.Kind);
            cell->SetXFKey(xf);
        }
    }
}

// ---- Drawing records ----

void TXLSReader::ReadDrawingGroup() {
    std::string data(BodyView(records_->Record.Body));
    // The group goes on in CONTINUE and further MSODRAWINGGROUP records.
    consumed_ = true;
    while (NextRecord()) {
        const std::uint32_t type = records_->Record.RecordType;
        if (type != rtContinue && type != rtMsoDrawingGroup) break;
        data += BodyView(records_->Record.Body);
        consumed_ = true;
    }
    drawing_->ReadDrawingGroup(data);
}

void TXLSReader::ReadObj() {
    drawing_->ReadObj(BodyView(records_->Record.Body));
    // A CONTINUE after an OBJ carries drawing data.
    if (ContinueNext()) records_->Record.RecordType = rtMsoDrawing;
}

void TXLSReader::ReadLegacyObj() {
    // Object count (u32), kind (u16; 8 a picture), id, flags, then the anchor:
    // eight words from byte 10.
    TEasyStream& b = records_->Record.Body;
    b.SetPosition(4);
    const std::uint16_t kind = W(b);
    legacyPlaced_ = false;
    if (kind != 8) {
        Warn("A drawing object of an older form (kind " + std::to_string(kind) + ") on sheet " +
             std::to_string(sheetIndex_ + 1) + " was left out: the library keeps only its pictures.");
        return;
    }
    b.SetPosition(10);
    legacyPending_ = TLegacyPicture{};
    legacyPending_.Sheet = sheetIndex_;
    for (std::int32_t& field : legacyPending_.Anchor) field = W(b);
    legacyPlaced_ = true;
}

void TXLSReader::ReadImData() {
    std::string data(BodyView(records_->Record.Body));
    // The picture goes on in CONTINUE records.
    while (ContinueNext()) data += BodyView(records_->Record.Body);
    const bool placed = legacyPlaced_;
    legacyPlaced_ = false;
    const std::string where = " on sheet " + std::to_string(sheetIndex_ + 1);
    // Format (u16: 9 a bitmap, 2 a metafile, 0E a native picture), environment (u16), size (u32), the data.
    if (data.size() < 8) {
        Warn("A picture of an older form" + where + " was left out: its record is cut short.");
        return;
    }
    const std::uint16_t format = plat::ReadLE16(data.data());
    const std::uint32_t size = plat::ReadLE32(data.data() + 4);
    if (!placed) {
        Warn("A picture of an older form" + where + " was left out: no drawing object places it.");
        return;
    }
    if (format != 9) {
        Warn("A picture of an older form" + where + " was left out: it is not a bitmap (format " +
             std::to_string(format) + "), which the library cannot keep.");
        return;
    }
    legacyPending_.Bitmap = BitmapFileOfDib(std::string_view(data).substr(8, std::min<std::size_t>(size, data.size() - 8)));
    if (legacyPending_.Bitmap.empty()) {
        Warn("A picture of an older form" + where + " was left out: its bitmap header is not one the library reads.");
        return;
    }
    legacyPictures_.push_back(std::move(legacyPending_));
}

void TXLSReader::ReadTxo() {
    TEasyStream& b = records_->Record.Body;
    b.Skip(10);
    const std::uint32_t chars = W(b);
    const std::uint32_t runBytes = W(b);
    const bool comment = drawing_->TxoBelongsToComment();
    aheadWaiting_ = false;
    // The text in CONTINUE records, every piece with its option byte; then the runs.
    if (chars > 0 && ContinueNext()) {
        std::uint8_t option = 0;
        records_->Record.Body.ReadByte(option);
        std::u16string text;
        ReadContinuedChars(chars, option, text);
        if (comment) drawing_->ReadTxoText(std::move(text));
    }
    if (!aheadWaiting_ && runBytes > 0 && ContinueNext()) {
        std::string runs;
        while (true) {
            TEasyStream& body = records_->Record.Body;
            const std::int64_t take = std::min<std::int64_t>(runBytes - runs.size(), body.Remaining());
            runs += BodyView(body).substr(static_cast<std::size_t>(body.Position()), static_cast<std::size_t>(take));
            body.Skip(take);
            if (runs.size() >= runBytes || !ContinueNext()) break;
        }
        if (comment) drawing_->ReadTxoRuns(std::move(runs));
    }
    if (!aheadWaiting_ && ContinueNext()) records_->Record.RecordType = rtMsoDrawing;
}

namespace {

std::int32_t ColumnPixels(TSheet& sheet, int col) {
    TItemRef<TColumn> c = sheet.Columns().FindItem(col);
    return c.Expired() ? CurrentScreenMetrics().defaultColumnWidth : c->GetPixelWidth();
}

std::int32_t RowPixels(TSheet& sheet, int row) {
    TItemRef<TRow> r = sheet.Rows().FindItem(row);
    return r.Expired() ? CurrentScreenMetrics().defaultRowHeight : r->GetPixelHeight();
}

// Left or top offset, width or height of an anchored box in pixels.
void Extent(TSheet& sheet, bool columns, std::int32_t first, std::int32_t firstOffset, std::int32_t last,
            std::int32_t lastOffset, std::int32_t& offset, std::int32_t& size) {
    auto pixels = [&](int i) { return columns ? ColumnPixels(sheet, i) : RowPixels(sheet, i); };
    auto toPixels = [&](std::int32_t off, std::int32_t px) {
        return columns ? ColumnOffsetToPixels(off, px) : RowOffsetToPixels(off, px);
    };
    offset = toPixels(firstOffset, pixels(first));
    std::int64_t total = toPixels(lastOffset, pixels(last)) - offset;
    for (int i = first; i < last; ++i) total += pixels(i);
    size = static_cast<std::int32_t>(std::clamp<std::int64_t>(total, 1, 0x7FFFFFFF));
}

}  // namespace

void TXLSReader::PlaceDrawings() {
    for (const TLegacyPicture& p : legacyPictures_) {
        const std::int32_t* a = p.Anchor;  // column, offset, row, offset of the first cell, then of the last
        if (p.Sheet < 0 || p.Sheet >= workbook_.Sheets().Count() || a[0] > 255 || a[4] > 255 || a[4] < a[0] ||
            a[6] < a[2]) {
            Warn("A picture of an older form on sheet " + std::to_string(p.Sheet + 1) +
                 " was left out: its place is not in the sheet.");
            continue;
        }
        TSheet& sheet = workbook_.Sheets().GetSheet(p.Sheet);
        std::int32_t left, width, top, height;
        Extent(sheet, true, a[0], a[1], a[4], a[5], left, width);
        Extent(sheet, false, a[2], a[3], a[6], a[7], top, height);
        sheet.Images().AddFromStream(p.Bitmap, 0, p.Bitmap.size(), a[0], a[2], left, top, width, height);
    }
    if (const int lost = drawing_->DropUnusableShapes(); lost > 0)
        Warn(std::to_string(lost) + (lost == 1 ? " picture was" : " pictures were") +
             " left out: the file does not hold its picture data.");
    TSheets& sheets = workbook_.Sheets();
    for (int i = 0; i < drawing_->ShapeCount(); ++i) {
        TMSOShape& shape = drawing_->GetShape(i);
        const TMSOAnchor& a = shape.Anchor;
        if (shape.Sheet < 0 || shape.Sheet >= sheets.Count()) {
            Warn("A drawing shape of no sheet was skipped.");
            continue;
        }
        TSheet& sheet = sheets.GetSheet(shape.Sheet);
        const std::string where = " on sheet " + std::to_string(shape.Sheet + 1);
        if (auto* image = dynamic_cast<TMSOShapeImage*>(&shape)) {
            const int blip = image->BlipIndex - 1;
            // Anchors from the file are checked as a comment's are: no column past the sheet.
            if (blip < 0 || blip >= drawing_->BlipCount() || a.Col1 > 255 || a.Col2 > 255 || a.Col2 < a.Col1 ||
                a.Row2 < a.Row1) {
                Warn("A picture" + where + " was skipped: its picture data or its place is not in the file.");
                continue;
            }
            std::int32_t left, width, top, height;
            Extent(sheet, true, a.Col1, a.Col1Offset, a.Col2, a.Col2Offset, left, width);
            Extent(sheet, false, a.Row1, a.Row1Offset, a.Row2, a.Row2Offset, top, height);
            const TMSOBLIP& picture = drawing_->GetBlip(blip);
            sheet.Images()
                .AddFromStream(picture.Data, 0, picture.Data.size(), a.Col1, a.Row1, left, top, width, height)
                .PictureId = picture.Id;
        } else if (auto* comment = dynamic_cast<TMSOShapeComment*>(&shape)) {
            if (!IsValidRowIndex(comment->Row) || !IsValidColIndex(comment->Col)) {
                Warn("A comment" + where + " was skipped: its cell is outside the sheet.");
                continue;
            }
            std::int32_t left = 0, width = 0, top = 0, height = 0;
            if (a.Col1 <= 255 && a.Col2 <= 255 && a.Col2 >= a.Col1 && a.Row2 >= a.Row1) {
                Extent(sheet, true, a.Col1, a.Col1Offset, a.Col2, a.Col2Offset, left, width);
                Extent(sheet, false, a.Row1, a.Row1Offset, a.Row2, a.Row2Offset, top, height);
            }
            // Runs: a font index above 3 is the file's; each run ends where the next begins.
            std::string descriptors;
            TKeptRuns kept;
            const std::string& runs = comment->Runs;
            const std::size_t count = runs.size() / 8;
            auto u16 = [&](std::size_t at) {
                return static_cast<int>(static_cast<std::uint8_t>(runs[at]) | (static_cast<std::uint8_t>(runs[at + 1]) << 8));
            };
            const int length = static_cast<int>(comment->Text.size());
            for (std::size_t k = 0; k < count; ++k) {
                const int index = u16(8 * k);
                const int font = FontIndexFromFile(u16(8 * k + 2));
                const int end = k + 1 < count ? u16(8 * (k + 1)) : length + 1;
                // The closing run at the text's end describes no character.
                if (index < length && end - 1 >= index && font < workbook_.Fonts().Count()) {
                    descriptors += RunDescriptorOfFont(index + 1, std::min(end, length), font, workbook_.Fonts());
                    PutU16(kept.Runs, static_cast<unsigned>(index));
                    PutU16(kept.Runs, static_cast<unsigned>(font));
                }
            }
            TItemRef<TCellComment> note = sheet.Comments().GetComment(static_cast<std::uint16_t>(comment->Row),
                                                                       static_cast<std::uint16_t>(comment->Col));
            note->SetText(comment->Text);
            note->SetAuthor(comment->Author);
            note->SetWidth(static_cast<std::int16_t>(width));
            note->SetHeight(static_cast<std::int16_t>(height));
            note->SetKeptRichFormat(descriptors, std::move(kept));
        }
    }
}

// ---- Post-passes ----

TPtgParser& TXLSReader::Decoder() {
    if (!decoder_) decoder_ = std::make_unique<TPtgParser>(workbook_.LinkTable());
    return *decoder_;
}

void TXLSReader::RunPostPasses() {
    NamesToRanges();
    DecodeFormulas();
    workbook_.XFs().EnsureDefaultXF();
    workbook_.LinkTable().KeepReadState();
    workbook_.LinkTable().ResetOwnDocument();
    if (options_.ReadDrawings) PlaceDrawings();
}

namespace {

// Print titles the page setup holds as the writer writes them back: title
// columns (whole columns), title rows (whole rows), or the columns and then
// the rows, as other programs write both. Titles of another shape stay a name
// kept as read.
bool TitlesOfPageSetup(const TRangeRects& rects) {
    const auto columns = [](const TRangeRect& r) { return r.Row1 == 0 && r.Row2 == 65535; };
    const auto rows = [](const TRangeRect& r) { return r.Col1 == 0 && r.Col2 == 255; };
    if (rects.Count() == 1) return columns(rects.GetRect(0)) || rows(rects.GetRect(0));
    return rects.Count() == 2 && columns(rects.GetRect(0)) && rows(rects.GetRect(1));
}

}  // namespace

void TXLSReader::NamesToRanges() {
    TXLSLinkDocument& own = workbook_.LinkTable().OwnDocument();
    TSheets& sheets = workbook_.Sheets();
    for (int i = 0; i < own.NameCount(); ++i) {
        const TXLSLinkName& name = own.GetName(i);
        if (name.Name.empty() && name.BuiltIn == 0) continue;  // a place holder of a skipped name
        const std::string label = "The defined name \"" + plat::Utf16ToUtf8(name.Name) + "\"";
        if (name.Name.find(u' ') != std::u16string::npos) {
            Warn(label + " was skipped: a name cannot hold a blank.");
            continue;
        }
        const bool plain = (name.Options & ~kNameBuiltIn) == 0;
        // A sheet holds a name of areas on itself, of the workbook or local to it;
        // a local name of other sheets' areas stays a defined name.
        const bool ownScope = name.LocalSheet == kNoIndex || name.LocalSheet == name.SheetIndex;
        if (plain && name.OnlyAreas && ownScope && name.SheetIndex < sheets.Count() &&
            (name.BuiltIn == 7 || (name.BuiltIn == 8 && TitlesOfPageSetup(name.Rects)) || name.BuiltIn == 0)) {
            TSheet& sheet = sheets.GetSheet(name.SheetIndex);
            TPageSetup& ps = sheet.PageSetup();
            if (name.BuiltIn == 7) {
                ps.PrintArea.AddAll(name.Rects);
            } else if (name.BuiltIn == 8) {
                // Title columns first, then title rows (TitlesOfPageSetup).
                for (int k = 0; k < name.Rects.Count(); ++k) {
                    const TRangeRect r = name.Rects.GetRect(k);
                    if (name.Rects.Count() == 2 ? k == 0 : r.Row1 == 0 && r.Row2 == 65535 && r.Col2 != 255) {
                        ps.TitleCol1 = r.Col1;
                        ps.TitleCol2 = r.Col2;
                    } else {
                        ps.TitleRow1 = r.Row1;
                        ps.TitleRow2 = r.Row2;
                    }
                }
            } else {
                // The blank, which the range refuses, was checked above.
                TRange& range = sheet.Ranges().Add();
                range.AddAll(name.Rects);
                range.SetName(name.Name);
                range.SetLocalName(name.LocalSheet != kNoIndex);
            }
            continue;
        }
        // A function or macro, a hidden name, a constant or a formula: kept as
        // it is, its formula as text so that it is written with this file's
        // sheet references.
        TDefinedName kept;
        kept.Name = name.Name;
        kept.Options = name.Options;
        kept.LocalSheet = name.LocalSheet < sheets.Count() ? name.LocalSheet : kNoIndex;
        kept.BuiltIn = name.BuiltIn;
        if (!name.Formula.empty()) {
            int result = -1;
            try {
                result = Decoder().DecodeFormula(0, 0, name.Formula, 0, 0, name.FormulaExtra);
            } catch (const EXLSError&) {
                result = -1;
            }
            if (result == 0)
                kept.Formula = Decoder().ResultWide();
            else
                Warn(label + " cannot be shown as text; its formula is kept as it was read.");
            // Kept as read and saved unchanged, whether it could be shown as text or not.
            kept.Kept = TKeptFormula{name.Formula, name.FormulaExtra, plat::Utf16ToUtf8(kept.Formula)};
        }
        workbook_.DefinedNames.push_back(std::move(kept));
    }
}

void TXLSReader::DecodeFormulas() {
    if (formulas_.empty()) return;
    TSheets& sheets = workbook_.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) {
        TCells& cells = sheets.GetSheet(s).Cells();
        for (int i = 0; i < cells.Count(); ++i) {
            // Most cells have no extras, and no item either.
            const TCellExtras* extras = cells.ExtrasAt(i);
            if (!extras || extras->Formula.empty()) continue;
            const std::string text = extras->Formula;
            TItemRef<TCell> cell = cells.GetItem(i);
            std::size_t index = formulas_.size();
            try {
                index = std::stoul(text);
            } catch (const std::exception&) {
            }
            if (index >= formulas_.size() || formulas_[index].size() < 4) {
                if (options_.StrictFormulas) throw EXLSError(xeFormulaNotRecognized);
                cell->SetFormula("");
                continue;
            }
            const std::string& entry = formulas_[index];
            const auto row = cell->Row();
            const auto col = static_cast<std::uint8_t>(cell->Col());
            const std::size_t size = GetU16(entry, 2);
            TKeptFormula kept{entry.substr(4, size), entry.substr(4 + size), {}};
            std::string arrayRecord;
            // What the tokens show: the cell's own, or those of the shared or array
            // formula its tExp token points at.
            std::string shown = kept.Tokens;
            std::string shownExtra = kept.Extra;
            const TXLSSharedFormula* group = nullptr;
            if (kept.Tokens.size() == 5 && static_cast<std::uint8_t>(kept.Tokens[0]) == 0x01) {
                group = Decoder().SharedFormulas().FindAnchor(static_cast<std::uint16_t>(s),
                                                              GetU16(kept.Tokens, 1), GetU16(kept.Tokens, 3));
                if (!group && (static_cast<std::uint8_t>(entry[0]) & 0x08))
                    group = Decoder().SharedFormulas().FindAt(static_cast<std::uint16_t>(s), row, col);
            }
            // A cell of a data table: its tokens point at the table's first cell,
            // which carries the TABLE record.
            std::string tableRecord;
            if (kept.Tokens.size() == 5 && static_cast<std::uint8_t>(kept.Tokens[0]) == 0x02 &&
                GetU16(kept.Tokens, 1) == row && GetU16(kept.Tokens, 3) == col) {
                for (const auto& [sheet, body] : tables_) {
                    if (sheet == s && GetU16(body, 0) == row && static_cast<std::uint8_t>(body[4]) == col)
                        tableRecord = body;
                }
            }
            if (group && group->Array) {
                // Every cell of an array formula shows its formula and keeps its tExp
                // token; the first cell carries the ARRAY record.
                shown = group->Tokens;
                shownExtra = group->Extra;
                if (group->FirstRow == row && group->FirstCol == col) arrayRecord = group->Body;
            } else if (group) {
                // A cell of a shared formula keeps the formula as its own tokens.
                std::string own = group->Tokens;
                if (SharedTokensForCell(own, row, col)) {
                    kept.Tokens = own;
                    kept.Extra = group->Extra;
                    shown = own;
                    shownExtra = group->Extra;
                }
            }
            int result = -1;
            try {
                result = Decoder().DecodeFormula(static_cast<std::uint16_t>(s), row, shown, 0, col, shownExtra);
            } catch (const plat::Exception&) {
                result = -1;
            }
            if (result == 0) {
                kept.Text = Decoder().ResultText();
                cell->SetKeptFormula(kept.Text, Decoder().ResultLossy() ? Decoder().ResultWide() : std::u16string(),
                                     kept, arrayRecord, tableRecord);
            } else if (options_.StrictFormulas) {
                throw EXLSError(xeFormulaNotRecognized);
            } else if (group && !group->Array && kept.Tokens.size() == 5 &&
                       static_cast<std::uint8_t>(kept.Tokens[0]) == 0x01) {
                // A shared formula whose tokens could not be taken apart: nothing to keep.
                cell->SetFormula("");
            } else {
                ++unreadableFormulas_;
                cell->SetKeptFormula("", {}, kept, arrayRecord, tableRecord);
            }
        }
    }
    if (unreadableFormulas_ > 0)
        Warn(std::to_string(unreadableFormulas_) +
             " formulas cannot be shown as text; they are kept as they were read and saved unchanged.");
}

}  // namespace xls
