// The XML form of the log, read back by real XML parsers (xmllint and
// Python's xml.etree): every value of a report survives log → XML → parse.
#include "reporting/log/log_xml.h"

#include "reporting/log/log_file.h"
#include "reporting/tests/report/report_fixture.h"
#include "tools/testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace reporting {
namespace {

// JSON text of a string as Python's json.dumps(ensure_ascii=False) writes it.
std::string Json(std::string_view text) {
    // Bytes from 0x80 up are copied as they stand, so UTF-8 text such as é stays readable, as
    // ensure_ascii=False leaves it.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where char is signed: the UTF-8 bytes of é would be negative there,
            // hence below 32, and would be escaped by mistake.
            if (static_cast<unsigned char>(c) < 32) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// Element path → attribute text, as the oracle prints them.
std::map<std::string, std::string> ParseWithPython(const std::string& file) {
    const kvtest::ProcessResult r = kvtest::RunOracle("report_xml.py", {file});
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The caller stops on an empty map instead.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> elements;
    std::size_t start = 0;
    while (start < r.out.size()) {
        const std::size_t end = r.out.find('\n', start);
        // On a last line without a line feed, end is npos; substr then cuts the huge count down to
        // the rest of the text, and the break below ends the loop.
        const std::string line = r.out.substr(start, end - start);
        const std::size_t blank = line.find(' ');
        // The split is at the first blank, so blanks inside attribute values are kept: Doc/Log[0]
        // Version="7.0" gives the key Doc/Log[0] and the text Version="7.0". An element without
        // attributes maps to an empty string.
        elements[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return elements;
}

void ExpectXmllintAccepts(const std::string& file) {
    if (!kvtest::HaveOracle(kvtest::ProgramAvailable("xmllint"), "the program xmllint")) return;
    // With --noout xmllint parses the file without printing it back, so the exit code tells
    // whether the document is well formed.
    const kvtest::ProcessResult r = kvtest::RunProcess({"xmllint", "--noout", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LogXml, EscapesAsNumericReferencesAndKeepsTheDocumentWellFormed) {
    // Codes are padded to three digits, so & (38) becomes &#038;. Line breaks and tabs have to be
    // references too: a parser turns literal ones in an attribute value into blanks.
    EXPECT_EQ(EscapeXmlText("a&b<c>\"d'\r\n\t"), "a&#038;b&#060;c&#062;&#034;d&#039;&#013;&#010;&#009;");
    // One reference stands for a whole code point, not for a byte: the two UTF-8 bytes of é give
    // U+00E9, which is 233.
    EXPECT_EQ(EscapeXmlText("é"), "&#233;");
    EXPECT_EQ(EscapeXmlText("Ж€"), "&#1046;&#8364;");
    // The length 5 is given because the null inside the literal would otherwise end the string
    // after y. XML 1.0 forbids both control characters even as references, so each becomes U+FFFD,
    // which is 65533.
    EXPECT_EQ(EscapeXmlText(std::string("x\x01y\x00z", 5)), "x&#65533;y&#65533;z");
    EXPECT_EQ(EscapeXmlText("\x7F"), "&#127;");

    TXMLItem root("Root");
    root.AddAttribute("A", "1");
    // AddChild hands back the new child, so B lands on Child and not on Root.
    root.AddChild("Child").AddAttribute("B", "2");
    root.AddChild("Empty");
    EXPECT_EQ(root.GetXml(), "<Root A=\"1\">\r\n  <Child B=\"2\"/>\r\n  <Empty/>\r\n</Root>\r\n");

    // The root of a log without reports keeps separate opening and closing tags, unlike the
    // childless Empty item above.
    TLogFile empty;
    EXPECT_EQ(empty.XmlDocument(), "<Doc>\r\n</Doc>\r\n");
}

TEST(LogXml, EveryValueOfThreeReportsSurvivesTheRoundTrip) {
    KV_REQUIRE_PYTHON_MODULE("xml.etree.ElementTree");
    const auto options = fixture::Options();
    TLogFile log;
    std::vector<TReportInput> inputs;
    for (int i = 0; i < 3; ++i) {
        TReportInput in = fixture::Input();
        in.BugId = "ID-" + std::to_string(i);
        // The middle report alone gets a message of several lines, register values and readable
        // memory. Its neighbours cover the unknown values and would show if data slipped from one
        // report into another.
        if (i == 1) {
            in.System.ExceptionMessage = "Line one: first.\r\n\r\nLine & three é Ж";
            TCpuContext context;
            // Register r holds the byte r + 1 eight times, so a value printed under the wrong name
            // shows at once: the first is 0101010101010101, the seventeenth 1111111111111111.
            for (int r = 0; r < kRegisterCount; ++r) context.Registers[static_cast<std::size_t>(r)] = 0x0101010101010101ull * (r + 1);
            in.Context = context;
            // Every read succeeds and gives each byte the low 8 bits of its own address, so the
            // expected stack and dump lines can be worked out from the addresses alone.
            in.ReadMemory = [](std::uint64_t address, void* out, std::size_t size) {
                auto* bytes = static_cast<std::uint8_t*>(out);
                for (std::size_t b = 0; b < size; ++b) bytes[b] = static_cast<std::uint8_t>(address + b);
                return true;
            };
            in.StackPointer = 0x7FFC00001000ull;
        }
        // The input is kept so that the parsed XML can be compared with what went in, not with the
        // report text.
        inputs.push_back(in);
        log.AddReport(BuildBugReport(*options, in).ReportText, 10);
    }
    // Through the file: save, load, write the XML.
    kvtest::TempDir dir;
    TLogFile stored(dir.File("span.vnf"), false);
    // Assigning the reports directly passes by AddReport and its limit; the file then holds
    // exactly the three texts built above.
    stored.Reports = log.Reports;
    stored.Save();
    TLogFile loaded(dir.File("span.vnf"), true);
    ASSERT_EQ(loaded.ReportCount(), 3);
    const std::string xmlFile = dir.File("span.xml");
    loaded.SaveToXmlFile(xmlFile);
    ExpectXmllintAccepts(xmlFile);
    auto e = ParseWithPython(xmlFile);
    // Stops here if nothing was parsed; otherwise each lookup below would fail with the same
    // cause.
    ASSERT_FALSE(e.empty());

    for (int i = 0; i < 3; ++i) {
        const TReportInput& in = inputs[static_cast<std::size_t>(i)];
        // The number in brackets is the zero-based position among all children of the parent,
        // whatever their names. That is why the sections of a report run General[0], CallStack[1],
        // Modules[2] up to CPU[5].
        const std::string log = "Doc/Log[" + std::to_string(i) + "]";
        EXPECT_EQ(e[log], "Version=" + Json("7.0"));
        const std::string general = log + "/General[0]";
        // Group and line are positions in the XML, while id is the number in the report: position
        // 0 of group 1 is field 2.2, and 2.5 follows at position 1.
        auto line = [&](int group, int index, const std::string& id, const std::string& label,
                        const std::string& value) {
            const std::string path =
                general + "/Group[" + std::to_string(group) + "]/Line[" + std::to_string(index) + "]";
            EXPECT_EQ(e[path], "ID=" + Json(id) + " Label=" + Json(label) + " Value=" + Json(value)) << path;
        };
        EXPECT_EQ(e[general + "/Group[0]"], "ID=\"1\" Label=\"Application\"");
        line(0, 0, "1.3", "Version Number", in.ProgramVersion);
        EXPECT_EQ(e[general + "/Group[1]"], "ID=\"2\" Label=\"Exception\"");
        line(1, 0, "2.2", "Address", "000055555555A0C4");
        line(1, 1, "2.5", "Type", in.System.ExceptionType);
        line(1, 2, "2.6", "Message", in.System.ExceptionMessage);
        line(1, 3, "2.7", "ID", in.BugId);
        line(1, 4, "2.8", "Count", "1");
        line(1, 5, "2.9", "Status", "New");
        line(2, 0, "3.3", "Email", in.UserEmail);
        line(2, 1, "3.5", "Privileges", in.System.Privileges);
        // Group 3 holds section 5, as the report has no section 4 and positions are not left open
        // for it.
        line(3, 0, "5.1", "Name", in.System.ComputerName);

        const std::string stack = log + "/CallStack[1]";
        EXPECT_EQ(e[stack + "/ExceptionThread[0]"],
                  "ID=\"100\" Priority=\"0\" Class=\"\" MainThread=\"True\"");
        EXPECT_EQ(e[stack + "/ExceptionThread[0]/Line[0]"],
                  "Address=\"000055555555A0C4\" Module=\"tarvel\" Unit=\"span_calc.cpp\" Class=\"TSpanCalc\" "
                  "Procedure=\"Compute\" Number=\"120\" Offset=\"3\"");
        EXPECT_EQ(e[stack + "/ExceptionThread[0]/Line[1]"],
                  "Address=\"0000555555559F10\" Module=\"tarvel\" Unit=\"span_main.cpp\" Class=\"\" "
                  "Procedure=\"main\" Number=\"42\" Offset=\"1\"");
        // The thread name is taken off the last part of the caption.
        EXPECT_EQ(e[stack + "/RunningThread[1]"],
                  "ID=\"200\" Priority=\"5\" Class=\"\" MainThread=\"False\" Name=\"worker\"");
        EXPECT_EQ(e[stack + "/RunningThread[1]/Line[0]"],
                  "Address=\"00007FFFF7A1B2C3\" Module=\"libc.so.6\" Unit=\"\" Class=\"\" Procedure=\"clone\" "
                  "Number=\"\" Offset=\"\"");
        // The calling thread is a child of the running thread and comes after its Line[0], hence
        // position 1.
        EXPECT_EQ(e[stack + "/RunningThread[1]/CallingThread[1]"],
                  "ID=\"200\" Priority=\"??\" Class=\"\" MainThread=\"False\"");
        EXPECT_EQ(e[stack + "/RunningThread[1]/CallingThread[1]/Line[0]"],
                  "Address=\"000055555555B000\" Module=\"tarvel\" Unit=\"span_threads.cpp\" Class=\"TWorker\" "
                  "Procedure=\"Start\" Number=\"77\" Offset=\"0\"");

        EXPECT_EQ(e[log + "/Modules[2]/Module[1]"],
                  "Handle=\"00007FFFF7800000\" Name=\"libc.so.6\" Description=\"GNU C Library ? core\" "
                  "Version=\"2.36\" Size=\"1922136\" Modified=\"2023-10-01 12:00:00\" Path=\"/lib/x86_64-linux-gnu\"");
        EXPECT_EQ(e[log + "/Processes[3]/Process[0]"],
                  "ID=\"4242\" Name=\"tarvel\" Description=\"Tarvel\" Version=\"2.1.0.7\" Memory=\"52428800\" "
                  "Priority=\"Normal\" Threads=\"??\" Path=\"/opt/tarvel/bin\"");
        EXPECT_EQ(e[log + "/Assembler[4]/Line[0]"],
                  "Address=\"000055555555A0C4\" Command=\"mov     eax, [rdi+$10]\" Comment=\" <-- EXCEPTION\"");
    }
    // Unknown registers are left out; known ones are all there.
    EXPECT_EQ(e["Doc/Log[0]/CPU[5]/Registers[0]"], "");
    // count looks without inserting, whereas e[...] would add an empty entry for a missing path.
    EXPECT_EQ(e.count("Doc/Log[0]/CPU[5]/Stack[1]/Line[0]"), 0u);
    // The names appear in the order of the Registers array, so RDI is the second entry and EFL the
    // seventeenth.
    EXPECT_EQ(e["Doc/Log[1]/CPU[5]/Registers[0]"],
              "RAX=\"0101010101010101\" RDI=\"0202020202020202\" RBX=\"0303030303030303\" "
              "RSI=\"0404040404040404\" RCX=\"0505050505050505\" RSP=\"0606060606060606\" "
              "RDX=\"0707070707070707\" RIP=\"0808080808080808\" R8=\"0909090909090909\" "
              "R9=\"0A0A0A0A0A0A0A0A\" R10=\"0B0B0B0B0B0B0B0B\" R11=\"0C0C0C0C0C0C0C0C\" "
              "R12=\"0D0D0D0D0D0D0D0D\" R13=\"0E0E0E0E0E0E0E0E\" R14=\"0F0F0F0F0F0F0F0F\" "
              "R15=\"1010101010101010\" EFL=\"1111111111111111\"");
    EXPECT_EQ(e["Doc/Log[1]/CPU[5]/Stack[1]/Line[2]"], "Address=\"00007FFC00001010\" Value=\"1716151413121110\"");
    // Dump lines hold 16 bytes and start at the exception address: 0x55555555A0C4 + 15 * 16 =
    // 0x55555555A1B4. Bytes B4 to C3 lie outside ASCII and show as full stops.
    EXPECT_EQ(e["Doc/Log[1]/CPU[5]/MemoryDump[2]/Line[15]"],
              "Address=\"000055555555A1B4\" Bytes=\"B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 C3\" "
              "Chars=\"................\"");
    // The stack listing ends after 16 lines, 0 to 15, although the memory reader would go on.
    EXPECT_EQ(e.count("Doc/Log[1]/CPU[5]/Stack[1]/Line[16]"), 0u);
}

TEST(LogXml, HeadingOnlySectionsGiveEmptyElements) {
    const auto options = fixture::Options();
    options->SetLogFlags(0);
    TLogFile log;
    log.AddReport(BuildBugReport(*options, fixture::Input()).ReportText, 10);
    const std::string xml = log.XmlDocument();
    // The expected text runs to the end of the document, so no section may follow Assembler.
    EXPECT_NE(xml.find("    <Modules/>\r\n    <Processes/>\r\n    <Assembler/>\r\n  </Log>\r\n</Doc>\r\n"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("<CPU"), std::string::npos);
}

}  // namespace
}  // namespace reporting

#include "tracing/util/codecs.h"

namespace reporting {
namespace {

// Enciphers as the library data block stores hidden names: CBC from an
// all-0xFF block, a short tail XORed with the enciphered chaining block.
std::string HiddenName(const std::string& name) {
    std::string data = name;
    std::uint8_t chain[8];
    std::memset(chain, 0xFF, 8);
    std::size_t i = 0;
    // Each whole block is XORed with the previous cipher block before it is enciphered. The 9
    // letters of span_calc make one block and a tail of one byte.
    for (; i + 8 <= data.size(); i += 8) {
        std::uint8_t block[8];
        for (int k = 0; k < 8; ++k) block[k] = static_cast<std::uint8_t>(data[i + k]) ^ chain[k];
        tracing::EncipherBlock(block, chain);
        std::memcpy(&data[i], chain, 8);
    }
    // The tail is masked rather than padded, so the length stays that of the name. A name under 8
    // bytes is masked with the enciphered 0xFF block.
    if (i < data.size()) {
        std::uint8_t mask[8];
        tracing::EncipherBlock(chain, mask);
        for (std::size_t k = i; k < data.size(); ++k) data[k] = static_cast<char>(data[k] ^ mask[k - i]);
    }
    // Cipher bytes can have any value; Base64 keeps them printable in a text report.
    return tracing::Base64EncodeText(data);
}

TEST(LogXml, HiddenNamesAreShownWithThePassword) {
    // The key must be set before HiddenName runs, because EncipherBlock takes no key of its own
    // and works with the one in force.
    tracing::SetCipherKeyFromText("pw");
    const auto options = fixture::Options();
    TReportInput in = fixture::Input();
    in.Stack.resize(1);
    // The name is hidden without its extension; the mark ?c brings it back as span_calc.cpp.
    in.Stack[0].UnitName = "?c" + HiddenName("span_calc");
    in.Stack[0].ClassName = "";
    // Class and procedure are hidden as one name. Once readable it is split at the full stop, and
    // the @ is shown as an underscore.
    in.Stack[0].ProcName = "?" + HiddenName("TSpanCalc.@Compute");
    TLogFile log;
    log.AddReport(BuildBugReport(*options, in).ReportText, 10);
    const std::string hidden = log.ReportXml(0);
    EXPECT_NE(hidden.find("Unit=\"?c"), std::string::npos);
    // The report text is unchanged; ReportXml reads the password on each call, so the same report
    // now shows its names.
    log.Password = "pw";
    const std::string shown = log.ReportXml(0);
    EXPECT_NE(shown.find("Unit=\"span_calc.cpp\" Class=\"TSpanCalc\" Procedure=\"_Compute\""), std::string::npos)
        << shown;
    // A wrong key gives characters outside names: the cells stay as they are.
    tracing::SetCipherKeyFromText("other");
    EXPECT_NE(log.ReportXml(0).find("Unit=\"?c"), std::string::npos);
}

TEST(ReportText, UnreadableExceptionAddressKeepsTheAssemblerHeading) {
    const auto options = fixture::Options();
    TReportInput in = fixture::Input();
    // The callback leaves both strings empty, which stands for code that could not be read at the
    // address.
    in.BuildAssembler = [](std::string&, std::string&) {};
    const TReportTexts texts = BuildBugReport(*options, in);
    // The heading is 22 characters long and so is its underline.
    EXPECT_EQ(texts.AssemblerSectionCaption, "Assembler Information:\r\n" + std::string(22, '-'));
    TLogFile log;
    log.AddReport(texts.ReportText, 10);
    const std::string xml = log.ReportXml(0);
    EXPECT_NE(xml.find("<Assembler/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Registers/>"), std::string::npos);
}

}  // namespace
}  // namespace reporting
