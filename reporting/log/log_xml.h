// The XML form of the report log: each stored report is parsed back out of its
// text and written as a Log element with its general fields, call stacks,
// modules, processes, assembler listing and CPU state. The document is pure
// ASCII: characters outside it are written as numeric character references.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

class TXMLItem {
public:
    explicit TXMLItem(std::string name, TXMLItem* parent = nullptr) : Name(std::move(name)), Parent(parent) {}

    void AddAttribute(std::string_view name, std::string_view value);
    TXMLItem& AddChild(std::string name);
    // The element and its children, every line ended by CR LF, children
    // indented by two more blanks.
    std::string GetXml() const;

    std::string Name;
    std::string Attributes;
    std::string Indent;
    std::vector<std::unique_ptr<TXMLItem>> Items;
    TXMLItem* Parent = nullptr;

private:
    void Write(std::string& out, const std::string& indent) const;
};

// Attribute text: '"', '&', "'", "<", ">", the control characters and every
// character from 127 on as "&#NNN;" (at least three digits, the code point).
// Control characters that XML 1.0 does not allow (all below 32 except tab, LF
// and CR) and malformed UTF-8 become U+FFFD, so the document stays well-formed.
std::string EscapeXmlText(std::string_view text);

// The report's parts located in a stored report text.
struct TReportParts {
    std::string General, CallStack, Modules, Processes, Assembler, Cpu, Steps;
    bool HasModules = false, HasProcesses = false, HasAssembler = false;
};
TReportParts LocateReportParts(const std::string& block, const std::string& version);

}  // namespace reporting
