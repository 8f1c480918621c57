// Builds the report text from the plain report data.
#include "reporting/report/report_builder.h"

#include <algorithm>

#include "platform/base/text.h"
#include "reporting/report/log_item.h"
#include "reporting/system/system_info.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/options/module_options.h"
#include "tracing/util/memory.h"
#include "tracing/util/text_helpers.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace reporting {

// A filled TReportInput and the module options become the text parts of TReportTexts, which
// BuildBugReport builds and joins in a fixed order. The general section goes through TLogItem; the
// call stack, modules and processes go through TextTable, which has to see the cells of all rows
// before it prints the first one. Captions come from the options, whose flags also decide which
// fields, stack levels and lists appear. The CPU section reads memory through a reader that may
// fail, so it prints as much as could be read. Register names are looked up with the index used
// for the saved registers, so both have to keep one order.
const std::array<const char*, kRegisterCount>& RegisterNames() {
    static const std::array<const char*, kRegisterCount> names = {
        "RAX", "RDI", "RBX", "RSI", "RCX", "RSP", "RDX", "RIP", "R8",
        "R9",  "R10", "R11", "R12", "R13", "R14", "R15", "EFL"};
    return names;
}

// The reader's result tells MemoryDumpText where readable memory ends. It serves inputs that bring
// no reader of their own.
TMemoryReader OwnProcessMemoryReader() {
    return [](std::uint64_t address, void* out, std::size_t size) {
        return tracing::SafeReadMemory(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), out,
                                       size);
    };
}

std::string MaskCellText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '|') c = '?';
    return out;
}

// "/usr/lib/x.so" gives "/usr/lib" and "/init" gives "/", where cutting at the slash would leave
// nothing. A name without a slash has no folder and gives an empty text.
std::string FileFolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Without a slash the whole text is the name; a path that ends in a slash gives an empty one.
std::string FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {
// A process with an executable file has its absolute path; one without (a kernel thread, another user's
// process) has its command name, which may itself hold "/" ("kworker/R-rcu_gp") and is no path.
bool IsProcessPath(std::string_view path) { return !path.empty() && path.front() == '/'; }
}  // namespace

// A command name such as "kworker/R-rcu_gp" stays whole; FileNameOf would cut it to "R-rcu_gp".
std::string ProcessNameOf(std::string_view path) {
    return IsProcessPath(path) ? FileNameOf(path) : std::string(path);
}

// A command name gives no folder, even if it holds a slash.
std::string ProcessFolderOf(std::string_view path) {
    return IsProcessPath(path) ? FileFolderOf(path) : std::string();
}

