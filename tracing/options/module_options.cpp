// Module options: defaults, setters and update nesting, Assign, the options
// stream in its current and older data versions, the shared block and the
// report log's file name.
#include "tracing/options/module_options.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>

#include "platform/base/exceptions.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "tracing/options/shared_block.h"
#include "tracing/util/variables.h"
#include "tracing/util/files.h"
#include "tracing/util/process_helpers.h"
#include "tracing/util/text_helpers.h"

namespace tracing {

// ---------------------------------------------------------------------------
// Process-wide values

namespace {

// Keeps one module's options in memory and converts them to and from a byte stream that serves
// both files and the shared block. Setters store a value and call Changed, which publishes when no
// update is open and the options belong to the library's own module. Publishing writes the stream
// behind a flag byte, and RestoreShared reads it back through LoadFromStream. Writing uses the
// current layout, while reading follows the process-wide data version, because the stream itself
// carries no version number. That version, the library handle, the current options and the
// watchdog switch are shared by every options object in the process.
std::atomic<std::uint16_t> gDataVersion{kLibraryVersion};

// Asks the dynamic linker which loaded object contains this very function and returns that
// object's load address, or null when the lookup fails.
const void* OwnModuleBase() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&OwnModuleBase), &info)) return info.dli_fbase;
    return nullptr;
}
std::atomic<const void*> gLibraryModule{nullptr};
// A separate flag is needed because null is also a handle that can be set on purpose; the pointer
// alone could not tell "not set" from "set to null".
std::atomic<bool> gLibraryModuleSet{false};

// Identifies the one object whose setters also drive the watchdog. The pointer is not owned.
std::atomic<const TTelvanModuleOptions*> gCurrentOptions{nullptr};
std::atomic<TTelvanModuleOptionsEx::WatchdogSwitch> gWatchdog{nullptr};

}  // namespace

// Decides how ReadFields interprets the next stream; SaveToStream ignores it. Set it before
// loading an older file. It applies to all options objects and stays in force until changed, for
// instance by RestoreShared.
std::uint16_t DataVersionInForce() { return gDataVersion; }
void SetDataVersionInForce(std::uint16_t version) { gDataVersion = version; }

// The address of the object containing this code serves until a handle is set.
const void* LibraryModuleHandle() {
    if (!gLibraryModuleSet) return OwnModuleBase();
    return gLibraryModule;
}

// The handle is stored before the flag, so a thread that sees the flag also sees the new handle.
// Setting null stops publishing, because Changed requires a module handle that is not null.
void SetLibraryModuleHandle(const void* handle) {
    gLibraryModule = handle;
    gLibraryModuleSet = true;
}

namespace {

// Carries the search through the C callback. One of wanted and wantedName is filled in, and an
// empty wanted selects the comparison by file name.
struct NameQuery {
    std::string wanted;      // full path, or "" when only the file name is compared
    std::string wantedName;  // file name
    std::string programPath;
    const void* found = nullptr;
};

// Called for each loaded object by dl_iterate_phdr. Returning 0 continues with the next object and
// 1 ends the search, so the first match wins.
int MatchModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* q = static_cast<NameQuery*>(data);
    // The dynamic linker reports the main program with an empty name, so the program's own path
    // stands in for it.
    std::string path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : q->programPath;
    if (path.empty()) return 0;
    // A file name matches the name the module was loaded by (libstdc++.so.6) or
    // the file that name leads to (libstdc++.so.6.0.30); a path matches resolved.
    // The path is resolved only when the name it was loaded by does not already match.
    const std::string loadedName = plat::ExtractFileName(path);
    // When the path cannot be resolved, for example because no such file exists on disk, it is
    // compared as it was reported.
    const auto resolvedPath = [&] {
        char resolved[PATH_MAX];
        return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    };
    const bool match = q->wanted.empty()
                           ? loadedName == q->wantedName || plat::ExtractFileName(resolvedPath()) == q->wantedName
                           : resolvedPath() == q->wanted;
    if (!match) return 0;
    // The module's start is its load offset plus its lowest loadable address. For a shared library
    // that lowest address is usually 0, so the offset is the start. A program linked at 0x400000
    // has offset 0, and the offset alone would give null, which means "not found". Changed
    // compares the result with an address from dladdr, so both must mean the start of the module.
    std::uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) lowest = info->dlpi_phdr[i].p_vaddr;
    if (lowest == UINTPTR_MAX) return 0;
    q->found = reinterpret_cast<const void*>(info->dlpi_addr + lowest);
    return 1;
}

}  // namespace

// A name with a slash is compared as a full path, any other as a file name. The result is null for
// an empty name or a module that is not loaded.
const void* ModuleHandleOfName(const std::string& name) {
    if (name.empty()) return nullptr;
    NameQuery q;
    q.programPath = GetProgramFileName();
    if (name.find('/') != std::string::npos) {
        char resolved[PATH_MAX];
        // Links are resolved here because MatchModule resolves the other side as well; a name that
        // cannot be resolved is used unchanged.
        q.wanted = realpath(name.c_str(), resolved) ? resolved : name;
    } else {
        q.wantedName = name;
    }
    dl_iterate_phdr(&MatchModule, &q);
    return q.found;
}

