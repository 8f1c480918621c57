// XML form of the report log: locating the parts of a stored report and
// writing them as elements.
#include "reporting/log/log_xml.h"

#include "platform/base/text.h"
#include "reporting/log/log_file.h"
#include "reporting/report/report_builder.h"
#include "tracing/util/codecs.h"
#include "tracing/util/text_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reporting {

// Replaced control characters also leave as references: a NUL becomes "&#65533;". Because CR and
// LF are escaped too, a finished element holds raw line breaks only between tags, and IndentInner
// relies on that when it splits the document into lines.
std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : plat::Utf8ToUtf32(text)) {
        if (c < 32 && c != 9 && c != 10 && c != 13) c = 0xFFFD;
        // Below 32 only tab, LF and CR can still arrive here. As references they survive an XML
        // parser, which would turn them into blanks if they stood raw in an attribute. A tab gives
        // "&#009;" and "&" gives "&#038;".
        if (c < 32 || c == 34 || c == 38 || c == 39 || c == 60 || c == 62 || c >= 127) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "&#%03u;", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Attributes is kept as finished markup in call order, so Write only has to append it. The value
// is escaped here, so callers pass plain text; the name goes in unchanged, and a repeated name is
// not caught.
void TXMLItem::AddAttribute(std::string_view name, std::string_view value) {
    Attributes += ' ';
    Attributes += name;
    Attributes += "=\"";
    Attributes += EscapeXmlText(value);
    Attributes += '"';
}

// The returned reference stays valid when more children are added: the vector may move its
// pointers, but the items stay where they are. AddGeneral and AddCallStack keep pointers to items
// across later calls and depend on this.
TXMLItem& TXMLItem::AddChild(std::string name) {
    Items.push_back(std::make_unique<TXMLItem>(std::move(name), this));
    return *Items.back();
}

// Recursive: the opening line, then the children with a wider indent, then the closing line. An
// item without children ends in "/>" and has no closing line.
void TXMLItem::Write(std::string& out, const std::string& indent) const {
    out += indent + "<" + Name + Attributes;
    if (Items.empty()) {
        out += "/>\r\n";
        return;
    }
    out += ">\r\n";
    for (const auto& child : Items) child->Write(out, indent + "  ");
    out += indent + "</" + Name + ">\r\n";
}

// Indent counts only for the item on which this is called; the indents of its descendants are
// derived from it during the walk.
std::string TXMLItem::GetXml() const {
    std::string out;
    Write(out, Indent);
    return out;
}

namespace {

// Splits at CR LF only; a lone LF stays inside its line. Blank lines in the middle are kept,
// because the parsers use them as section ends, but a closing CR LF adds no extra line:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            if (start < text.size()) lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Cells between "|" characters, trimmed; a last empty cell is dropped.
std::vector<std::string> Cells(std::string_view line) {
    std::vector<std::string> cells;
    if (!line.empty() && line[0] == '|') line.remove_prefix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        cells.push_back(plat::Trim(line.substr(start, bar == std::string_view::npos ? std::string_view::npos
                                                                                     : bar - start)));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // Only the empty piece after the closing bar goes. "| a | |" splits into "a", "" and "", and
    // the result is "a" and "", so a blank last column keeps its place. A separator row "| |"
    // comes out as one empty cell.
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
}

// Rows of a table text: the fourth line to the one before the last.
std::vector<std::string> TableRows(const std::string& table) {
    std::vector<std::string> lines = Lines(table);
    std::vector<std::string> rows;
    for (std::size_t i = 3; i + 1 < lines.size(); ++i)
        if (lines[i].compare(0, 2, "|-") != 0) rows.push_back(lines[i]);
    return rows;
}

// Like substr, but a start past the end gives an empty string where substr would throw. Callers
// pass positions such as colon + 2, which can lie one past the end when the colon is the last
// character.
std::string Sub(const std::string& text, std::size_t from, std::size_t count) {
    if (from >= text.size()) return {};
    return text.substr(from, count);
}

// Characters of a line by their 1-based columns (counted in characters).
std::string Columns(const std::u32string& line, std::size_t first, std::size_t last) {
    if (first > line.size()) return {};
    // Both columns are inclusive: 19 to 34 gives 16 characters. A line that ends earlier gives
    // what it has. The last column must not be below the first by more than one, or the unsigned
    // count wraps round.
    return plat::Utf32ToUtf8(line.substr(first - 1, last - first + 1));
}

bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Accepts the dot, digits, "@", capital letters, the underscore and small letters. The
    // unsigned value keeps bytes from 128 on out of the ranges.
    return u == 46 || (u >= 48 && u <= 57) || (u >= 64 && u <= 90) || u == 95 || (u >= 97 && u <= 122);
}

// Decodes the Base64 text, decrypts it within the same buffer and cuts the result at the first
// zero byte, so whatever follows that byte does not reach the name.
std::string Decipher(std::string_view encoded) {
    std::string data = tracing::Base64DecodeText(encoded);
    tracing::DecryptBuffer(data.data(), data.data(), data.size());
    const std::size_t zero = data.find('\0');
    if (zero != std::string::npos) data.resize(zero);
    return data;
}

// Works on copies and replaces the three names together or not at all. A unit cell that starts
// with "?" marks a hidden row; its second character tells the file kind and the encoded text
// starts at the third. In the other two cells the encoded text starts at the second character.
void RevealHiddenNames(std::string& unit, std::string& className, std::string& proc) {
    if (unit.size() < 2 || unit[0] != '?') return;
    std::string newUnit = Decipher(std::string_view(unit).substr(2));
    // The extension is added only if the decoded name has no dot: with "p" as the second
    // character, "Main" becomes "Main.pas", with another one "Main.cpp".
    if (newUnit.find('.') == std::string::npos) newUnit += unit[1] == 'p' ? ".pas" : ".cpp";
    std::string newClass = className, newProc;
    if (!proc.empty()) {
        const std::string decoded = Decipher(std::string_view(proc).substr(1));
        // The procedure cell may carry the class as well: "TForm1.Click" gives the class "TForm1"
        // and the procedure "Click". Only without a dot is the class cell itself decoded.
        const std::size_t point = decoded.find('.');
        if (point != std::string::npos) {
            newClass = decoded.substr(0, point);
            newProc = decoded.substr(point + 1);
        } else {
            newProc = decoded;
            if (!className.empty()) newClass = Decipher(std::string_view(className).substr(1));
        }
    }
    // Text that did not decode to a name mostly holds other characters. One of them in any of the
    // three strings leaves all three cells as they were stored.
    for (const std::string* s : {&newUnit, &newClass, &newProc})
        for (char c : *s)
            if (!IsNameChar(c)) return;
    unit = newUnit;
    className = newClass;
    proc = newProc;
    if (!proc.empty() && proc[0] == '@') proc[0] = '_';
}

// Closes the field whose value has been collected: the text goes to the line's Value attribute and
// the pending state is reset, so a second call in a row adds nothing. Without a field, collected
// text is dropped.
void StoreValue(TXMLItem* line, std::string& pending, bool& hasPending) {
    if (!hasPending || !line) {
        hasPending = false;
        pending.clear();
        return;
    }
    std::string value = pending;
    // A value of several lines can be framed by lines holding just a dot. The dots go and the line
    // breaks stay: ".\r\nabc\r\n." becomes "\r\nabc\r\n".
    if (value.compare(0, 3, ".\r\n") == 0) value.erase(0, 1);
    if (value.size() >= 3 && value.compare(value.size() - 3, 3, "\r\n.") == 0) value.pop_back();
    // Within a value ":_" stands for a colon and a blank, which AddGeneral would have read as the
    // start of a new field.
    value = tracing::ReplaceAllText(value, ":_", ": ");
    // A dot alone on a line stands for a blank line, since a real one would have ended the group
    // in AddGeneral. "a\r\n.\r\nb" becomes "a\r\n\r\nb".
    value = tracing::ReplaceAllText(value, "\n.\r", "\n\r");
    line->AddAttribute("Value", value);
    pending.clear();
    hasPending = false;
}

// Reads the text line by line as a small state machine. A group is a caption, a rule and its
// fields, and a blank line ends it. A field's value may run over several lines, so it is held in
// pending and stored only when the next field, a blank line or the end of the text shows that it
// is complete.
void AddGeneral(TXMLItem& log, const std::string& general) {
    TXMLItem& element = log.AddChild("General");
    const std::vector<std::string> lines = Lines(general);
    bool newGroup = true;
    TXMLItem* group = nullptr;
    bool groupHasField = false;
    std::string groupLabel;
    TXMLItem* current = nullptr;
    std::string pending;
    bool hasPending = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (newGroup) {
            group = &element.AddChild("Group");
            groupHasField = false;
            current = nullptr;
            const std::string& caption = lines[i];
            // The label waits for the first field, which also gives the section number.
            groupLabel = caption.empty() ? std::string() : caption.substr(0, caption.size() - 1);
            ++i;  // the rule
            newGroup = false;
            continue;
        }
        const std::string line = plat::Trim(lines[i]);
        std::size_t colon = line.find(": ");
        // Trimming has removed the blank after the colon of an empty value, so a colon at the very
        // end also marks a field.
        if (colon == std::string::npos && !line.empty() && line.back() == ':') colon = line.size() - 1;
        if (colon == std::string::npos) {
            if (!line.empty()) {
                // A line without a field mark continues the value above it; the line break is put
                // back in front of it.
                pending += "\r\n" + line;
            } else {
                StoreValue(current, pending, hasPending);
                newGroup = true;
            }
            continue;
        }
        // The previous field must be stored before current moves on to the new one, or its value
        // would land on the wrong line.
        StoreValue(current, pending, hasPending);
        const std::size_t blank = line.find(' ');
        const std::string number = line.substr(0, blank);
        if (!groupHasField && group) {
            // The group takes the part of the field number before the dot: for "2.1 Name: abc" the
            // group ID is "2", the line ID "2.1", the label "Name" and the value "abc".
            group->AddAttribute("ID", number.substr(0, number.find('.')));
            group->AddAttribute("Label", groupLabel);
            groupHasField = true;
        }
        current = &group->AddChild("Line");
        current->AddAttribute("ID", number);
        const std::size_t labelStart = blank == std::string::npos ? line.size() : blank;
        // The test keeps the unsigned count from wrapping when the first blank comes after the
        // colon or there is none; the label is then empty.
        current->AddAttribute("Label", plat::Trim(line.substr(labelStart, colon > labelStart ? colon - labelStart : 0)));
        pending = Sub(line, colon + 2, std::string::npos);
        hasPending = true;
    }
    // No blank line follows the last field, as LocateReportParts trims the end of this text.
    StoreValue(current, pending, hasPending);
}

