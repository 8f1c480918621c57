// The report dialogs' common controls as layer window classes (platform/docs/gui-layer.md §4.6, §4.11):
// the tab control, the report list view with its header, the progress bar and the read-only rich edit,
// with the structures and flags their messages carry (the message numbers are in messages.h), a small
// image list for the list view's rows, and the RTF subset the rich edit reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win/messages.h"
#include "platform/win/win.h"

namespace ui::win {

inline constexpr const char* WC_TABCONTROL = "SysTabControl32";
inline constexpr const char* WC_LISTVIEW = "SysListView32";
inline constexpr const char* WC_HEADER = "SysHeader32";
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";
inline constexpr const char* RICHEDIT_CLASS = "RichEdit20A";

// ---- image list (the list view's small images) ---------------------------------------------------
struct ImageList;
using HIMAGELIST = ImageList*;
enum : UINT { ILC_MASK = 0x1, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20, ILC_COLORDDB = 0xFE };
enum : UINT { ILD_NORMAL = 0, ILD_TRANSPARENT = 1 };
// Images of cx × cy pixels; ImageList_Destroy frees the list. A list view never destroys the image list
// it is given: whoever created it destroys it.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST list);
// Adds the bitmap cut into cx-wide images (copied); the mask (1 = transparent) may be 0. Answers the
// index of the first image added, -1 on failure.
int ImageList_Add(HIMAGELIST list, gdi::HBITMAP image, gdi::HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int& cx, int& cy);
bool ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// ---- tab control ---------------------------------------------------------------------------------
enum : UINT { TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8 };
struct TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};

// ---- list view and header --------------------------------------------------------------------------
enum : DWORD {
    LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
    LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_OWNERDRAWFIXED = 0x400, LVS_NOCOLUMNHEADER = 0x4000,
};
enum : DWORD { LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20 };
enum : UINT { LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8 };
enum : UINT { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2 };
enum : UINT { LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8 };
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : UINT { LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2 };
enum : int { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3 };
enum : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1 };

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // in: the text; out (LVM_GETITEM/GETITEMTEXT): a buffer of cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct LVCOLUMN {
    UINT mask = 0;
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};

// lParam of NM_CLICK, NM_DBLCLK and LVN_ITEMACTIVATE from the list view (iItem -1: no row hit).
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction;
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

// ---- progress bar ----------------------------------------------------------------------------------
enum : UINT { PBM_GETPOS = 0x0408 };

// ---- rich edit -------------------------------------------------------------------------------------
enum : UINT { EM_EXGETSEL = 0x0434, EM_EXSETSEL = 0x0437 };
// Reads up to cb bytes into buf and stores the count in *pcb; a non-zero answer ends the stream as an error.
using EDITSTREAMCALLBACK = DWORD (*)(std::uintptr_t cookie, std::uint8_t* buf, int cb, int* pcb);
struct EDITSTREAM {
    std::uintptr_t dwCookie = 0;
    DWORD dwError = 0;
    EDITSTREAMCALLBACK pfnCallback = nullptr;
};
struct CHARRANGE {
    int cpMin = 0;
    int cpMax = 0;
};

// ---- the RTF subset --------------------------------------------------------------------------------
// A run of text with one look. Colour: the colour table's entry, or the default text colour when the
// run's \cf is 0 or outside the table (colorIndex keeps the number).
struct RtfRun {
    std::string text;  // UTF-8; a paragraph end is "\n", a tab "\t"
    int colorIndex = 0;
    gdi::COLORREF color = 0;
    bool bold = false;
    int halfPoints = 24;  // \fs
    int font = 0;         // \f
};
struct RtfParagraph {
    std::vector<int> tabStops;  // twips (\txN)
};
struct RtfDocument {
    std::vector<RtfRun> runs;               // adjacent runs of the same look are merged
    std::vector<gdi::COLORREF> colors;      // the colour table; entry 0 is the "auto" entry
    std::vector<std::string> fonts;         // face names by \f number order of the table
    std::vector<int> tabStops;              // of the last paragraph that set some (\pard clears them)
    int codePage = 1252;
    std::string PlainText() const;
};
// Reads the subset: groups, \fonttbl, \colortbl, \cfN, \b / \b0, \fsN, \fN, \par, \pard, \txN, \tab,
// \'hh in the declared code page (\ansicpgN: 1250, 1251 and 1252 are mapped, others read as 1252), \\,
// \{, \}; every other control word and destination is skipped. Never fails: unbalanced braces end the
// document where the text ends.
RtfDocument ParseRtf(const std::string& rtf);
// The document a rich edit shows (null for another window).
const RtfDocument* RichEditDocument(HWND h);

// ---- registration ----------------------------------------------------------------------------------
void RegisterTabControlClass();
void RegisterListViewClass();  // with its header
void RegisterProgressClass();
void RegisterRichEditClass();
void RegisterDialogClasses();  // the dialog class "#32770" and the four above

}  // namespace ui::win
