// The default texts, the catalogue, the report field captions and the list of
// placeholder variables.
#include "tracing/options/custom_texts.h"

namespace tracing {

namespace {

// Supplies the fixed text tables and hands them out through five small functions. Two functions
// read the default texts by index, one as a view and one as a full set of owned strings; the other
// three return references to whole tables. The index links the tables: a catalogue row points into
// the default texts by number, while report captions follow their own bit order. In the default
// texts the position is the index, so an entry added or removed in the middle shifts the later
// ones and breaks catalogue rows, the enumeration and stored option files. The tables are
// constants, shared without locking or setup.
constexpr std::array<const char*, kCustomTextCount> kDefaultTexts = {
    "Information.",  // 0
    "Question.",  // 1
    "Error.",  // 2
    "Error occurred",  // 3
    "An error has occurred during program execution.\r\nPlease read the following information for further details.",  // 4
    "General",  // 5
    "General Information",  // 6
    "Call Stack",  // 7
    "Call Stack Information",  // 8
    "Modules",  // 9
    "Modules Information",  // 10
    "Processes",  // 11
    "Processes Information",  // 12
    "Assembler",  // 13
    "Assembler Information",  // 14
    "CPU",  // 15
    "CPU Information",  // 16
    "&OK",  // 17
    "&Terminate",  // 18
    "&Restart",  // 19
    "&Details",  // 20
    "&Help",  // 21
    "&Send this error via Internet",  // 22
    "&Attach a Screenshot image",  // 23
    "&Copy to Clipboard",  // 24
    "Go to the Support Page",  // 25
    "The application has encountered a problem. We are sorry for the inconvenience.",  // 26
    "Restart application.",  // 27
    "Terminate application.",  // 28
    "Please tell us about this problem.",  // 29
    "We have created an error report that you can send to us. We will treat this report as confidential and anonymous.",  // 30
    "To see what data the error report contains,",  // 31
    "click here.",  // 32
    "What were you doing when the problem happened (optional)?",  // 33
    "Email address (optional):",  // 34
    "&Send Error Report",  // 35
    "&Don't Send",  // 36
    "Application",  // 37
    "Start Date",  // 38
    "Name/Description",  // 39
    "Version Number",  // 40
    "Parameters",  // 41
    "Compilation Date",  // 42
    "Up Time",  // 43
    "Exception",  // 44
    "Date",  // 45
    "Address",  // 46
    "Module Name",  // 47
    "Module Version",  // 48
    "Type",  // 49
    "Message",  // 50
    "ID",  // 51
    "Count",  // 52
    "Status",  // 53
    "Note",  // 54
    "User",  // 55
    "ID",  // 56
    "Name",  // 57
    "Email",  // 58
    "Company",  // 59
    "Privileges",  // 60
    "Active Controls",  // 61
    "Form Class",  // 62
    "Form Text",  // 63
    "Control Class",  // 64
    "Control Text",  // 65
    "Computer",  // 66
    "Name",  // 67
    "Total Memory",  // 68
    "Free Memory",  // 69
    "Total Disk",  // 70
    "Free Disk",  // 71
    "System Up Time",  // 72
    "Processor",  // 73
    "Display Mode",  // 74
    "Display DPI",  // 75
    "Video Card",  // 76
    "Printer",  // 77
    "Operating System",  // 78
    "Type",  // 79
    "Build #",  // 80
    "Update",  // 81
    "Language",  // 82
    "Charset",  // 83
    "Network",  // 84
    "IP Address",  // 85
    "Submask",  // 86
    "Gateway",  // 87
    "DNS 1",  // 88
    "DNS 2",  // 89
    "DHCP",  // 90
    "Custom Information",  // 91
    "Address",  // 92
    "Module",  // 93
    "Unit",  // 94
    "Class",  // 95
    "Procedure/Method",  // 96
    "Line",  // 97
    "Main",  // 98
    "Exception Thread",  // 99
    "Running Thread",  // 100
    "Calling Thread",  // 101
    "ID",  // 102
    "Priority",  // 103
    "Class",  // 104
    "Memory Leak",  // 105
    "Data",  // 106
    "Type",  // 107
    "Total size",  // 108
    "Count",  // 109
    "Send.",  // 110
    "Message",  // 111
    "Resolving DNS...",  // 112
    "Login...",  // 113
    "Connecting with server...",  // 114
    "Connected with server.",  // 115
    "Sending message...",  // 116
    "Message sent.",  // 117
    "Select project...",  // 118
    "Searching...",  // 119
    "Modifying...",  // 120
    "Disconnecting...",  // 121
    "Disconnected.",  // 122
    "Request",  // 123
    "Please describe the steps to reproduce the error:",  // 124
    "&OK",  // 125
    "Handle",  // 126
    "Name",  // 127
    "Description",  // 128
    "Version",  // 129
    "Size",  // 130
    "Modified",  // 131
    "Path",  // 132
    "ID",  // 133
    "Name",  // 134
    "Description",  // 135
    "Version",  // 136
    "Memory",  // 137
    "Priority",  // 138
    "Threads",  // 139
    "Path",  // 140
    "Registers",  // 141
    "Stack",  // 142
    "Memory Dump",  // 143
    "The message was sent successfully.",  // 144
    "Sorry, sending the message didn't work.",  // 145
    "These BUG is just closed.\r\nContact the program support to obtain an update.",  // 146
    "Unknown error.",  // 147
    "Invalid login request.",  // 148
    "Invalid search request.",  // 149
    "Invalid selection request.",  // 150
    "Invalid insert request.",  // 151
    "Invalid modify request.",  // 152
    "",  // 153
    "Multi Free memory leak.",  // 154
    "Memory Overrun leak.",  // 155
    "The application seems to be frozen.",  // 156
    "Invalid email.",  // 157
};

// The Index column links a row to its text, not the row's place: the row "Caption" of the send
// dialog has index 110 although it follows index 36. Names repeat ("Caption" stands for 110 and
// 123, "Path" for 132 and 140), so a name cannot serve as a key. The 171 rows are 14 headings with
// index -1 and 157 texts, which is each index from 0 to 157 once, except 153. A reader must test
// for -1 before using the index. Within "General Data" a row such as "Application Header" is a
// real text (37), not a heading.
constexpr std::array<EMsgsRec, kCatalogueRowCount> kCatalogue = {{
    {"Message captions", -1},
    {"Information", 0},
    {"Question", 1},
    {"Error", 2},
    {"Exception Dialog (TelvanLog type)", -1},
    {"Caption (all types)", 3},
    {"Error message", 4},
    {"General Caption", 5},
    {"General Header", 6},
    {"Call Stack Caption", 7},
    {"Call Stack Header", 8},
    {"Modules List Caption", 9},
    {"Modules List Header", 10},
    {"Processes List Caption", 11},
    {"Processes List Header", 12},
    {"Asembler Caption", 13},
    {"Assembler Header", 14},
    {"CPU Caption", 15},
    {"CPU Header", 16},
    {"OK Button", 17},
    {"Terminate Button", 18},
    {"Restart Button", 19},
    {"Details Button", 20},
    {"Custom Button (all typed)", 21},
    {"Internet message", 22},
    {"Screenshot message", 23},
    {"Copy message", 24},
    {"Support message", 25},
    {"Exception Dialog (MS Classic type)", -1},
    {"Error message", 26},
    {"Restart message", 27},
    {"Terminate message", 28},
    {"\"Please...\" message", 29},
    {"Details message", 30},
    {"\"To see...\" message", 31},
    {"\"click here\" message", 32},
    {"\"How to reproduce\" message", 33},
    {"\"Email address\" text", 34},
    {"Send Button", 35},
    {"Don't Send Button", 36},
    {"Send Dialog", -1},
    {"Caption", 110},
    {"Message", 111},
    {"Resolving message", 112},
    {"Login message", 113},
    {"Connecting message", 114},
    {"Connected message", 115},
    {"Sending message", 116},
    {"Sent message", 117},
    {"Select project message", 118},
    {"Searching message", 119},
    {"Modifying message", 120},
    {"Disconnecting message", 121},
    {"Disconnected message", 122},
    {"Reproduce Dialog", -1},
    {"Caption", 123},
    {"Request message", 124},
    {"OK Button", 125},
    {"General Data", -1},
    {"Application Header", 37},
    {"    Start Date", 38},
    {"    Name/Description", 39},
    {"    Version Number", 40},
    {"    Parameters", 41},
    {"    Compilation Date", 42},
    {"    Up Time", 43},
    {"Exception Header", 44},
    {"    Date", 45},
    {"    Address", 46},
    {"    Module Name", 47},
    {"    Module Version", 48},
    {"    Type", 49},
    {"    Message", 50},
    {"    ID", 51},
    {"    Count", 52},
    {"    Status", 53},
    {"    Note", 54},
    {"User Header", 55},
    {"    ID", 56},
    {"    Name", 57},
    {"    Email", 58},
    {"    Company", 59},
    {"    Privileges", 60},
    {"Active Controls Header", 61},
    {"    Form Class", 62},
    {"    Form Text", 63},
    {"    Control Class", 64},
    {"    Control Text", 65},
    {"Computer Header", 66},
    {"    Name", 67},
    {"    Total Memory", 68},
    {"    Free Memory", 69},
    {"    Total Disk", 70},
    {"    Free Disk", 71},
    {"    System Up Time", 72},
    {"    Processor", 73},
    {"    Display Mode", 74},
    {"    Display DPI", 75},
    {"    Video Card", 76},
    {"    Printer", 77},
    {"Operating System Header", 78},
    {"    Type", 79},
    {"    Build #", 80},
    {"    Update", 81},
    {"    Language", 82},
    {"    Charset", 83},
    {"Network Header", 84},
    {"    IP Address", 85},
    {"    Submask", 86},
    {"    Gateway", 87},
    {"    DNS 1", 88},
    {"    DNS 2", 89},
    {"    DHCP", 90},
    {"Custom Information Header", 91},
    {"Call Stack", -1},
    {"Address", 92},
    {"Module", 93},
    {"Unit", 94},
    {"Class", 95},
    {"Procedure/Method", 96},
    {"Line", 97},
    {"Threads Data", -1},
    {"Main Thread", 98},
    {"Exception Thread", 99},
    {"Running Thread", 100},
    {"Calling Thread", 101},
    {"Thread ID", 102},
    {"Thread Priority", 103},
    {"Thread Class", 104},
    {"Leaks Data", -1},
    {"Leak Caption", 105},
    {"Leak 'Data'", 106},
    {"Leak Type", 107},
    {"Leak Size", 108},
    {"Leak Count", 109},
    {"Modules List", -1},
    {"Handle", 126},
    {"Name", 127},
    {"Description", 128},
    {"Version", 129},
    {"Size", 130},
    {"Last Modified", 131},
    {"Path", 132},
    {"Processes List", -1},
    {"ID", 133},
    {"Name", 134},
    {"Description", 135},
    {"Version", 136},
    {"Memory", 137},
    {"Priority", 138},
    {"Threads", 139},
    {"Path", 140},
    {"CPU", -1},
    {"Registers", 141},
    {"Stack", 142},
    {"Memory Dump", 143},
    {"Send messages", -1},
    {"Success", 144},
    {"Failure", 145},
    {"Bug closed", 146},
    {"Unknown error", 147},
    {"Invalid login", 148},
    {"Invalid search", 149},
    {"Invalid selection", 150},
    {"Invalid insert", 151},
    {"Invalid modify", 152},
    {"Other messages", -1},
    {"Multi Free exception", 154},
    {"Memory Overrun exception", 155},
    {"Anti Freeze exception", 156},
    {"Invalid email", 157},
}};

// The position is the bit number in the report field set, and the options stream stores that set
// bit by bit, so reordering entries changes what saved options mean. "User|Company" is entry 20
// and is therefore stored in byte 2, bit 4. The order is not that of the default texts: Privileges
// comes before Company here, but text 59 is Company and 60 is Privileges. The distance also
// changes from section to section, as entry 0 matches text 38 and entry 6 matches text 45, so
// neither number can be computed from the other. These captions stay as they are when the
// customizable texts are edited.
constexpr std::array<const char*, kReportFieldCount> kCaptions = {
    "Application|Start Date",
    "Application|Name",
    "Application|Version Number",
    "Application|Parameters",
    "Application|Compilation Date",
    "Application|Up Time",
    "Exception|Date",
    "Exception|Address",
    "Exception|Module Name",
    "Exception|Module Version",
    "Exception|Type",
    "Exception|Message",
    "Exception|ID",
    "Exception|Count",
    "Exception|Status",
    "Exception|Note",
    "User|ID",
    "User|Name",
    "User|Email",
    "User|Privileges",
    "User|Company",
    "Active Controls|Form Class",
    "Active Controls|Form Text",
    "Active Controls|Control Class",
    "Active Controls|Control Text",
    "Computer|Name",
    "Computer|Total Memory",
    "Computer|Free Memory",
    "Computer|Total Disk",
    "Computer|Free Disk",
    "Computer|System Up Time",
    "Computer|Processor",
    "Computer|Display Mode",
    "Computer|Display DPI",
    "Computer|Video Card",
    "Computer|Printer",
    "Operating System|Type",
    "Operating System|Build #",
    "Operating System|Update",
    "Operating System|Language",
    "Operating System|Charset",
    "Network|IP Address",
    "Network|Submask",
    "Network|Gateway",
    "Network|DNS 1",
    "Network|DNS 2",
    "Network|DHCP",
    "Custom Data|All",
};

// The separator is a bar with a blank on both sides, unlike the bare bar of the report captions,
// so code that splits both lists has to treat them differently. The part before the bar is the
// variable's name. Words in braces and paths in the second part are description to be shown, and
// nothing in this table replaces them. Names with a leading underscore come first, and both groups
// are in alphabetical order; a new line belongs at its sorted place, with the count in the header
// raised to match.
constexpr std::array<const char*, kPlaceholderVariableCount> kVariables = {
    "_BugReport | Full TelvanLog bug report",
    "_ExceptModuleDesc | Description of the module that has raised the last exception",
    "_ExceptModuleName | Name of the module that has raised the last exception",
    "_ExceptModuleVer | Version of the module that has raised the last exception",
    "_ExceptMsg | Last exception message",
    "_LineBreak | Line break",
    "_MainModuleDesc | Description of the current running module",
    "_MainModuleName | Name of the current running module",
    "_MainModuleVer | Version of the current running module",
    "AllUsersProfile | \\Documents and Settings\\All Users",
    "AppData | \\Documents and Settings\\{username}\\Application Data",
    "CD | Current directory with its full path",
    "ComputerName | {computername}",
    "Date | Current date in the format determined by OS",
    "HomeDrive | The drive containing the Home directory",
    "HomePath | \\Documents and Settings\\{username}",
    "ProgramFiles | Directory containing program files",
    "SystemDrive | The drive containing the Windows root directory",
    "SystemRoot | The Windows root directory",
    "Temp | Temporary directory",
    "Time | Current time in the format determined by OS",
    "Tmp | Temporary directory",
    "UserDomain | Current user domain name",
    "UserName | {username}",
    "UserProfile | \\Documents and Settings\\{username}",
    "WinDir | Windows directory",
};

}  // namespace

// Gives a view into a string literal, so the caller may keep it for the whole run without copying.
// An index outside the table is not an error here and yields an empty view, whereas the module
// options' GetCustomText raises a range error for the same index. An empty result therefore does
// not tell a bad index from a text without a default.
std::string_view DefaultCustomText(int index) {
    // Both ends need the test because the index is signed: -1, the catalogue's mark for a heading,
    // would become a huge position after the cast below. The last index that passes is 157.
    if (index < 0 || index >= kCustomTextCount) return {};
    // The view's length is found by scanning to the literal's terminating zero, so a table entry
    // must not be null. A table with fewer entries than its declared size would still compile and
    // end in null pointers.
    return kDefaultTexts[static_cast<std::size_t>(index)];
}

// Makes a separate set of strings that the caller owns and may change; the table behind it is
// untouched. The module options start from this set, and texts that an older options stream does
// not hold stay as they were before loading.
TCustomizedTexts DefaultCustomTexts() {
    TCustomizedTexts texts;
    // Source and target have the same size, so one index serves both and no string is left unset.
    for (int i = 0; i < kCustomTextCount; ++i) texts[static_cast<std::size_t>(i)] = kDefaultTexts[static_cast<std::size_t>(i)];
    return texts;
}

// Hands out the table itself, not a copy, so the reference and the name pointers in its rows stay
// valid until the program ends. Rows are in display order; to find the row of a given index,
// search the Index column.
const std::array<EMsgsRec, kCatalogueRowCount>& TextCatalogue() { return kCatalogue; }
// Entry i describes bit i of the report fields, which lets a caller walk both with one counter
// from 0 to 47.
const std::array<const char*, kReportFieldCount>& ReportFieldCaptions() { return kCaptions; }
// Describes the variables for display. Listing a name here does not make it work: the expansion is
// done elsewhere, so a new variable needs both.
const std::array<const char*, kPlaceholderVariableCount>& PlaceholderVariables() { return kVariables; }

}  // namespace tracing
