// The detailed report dialog: a compact mode (message, buttons, check boxes) and a resizable detailed mode
// whose tab control shows the report's pages. Its placement and the list pages' column widths are kept in
// the library's ini file; the user's choices go into the context's outcome.
#pragma once

#include <string>
#include <vector>

#include "platform/win/dialogs/dialogs.h"
#include "reporting/dialogs/exception_dialog.h"

namespace reporting::dialogs {

// What the pages show: the report's text parts (UTF-8) and the rows of the three lists, cells already
// formatted. A call-stack row with a caption is a group row (a thread) with that caption and colour code.
struct TDetailedListRow {
    std::vector<std::string> cells;
    std::string caption;
    bool isGroup = false;
    int colourCode = 0;
    int imageIndex = -1;
};
struct TDetailedPages {
    std::string generalText, assemblerText, cpuText;
    std::vector<TDetailedListRow> callStack, modules, processes;
};

// Page indices, in the order of the tabs when every page exists.
enum : int { kPageGeneral = 0, kPageCallStack, kPageModules, kPageProcesses, kPageAssembler, kPageCpu };

// The control ids of the dialog and of its pages.
inline constexpr int kDetMessage = 101, kDetOk = 102, kDetTerminate = 103, kDetDetails = 104, kDetCustom = 105,
                     kDetTabs = 1000, kDetFrame = 2000, kDetSend = 3000, kDetScreenshot = 4000, kDetCopy = 5000,
                     kPageHeading = 102, kPageControl = 103;

// The templates as the resources give them.
ui::win::DialogTemplate DetailedDialogTemplate();
ui::win::DialogTemplate DetailedPageTemplate(int page);

// The tab that carries a page and the page a tab shows, by the log flags (pages 2 and 3 exist with bit 4,
// 4 and 5 with bit 5; tabs are numbered without gaps).
int TabOfPage(int page, unsigned logFlags);
int PageOfTab(int tab, unsigned logFlags);
// The first page: the options' InitialTab, 0 when it names a page that does not exist.
int InitialPage(int initialTab, unsigned logFlags);

// Ini key, default width and right alignment of a list page's columns.
struct TListColumn {
    tracing::TCustomText textIndex;
    const char* key;
    int width;
    bool right;
};
const std::vector<TListColumn>& ListColumns(int page);

// Runs the detailed dialog modally (GUI thread); the context and pages must stay alive until it returns.
void ShowDetailedDialog(TExceptionDialogContext& ctx, const TDetailedPages& pages);
// Makes ctx.showDetailed run the detailed dialog on these pages.
void InstallDetailedDialog(TExceptionDialogContext& ctx, const TDetailedPages& pages);

}  // namespace reporting::dialogs