// ---------------------------------------------------------------------------
// Report fields as text

std::string ReportFieldsToText(const TReportFields& fields) {
    // Character k stands for bit k, counted from the left. std::bitset's own to_string starts with
    // the highest bit, so it cannot replace this.
    std::string text(48, '0');
    for (std::size_t k = 0; k < 48; ++k)
        if (fields[k]) text[k] = '1';
    return text;
}

// Accepts text of any length: characters after the 48th are ignored, and a character other than
// '1' reads as off.
TReportFields ReportFieldsFromText(std::string_view text) {
    TReportFields fields;
    for (std::size_t k = 0; k < 48 && k < text.size(); ++k) fields[k] = text[k] == '1';
    return fields;
}

namespace {

// Older streams stored fewer report fields; the fields added since are
// switched on by inserting runs of "1" at fixed places of the text form.
TReportFields Widen(const TReportFields& stored, const std::vector<std::pair<std::size_t, std::size_t>>& inserts) {
    // Positions count from 1. The pair {5, 2} puts two ones at bits 4 and 5, so stored bit 4 moves
    // to bit 6. A run pushes the later bits to the right, and whatever passes bit 47 is cut off.
    std::string text = ReportFieldsToText(stored);
    // Each position refers to the text as already widened by the pairs before it, so the pairs
    // must stay in ascending order.
    for (const auto& [position, length] : inserts) text.insert(position - 1, std::string(length, '1'));
    return ReportFieldsFromText(text.substr(0, 48));
}

}  // namespace

// ---------------------------------------------------------------------------
// Filters

int TTelvanExceptionsFilters::Add(const TTelvanExceptionFilter& filter) {
    // Adding can move the stored filters, so a reference obtained from Item must not be kept
    // across this call.
    items_.push_back(filter);
    owner_->Changed();
    return Count() - 1;
}

void TTelvanExceptionsFilters::Delete(int index) {
    // Checked first because erasing outside the vector is undefined; a bad index raises an error
    // and leaves the list alone.
    if (index < 0 || index >= Count()) throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.erase(items_.begin() + index);
    owner_->Changed();
}

// Removes through Delete, which calls Changed for each filter. With three filters and no update
// open that makes four calls counting the last one, so SetDefaults, Assign and LoadFromStream open
// an update first.
void TTelvanExceptionsFilters::Clear() {
    while (!items_.empty()) Delete(0);
    owner_->Changed();
}

void TTelvanExceptionsFilters::Assign(const TTelvanExceptionsFilters& source) {
    // Without this test Clear would empty the source before its filters were copied.
    if (&source == this) return;
    Clear();
    for (const auto& f : source.items_) Add(f);
}