// Rows of six or more cells are stack frames and go to the thread opened last. A row with an empty
// first cell closes a chain of threads, and other short rows are captions that open a thread.
// Frames without a caption before them go to an ExceptionThread without attributes.
void AddCallStack(TXMLItem& log, const std::string& table, const std::string& version, const std::string& password) {
    TXMLItem& stack = log.AddChild("CallStack");
    TXMLItem* thread = nullptr;
    if (version < "5.0") thread = &stack.AddChild("ExceptionThread");
    bool topLevel = true;
    bool firstCaption = true;
    for (const std::string& row : TableRows(table)) {
        std::vector<std::string> cells = Cells(row);
        if (cells.size() >= 6) {
            if (!thread) thread = &stack.AddChild("ExceptionThread");
            std::string unit = cells[2], className = cells[3], proc = cells[4];
            // The password serves here only as a switch: without one, the cells are written as
            // stored.
            if (!password.empty()) RevealHiddenNames(unit, className, proc);
            TXMLItem& line = thread->AddChild("Line");
            line.AddAttribute("Address", cells[0]);
            line.AddAttribute("Module", cells[1]);
            line.AddAttribute("Unit", unit);
            line.AddAttribute("Class", className);
            line.AddAttribute("Procedure", proc);
            const std::string& number = cells[5];
            const std::size_t bracket = number.find('[');
            if (bracket == std::string::npos) {
                line.AddAttribute("Number", number);
                line.AddAttribute("Offset", "");
            } else {
                line.AddAttribute("Number", number.substr(0, bracket));
                // The count leaves out both brackets: "123[4]" has 6 characters with the bracket
                // at 3, so one character is taken and Number is "123", Offset "4". Without a
                // bracket Offset is still written, so each Line has the same attributes.
                line.AddAttribute("Offset", number.substr(bracket + 1, number.size() - bracket - 2));
            }
            continue;
        }
        if (cells.empty() || cells[0].empty()) {
            topLevel = true;
            continue;
        }
        const std::string& caption = cells[0];
        const std::size_t colon = caption.find(':');
        std::vector<std::string> parts;
        if (colon != std::string::npos) {
            // Skips the colon and the blank after it. What remains is split at semicolons: "ID=12;
            // Priority=0; Class=TWork" gives three parts.
            const std::string rest = Sub(caption, colon + 2, std::string::npos);
            std::size_t start = 0;
            while (true) {
                const std::size_t semi = rest.find(';', start);
                parts.push_back(plat::Trim(rest.substr(start, semi == std::string::npos ? std::string::npos
                                                                                       : semi - start)));
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
        }
        // A caption after an empty row, or the first one, starts at the top; a caption that
        // directly follows another thread's rows is nested in that thread. Captions A and B, an
        // empty row, then C give A as ExceptionThread with B as CallingThread inside it, and C as
        // RunningThread beside A.
        if (topLevel) {
            thread = &stack.AddChild(firstCaption ? "ExceptionThread" : "RunningThread");
            firstCaption = false;
            topLevel = false;
        } else {
            thread = thread ? &thread->AddChild("CallingThread") : &stack.AddChild("CallingThread");
        }
        // The thread name ends the caption in parentheses: it is no part of the
        // class or main-thread part it follows.
        std::string threadName;
        if (!parts.empty() && !parts.back().empty() && parts.back().back() == ')') {
            const std::size_t open = parts.back().rfind(" (");
            // A part that begins with "(" is the name as a whole; otherwise the last " (" starts
            // it. "Class=TWork (Loader)" leaves "Class=TWork" and the name "Loader".
            const std::size_t start = parts.back().compare(0, 1, "(") == 0 ? 0 : open;
            if (start != std::string::npos) {
                threadName = parts.back().substr(start + (start == 0 ? 1 : 2));
                threadName.pop_back();
                parts.back().erase(start);
                parts.back() = plat::Trim(parts.back());
            }
        }
        static const char* const names[] = {"ID", "Priority", "Class"};
        // Attributes go by position, not by the word before "=". A part without "=" gives an empty
        // value, and a missing part gives no attribute.
        for (std::size_t p = 0; p < 3 && p < parts.size(); ++p) {
            const std::size_t eq = parts[p].find('=');
            thread->AddAttribute(names[p], eq == std::string::npos ? std::string() : parts[p].substr(eq + 1));
        }
        // The main thread is known by a fourth part in its caption, whatever its text.
        thread->AddAttribute("MainThread", parts.size() >= 4 ? "True" : "False");
        if (!threadName.empty()) thread->AddAttribute("Name", threadName);
    }
}

void AddModules(TXMLItem& log, const std::string& table) {
    TXMLItem& modules = log.AddChild("Modules");
    for (const std::string& row : TableRows(table)) {
        std::vector<std::string> c = Cells(row);
        // Short rows are filled with empty cells so that the fixed indexes below are valid.
        c.resize(std::max<std::size_t>(c.size(), 6));
        TXMLItem& m = modules.AddChild("Module");
        m.AddAttribute("Handle", c[0]);
        m.AddAttribute("Name", c[1]);
        m.AddAttribute("Description", c[2]);
        m.AddAttribute("Version", c[3]);
        m.AddAttribute("Size", c[4]);
        // Tables come with and without a Modified column. It stands before Path, so Path is cell 6
        // in a row of seven cells and cell 5 in a row of six.
        if (c.size() >= 7) {
            m.AddAttribute("Modified", c[5]);
            m.AddAttribute("Path", c[6]);
        } else {
            m.AddAttribute("Path", c[5]);
        }
    }
}

void AddProcesses(TXMLItem& log, const std::string& table) {
    TXMLItem& processes = log.AddChild("Processes");
    static const char* const names[] = {"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"};
    for (const std::string& row : TableRows(table)) {
        std::vector<std::string> c = Cells(row);
        // The names above follow the column order. Missing cells become empty attributes and cells
        // past the eighth are ignored.
        c.resize(std::max<std::size_t>(c.size(), 8));
        TXMLItem& p = processes.AddChild("Process");
        for (int i = 0; i < 8; ++i) p.AddAttribute(names[i], c[static_cast<std::size_t>(i)]);
    }
}

void AddAssembler(TXMLItem& log, const std::string& listing) {
    TXMLItem& assembler = log.AddChild("Assembler");
    for (const std::string& raw : Lines(listing)) {
        // Decoded to whole characters first, because the columns below count characters and not
        // UTF-8 bytes.
        const std::u32string line = plat::Utf8ToUtf32(plat::Trim(raw));
        if (line.empty()) continue;
        TXMLItem& item = assembler.AddChild("Line");
        if (line[0] == U';') {
            item.AddAttribute("Address", "");
            item.AddAttribute("Command", "");
            item.AddAttribute("Comment", plat::Utf32ToUtf8(line.substr(1)));
            continue;
        }
        // The address fills the first 16 characters; the command starts after two blanks.
        item.AddAttribute("Address", Columns(line, 1, kAddressDigits));
        const std::size_t semi = line.find(U';');
        // Counted from 1: after 16 address characters and two blanks in columns 17 and 18, the
        // command starts in column 19.
        const std::size_t commandStart = kAddressDigits + 3;
        if (semi == std::u32string::npos) {
            item.AddAttribute("Command", Columns(line, commandStart, line.size()));
            item.AddAttribute("Comment", "");
        } else {
            // semi counts from 0, so as a column from 1 it names the character before the
            // semicolon. The test makes sure at least one column is left; otherwise the count in
            // Columns could wrap and return the comment too.
            item.AddAttribute("Command", semi + 1 > commandStart ? plat::Trim(Columns(line, commandStart, semi))
                                                                 : std::string());
            item.AddAttribute("Comment", plat::Utf32ToUtf8(line.substr(semi + 1)));
        }
    }
}

void AddCpu(TXMLItem& log, const std::string& cpu) {
    if (plat::Trim(cpu).empty()) return;
    TXMLItem& element = log.AddChild("CPU");
    const std::vector<std::string> lines = Lines(cpu);
    TXMLItem& registers = element.AddChild("Registers");
    // An unreadable value is shown as four question marks padded to the full width; such registers
    // get no attribute.
    const std::string unknown = "????" + std::string(kAddressDigits - 4, ' ');
    std::size_t i = 2;
    // Register lines: a name slot of five characters and 16 digits, twice.
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::u32string line = plat::Utf8ToUtf32(lines[i]);
        // The slots start in columns 1 and 25. For the first, the name is in columns 1 to 4 and
        // the value in 6 to 21; for the second, 25 to 28 and 30 to 45. Names shorter than four
        // characters end at their colon.
        for (std::size_t slot : {std::size_t{1}, std::size_t{25}}) {
            const std::string name = Columns(line, slot, slot + 3);
            const std::size_t colon = name.find(':');
            if (name.empty() || colon == std::string::npos) continue;
            const std::string value = Columns(line, slot + 5, slot + 4 + kAddressDigits);
            if (value == unknown || value.size() < kAddressDigits) continue;
            registers.AddAttribute(name.substr(0, colon), value);
        }
    }
    TXMLItem& stack = element.AddChild("Stack");
    TXMLItem& dump = element.AddChild("MemoryDump");
    // Past the blank line, the column headings and their rule.
    for (i += 3; i < lines.size(); ++i) {
        const std::u32string line = plat::Utf8ToUtf32(lines[i]);
        if (line.empty()) break;
        TXMLItem& s = stack.AddChild("Line");
        s.AddAttribute("Address", Columns(line, 1, 16));
        s.AddAttribute("Value", Columns(line, 19, 34));
        TXMLItem& d = dump.AddChild("Line");
        d.AddAttribute("Address", Columns(line, 38, 53));
        d.AddAttribute("Bytes", Columns(line, 56, 102));
        d.AddAttribute("Chars", Columns(line, 105, 120));
    }
}