std::string DateTimeText(double days) {
    // The calendar fields follow the C convention, years from 1900 and months from 0, hence the
    // additions below.
    const std::tm tm = tracing::CalendarOfDays(days);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// Zero stands for a count that could not be found out, as no running process has zero threads.
std::string NumberOrUnknownText(std::uint64_t n) { return n == 0 ? "??" : std::to_string(n); }

// The rule covers the caption and its colon, counted in characters: "Modules" gets 8 dashes. The
// empty line at the end separates it from the next section, as after a full table.
std::string HeadingOnlySection(const std::string& caption) {
    return caption + ":\r\n" + std::string(plat::Utf8Length(caption) + 1, '-') + "\r\n\r\n";
}

namespace {

// The recorder is optional; an empty one is passed over, so the builders can report their steps
// without testing it.
void Record(const TProgressRecorder& progress, int code) {
    if (progress) progress(code);
}

// A table of fixed columns: widths start at the captions and grow to the cells.
class TextTable {
public:
    // The loop reads the member, because the parameter has been moved from by then. Widths count
    // characters, so captions with multi-byte UTF-8 letters do not get columns that are too wide.
    explicit TextTable(std::vector<std::string> captions) : captions_(std::move(captions)) {
        for (const std::string& caption : captions_) widths_.push_back(plat::Utf8Length(caption));
    }
    void SetMinimumWidth(std::size_t column, std::size_t width) {
        widths_[column] = std::max(widths_[column], width);
    }
    // Columns only grow. Call it for every row that will be printed before taking Rule, Row or
    // SingleCellRow, or the early lines come out narrower than the later ones. Cells beyond the
    // last column are ignored.
    void Widen(const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size() && i < widths_.size(); ++i)
            widths_[i] = std::max(widths_[i], plat::Utf8Length(cells[i]));
    }
    std::size_t TotalWidth() const {
        std::size_t w = 0;
        for (std::size_t x : widths_) w += x;
        return w;
    }
    std::size_t Columns() const { return widths_.size(); }
    std::size_t Width(std::size_t column) const { return widths_[column]; }
    // One border per column and one more at the left: widths 3 and 5 give 8 + 2 + 1 = 11 dashes,
    // the length of "|abc|defgh|".
    std::string Rule() const { return std::string(TotalWidth() + Columns() + 1, '-'); }
    std::string Row(const std::vector<std::string>& cells) const {
        std::string row = "|";
        for (std::size_t i = 0; i < widths_.size(); ++i) {
            // A row with fewer cells than columns is filled up with blank ones, so the borders
            // stay in place.
            row += tracing::PadRightText(i < cells.size() ? cells[i] : std::string(), widths_[i]);
            row += '|';
        }
        return row;
    }
    std::string Header() const { return Row(captions_); }
    // A row of one cell spanning the table, padded or cut to the inner width.
    std::string SingleCellRow(std::string_view text) const {
        // The space between the two outer borders includes the inner ones: widths 3 and 5 give 8 +
        // 2 - 1 = 9.
        const std::size_t inner = TotalWidth() + Columns() - 1;
        return "|" + tracing::PadRightText(plat::Utf8Left(text, inner), inner) + "|";
    }
    // caption + ":" CR LF + rule + header + rule + rows + rule + CR LF CR LF.
    std::string Text(const std::string& caption, const std::string& rows) const {
        // The closing rule follows the rows directly, so each row passed in has to end with its
        // own CR LF.
        const std::string rule = Rule();
        return caption + ":\r\n" + rule + "\r\n" + Header() + "\r\n" + rule + "\r\n" + rows + rule + "\r\n\r\n";
    }

private:
    std::vector<std::string> captions_;
    std::vector<std::size_t> widths_;
};

// Level 4 entries are shown in any case, levels 2 and 3 only with their option flag, and entries
// of any other level are left out of the table.
bool IsVisibleLevel(int level, std::uint8_t stackFlags) {
    if (level == 4) return true;
    if (level == 2) return (stackFlags & tracing::stack_flags::kKnownProcedures) != 0;
    if (level == 3) return (stackFlags & tracing::stack_flags::kKnownUnits) != 0;
    return false;
}

std::vector<std::string> StackCells(const TReportStackEntry& e) {
    return {HexText(e.Address, kAddressDigits),
            e.Level == 0 ? std::string() : FileNameOf(e.ModuleFileName),
            e.UnitName,
            e.ClassName,
            e.ProcName,
            e.Line == 0 ? std::string() : std::to_string(e.Line) + "[" + std::to_string(e.LineOffset) + "]"};
}

}  // namespace

std::string CallStackThreadRowText(const tracing::TTelvanModuleOptions& options, const TReportStackEntry& entry,
                                   bool marked) {
    // LiveStack is tested first: an entry without it is labelled as the calling thread even if it
    // is also the exception entry. The "*" goes only to the exception thread, and only in a marked
    // row.
    std::string text;
    if (!entry.LiveStack)
        text = options.GetCustomText(tracing::ctCallingThread);
    else if (entry.IsExceptionEntry)
        text = (marked ? "*" : "") + options.GetCustomText(tracing::ctExceptionThread);
    else
        text = options.GetCustomText(tracing::ctRunningThread);
    text += ": ";
    // A negative thread id is printed as 0.
    text += options.GetCustomText(tracing::ctThreadId) + "=" + std::to_string(entry.ThreadId < 0 ? 0 : entry.ThreadId) +
            "; " + options.GetCustomText(tracing::ctThreadPriority) + "=" + entry.ThreadPriority;
    // A marked row names the class even when it is empty, so its fields are the same for all
    // threads; an unmarked row leaves an empty class out.
    if (marked || !entry.ThreadClass.empty())
        text += "; " + options.GetCustomText(tracing::ctThreadClass) + "=" + entry.ThreadClass;
    if (entry.IsMainThread) text += "; [" + options.GetCustomText(tracing::ctMainThread) + "]";
    if (!entry.ThreadName.empty()) text += " (" + entry.ThreadName + ")";
    return text;
}

