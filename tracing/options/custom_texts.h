// The library's customizable texts: the 158 default texts (index 0 to 157),
// the catalogue that lists them under group headings for whoever edits them,
// the captions of the 48 report fields and the list of placeholder variables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tracing {

inline constexpr int kCustomTextCount = 158;
using TCustomizedTexts = std::array<std::string, kCustomTextCount>;

// The index of each customizable text (stored option files index them by these values).
enum TCustomText : int {
    // Message box captions.
    ctInformationCaption = 0,
    ctQuestionCaption = 1,
    ctErrorCaption = 2,
    // The exception dialogs: caption and message, the detailed dialog's tabs and headers, buttons and check boxes.
    ctDialogCaption = 3,
    ctErrorMessage = 4,
    ctGeneralTab = 5,
    ctGeneralHeader = 6,
    ctCallStackTab = 7,
    ctCallStackHeader = 8,
    ctModulesTab = 9,
    ctModulesHeader = 10,
    ctProcessesTab = 11,
    ctProcessesHeader = 12,
    ctAssemblerTab = 13,
    ctAssemblerHeader = 14,
    ctCpuTab = 15,
    ctCpuHeader = 16,
    ctOkButton = 17,
    ctTerminateButton = 18,
    ctRestartButton = 19,
    ctDetailsButton = 20,
    ctCustomButton = 21,
    ctSendCheckBox = 22,
    ctScreenshotCheckBox = 23,
    ctCopyCheckBox = 24,
    ctSupportLink = 25,
    // The short (Microsoft-style) dialog.
    ctMsErrorMessage = 26,
    ctMsRestartText = 27,
    ctMsTerminateText = 28,
    ctMsPleaseTellUs = 29,
    ctMsReportDescription = 30,
    ctMsToSeeData = 31,
    ctMsClickHere = 32,
    ctMsWhatWereYouDoing = 33,
    ctMsEmailAddress = 34,
    ctMsSendButton = 35,
    ctMsDontSendButton = 36,
    // The report's general section: headers and field captions.
    ctApplicationHeader = 37,
    ctStartDate = 38,
    ctApplicationName = 39,
    ctVersionNumber = 40,
    ctParameters = 41,
    ctCompilationDate = 42,
    ctUpTime = 43,
    ctExceptionHeader = 44,
    ctExceptionDate = 45,
    ctExceptionAddress = 46,
    ctExceptionModuleName = 47,
    ctExceptionModuleVersion = 48,
    ctExceptionType = 49,
    ctExceptionMessage = 50,
    ctBugId = 51,
    ctBugCount = 52,
    ctBugStatus = 53,
    ctBugNote = 54,
    ctUserHeader = 55,
    ctUserId = 56,
    ctUserName = 57,
    ctUserEmail = 58,
    ctUserCompany = 59,
    ctUserPrivileges = 60,
    ctActiveControlsHeader = 61,
    ctFormClass = 62,
    ctFormText = 63,
    ctControlClass = 64,
    ctControlText = 65,
    ctComputerHeader = 66,
    ctComputerName = 67,
    ctTotalMemory = 68,
    ctFreeMemory = 69,
    ctTotalDisk = 70,
    ctFreeDisk = 71,
    ctSystemUpTime = 72,
    ctProcessor = 73,
    ctDisplayMode = 74,
    ctDisplayDpi = 75,
    ctVideoCard = 76,
    ctPrinter = 77,
    ctOperatingSystemHeader = 78,
    ctOsType = 79,
    ctOsBuild = 80,
    ctOsUpdate = 81,
    ctOsLanguage = 82,
    ctOsCharset = 83,
    ctNetworkHeader = 84,
    ctIpAddress = 85,
    ctSubmask = 86,
    ctGateway = 87,
    ctDns1 = 88,
    ctDns2 = 89,
    ctDhcp = 90,
    ctCustomInformationHeader = 91,
    // The call-stack table's columns and thread lines.
    ctStackAddress = 92,
    ctStackModule = 93,
    ctStackUnit = 94,
    ctStackClass = 95,
    ctStackProcedure = 96,
    ctStackLine = 97,
    ctMainThread = 98,
    ctExceptionThread = 99,
    ctRunningThread = 100,
    ctCallingThread = 101,
    ctThreadId = 102,
    ctThreadPriority = 103,
    ctThreadClass = 104,
    // The memory-leak lines.
    ctLeakCaption = 105,
    ctLeakData = 106,
    ctLeakType = 107,
    ctLeakTotalSize = 108,
    ctLeakCount = 109,
    // The send dialog's caption and progress messages.
    ctSendCaption = 110,
    ctSendMessage = 111,
    ctSendResolving = 112,
    ctSendLogin = 113,
    ctSendConnecting = 114,
    ctSendConnected = 115,
    ctSendSending = 116,
    ctSendSent = 117,
    ctSendSelectProject = 118,
    ctSendSearching = 119,
    ctSendModifying = 120,
    ctSendDisconnecting = 121,
    ctSendDisconnected = 122,
    // The steps-to-reproduce dialog (its caption also heads the report's section).
    ctReproduceCaption = 123,
    ctReproduceRequest = 124,
    ctReproduceOkButton = 125,
    // The modules and processes tables' columns.
    ctModuleHandle = 126,
    ctModuleName = 127,
    ctModuleDescription = 128,
    ctModuleVersion = 129,
    ctModuleSize = 130,
    ctModuleModified = 131,
    ctModulePath = 132,
    ctProcessId = 133,
    ctProcessName = 134,
    ctProcessDescription = 135,
    ctProcessVersion = 136,
    ctProcessMemory = 137,
    ctProcessPriority = 138,
    ctProcessThreads = 139,
    ctProcessPath = 140,
    // The CPU section's captions.
    ctCpuRegisters = 141,
    ctCpuStack = 142,
    ctCpuMemoryDump = 143,
    // The delivery's result messages.
    ctSendSuccess = 144,
    ctSendFailure = 145,
    ctBugClosed = 146,
    ctUnknownError = 147,
    ctInvalidLogin = 148,
    ctInvalidSearch = 149,
    ctInvalidSelection = 150,
    ctInvalidInsert = 151,
    ctInvalidModify = 152,
    // Others: an index without a text, the leak findings' messages, the hang's message, the e-mail check.
    ctReserved = 153,
    ctMultiFreeLeak = 154,
    ctMemoryOverrunLeak = 155,
    ctFrozenMessage = 156,
    ctInvalidEmail = 157,
};
static_assert(ctInvalidEmail + 1 == kCustomTextCount);

// Default text of an index (0..157). Index 153 has no default and reads as "".
std::string_view DefaultCustomText(int index);
TCustomizedTexts DefaultCustomTexts();

// One row of the catalogue: a heading (index -1) or a text; names under
// "General Data" begin with four blanks. In catalogue order, not index order.
struct EMsgsRec {
    const char* Name;
    std::int32_t Index;
};
inline constexpr int kCatalogueRowCount = 171;
const std::array<EMsgsRec, kCatalogueRowCount>& TextCatalogue();

// "Section|Field" caption of report field bit i.
inline constexpr int kReportFieldCount = 48;
const std::array<const char*, kReportFieldCount>& ReportFieldCaptions();

// "Name | Description" lines of the placeholder variables.
inline constexpr int kPlaceholderVariableCount = 26;
const std::array<const char*, kPlaceholderVariableCount>& PlaceholderVariables();

}  // namespace tracing
