// The stand-ins of the report services and the registration of the report
// and GUI services (see services.h). The stand-in report is a minimal text:
// the exception, its bug identifier and the call-stack lines of every thread;
// the stand-in log appends each report to a plain text file under a header
// line that carries the bug identifier and its count.
#include "tracing/pipeline/services.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/text.h"
#include "tracing/debuginfo/debug_source.h"
#include "tracing/modules/module_info.h"
#include "tracing/options/module_options.h"
#include "tracing/pipeline/record.h"
#include "tracing/pipeline/warnings.h"
#include "tracing/stacks/stack_walk.h"
#include "tracing/util/files.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/text_helpers.h"

namespace tracing {

namespace {

std::mutex gServicesLock;
std::unique_ptr<TReportServices> gServices;

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* kLogHeader = "===== TelvanLog report ";

// The bug identifier and count of a stand-in log header line.
bool ParseHeader(const std::string& line, std::string& bug, int& count) {
    if (line.rfind(kLogHeader, 0) != 0) return false;
    std::istringstream in(line.substr(std::string(kLogHeader).size()));
    std::string word;
    in >> bug >> word >> count;
    return word == "Count:";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    if (!WritePrivateFile(temporary, text, false)) return false;
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string StandInLogFileName(const TTelvanModuleOptions& options) { return options.LogFileName(""); }

std::string TReportServices::BuildBugReport(const TReportContext& context) {
    std::string text = "TelvanLog report\r\n";
    text += "Exception: " + context.ExceptionClass + "\r\n";
    // The exception's own message unless a custom text replaces it; the last message kept for later calls
    // belongs to an earlier exception when this one is reported.
    const std::string custom = CustomErrorText();
    text += "Message: " + SingleLineText(custom.empty() ? context.ExceptionMessage : custom) + "\r\n";
    const auto address = context.Record ? reinterpret_cast<std::uintptr_t>(context.Record->ExceptionAddress) : 0;
    text += "Address: " + HexText(address, 16) + "\r\n";
    text += std::string("Handled: ") + (context.Handled ? "yes" : "no") + "\r\n";
    text += "Bug ID: " + context.BugIdentifier + "\r\n";
    text += "Exceptions: " + std::to_string(context.ExceptionCount) + "\r\n";
    text += "\r\nCall stack:\r\n";
    const TTelvanStackList* stack = context.Record ? context.Record->CallStack : nullptr;
    const TStackLevelSet visible = context.Options ? VisibleStackEntryKinds(*context.Options) : kAllStackLevels;
    pid_t thread = -1;
    bool live = true;
    bool first = true;
    for (int i = 0; stack != nullptr && i < stack->Count(); ++i) {
        const TTelvanStackEntry* e = stack->GetEntry(i);
        if (e->ThreadId != thread || e->LiveStack != live) {
            thread = e->ThreadId;
            live = e->LiveStack;
            text += "Thread " + std::to_string(thread) + " (" + e->ThreadName + ")" +
                    (first ? " [raising]" : "") + (live ? "" : " [calling thread]") + ":\r\n";
            first = false;
        }
        if (!e->IsExceptionEntry && !(visible & StackLevelBit(e->Level))) continue;
        std::string module = e->Module ? BaseName(e->Module->FileName) : std::string();
        std::string procedure = e->ClassName.empty() ? e->ProcName : e->ClassName + "." + e->ProcName;
        text += "  " + HexText(e->Address, 16) + " " + module + " " + e->UnitName + " " + procedure + " " +
                (e->Line > 0 ? std::to_string(e->Line) : std::string("?")) +
                (e->IsExceptionEntry ? " [exception]" : "") + "\r\n";
    }
    if (const std::string note = DebugDataReportLine(); !note.empty()) text += note + "\r\n";
    return text;
}

namespace {

// The stand-in report's sections are its first block and plain lines after it: a further section goes
// after the first block (and the sections added before), its caption ruled as wide as it is.
std::string InsertAfterFirstBlock(const std::string& report, const std::string& title,
                                  const std::vector<std::string>& lines) {
    std::string section = title + ":\r\n" + std::string(plat::Utf8Length(title) + 1, '-') + "\r\n";
    for (const std::string& line : lines) section += line + "\r\n";
    std::string out = report;
    const auto end = out.find("\r\n\r\n");
    if (end == std::string::npos)
        out += "\r\n" + section;
    else
        out.insert(end + 4, section + "\r\n");
    return out;
}

}  // namespace

std::string TReportServices::AddFieldsSection(const TReportContext&, const std::string& reportText,
                                              const std::string& title, const std::vector<std::string>& lines) {
    return lines.empty() ? reportText : InsertAfterFirstBlock(reportText, title, lines);
}

std::string TReportServices::AddTextSection(const TReportContext&, const std::string& reportText,
                                            const std::string& title, const std::string& text) {
    return text.empty() ? reportText : InsertAfterFirstBlock(reportText, title, {text});
}

bool TReportServices::CheckDuplicate(const TReportContext& context, bool count) {
    if (context.Options == nullptr || !(context.Options->LogFlags() & log_flags::kNoDuplicates)) return false;
    const std::string path = StandInLogFileName(*context.Options);
    const std::string text = ReadFile(path);
    if (text.empty()) return false;
    std::string out;
    bool found = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::string bug;
        int n = 0;
        if (!found && ParseHeader(line, bug, n) && bug == context.BugIdentifier) {
            found = true;
            if (count) line = kLogHeader + bug + " Count: " + std::to_string(n + 1);
        }
        out += line + "\n";
    }
    if (found && count && !WriteFile(path, out)) ReportLibraryWarning(eeLogError, "The report log cannot be written");
    return found;
}

bool TReportServices::SaveToLog(const TReportContext& context, const std::string& reportText) {
    if (context.Options == nullptr) return false;
    const std::string path = StandInLogFileName(*context.Options);
    // The log holds the reports' texts: private to the user, as every file the library writes for a report.
    return WritePrivateFile(path, kLogHeader + context.BugIdentifier + " Count: 1\n" + reportText + "\n", true);
}

std::optional<TDialogResult> TReportServices::ShowExceptionDialog(const TReportContext&, bool) {
    // No dialogs until the report library registers its own.
    return std::nullopt;
}

bool TReportServices::DialogVisible() { return false; }

TDialogResult TReportServices::AskReproduceSteps(const TReportContext&) { return {}; }

bool TReportServices::IsWebProgram() { return false; }

bool TReportServices::SendWebErrorPage(const TReportContext&, const std::string&) { return false; }
void TReportServices::CaptureScreenshot(const TReportContext&) {}
void TReportServices::SaveScreenshot(const TReportContext&) {}
void TReportServices::ReleaseScreenshot() {}

bool TReportServices::SendBugReport(const TReportContext&) {
    ReportLibraryWarning(eeNone, "No delivery is available");
    return false;
}

std::string TReportServices::NewestLoggedVersion(const TReportContext&) { return ""; }

void TReportServices::DeleteLog(const TReportContext& context) {
    if (context.Options != nullptr) std::remove(StandInLogFileName(*context.Options).c_str());
}

TReportServices& ReportServices() {
    std::lock_guard<std::mutex> lock(gServicesLock);
    if (!gServices) gServices = std::make_unique<TReportServices>();
    return *gServices;
}

void SetReportServices(std::unique_ptr<TReportServices> services) {
    std::lock_guard<std::mutex> lock(gServicesLock);
    gServices = std::move(services);
}

}  // namespace tracing
