// The whole report text against text written by hand from the layout rules.
#include "reporting/report/report_builder.h"

#include "reporting/tests/report/report_fixture.h"
#include "tracing/options/module_options.h"

#include <gtest/gtest.h>

namespace reporting {
namespace {

// "\n" line ends of a hand-written text as CR LF.
std::string CrLf(std::string_view text) {
    // The text must hold bare "\n" only; a "\r\n" in it would become "\r\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string Dashes(std::size_t n) { return std::string(n, '-'); }
// A one-cell table row: the text and blanks up to the inner width.
std::string OneCell(const std::string& text, std::size_t inner) {
    // The text must not be longer than inner, as the subtraction is unsigned and would wrap.
    // Lengths are bytes, so this suits ASCII texts only.
    return "|" + text + std::string(inner - text.size(), ' ') + "|\n";
}

// Compares each part of the report separately before the whole, so that a failure points to the
// section at fault.
TEST(ReportText, GoldenReportOfTheFixture) {
    const auto options = fixture::Options();
    std::vector<int> codes;
    // The callback collects the progress codes in the order the builder reports them; they are
    // checked at the end.
    const TReportTexts texts =
        BuildBugReport(*options, fixture::Input(), [&](int code) { codes.push_back(code); });

    const std::string general = CrLf(
        "TelvanLog 7.0\n"
        "\n"
        "Application:\n" + Dashes(29) + "\n"
        "  1.3 Version Number: 2.1.0.7\n"
        "\n"
        "Exception:\n" + Dashes(94) + "\n"
        "  2.2 Address: 000055555555A0C4\n"
        "  2.5 Type   : EAccessViolation\n"
        "  2.6 Message: Access violation at address 000055555555A0C4. Read of address 0000000000000010.\n"
        "  2.7 ID     : 3F1A0000-B2C4D5E6\n"
        "  2.8 Count  : 1\n"
        "  2.9 Status : New\n"
        "\n"
        "User:\n" + Dashes(55) + "\n"
        "  3.3 Email     : eng@example.invalid\n"
        "  3.5 Privileges: cap_net_raw                     - ON\n"
        "                  cap_sys_nice                    - OFF\n"
        "                  .\n"
        "\n"
        "Computer:\n" + Dashes(15) + "\n"
        "  5.1 Name: PC1\n"
        // The blank line before the dropped sections 6 and 7 stays.
        "\n");
    EXPECT_EQ(texts.GeneralSectionText, general);

    // The columns are 16, 9, 16, 9, 16 and 6 wide, 72 together. Five bars between them make 77,
    // and the two outer bars give the 79 of the table's rules.
    const std::string inner = Dashes(77);
    // A column is as wide as its longest cell or heading: "span_threads.cpp" sets the 16 of Unit,
    // "120[3]" the 6 of Line. A thread's header runs across all columns, and an empty row stands
    // before each thread after the first.
    const std::string stack = CrLf(
        "Call Stack Information:\n" + Dashes(79) + "\n"
        "|Address         |Module   |Unit            |Class    |Procedure/Method|Line  |\n" + Dashes(79) + "\n" +
        OneCell("*Exception Thread: ID=100; Priority=0; Class=; [Main]", 77) +
        "|" + inner + "|\n"
        "|000055555555A0C4|tarvel   |span_calc.cpp   |TSpanCalc|Compute         |120[3]|\n"
        "|0000555555559F10|tarvel   |span_main.cpp   |         |main            |42[1] |\n"
        "|" + inner + "|\n" +
        OneCell("", 77) +
        OneCell("Running Thread: ID=200; Priority=5; Class= (worker)", 77) +
        "|" + inner + "|\n"
        "|00007FFFF7A1B2C3|libc.so.6|                |         |clone           |      |\n"
        "|" + inner + "|\n" +
        OneCell("Calling Thread: ID=200; Priority=??; Class=", 77) +
        "|" + inner + "|\n"
        "|000055555555B000|tarvel   |span_threads.cpp|TWorker  |Start           |77[0] |\n" + Dashes(79) + "\n"
        "\n");
    // Seven columns of 16, 9, 20, 7, 7, 19 and 21 make 99, and with eight bars 107.
    const std::string modules = CrLf(
        "Modules Information:\n" + Dashes(107) + "\n"
        "|Handle          |Name     |Description         |Version|Size   |Modified           |Path                 |\n" +
        Dashes(107) + "\n"
        "|0000555555554000|tarvel   |Tarvel              |2.1.0.7|1234567|2024-01-31 23:59:59|/opt/tarvel/bin      |\n"
        "|00007FFFF7800000|libc.so.6|GNU C Library ? core|2.36   |1922136|2023-10-01 12:00:00|/lib/x86_64-linux-gnu|\n" +
        Dashes(107) + "\n"
        "\n");
    const std::string processes = CrLf(
        "Processes Information:\n" + Dashes(75) + "\n"
        "|ID  |Name  |Description|Version|Memory  |Priority|Threads|Path           |\n" + Dashes(75) + "\n"
        "|4242|tarvel|Tarvel     |2.1.0.7|52428800|Normal  |??     |/opt/tarvel/bin|\n" + Dashes(75) + "\n"
        "\n");
    EXPECT_EQ(texts.StackAndListsText, stack + modules + processes);

    // An unknown register is padded to the 16 places of a 64-bit value in hex, so the second
    // column stays in line. A row is 5 + 16 + 3 + 5 + 16 = 45 characters, the length of the rule.
    const std::string q = "????            ";
    const std::string cpu = CrLf(
        "Registers:\n" + Dashes(45) + "\n"
        "RAX: " + q + "   RDI: " + q + "\n"
        "RBX: " + q + "   RSI: " + q + "\n"
        "RCX: " + q + "   RSP: " + q + "\n"
        "RDX: " + q + "   RIP: " + q + "\n"
        "R8:  " + q + "   R9:  " + q + "\n"
        "R10: " + q + "   R11: " + q + "\n"
        "R12: " + q + "   R13: " + q + "\n"
        "R14: " + q + "   R15: " + q + "\n"
        "EFL: " + q + "\n"
        "\n"
        "Stack:                               Memory Dump:\n" + Dashes(34) + "   " + Dashes(83) + "\n");
    EXPECT_EQ(texts.CpuSectionText, cpu);

    const std::string assembler = CrLf("Assembler Information:\n" + Dashes(57) + "\n" +
                                       "000055555555A0C4  mov     eax, [rdi+$10]  ; <-- EXCEPTION\n" + "\n");
    // The general part already ends with a blank line, and one more break is put after it. The
    // assembler part comes before the registers, although both are also built as texts of their
    // own.
    EXPECT_EQ(texts.ReportText, general + "\r\n" + stack + modules + processes + assembler + cpu);
    EXPECT_EQ(texts.ReportTextToSend, texts.ReportText);
    EXPECT_EQ(texts.ReportIntroText,
              "An error has occurred during program execution.\r\nPlease read the following information for "
              "further details.\r\n\r\n");
    EXPECT_EQ(texts.CurrentExceptionType, "EAccessViolation");
    EXPECT_EQ(texts.CurrentExceptionMessage, fixture::kMessage);
    // Guards the indexing below. Only the first five codes and the last are fixed, so codes in
    // between may change without breaking the test.
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(codes[0], 7021);
    EXPECT_EQ(codes[1], 7022);
    EXPECT_EQ(codes[2], 702200);
    EXPECT_EQ(codes[3], 702233);
    EXPECT_EQ(codes[4], 7027);
    EXPECT_EQ(codes.back(), 7040);
}

// With all log flags cleared the headings stay, each with a rule of its own length (20, 22, 22 and
// 10) and no table or rows below.
TEST(ReportText, ClearedSectionFlagsLeaveHeadingsOnly) {
    const auto options = fixture::Options();
    options->SetLogFlags(0);
    const TReportTexts texts = BuildBugReport(*options, fixture::Input());
    const std::string tail = "Modules Information:\r\n" + Dashes(20) + "\r\n\r\n" + "Processes Information:\r\n" +
                             Dashes(22) + "\r\n\r\n" + "Assembler Information:\r\n" + Dashes(22) + "\r\n\r\n" +
                             "Registers:\r\n" + Dashes(10) + "\r\n\r\n";
    // Without this check a shorter report would wrap the start position below, and substr would
    // throw instead of giving a readable failure.
    ASSERT_GE(texts.ReportText.size(), tail.size());
    EXPECT_EQ(texts.ReportText.substr(texts.ReportText.size() - tail.size()), tail);
    // The heading of the assembler part stands in the whole report, but its own section text stays
    // empty.
    EXPECT_TRUE(texts.AssemblerSectionText.empty());
}

// Choosing fields does not renumber them: the two items left are still 2.7 and 4.1. Both lines
// happen to be 27 characters long, hence the equal rules.
TEST(ReportText, HiddenSectionsWebProgramsAndMaskedCells) {
    const auto options = fixture::Options();
    tracing::TReportFields fields;
    fields.set(12);        // only the bug identifier ...
    fields.set(21);        // ... and the form class
    options->SetReportFields(fields);
    TReportInput in = fixture::Input();
    in.System.FormClass = "TMainForm";
    TReportTexts texts = BuildBugReport(*options, in);
    EXPECT_EQ(texts.GeneralSectionText,
              "TelvanLog 7.0\r\n\r\nException:\r\n" + Dashes(27) + "\r\n  2.7 ID: 3F1A0000-B2C4D5E6\r\n\r\n" +
                  "Active Controls:\r\n" + Dashes(27) + "\r\n  4.1 Form Class: TMainForm\r\n\r\n");
    // The form class is still among the chosen fields, yet the Active Controls section goes away
    // for a web or console program.
    in.WebOrConsoleProgram = true;
    texts = BuildBugReport(*options, in);
    EXPECT_EQ(texts.GeneralSectionText,
              "TelvanLog 7.0\r\n\r\nException:\r\n" + Dashes(27) + "\r\n  2.7 ID: 3F1A0000-B2C4D5E6\r\n\r\n");
}

TEST(ReportText, LongThreadCaptionIsCutAtTheInnerWidth) {
    const auto options = fixture::Options();
    TReportInput in = fixture::Input();
    // With only the first entry left, the columns shrink to that entry and the headings: the
    // module column from 9 to 6, the unit column from 16 to 13.
    in.Stack.resize(1);
    in.Stack[0].ThreadName = std::string(200, 'n');
    const TReportTexts texts = BuildBugReport(*options, in);
    // This start is 55 characters long, so 16 of the 200 letters fit into the inner width of 71.
    // The closing bracket of the name is cut off with the rest.
    const std::string caption = "*Exception Thread: ID=100; Priority=0; Class=; [Main] (";
    // One entry: widths 16 + 6 + 13 + 9 + 16 + 6 = 66, inner width 66 + 5.
    const std::string row = "|" + caption + std::string(71 - caption.size(), 'n') + "|\r\n";
    EXPECT_NE(texts.StackAndListsText.find(row), std::string::npos) << texts.StackAndListsText;
}

TEST(ReportText, CpuSectionWithContextAndMemory) {
    const auto options = fixture::Options();
    TReportInput in = fixture::Input();
    TCpuContext context;
    // Each register gets one hex digit repeated, so a swapped register shows at once. The
    // remainder keeps the factor between 1 and 15; sixteen times the constant would not fit into
    // 64 bits. From index 15 on the digits start again at 1, which is why EFL shows 2.
    for (int r = 0; r < kRegisterCount; ++r) context.Registers[static_cast<std::size_t>(r)] = 0x1111111111111111ull * (r % 15 + 1);
    in.Context = context;
    // Set apart from the registers: the stack column starts at this address and not at the
    // repeated digits in RSP.
    in.StackPointer = 0x00007FFFFFFFE000ull;
    in.ExceptionAddress = 0x0000555555550000ull;
    // Every byte of this memory is the low byte of its own address, so the expected contents can
    // be read off the addresses.
    in.ReadMemory = [](std::uint64_t address, void* out, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((address + i) & 0xFF);
        return true;
    };
    const std::string cpu = BuildCpuSection(*options, in);
    const std::size_t registers = cpu.find("RAX: ");
    ASSERT_NE(registers, std::string::npos);
    // 45 characters of the row and its CR LF.
    EXPECT_EQ(cpu.substr(registers, 47), "RAX: 1111111111111111   RDI: 2222222222222222\r\n");
    EXPECT_NE(cpu.find("R8:  9999999999999999   R9:  AAAAAAAAAAAAAAAA\r\n"), std::string::npos);
    EXPECT_NE(cpu.find("EFL: 2222222222222222\r\n"), std::string::npos);
    // Stack slot 1 sits at SP + 8 and holds the little-endian bytes 08..0F; dump line 1 starts 16 bytes on.
    const std::string line1 =
        "00007FFFFFFFE008: 0F0E0D0C0B0A0908   0000555555550010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  "
        "................\r\n";
    EXPECT_NE(cpu.find(line1), std::string::npos) << cpu;
    const std::string line7 =
        "00007FFFFFFFE038: 3F3E3D3C3B3A3938   0000555555550070: 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F  "
        "pqrstuvwxyz{|}~.\r\n";
    EXPECT_NE(cpu.find(line7), std::string::npos);
    // The stack side has 16 + 2 + 16 = 34 characters and the dump side 16 + 2 + 47 + 2 + 16 = 83;
    // with three blanks between and CR LF that is 122.
    EXPECT_EQ(line1.size(), 122u);
    // Sixteen dump lines after the rule.
    const std::size_t rule = cpu.find(Dashes(34) + "   " + Dashes(83) + "\r\n");
    ASSERT_NE(rule, std::string::npos);
    // Also proves that nothing follows the dump, as the rest of the text is exactly 16 lines of
    // 122.
    EXPECT_EQ(cpu.size() - (rule + 34 + 3 + 83 + 2), 16u * 122u);
}

// Each side of the stack and dump lines stands alone where the other cannot be read: a fault at an address
// that cannot be read (a call through null) still shows the words at the stack pointer, and a stack that
// cannot be read still shows the dump, in its own column.
TEST(ReportText, CpuSectionShowsWhatCanBeReadOfTheStackAndTheDump) {
    const auto options = fixture::Options();
    // The end of the range is exclusive. lines is the number of rows expected after the rule.
    struct Case {
        const char* name;
        std::uint64_t readableFrom, readableTo;  // the one readable range
        std::size_t lines;
        std::string firstLine;
    };
    const std::string dumpRow = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................";
    // In the first case the fault address 0 is outside the range, so the rows hold the stack side
    // alone. In the second the range has 18 hex = 24 bytes, three words, and the rows end where
    // neither side can be read. In the third the 34 places of the stack side stay blank, so the
    // dump keeps its column.
    for (const Case& c : {
             Case{"fault at null", 0x7FFFFFFFE000ull, 0x7FFFFFFFF000ull, 16,
                  "00007FFFFFFFE000: 0706050403020100"},
             Case{"stack ends after three words", 0x7FFFFFFFE000ull, 0x7FFFFFFFE018ull, 3,
                  "00007FFFFFFFE000: 0706050403020100"},
             Case{"stack unreadable", 0x555555550000ull, 0x555555551000ull, 16,
                  std::string(34, ' ') + "   0000555555550000: " + dumpRow},
         }) {
        SCOPED_TRACE(c.name);
        TReportInput in = fixture::Input();
        TCpuContext context;
        in.Context = context;
        in.StackPointer = 0x00007FFFFFFFE000ull;
        // The case's name picks the fault address, so renaming the last case means changing this
        // line too. It is compared as a std::string because == on char pointers would compare
        // addresses.
        in.ExceptionAddress = std::string(c.name) == "stack unreadable" ? 0x0000555555550000ull : 0;
        in.ReadMemory = [&c](std::uint64_t address, void* out, std::size_t size) {
            // A read succeeds only if it lies wholly in the range. With the end at E018 the word
            // at E010 can be read and the one at E018 cannot.
            if (address < c.readableFrom || address + size > c.readableTo) return false;
            auto* bytes = static_cast<std::uint8_t*>(out);
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((address + i) & 0xFF);
            return true;
        };
        const std::string cpu = BuildCpuSection(*options, in);
        const std::string rule = Dashes(34) + "   " + Dashes(83) + "\r\n";
        const std::size_t at = cpu.find(rule);
        ASSERT_NE(at, std::string::npos) << cpu;
        const std::string rows = cpu.substr(at + rule.size());
        std::size_t count = 0;
        // Counts the line ends; the step of 2 goes past the CR LF just found.
        for (std::size_t p = rows.find("\r\n"); p != std::string::npos; p = rows.find("\r\n", p + 2)) ++count;
        EXPECT_EQ(count, c.lines) << rows;
        // Compares the whole first row, so blanks left after a stack word without a dump would
        // fail as well.
        EXPECT_EQ(rows.substr(0, rows.find("\r\n")), c.firstLine) << rows;
    }
}

}  // namespace
}  // namespace reporting