std::string BuildCallStackTable(const tracing::TTelvanModuleOptions& options,
                                const std::vector<TReportStackEntry>& stack, const TProgressRecorder& progress) {
    Record(progress, 7027);
    TextTable table({options.GetCustomText(tracing::ctStackAddress), options.GetCustomText(tracing::ctStackModule),
                     options.GetCustomText(tracing::ctStackUnit), options.GetCustomText(tracing::ctStackClass),
                     options.GetCustomText(tracing::ctStackProcedure), options.GetCustomText(tracing::ctStackLine)});
    // Addresses are printed with kAddressDigits digits, so the column has this width even under a
    // shorter caption or with an empty stack.
    table.SetMinimumWidth(0, kAddressDigits);
    const std::uint8_t stackFlags = options.StackFlags();
    Record(progress, 7028);
    // Only visible entries widen the columns. The filter has to be the same as in the row loop
    // below, or a printed cell could be wider than its column.
    for (const TReportStackEntry& e : stack)
        if (IsVisibleLevel(e.Level, stackFlags)) table.Widen(StackCells(e));
    Record(progress, 7029);

    // Taken after the last widening; it has the same inner width as SingleCellRow, so the
    // separators meet the outer borders.
    const std::string inner(table.TotalWidth() + table.Columns() - 1, '-');
    std::string rows;
    bool first = true;
    std::int64_t previousThread = 0;
    bool previousLive = false;
    for (const TReportStackEntry& e : stack) {
        if (!IsVisibleLevel(e.Level, stackFlags)) continue;
        // A block is a run of visible rows of one thread with the same LiveStack value. An
        // exception entry opens a block even within its own thread, and the first visible row does
        // so whatever the start values of the two variables are.
        const bool newBlock =
            first || e.ThreadId != previousThread || e.LiveStack != previousLive || e.IsExceptionEntry;
        if (newBlock) {
            if (!first) {
                rows += "|" + inner + "|\r\n";
                // A block of a live stack is set apart by a blank row. A calling thread's block
                // follows the separator directly and so stays close to the thread above it.
                if (e.LiveStack) rows += table.SingleCellRow("") + "\r\n";
            }
            rows += table.SingleCellRow(CallStackThreadRowText(options, e, true)) + "\r\n";
            rows += "|" + inner + "|\r\n";
        }
        rows += table.Row(StackCells(e)) + "\r\n";
        first = false;
        // Hidden entries never get here, so they neither open nor end a block.
        previousThread = e.ThreadId;
        previousLive = e.LiveStack;
    }
    Record(progress, 7040);
    const std::string rule = table.Rule();
    // Below the table, when libdw could not be loaded: why modules without a data block show no lines.
    std::string note = tracing::DebugDataReportLine();
    // The note ends its own line, and the last CR LF of the text then makes the empty line after
    // the section, with or without a note. The note has to stand between the closing rule and that
    // empty line, which is why TextTable::Text is not used here.
    if (!note.empty()) note += "\r\n";
    return options.GetCustomText(tracing::ctCallStackHeader) + ":\r\n" + rule + "\r\n" + table.Header() + "\r\n" +
           rule + "\r\n" + rows + rule + "\r\n" + note + "\r\n";
}