const TTelvanExceptionFilter& TTelvanExceptionsFilters::Item(int index) const {
    if (index < 0 || index >= Count()) throw plat::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

// Shares the range check of the const version. Removing const is valid because this object is not
// const. Writing through the returned reference does not call Changed.
TTelvanExceptionFilter& TTelvanExceptionsFilters::Item(int index) {
    return const_cast<TTelvanExceptionFilter&>(static_cast<const TTelvanExceptionsFilters&>(*this).Item(index));
}

// ---------------------------------------------------------------------------
// Life cycle, setters

std::string DefaultWebPageTemplate() {
    // The first line break lies near the start, so ByteWriter::Text stores this template complete;
    // it drops a CR LF pair only where the text's first one is also its end.
    return "<html>\r\n"
           "  <head>\r\n"
           "  </head>\r\n"
           "  <body TopMargin=10 LeftMargin=10>\r\n"
           "    <table width=\"100%\" border=\"0\">\r\n"
           "      <tr>\r\n"
           "        <td nowrap>\r\n"
           "          <font face=\"Lucida Console, Courier\" size=\"2\">\r\n"
           "            <%HTML_TAG%>\r\n"
           "          </font>\r\n"
           "        </td>\r\n"
           "      </tr>\r\n"
           "    </table>\r\n"
           "  </body>\r\n"
           "</html>";
}

// The handle is looked up once, here. If the module is not loaded yet the handle is null, and
// these options are not published.
TTelvanModuleOptions::TTelvanModuleOptions(const std::string& moduleName)
    : ownerModuleName_(moduleName), ownerModuleHandle_(ModuleHandleOfName(moduleName)) {
    SetDefaults();
    updateCount_ = 0;
}

// Takes the handle as given, without a lookup. Null is accepted and has the effect that Changed
// does not publish.
TTelvanModuleOptions::TTelvanModuleOptions(const std::string& moduleName, const void* moduleHandle)
    : ownerModuleName_(moduleName), ownerModuleHandle_(moduleHandle) {
    SetDefaults();
    updateCount_ = 0;
}

TTelvanModuleOptions::~TTelvanModuleOptions() {
    // Clearing the filters must publish nothing.
    BeginOptionsUpdate();
}

// The single gate between a changed value and the shared block. Code that assigns fields directly
// must call it afterwards.
void TTelvanModuleOptions::Changed() {
    if (updateCount_ > 0) return;
    // The null test comes first so that a module without a handle does not match a library handle
    // that is null too.
    if (ownerModuleHandle_ && ownerModuleHandle_ == LibraryModuleHandle()) PublishShared();
}

void TTelvanModuleOptions::SetEnabled(bool value) {
    enabled_ = value;
    Changed();
}

void TTelvanModuleOptions::SetFreezeDetection(bool value) {
    freezeDetection_ = value;
    Changed();
}

void TTelvanModuleOptions::SetMaxLogEntries(std::int32_t n) {
    // Zero is stored as 1, while negative values pass unchanged. ReadFields repeats this rule
    // because it writes the field without this setter.
    maxLogEntries_ = n == 0 ? 1 : n;
    Changed();
}

void TTelvanModuleOptions::SetTerminateButtonMode(std::uint8_t operation) {
    terminateButtonMode_ = operation;
    // A request that is already pending follows the new mode, but none is started: with pending 0,
    // mode 1 leaves it 0, and with pending 2, mode 1 turns it into 1. Mode 0 also clears a pending
    // request.
    if (pendingTermination_ != 0) pendingTermination_ = operation;
    Changed();
}

// Unlike SetTerminateButtonMode, this starts a request even when none is pending; operation 0
// clears both values.
void TTelvanModuleOptions::SetTerminationRequest(std::uint8_t operation) {
    pendingTermination_ = operation;
    terminateButtonMode_ = operation;
    Changed();
}

// Names are expanded on the returned copy at each call. The stored text stays unexpanded, which is
// why Assign and SaveToStream use the array and not this method.
std::string TTelvanModuleOptions::GetCustomText(int index) const {
    if (index < 0 || index >= kCustomTextCount) throw plat::ERangeError("Range check error");
    return ExpandPercentNames(customTexts_[static_cast<std::size_t>(index)]);
}

void TTelvanModuleOptions::SetCustomText(int index, const std::string& text) {
    if (index < 0 || index >= kCustomTextCount) throw plat::ERangeError("Range check error");
    customTexts_[static_cast<std::size_t>(index)] = text;
    Changed();
}

void TTelvanModuleOptions::SetDefaults() {
    // Keeps the filter list's calls to Changed from publishing a half-set object.
    BeginOptionsUpdate();
    customTexts_ = DefaultCustomTexts();
    TextLanguage_ = "English";
    enabled_ = true;
    LogSwitch_ = false;
    FiltersEnabled_ = true;
    freezeDetection_ = false;
    FreezeSeconds_ = 60;
    BuildOptions_ = 1;
    DialogKind_ = dkMsStyle;
    // 399 has bits 0 to 3, 7 and 8 set and does not fit into one byte, so the current stream
    // stores these flags in 16 bits.
    DialogFlags_ = 399;
    DialogAutoCloseSeconds_ = 0;
    InitialTab_ = 0;
    SupportLink_.clear();
    terminateButtonMode_ = 2;
    TerminateButtonAfter_ = 3;
    ReportFields_.set();
    // 48 is 0x30, so bit 0x08 is off and LogFileName adds no computer name by default.
    LogFlags_ = 48;
    KeepLogFile_ = true;
    maxLogEntries_ = 32;
    LogLocation_.clear();
    StackFlags_ = 15;
    MailMode_ = mmNone;
    MailRecipients_.clear();
    MailSubjectText_.clear();
    MailBodyText_.clear();
    ReportInMailBody_ = false;
    MailSenderAddress_ = kDefaultMailSenderAddress;
    MailServerHost_.clear();
    MailServerPort_ = 25;
    MailServerUser_.clear();
    MailServerUserPassword_.clear();
    WebMode_ = wmNone;
    WebAddress_.clear();
    WebUser_.clear();
    WebUserPassword_.clear();
    WebPortNumber_ = 0;
    SendFlags_ = 81;
    ExtraAttachments_.clear();
    ArchivePassword_.clear();
    TrackerUser_.clear();
    TrackerUserPassword_.clear();
    TrackerAssignee_.clear();
    TrackerProjectName_.clear();
    TrackerCategoryName_.clear();
    TrackerTrialCode_.clear();
    ProxyHost_.clear();
    ProxyUser_.clear();
    ProxyUserPassword_.clear();
    ProxyPortNumber_ = 8080;
    WebPageTemplate_ = DefaultWebPageTemplate();
    CrashLoopAction_ = 2;
    CrashLoopCount_ = 10;
    CrashLoopMinutes_ = 1;
    BehaviourFlags_ = 88;
    leakFlags_ = 30;
    BuildStartCommand_.clear();
    BuildSuccessCommand_.clear();
    BuildFailureCommand_.clear();
    filters_.Clear();
    ReproduceText_.clear();
    EndOptionsUpdate();
    // Called after the update is closed, since Changed returns at once while one is open. Inside
    // an outer update it still does nothing, and the outer caller publishes later.
    Changed();
}

// Copies option values but not the target's identity: the owner's name and handle stay, and so
// does enabled_, which the options stream does not hold either.
void TTelvanModuleOptions::Assign(const TTelvanModuleOptions* source) {
    if (!source) throw plat::EConvertError("Impossible to assign nil as TTelvanModuleOptions.");
    // There is nothing to copy, and returning here also avoids publishing.
    if (source == this) return;
    const TTelvanModuleOptions& s = *source;
    BeginOptionsUpdate();
    filters_.Assign(s.filters_);
    // Copied as a whole array because GetCustomText would return expanded texts and fix today's
    // values in the target.
    customTexts_ = s.customTexts_;
    SetLogSwitch(s.LogSwitch());
    SetFiltersEnabled(s.FiltersEnabled());
    SetReportInMailBody(s.ReportInMailBody());
    SetKeepLogFile(s.KeepLogFile());
    SetLogFlags(s.LogFlags());
    SetInitialTab(s.InitialTab());
    SetFreezeDetection(s.FreezeDetection());
    SetFreezeSeconds(s.FreezeSeconds());
    SetMailSenderAddress(s.MailSenderAddress());
    SetMailServerHost(s.MailServerHost());
    SetMailServerPort(s.MailServerPort());
    SetMailServerUser(s.MailServerUser());
    SetMailServerUserPassword(s.MailServerUserPassword());
    SetMaxLogEntries(s.MaxLogEntries());
    SetTerminateButtonAfter(s.TerminateButtonAfter());
    SetMailRecipients(s.MailRecipients());
    SetMailSubjectText(s.MailSubjectText());
    SetMailBodyText(s.MailBodyText());
    SetMailMode(s.MailMode());
    SetReportFields(s.ReportFields());
    SetLogLocation(s.LogLocation());
    SetWebMode(s.WebMode());
    SetWebAddress(s.WebAddress());
    SetWebUser(s.WebUser());
    SetWebUserPassword(s.WebUserPassword());
    SetWebPortNumber(s.WebPortNumber());
    SetExtraAttachments(s.ExtraAttachments());
    SetSendFlags(s.SendFlags());
    SetDialogFlags(s.DialogFlags());
    SetDialogAutoCloseSeconds(s.DialogAutoCloseSeconds());
    SetSupportLink(s.SupportLink());
    SetWebPageTemplate(s.WebPageTemplate());
    SetStackFlags(s.StackFlags());
    SetBehaviourFlags(s.BehaviourFlags());
    SetCrashLoopAction(s.CrashLoopAction());
    SetCrashLoopCount(s.CrashLoopCount());
    SetCrashLoopMinutes(s.CrashLoopMinutes());
    SetBuildOptions(s.BuildOptions());
    SetDialogKind(s.DialogKind());
    SetProxyHost(s.ProxyHost());
    SetProxyUser(s.ProxyUser());
    SetProxyUserPassword(s.ProxyUserPassword());
    SetProxyPortNumber(s.ProxyPortNumber());
    SetTrackerUser(s.TrackerUser());
    SetTrackerUserPassword(s.TrackerUserPassword());
    SetTrackerAssignee(s.TrackerAssignee());
    SetTrackerProjectName(s.TrackerProjectName());
    SetTrackerCategoryName(s.TrackerCategoryName());
    SetTrackerTrialCode(s.TrackerTrialCode());
    SetArchivePassword(s.ArchivePassword());
    SetBuildStartCommand(s.BuildStartCommand());
    SetBuildSuccessCommand(s.BuildSuccessCommand());
    SetBuildFailureCommand(s.BuildFailureCommand());
    SetTextLanguage(s.TextLanguage());
    // Assigned directly, since SetTerminateButtonMode could also alter pendingTermination_, which
    // has to arrive exactly as it is in the source.
    terminateButtonMode_ = s.terminateButtonMode_;
    pendingTermination_ = s.pendingTermination_;
    leakFlags_ = s.leakFlags_;
    ReproduceText_ = s.ReproduceText_;
    EndOptionsUpdate();
    Changed();
}

// ---------------------------------------------------------------------------
// The options stream

void TTelvanModuleOptions::SaveToStream(ByteWriter& out) const {
    // Fields have no tags or names in the stream; their order and width alone identify them. Any
    // change here needs the same change in ReadFields, with a version test that keeps older
    // streams readable.
    out.U8(LogSwitch_);
    out.U8(FiltersEnabled_);
    out.U8(LogFlags_);
    out.U8(ReportInMailBody_);
    out.U8(KeepLogFile_);
    out.U8(InitialTab_);
    out.U8(freezeDetection_);
    out.I32(FreezeSeconds_);
    out.Text(MailSenderAddress_);
    out.Text(MailServerHost_);
    out.U16(MailServerPort_);
    out.Text(MailServerUser_);
    out.Text(MailServerUserPassword_);
    out.U8(terminateButtonMode_);
    out.I32(maxLogEntries_);
    out.I32(TerminateButtonAfter_);
    out.Text(MailRecipients_);
    out.Text(MailSubjectText_);
    out.U8(MailMode_);
    // Packs the 48 fields into six bytes, lowest bit first. Field 20 goes to byte 2 as 0x10, and
    // ReadFields unpacks it by the same rule.
    for (std::size_t byte = 0; byte < 6; ++byte) {
        std::uint8_t b = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            if (ReportFields_[byte * 8 + bit]) b |= static_cast<std::uint8_t>(1u << bit);
        out.U8(b);
    }
    out.Text(LogLocation_);
    out.U8(WebMode_);
    out.Text(WebAddress_);
    out.Text(WebUser_);
    out.Text(WebUserPassword_);
    out.I32(WebPortNumber_);
    out.Text(ExtraAttachments_);
    out.U16(SendFlags_);
    out.U16(DialogFlags_);
    out.I32(DialogAutoCloseSeconds_);
    out.Text(SupportLink_);
    out.Text(WebPageTemplate_);
    out.U8(StackFlags_);
    out.U16(BehaviourFlags_);
    out.U8(leakFlags_);
    out.U8(CrashLoopAction_);
    out.I32(CrashLoopCount_);
    out.I32(CrashLoopMinutes_);
    out.U8(BuildOptions_);
    out.U8(DialogKind_);
    out.Text(ProxyHost_);
    out.Text(ProxyUser_);
    out.Text(ProxyUserPassword_);
    out.U16(ProxyPortNumber_);
    out.Text(TrackerUser_);
    out.Text(TrackerUserPassword_);
    out.Text(TrackerAssignee_);
    out.Text(TrackerProjectName_);
    out.Text(TrackerCategoryName_);
    out.Text(TrackerTrialCode_);
    out.Text(ArchivePassword_);
    // The count precedes the filters because the reader has no other way to see where the list
    // ends.
    out.I32(filters_.Count());
    for (int i = 0; i < filters_.Count(); ++i) {
        const auto& f = filters_.Item(i);
        out.U8(f.Active);
        out.Text(f.ExceptionClassName);
        out.Text(f.ReplacementMessage);
        out.U8(f.ExceptionScope);
        out.U8(f.DialogChoice);
        out.U8(f.HandlerChoice);
        out.U8(f.AfterAction);
    }
    out.Text(MailBodyText_);
    // Written in index order without a count, index 153 included, so changing kCustomTextCount
    // changes the layout.
    for (const auto& text : customTexts_) out.Text(text);
    out.Text(TextLanguage_);
}

void TTelvanModuleOptions::SaveToFile(const std::string& fileName) const {
    ByteWriter out;
    SaveToStream(out);
    plat::WriteFileBytes(fileName, out.Bytes().data(), out.Bytes().size());
}

// The file does not say which version wrote it, so SetDataVersionInForce must be called first for
// an older one. The reader only points into bytes, which therefore has to outlive the load.
void TTelvanModuleOptions::LoadFromFile(const std::string& fileName) {
    const std::vector<std::uint8_t> bytes = plat::ReadFileBytes(fileName);
    ByteReader in(bytes);
    LoadFromStream(in);
}

// Options that the stream's version does not contain keep their present values. To get defaults
// for them, call SetDefaults before loading.
void TTelvanModuleOptions::LoadFromStream(ByteReader& in) {
    BeginOptionsUpdate();
    std::string frozenMessage;
    // Runs on success and on failure alike. Without it a failed load would leave the update open,
    // and later setters would no longer publish.
    auto finish = [&] {
        // Streams before 6000 hold this message ahead of the custom texts and do not store text
        // 156 among them. An empty message leaves the present text in place.
        if (!frozenMessage.empty()) customTexts_[156] = frozenMessage;
        EndOptionsUpdate();
        Changed();
    };
    // After a short read the fields read so far keep their new values; there is no rollback. The
    // error goes on to the caller.
    try {
        ReadFields(in, DataVersionInForce(), frozenMessage);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

namespace {

// Tells whether a stream of version v lacks text i. The rules add up: text 41 is named below 450
// and again below 6000, so only streams from 6000 on hold it. A wrong answer for one text
// misplaces everything read after it.
bool TextNotStored(int i, unsigned v) {
    auto in = [i](std::initializer_list<int> list) {
        for (int x : list)
            if (x == i) return true;
        return false;
    };
    auto between = [i](int a, int b) { return i >= a && i <= b; };
    if ((i == 20 && v < 420) || (i == 19 && v < 421)) return true;
    if (v < 450 && (in({9, 10, 15, 16, 22, 23, 24, 41, 68, 81}) || i == 47 || i == 48 || i >= 110)) return true;
    if (v < 500 && (in({25, 42, 131, 144, 145}) || between(72, 77) || between(84, 91) || between(98, 104))) return true;
    // Texts 17 and 18 are present below 500, absent from 500 to 5999 and present again from 6000.
    if (v < 6000 && (i == 41 || ((i == 17 || i == 18) && v >= 500))) return true;
    if (v < 6000 && (in({2, 21, 43, 83, 113}) || between(11, 14) || between(26, 36) || between(51, 60) ||
                     between(105, 109) || between(117, 122) || between(133, 140) || between(146, 157)))
        return true;
    return false;
}

// Changes one bit and leaves the others: clearing bit 4 of 81 gives 65. The cast is needed because
// the arithmetic is done in a wider type.
void SetBit(std::uint16_t& flags, int bit, bool on) {
    if (on) flags = static_cast<std::uint16_t>(flags | (1u << bit));
    else flags = static_cast<std::uint16_t>(flags & ~(1u << bit));
}

// Upper bound of a filter count: a filter takes at least 12 bytes (8 below 6000).
void CheckCount(std::int32_t count, const ByteReader& in, std::size_t minimum) {
    // With 100 bytes left and a minimum of 12, up to 8 filters are accepted and 9 is refused.
    // Dividing avoids the overflow that multiplying a huge count could cause, and the test for
    // negative values must precede the cast.
    if (count < 0 || static_cast<std::size_t>(count) > in.Remaining() / minimum)
        throw EOptionsStreamError("The options stream holds a bad filter count " + std::to_string(count) + " (" +
                                  std::to_string(in.Remaining()) + " bytes left).");
}

}  // namespace

// Reads the fields in stored order, with v choosing which exist and how wide they are. Most fields
// are assigned directly; the calls that do reach Changed rely on the update opened by
// LoadFromStream.
void TTelvanModuleOptions::ReadFields(ByteReader& in, unsigned v, std::string& frozenMessage) {
    // 1.
    LogSwitch_ = in.U8("LogSwitch") != 0;
    FiltersEnabled_ = in.U8("FiltersEnabled") != 0;
    LogFlags_ = in.U8("LogFlags");
    // 2.
    if (v < 500) {
        bool shown = in.U8("the dialog switch") != 0;
        // Below 450 the byte has the opposite sense, so a stored 0 means the dialog is shown. A
        // shown dialog leaves DialogKind_ as it was.
        if (v < 450) shown = !shown;
        if (!shown) DialogKind_ = dkNone;
    }
    // 3.
    ReportInMailBody_ = in.U8("ReportInMailBody") != 0;
    // 4.
    if (v >= 450 && v <= 499) {
        // The list gives the stream order: the first byte sets bit 2, the second bit 4 and the
        // third bit 0.
        for (int bit : {2, 4, 0}) SetBit(SendFlags_, bit, in.U8("a send switch") != 0);
    }
    // 5.
    if (v >= 401) {
        KeepLogFile_ = in.U8("KeepLogFile") != 0;
        InitialTab_ = in.U8("InitialTab");
        // Older streams use number 3 for the tab that is now 5.
        if (v < 6000 && InitialTab_ == 3) InitialTab_ = 5;
    }
    // 6.
    if (v >= 403 && v <= 499) SetBit(DialogFlags_, 6, in.U8("the painted-look switch") != 0);
    // 7.
    if (v >= 420) {
        freezeDetection_ = in.U8("FreezeDetection") != 0;
        FreezeSeconds_ = in.I32("FreezeSeconds");
        // Versions 420 and 421 hold thousandths of a second, so 60000 becomes 60; the remainder is
        // dropped.
        if (v < 422) FreezeSeconds_ /= 1000;
        if (v < 6000) frozenMessage = in.Text("the frozen-program message");
    }
    if (v >= 450) MailSenderAddress_ = in.Text("MailSenderAddress");
    MailServerHost_ = in.Text("MailServerHost");
    // 8.
    if (v >= 450) MailServerPort_ = in.U16("MailServerPort");
    // 9.
    if (v >= 421) {
        MailServerUser_ = in.Text("MailServerUser");
        MailServerUserPassword_ = in.Text("MailServerUserPassword");
        terminateButtonMode_ = in.U8("TerminateButtonMode");
    }
    // 10.
    if (v < 6000 && in.U8("the terminate switch") == 0) SetTerminateButtonMode(0);
    // 11.
    const std::int32_t maxEntries = in.I32("MaxLogEntries");
    maxLogEntries_ = maxEntries == 0 ? 1 : maxEntries;
    TerminateButtonAfter_ = in.I32("TerminateButtonAfter");
    MailRecipients_ = in.Text("MailRecipients");
    MailSubjectText_ = in.Text("MailSubjectText");
    MailMode_ = static_cast<TVnMailMode>(in.U8("MailMode"));
    // Below 450 a mode other than none is replaced by one chosen from the server host, which must
    // therefore have been read already.
    if (v < 450 && MailMode_ != mmNone) MailMode_ = MailServerHost_.empty() ? mmMailClient : mmSmtpClient;
    // 12.
    {
        // The widths give 32, 40 and 48 stored fields. The buffer has room for the largest and
        // starts at zero.
        const std::size_t stored = v < 500 ? 4 : (v < 6000 ? 5 : 6);
        std::uint8_t bytes[6] = {};
        in.Read(bytes, stored, "ReportFields");
        TReportFields fields;
        for (std::size_t bit = 0; bit < stored * 8; ++bit) fields[bit] = (bytes[bit / 8] >> (bit % 8)) & 1;
        // The 24 inserted ones leave room for the first 24 stored fields; the second table inserts
        // 15 and keeps the first 33.
        if (v < 500) fields = Widen(fields, {{5, 2}, {10, 1}, {13, 4}, {23, 4}, {31, 6}, {42, 7}});
        else if (v < 6000) fields = Widen(fields, {{6, 1}, {10, 1}, {13, 4}, {23, 4}, {34, 3}, {41, 1}, {48, 1}});
        ReportFields_ = fields;
    }
    // 13.
    if (v < 450) in.U8("an unused byte");
    // 14.
    LogLocation_ = in.Text("LogLocation");
    // 15.
    if (v >= 500) {
        WebMode_ = static_cast<TVnWebMode>(in.U8("WebMode"));
        WebAddress_ = in.Text("WebAddress");
        WebUser_ = in.Text("WebUser");
        WebUserPassword_ = in.Text("WebUserPassword");
        WebPortNumber_ = in.I32("WebPortNumber");
        ExtraAttachments_ = in.Text("ExtraAttachments");
        SendFlags_ = in.U16("SendFlags");
        if (v < 6000) SetBit(SendFlags_, 9, false);
        // Both branches assign the whole value, so after a one-byte read bits 8 to 15 are off.
        DialogFlags_ = v < 6000 ? in.U8("DialogFlags") : in.U16("DialogFlags");
        DialogAutoCloseSeconds_ = in.I32("DialogAutoCloseSeconds");
        SupportLink_ = in.Text("SupportLink");
        WebPageTemplate_ = in.Text("WebPageTemplate");
        StackFlags_ = in.U8("StackFlags");
        if (v < 6000) StackFlags_ = static_cast<std::uint8_t>(StackFlags_ | 0x10);
        if (v < 6000) {
            BehaviourFlags_ = in.U8("BehaviourFlags");
        } else {
            BehaviourFlags_ = in.U16("BehaviourFlags");
            leakFlags_ = in.U8("LeakFlags");
        }
        CrashLoopAction_ = in.U8("CrashLoopAction");
        CrashLoopCount_ = in.I32("CrashLoopCount");
        CrashLoopMinutes_ = in.I32("CrashLoopMinutes");
        // An older stream goes straight on to the filters here, and these options keep their
        // present values.
        if (v >= 6000) {
            BuildOptions_ = in.U8("BuildOptions");
            DialogKind_ = static_cast<TVnDialogKind>(in.U8("DialogKind"));
            ProxyHost_ = in.Text("ProxyHost");
            ProxyUser_ = in.Text("ProxyUser");
            ProxyUserPassword_ = in.Text("ProxyUserPassword");
            ProxyPortNumber_ = in.U16("ProxyPortNumber");
            TrackerUser_ = in.Text("TrackerUser");
            TrackerUserPassword_ = in.Text("TrackerUserPassword");
            TrackerAssignee_ = in.Text("TrackerAssignee");
            TrackerProjectName_ = in.Text("TrackerProjectName");
            TrackerCategoryName_ = in.Text("TrackerCategoryName");
            TrackerTrialCode_ = in.Text("TrackerTrialCode");
            ArchivePassword_ = in.Text("ArchivePassword");
        }
    }
    // 16.
    const std::int32_t count = in.I32("the filter count");
    // Checked before the list is cleared, so a bad count leaves the present filters untouched.
    CheckCount(count, in, v < 6000 ? 8 : 12);
    filters_.Clear();
    for (std::int32_t i = 0; i < count; ++i) {
        TTelvanExceptionFilter f;
        // Older filters consist of two texts, at least 8 bytes for their lengths. The remaining
        // values are filled in, with the dialog choice taken from whether a message exists.
        if (v < 6000) {
            f.ExceptionClassName = in.Text("a filter's class name");
            f.ReplacementMessage = in.Text("a filter's message");
            f.Active = true;
            f.ExceptionScope = 2;
            f.DialogChoice = f.ReplacementMessage.empty() ? 0 : 2;
        } else {
            f.Active = in.U8("a filter's switch") != 0;
            f.ExceptionClassName = in.Text("a filter's class name");
            f.ReplacementMessage = in.Text("a filter's message");
            f.ExceptionScope = in.U8("a filter's scope");
            f.DialogChoice = in.U8("a filter's dialog");
            f.HandlerChoice = in.U8("a filter's handler");
            f.AfterAction = in.U8("a filter's after-action");
        }
        filters_.Add(f);
    }
    // 17.
    MailBodyText_ = in.Text("MailBodyText");
    // 18.
    for (int i = 0; i < kCustomTextCount; ++i) {
        // Older streams have an extra text at this place. It must be consumed before the test
        // below, because text 68 itself is missing under 450 while the extra one is there.
        if (v < 6000 && i == 68) in.Text("an unused text");
        if (TextNotStored(i, v)) continue;
        customTexts_[static_cast<std::size_t>(i)] = in.Text("a custom text");
    }
    // 19.
    if (v >= 6000) TextLanguage_ = in.Text("TextLanguage");
}

// ---------------------------------------------------------------------------
// The report log's file name

namespace {

// A dot counts only after the last slash: "/srv/app.d/tool" becomes "/srv/app.d/tool.vnf", and
// "/srv/tool.bin" becomes "/srv/tool.vnf". Only the last extension is replaced.
std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(0, dot) + extension;
    return path + extension;
}

// The result includes the dot, and is empty when the file name has none.
std::string ExtractFileExt(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path.substr(dot);
    return {};
}

std::string ComputerName() {
    // The zeroed buffer and the size reduced by one guarantee a terminating zero even when a long
    // name is cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

// With no name given, the log is named after the owner module. This is more than a query, since
// LogFileNameFor calls ForceFolder for the log's folder.
std::string TTelvanModuleOptions::LogFileName(const std::string& fileName) const {
    std::string name = fileName.empty() ? StripVsHost(ownerModuleName_) : fileName;
    name = ChangeFileExt(name, ".vnf");
    std::string result = LogFileNameFor(name);
    if (LogFlags_ & 0x08) {
        std::string computer = ComputerName();
        // Replaces characters that are not allowed in file names on some systems; the slash would
        // also add a folder level.
        for (char& c : computer)
            if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
        const std::string extension = ExtractFileExt(result);
        // Puts the computer name before the extension: "/var/log/tool.vnf" on "web1" becomes
        // "/var/log/tool_web1.vnf".
        result = result.substr(0, result.size() - extension.size()) + "_" + computer + extension;
    }
    return result;
}

std::string TTelvanModuleOptions::LogFileNameFor(const std::string& fileName) const {
    std::string result;
    // LogLocation_ has three forms. Ending in ".vnf", in any case, it is the complete file name.
    // Otherwise it is a folder, so "/data/logs" and "/opt/app/tool.vnf" give
    // "/data/logs/tool.vnf". When empty, the folder of the given file is used.
    if (plat::LowerCase(ExtractFileExt(LogLocation_)) == ".vnf") {
        result = LogLocation_;
    } else {
        const std::string folder = LogLocation_.empty() ? plat::ExtractFilePath(fileName) : LogLocation_;
        result = IncludeTrailingPathDelimiter(folder) + plat::ExtractFileName(fileName);
    }
    ForceFolder(plat::ExtractFilePath(result));
    // An installed program's folder is not its user's to write: the log then goes to the user's data.
    ResolveAccessibleFileName(result, true, false, LibraryLogFolder());
    return result;
}

// ---------------------------------------------------------------------------
// The class the library makes

void TTelvanModuleOptionsEx::SetCurrentOptions(const TTelvanModuleOptions* options) { gCurrentOptions = options; }
const TTelvanModuleOptions* TTelvanModuleOptionsEx::CurrentOptions() { return gCurrentOptions; }
void TTelvanModuleOptionsEx::SetWatchdogSwitch(WatchdogSwitch control) { gWatchdog = control; }

void TTelvanModuleOptionsEx::UpdateWatchdog() {
    // The switch is loaded once into a local, so the pointer tested is the one called even if
    // another thread replaces it. It gets true only when both options are on.
    if (const WatchdogSwitch control = gWatchdog) control(Enabled() && FreezeDetection());
}

// An object that is not the current one just stores the value. For the current one an unchanged
// value ends the call early, so it neither publishes nor touches the watchdog.
void TTelvanModuleOptionsEx::SetEnabled(bool value) {
    if (this != gCurrentOptions.load()) return TTelvanModuleOptions::SetEnabled(value);
    if (value == Enabled()) return;
    TTelvanModuleOptions::SetEnabled(value);
    UpdateWatchdog();
}

void TTelvanModuleOptionsEx::SetFreezeDetection(bool value) {
    if (this != gCurrentOptions.load()) return TTelvanModuleOptions::SetFreezeDetection(value);
    if (value == FreezeDetection()) return;
    // The value is stored first because UpdateWatchdog reads it back from the object.
    TTelvanModuleOptions::SetFreezeDetection(value);
    UpdateWatchdog();
}

void TTelvanModuleOptionsEx::PublishShared() {
    if (!OwnerModuleHandle()) return;
    ByteWriter out;
    // The leading 1 marks the block as filled; RestoreShared ignores a block that starts with 0.
    out.U8(1);
    SaveToStream(out);
    // Process id and module handle together form the name, so two modules or two processes do not
    // share a block.
    const std::string name = SharedBlockName(getpid(), OwnerModuleHandle());
    // The earlier block of this name is closed before the new content is written under it.
    CloseSharedBlock(name);
    WriteSharedBlock(name, out.Bytes());
}

void TTelvanModuleOptionsEx::RestoreShared() {
    if (!OwnerModuleHandle()) return;
    const auto content = OpenSharedBlock(SharedBlockName(getpid(), OwnerModuleHandle()));
    if (!content || content->empty() || (*content)[0] == 0) return;
    // PublishShared writes the current layout, so a version set earlier for an old file must not
    // apply here. The setting stays changed afterwards.
    SetDataVersionInForce(kLibraryVersion);
    // Skips the flag byte. The test for an empty block above keeps the size from wrapping below
    // zero.
    ByteReader in(content->data() + 1, content->size() - 1);
    LoadFromStream(in);
}

}  // namespace tracing