std::string IndentInner(const std::string& text) {
    // Every line but the first and the last gets two blanks in front.
    std::vector<std::string> lines = Lines(text);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first and last lines are the Doc tags, which stay at the margin. Each line gets its
        // CR LF back, so the result ends with one even if the text did not.
        if (i > 0 && i + 1 < lines.size()) out += "  ";
        out += lines[i];
        out += "\r\n";
    }
    return out;
}

}  // namespace

// Finds the parts by their layout alone: rules of dashes, captions ending in a colon and blank
// lines. The first table is the anchor for the rest; without it all parts stay empty. Parts that
// are not found stay empty, with their flags false.
TReportParts LocateReportParts(const std::string& block, const std::string& version) {
    TReportParts parts;
    // The position of the last dash in the table's top rule. The rule's line start and the caption
    // line above it are then found by searching backwards, and General is what comes before that
    // caption.
    const std::size_t table = block.find("-\r\n|");
    if (table == std::string::npos) return parts;
    const std::size_t ruleStart = block.rfind("\r\n", table) == std::string::npos ? 0 : block.rfind("\r\n", table) + 2;
    std::size_t captionStart = 0;
    if (ruleStart >= 2) {
        const std::size_t p = block.rfind("\r\n", ruleStart - 3);
        captionStart = p == std::string::npos ? 0 : p + 2;
    }
    std::string general = block.substr(0, captionStart);
    while (!general.empty() && (general.back() == '\r' || general.back() == '\n' || general.back() == ' '))
        general.pop_back();
    parts.General = general;

    const std::size_t stackEnd = block.find("-\r\n\r\n", ruleStart);
    // Runs from the top rule to the last dash of the bottom rule, without the line break after it,
    // so that the bottom rule is the last line, as TableRows expects.
    if (stackEnd != std::string::npos) parts.CallStack = block.substr(ruleStart, stackEnd + 1 - ruleStart);

    // Section n: the n-th ":\r\n-" after the first table.
    auto sectionRule = [&](int n) -> std::size_t {
        std::size_t p = table;
        for (int i = 0; i < n; ++i) {
            p = block.find(":\r\n-", p + 1);
            if (p == std::string::npos) return std::string::npos;
        }
        // Steps over the colon, CR and LF to the first dash of the rule. The call stack's own
        // caption lies before the starting point and is not counted.
        return p + 3;
    };
    auto tableAt = [&](std::size_t rule, bool& present) -> std::string {
        // A section counts as present once its caption is found, even if no table follows;
        // ReportXml then writes an empty element.
        present = rule != std::string::npos;
        if (!present) return {};
        const std::size_t lineEnd = block.find("\r\n", rule);
        if (lineEnd == std::string::npos || block.compare(lineEnd + 2, 1, "|") != 0) return {};
        const std::size_t end = block.find("-\r\n\r\n", rule);
        return end == std::string::npos ? std::string() : block.substr(rule, end + 1 - rule);
    };
    const bool modern = version >= "6.0";
    parts.Modules = tableAt(sectionRule(1), parts.HasModules);
    if (modern) parts.Processes = tableAt(sectionRule(2), parts.HasProcesses);
    if (modern) {
        const std::size_t rule = sectionRule(3);
        if (rule != std::string::npos) {
            const std::size_t lineEnd = block.find("\r\n", rule);
            if (lineEnd != std::string::npos) {
                parts.HasAssembler = true;
                const std::size_t end = block.find("\r\n\r\n", lineEnd);
                // The search starts at the end of the rule line, so an empty listing gives end
                // equal to lineEnd and leaves the text empty. The length takes in the line break
                // after the last line.
                if (end != std::string::npos && end > lineEnd) parts.Assembler = block.substr(lineEnd + 2, end - lineEnd);
            }
        }
    }

    // The CPU section follows the k-th blank line after the first table.
    std::size_t p = table;
    // One blank line ends each section before the CPU: call stack, modules, processes and
    // assembler from "6.0" on, and only the first two before that.
    const int k = modern ? 4 : 2;
    bool found = true;
    for (int i = 0; i < k; ++i) {
        p = block.find("\r\n\r\n", p);
        if (p == std::string::npos) {
            found = false;
            break;
        }
        p += 4;
    }
    if (found) {
        std::size_t end = block.find("\r\n\r\n", p);
        // The section has one blank line inside, between the registers and the stack, so it ends
        // at the second one found.
        if (end != std::string::npos) end = block.find("\r\n\r\n", end + 4);
        // The whole last line is kept (with its last character).
        const std::string cpu = block.substr(p, end == std::string::npos ? std::string::npos : end - p);
        // If another section stands in this place, the missing register name keeps it from being
        // taken as CPU data.
        if (cpu.find("RAX") != std::string::npos) parts.Cpu = cpu;
    }

    if (version < "5.0") {
        std::size_t t = table;
        // A failed search leaves npos in t, which stops the loops and skips the steps that follow.
        for (int i = 0; i < 2 && t != std::string::npos; ++i) t = block.find("-\r\n|", t + 1);
        for (int i = 0; i < 3 && t != std::string::npos; ++i) t = block.find(":\r\n-", t + 1);
        if (t != std::string::npos) t = block.find("-\r\n", t + 3);
        if (t != std::string::npos) {
            const std::size_t start = t + 3;
            const std::size_t end = block.find("\r\n\r\n", start);
            parts.Steps = block.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
    }
    return parts;
}

std::string TLogFile::ReportVersion(std::int32_t index) const {
    if (index < 0 || index >= ReportCount()) return {};
    const std::string& block = Reports[static_cast<std::size_t>(index)];
    const std::string first = block.substr(0, block.find("\r\n"));
    // The version starts after ten characters of the report's first line. A shorter line gives an
    // empty version, which compares below "5.0" and so selects the oldest layout.
    return Sub(first, 10, std::string::npos);
}

// The elements are added in a fixed order. General, call stack and steps appear only with text,
// while modules, processes and assembler follow their flags and may be empty. An index out of
// range gives an empty string.
std::string TLogFile::ReportXml(std::int32_t index) const {
    if (index < 0 || index >= ReportCount()) return {};
    const std::string& block = Reports[static_cast<std::size_t>(index)];
    const std::string version = ReportVersion(index);
    const TReportParts parts = LocateReportParts(block, version);
    TXMLItem log("Log");
    log.AddAttribute("Version", version);
    if (!parts.General.empty()) AddGeneral(log, parts.General);
    if (!parts.CallStack.empty()) AddCallStack(log, parts.CallStack, version, Password);
    if (parts.HasModules) AddModules(log, parts.Modules);
    if (parts.HasProcesses) AddProcesses(log, parts.Processes);
    if (parts.HasAssembler) AddAssembler(log, parts.Assembler);
    AddCpu(log, parts.Cpu);
    if (version < "5.0" && !parts.Steps.empty()) log.AddChild("HoToReproduce").AddAttribute("Text", parts.Steps);
    return log.GetXml();
}

std::string TLogFile::XmlDocument() const {
    std::string text = "<Doc>\r\n";
    for (std::int32_t i = 0; i < ReportCount(); ++i) text += ReportXml(i);
    // No line break is needed here, as IndentInner ends the last line.
    text += "</Doc>";
    return IndentInner(text);
}

// Writes to a temporary name beside the target and renames it at the end, so a failed write leaves
// an earlier file as it was. Failures are thrown as ELogFileError.
void TLogFile::SaveToXmlFile(const std::string& fileName) const {
    const std::string text = XmlDocument();
    const std::string temporary = fileName + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw ELogFileError("Cannot create file \"" + fileName + "\": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal came before anything was written; the same range is tried again. A short
            // write is no error either: done moves on and the loop writes the rest.
            if (errno == EINTR) continue;
            // Kept before the cleanup, since close and unlink may change errno.
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw ELogFileError("Cannot write file \"" + fileName + "\": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (::rename(temporary.c_str(), fileName.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw ELogFileError("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
    }
}

}  // namespace reporting