std::string BuildModuleTable(const tracing::TTelvanModuleOptions& options, const std::vector<TReportModule>& modules) {
    TextTable table({options.GetCustomText(tracing::ctModuleHandle), options.GetCustomText(tracing::ctModuleName),
                     options.GetCustomText(tracing::ctModuleDescription),
                     options.GetCustomText(tracing::ctModuleVersion), options.GetCustomText(tracing::ctModuleSize),
                     options.GetCustomText(tracing::ctModuleModified), options.GetCustomText(tracing::ctModulePath)});
    table.SetMinimumWidth(0, kAddressDigits);
    // Two passes: the first makes the cells and widens the columns, the second prints. cells[i]
    // belongs to modules[i].
    std::vector<std::vector<std::string>> cells;
    for (const TReportModule& m : modules) {
        // The handle stays empty for now, since its number of digits depends on the final width of
        // column 0. File names and descriptions come from the modules, so they are masked.
        cells.push_back({"", MaskCellText(FileNameOf(m.FileName)), MaskCellText(m.Description),
                         MaskCellText(m.Version), std::to_string(m.Size), DateTimeText(m.Modified),
                         MaskCellText(FileFolderOf(m.FileName))});
        table.Widen(cells.back());
    }
    // The handle has as many digits as its column is wide.
    std::string rows;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        // A handle caption of 20 characters gives handles of 20 digits; a caption shorter than
        // kAddressDigits gives kAddressDigits digits.
        cells[i][0] = HexText(modules[i].Handle, static_cast<int>(table.Width(0)));
        rows += table.Row(cells[i]) + "\r\n";
    }
    return table.Text(options.GetCustomText(tracing::ctModulesHeader), rows);
}

std::string BuildProcessTable(const tracing::TTelvanModuleOptions& options,
                              const std::vector<TReportProcess>& processes) {
    TextTable table({options.GetCustomText(tracing::ctProcessId), options.GetCustomText(tracing::ctProcessName),
                     options.GetCustomText(tracing::ctProcessDescription),
                     options.GetCustomText(tracing::ctProcessVersion), options.GetCustomText(tracing::ctProcessMemory),
                     options.GetCustomText(tracing::ctProcessPriority),
                     options.GetCustomText(tracing::ctProcessThreads), options.GetCustomText(tracing::ctProcessPath)});
    std::vector<std::vector<std::string>> cells;
    for (const TReportProcess& p : processes) {
        cells.push_back({std::to_string(p.Id), MaskCellText(ProcessNameOf(p.FileName)), MaskCellText(p.Description),
                         MaskCellText(p.Version), std::to_string(p.Memory), tracing::PriorityClassText(p.Priority),
                         NumberOrUnknownText(p.Threads), MaskCellText(ProcessFolderOf(p.FileName))});
        table.Widen(cells.back());
    }
    std::string rows;
    // The rows can be printed only now, when each process has had its say in the widths.
    for (const auto& row : cells) rows += table.Row(row) + "\r\n";
    return table.Text(options.GetCustomText(tracing::ctProcessesHeader), rows);
}

namespace {

// 16 words of 8 bytes on the left and 256 / 16 = 16 rows on the right, so both sides fill at most
// 16 lines.
constexpr int kStackSlots = 16;
constexpr int kDumpBytes = 256;
// As wide as a printed register, so that the second register of a pair stays in its column when no
// registers were saved.
const std::string kUnknownRegister = "????" + std::string(kAddressDigits - 4, ' ');

// Each line: a word of the stack (from the stack pointer on) and a row of the dump (from the exception
// address on). Either side stands alone where the other cannot be read: a call through a null pointer
// faults at an address with nothing to dump, while the word at the stack pointer, the caller's return
// address, is the first thing a reader of the report looks for. Each is read as far as it can be.
std::string MemoryDumpText(const TReportInput& input) {
    const TMemoryReader read = input.ReadMemory ? input.ReadMemory : OwnProcessMemoryReader();
    std::uint64_t slots[kStackSlots];
    std::uint8_t bytes[kDumpBytes];
    int words = 0, rows = 0;
    // A stack pointer of 0 means that none is known. Reading stops at the first word that fails:
    // if the fourth cannot be read, words is 3 and only slots[0] to slots[2] are filled, which is
    // all the loop below looks at.
    while (words < kStackSlots && input.StackPointer != 0 &&
           read(input.StackPointer + 8u * static_cast<unsigned>(words), &slots[words], sizeof slots[words]))
        ++words;
    // The exception address is not tested for 0, the reader decides: if the first 16 bytes fail,
    // rows stays 0 and the right side is empty.
    while (rows < kDumpBytes / 16 &&
           read(input.ExceptionAddress + 16u * static_cast<unsigned>(rows), bytes + 16 * rows, 16))
        ++rows;
    std::string text;
    const std::size_t stackWidth = kAddressDigits + 2 + kAddressDigits;
    for (int i = 0; i < std::max(words, rows); ++i) {
        std::string line;
        if (i < words)
            line = HexText(input.StackPointer + 8u * static_cast<unsigned>(i), kAddressDigits) + ": " +
                   HexText(slots[i], kAddressDigits);
        if (i < rows) {
            // Matters for lines past the last stack word: the missing left side is filled with
            // spaces so that the dump stays under its heading.
            line.resize(stackWidth, ' ');
            line += "   " + HexText(input.ExceptionAddress + 16u * static_cast<unsigned>(i), kAddressDigits) + ": ";
            const std::uint8_t* row = bytes + 16 * i;
            for (int b = 0; b < 16; ++b) line += HexText(row[b], 2) + " ";
            line += ' ';
            // Bytes outside printable ASCII, 32 to 126, show as '.', so no byte of the dump can
            // break the line or disturb the columns.
            for (int b = 0; b < 16; ++b) line += (row[b] < 32 || row[b] > 126) ? '.' : static_cast<char>(row[b]);
        }
        text += line + "\r\n";
    }
    return text;
}

}  // namespace

