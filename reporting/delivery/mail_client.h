// Report mail through the user's own mail program: first through the Simple
// MAPI library that the registered mail client names in the settings store,
// then, when that fails, by the "mailto:" URL, handed to the registered mailto
// command or, when none is registered, to the desktop's shell service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reporting/log/log_error_codes.h"

namespace tracing {
class TTelvanModuleOptions;
}

namespace reporting {

// Simple MAPI as the host ABI lays it out (ULONG is 32 bits, handles pointer-sized).
extern "C" {
struct MapiRecipDesc {
    std::uint32_t ulReserved;
    std::uint32_t ulRecipClass;
    char* lpszName;
    char* lpszAddress;
    std::uint32_t ulEIDSize;
    void* lpEntryID;
};
struct MapiFileDesc {
    std::uint32_t ulReserved;
    std::uint32_t flFlags;
    std::uint32_t nPosition;
    char* lpszPathName;
    char* lpszFileName;
    void* lpFileType;
};
struct MapiMessage {
    std::uint32_t ulReserved;
    char* lpszSubject;
    char* lpszNoteText;
    char* lpszMessageType;
    char* lpszDateReceived;
    char* lpszConversationID;
    std::uint32_t flFlags;
    MapiRecipDesc* lpOriginator;
    std::uint32_t nRecipCount;
    MapiRecipDesc* lpRecips;
    std::uint32_t nFileCount;
    MapiFileDesc* lpFiles;
};
using LPMAPILOGON = std::uint32_t (*)(std::uintptr_t uiParam, char* profileName, char* password, std::uint32_t flags,
                                      std::uint32_t reserved, std::uintptr_t* session);
using LPMAPILOGOFF = std::uint32_t (*)(std::uintptr_t session, std::uintptr_t uiParam, std::uint32_t flags,
                                       std::uint32_t reserved);
using LPMAPISENDMAIL = std::uint32_t (*)(std::uintptr_t session, std::uintptr_t uiParam, MapiMessage* message,
                                         std::uint32_t flags, std::uint32_t reserved);
}

inline constexpr std::uint32_t kMapiLogonUi = 1;
inline constexpr std::uint32_t kMapiDialog = 8;
inline constexpr std::uint32_t kMapiTo = 1;
inline constexpr std::uint32_t kMapiUserAbort = 1;

// The settings-store keys of the registered mail client and of the mailto command.
inline constexpr const char* kMailClientsKey = "SOFTWARE\\Clients\\Mail";
inline constexpr const char* kMailtoCommandKey = "Software\\Classes\\mailto\\shell\\open\\command";

// What the mail client takes from the rest of the library.
struct TMailClientEnvironment {
    // SendFlags bit 0 (let the mail program show the message); nullptr: the current options.
    const tracing::TTelvanModuleOptions* Options = nullptr;
    TWarningSink Warning;
    // The name the recipient sees for a file; default: its file name.
    std::function<std::string(const std::string& path)> AttachmentName;
    // The report text, always appended to the mailto body.
    std::string ReportText;
    // The library loaded when no client is registered or its library does not load.
    std::string FallbackLibrary = "mapi32.dll";
    // How long to wait for the mailto command to end; 0: until it ends.
    std::uint32_t MailtoWaitMs = 0;
};

// "-", digits, ASCII letters and bytes from 0x80 stay; every other byte becomes %XX.
std::string EncodeMailtoText(std::string_view text);
// "mailto:" + recipients (as they are) + "?Subject=..." + "&Body=..." (body, three line breaks, report text).
std::string BuildMailtoUrl(const std::string& recipients, const std::string& subject, const std::string& body,
                           const std::string& reportText);
// A command line split into arguments by the platform's quoting rules.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// True when the message was handed over or the user cancelled it in the mail program.
bool SendMapiMail(const std::string& recipients, const std::string& subject, const std::string& body,
                  const std::vector<std::string>* attachments, const std::vector<std::string>& extraFiles,
                  const TMailClientEnvironment& env);
// The attachments as one text separated by "," or ";".
bool SendMapiMessage(const std::string& recipients, const std::string& subject, const std::string& body,
                     const std::string& attachments, const TMailClientEnvironment& env);
// True when the mail program was started (and, for a registered command, has ended).
bool SendMailtoCommand(const std::string& recipients, const std::string& subject, const std::string& body,
                       const TMailClientEnvironment& env);

}  // namespace reporting