std::string BuildCpuSection(const tracing::TTelvanModuleOptions& options, const TReportInput& input) {
    // Registers in pairs: "RAX: <16 digits>   RDI: <16 digits>"; the name slot is four characters.
    auto registerText = [&](int r) {
        return input.Context ? HexText(input.Context->Registers[static_cast<std::size_t>(r)], kAddressDigits)
                             : kUnknownRegister;
    };
    // Padded to five characters, "RAX: " and "R8:  ", so that the values line up under each other.
    auto slot = [](int r) {
        std::string name = std::string(RegisterNames()[static_cast<std::size_t>(r)]) + ":";
        return tracing::PadRightText(name, 5);
    };
    // Name slot, digits, gap, name slot, digits: with 16 digits 5 + 16 + 3 + 5 + 16 = 45 dashes.
    const std::size_t pairWidth = 5 + kAddressDigits + 3 + 5 + kAddressDigits;
    std::string text = options.GetCustomText(tracing::ctCpuRegisters) + ":\r\n" + std::string(pairWidth, '-') + "\r\n";
    // The registers before EFL are printed two to a line in index order; EFL is the last one and
    // has no partner, so it gets a line of its own.
    for (int r = 0; r + 1 < EFL; r += 2)
        text += slot(r) + registerText(r) + "   " + slot(r + 1) + registerText(r + 1) + "\r\n";
    text += slot(EFL) + registerText(EFL) + "\r\n\r\n";

    // Has to stay equal to stackWidth in MemoryDumpText, or the headings and the rows drift apart.
    const std::size_t stackWidth = kAddressDigits + 2 + kAddressDigits;
    // An address and ": ", then 16 bytes of two digits with 15 spaces between them (47), two
    // spaces and 16 characters.
    const std::size_t dumpWidth = kAddressDigits + 2 + 47 + 2 + 16;
    // The extra 3 is the gap between the two columns, which the rules below and the dump rows
    // write as three spaces.
    text += tracing::PadRightText(options.GetCustomText(tracing::ctCpuStack) + ":", stackWidth + 3) +
            options.GetCustomText(tracing::ctCpuMemoryDump) + ":\r\n" + std::string(stackWidth, '-') + "   " +
            std::string(dumpWidth, '-') + "\r\n";
    text += MemoryDumpText(input);
    return text;
}

std::string BuildGeneralSection(const tracing::TTelvanModuleOptions& options, const TReportInput& input,
                                TReportTexts& texts, const TProgressRecorder& progress) {
    Record(progress, 702200);
    const tracing::TReportFields fields = options.ReportFields();
    const TSystemValues& s = input.System;
    TLogItem item(0);
    // The bit decides only whether the item is shown. A hidden one still goes through AddItem, so
    // the bug identifier is item 2.7 whatever fields are switched off. The calls' order therefore
    // sets the numbers.
    auto add = [&](tracing::TCustomText text, const std::string& value, int bit) {
        item.AddItem(options.GetCustomText(text), value, fields.test(static_cast<std::size_t>(bit)));
    };

    item.AddHeader(options.GetCustomText(tracing::ctApplicationHeader));
    add(tracing::ctStartDate, FormatRfc822Date(input.StartTime, input.UtcOffsetMinutes), 0);
    add(tracing::ctApplicationName, s.ApplicationName, 1);
    // A version of all zeros is treated as none: the item stays, with an empty value.
    add(tracing::ctVersionNumber, input.ProgramVersion == "0.0.0.0" ? std::string() : input.ProgramVersion, 2);
    add(tracing::ctParameters, s.Parameters, 3);
    add(tracing::ctCompilationDate, s.CompilationDate, 4);
    // The running time ends at the exception, not at the moment the report is built.
    add(tracing::ctUpTime, tracing::ElapsedTimeText(input.ExceptionTime - input.StartTime), 5);

    // Besides returning its text, the function leaves the exception's type and message in texts
    // for the caller. They are set whether or not the report shows these fields.
    texts.CurrentExceptionType = s.ExceptionType;
    texts.CurrentExceptionMessage = s.ExceptionMessage;
    item.AddHeader(options.GetCustomText(tracing::ctExceptionHeader));
    add(tracing::ctExceptionDate, FormatRfc822Date(input.ExceptionTime, input.UtcOffsetMinutes), 6);
    // Zero means no address is known, except for a fault whose registers put it there (a call through a
    // null pointer).
    const bool faultAtZero = input.ExceptionAddress == 0 && input.Context && input.Context->Registers[RIP] == 0;
    // Address 0 with a saved RIP of 0 is printed as all zero digits; address 0 with another RIP,
    // or without saved registers, gives an empty value.
    add(tracing::ctExceptionAddress,
        input.ExceptionAddress == 0 && !faultAtZero ? std::string() : HexText(input.ExceptionAddress, kAddressDigits),
        7);
    add(tracing::ctExceptionModuleName, s.ExceptionModule, 8);
    add(tracing::ctExceptionModuleVersion, s.ExceptionModuleVersion, 9);
    add(tracing::ctExceptionType, s.ExceptionType, 10);
    add(tracing::ctExceptionMessage, s.ExceptionMessage, 11);
    add(tracing::ctBugId, input.BugId, 12);
    add(tracing::ctBugCount, "1", 13);
    add(tracing::ctBugStatus, "New", 14);
    add(tracing::ctBugNote, "", 15);

    item.AddHeader(options.GetCustomText(tracing::ctUserHeader));
    add(tracing::ctUserId, s.UserId, 16);
    add(tracing::ctUserName, s.UserName, 17);
    add(tracing::ctUserEmail, input.UserEmail, 18);
    add(tracing::ctUserCompany, s.Company, 20);  // company and privileges are crossed against their bits
    add(tracing::ctUserPrivileges, s.Privileges, 19);

    item.AddHeader(options.GetCustomText(tracing::ctActiveControlsHeader));
    // In a web or console program all four items are hidden, and the finishing passes then drop
    // the section. Its number is still used up, so the computer section is number 5 in every
    // report.
    auto addControl = [&](tracing::TCustomText text, const std::string& value, int bit) {
        item.AddItem(options.GetCustomText(text), value,
                     fields.test(static_cast<std::size_t>(bit)) && !input.WebOrConsoleProgram);
    };
    addControl(tracing::ctFormClass, s.FormClass, 21);
    addControl(tracing::ctFormText, s.FormText, 22);
    addControl(tracing::ctControlClass, input.ControlClass, 23);
    // Put on a single line, as a control's text may hold many and would otherwise be set as an
    // indented block.
    addControl(tracing::ctControlText, tracing::SingleLineText(input.ControlText), 24);

    item.AddHeader(options.GetCustomText(tracing::ctComputerHeader));
    add(tracing::ctComputerName, s.ComputerName, 25);
    add(tracing::ctTotalMemory, s.TotalMemory, 26);
    add(tracing::ctFreeMemory, s.FreeMemory, 27);
    add(tracing::ctTotalDisk, s.TotalDisk, 28);
    add(tracing::ctFreeDisk, s.FreeDisk, 29);
    add(tracing::ctSystemUpTime, s.SystemUpTime, 30);
    add(tracing::ctProcessor, s.Processor, 31);
    add(tracing::ctDisplayMode, s.DisplayMode, 32);
    add(tracing::ctDisplayDpi, s.DisplayDpi, 33);
    add(tracing::ctVideoCard, s.VideoCard, 34);
    add(tracing::ctPrinter, s.Printer, 35);

    item.AddHeader(options.GetCustomText(tracing::ctOperatingSystemHeader));
    add(tracing::ctOsType, s.OsType, 36);
    add(tracing::ctOsBuild, s.OsBuild, 37);
    add(tracing::ctOsUpdate, s.OsUpdate, 38);
    add(tracing::ctOsLanguage, s.Language, 39);
    add(tracing::ctOsCharset, s.Charset, 40);

    item.AddHeader(options.GetCustomText(tracing::ctNetworkHeader));
    // The six network fields follow each other among the texts and among the field bits.
    for (int i = 0; i < 6; ++i)
        add(static_cast<tracing::TCustomText>(tracing::ctIpAddress + i), s.Network[static_cast<std::size_t>(i)],
            41 + i);

    Record(progress, 702233);
    // The title line is added outside the item list, so the finishing passes do not touch it.
    return "TelvanLog " + input.LibraryVersion + "\r\n\r\n" + item.GetText();
}

TReportTexts BuildBugReport(const tracing::TTelvanModuleOptions& options, const TReportInput& input,
                            const TProgressRecorder& progress) {
    Record(progress, 7021);
    TReportTexts texts;
    // The introduction is kept apart and is not joined into ReportText below.
    texts.ReportIntroText = options.GetCustomText(tracing::ctErrorMessage) + "\r\n\r\n";
    Record(progress, 7022);
    texts.GeneralSectionText = BuildGeneralSection(options, input, texts, progress);

    if (options.LogFlags() & tracing::log_flags::kAssemblerAndCpu) {
        // The assembler builder is optional and fills both strings. An empty caption afterwards
        // means that there was no builder or that it gave no listing.
        if (input.BuildAssembler) input.BuildAssembler(texts.AssemblerSectionCaption, texts.AssemblerSectionText);
        // An unreadable address gives no listing; the section keeps its
        // heading so that the report's sections stay where readers look.
        if (texts.AssemblerSectionCaption.empty()) {
            const std::string caption = options.GetCustomText(tracing::ctAssemblerHeader);
            texts.AssemblerSectionCaption = caption + ":\r\n" + std::string(plat::Utf8Length(caption) + 1, '-');
        }
        texts.CpuSectionText = BuildCpuSection(options, input);
    } else {
        // With the flag off, both sections keep caption and rule only, and the saved registers and
        // memory are not read.
        const std::string caption = options.GetCustomText(tracing::ctAssemblerHeader);
        texts.AssemblerSectionCaption = caption + ":\r\n" + std::string(plat::Utf8Length(caption) + 1, '-');
        texts.CpuSectionText = HeadingOnlySection(options.GetCustomText(tracing::ctCpuRegisters));
    }

    // The call stack does not depend on the log flags; they only choose between the full lists and
    // bare headings after it. The lists are appended, so the stack has to be assigned first.
    texts.StackAndListsText = BuildCallStackTable(options, input.Stack, progress);
    if (options.LogFlags() & tracing::log_flags::kModulesAndProcesses) {
        texts.StackAndListsText += BuildModuleTable(options, input.Modules);
        texts.StackAndListsText += BuildProcessTable(options, input.Processes);
    } else {
        texts.StackAndListsText += HeadingOnlySection(options.GetCustomText(tracing::ctModulesHeader));
        texts.StackAndListsText += HeadingOnlySection(options.GetCustomText(tracing::ctProcessesHeader));
    }

    // StackAndListsText already ends with an empty line, so the assembler caption follows without
    // a break; the general section ends only its last line and needs one more.
    texts.ReportText = texts.GeneralSectionText + "\r\n" + texts.StackAndListsText + texts.AssemblerSectionCaption +
                       "\r\n" + texts.AssemblerSectionText + "\r\n" + texts.CpuSectionText;
    // A second copy, so that the text to send can be changed while ReportText keeps the full
    // report.
    texts.ReportTextToSend = texts.ReportText;
    return texts;
}

}  // namespace reporting
