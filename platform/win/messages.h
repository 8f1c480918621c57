// Message numbers, notification codes, styles and flags of the native control classes, the dialog
// manager and the class library (platform/docs/gui-layer.md §5.5). The window system's own messages and
// styles are in win.h; everything here is the platform's value, so code written against the platform API
// (ranges such as $0100–$0108 or WM_USER + n) behaves as it expects. One header for all, so the control
// classes, the dialog manager and the class library never define a number twice.
#pragma once

#include "platform/win/win.h"

namespace ui::win {

// ---- window messages not sent by the window system itself ----------------------------------------
enum : UINT {
    WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136,
    WM_CTLCOLORSCROLLBAR = 0x0137, WM_CTLCOLORSTATIC = 0x0138,
    WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304,
    WM_THEMECHANGED = 0x031A,  // never sent: themes are off
};
enum : UINT { SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
enum : unsigned { PRF_CLIENT = 4, PRF_ERASEBKGND = 8, PRF_CHILDREN = 0x10 };

// ---- EDIT ----------------------------------------------------------------------------------------
enum : UINT {
    EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2, EM_SETRECT = 0x00B3, EM_SETRECTNP = 0x00B4,
    EM_SCROLLCARET = 0x00B7, EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA,
    EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5, EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7,
    EM_SETPASSWORDCHAR = 0x00CC, EM_EMPTYUNDOBUFFER = 0x00CD, EM_SETREADONLY = 0x00CF, EM_SETMARGINS = 0x00D3, EM_GETMARGINS = 0x00D4,
    EM_SETCUEBANNER = 0x1501,
    // rich edit
    EM_SETBKGNDCOLOR = 0x0443, EM_STREAMIN = 0x0449,
};
enum : unsigned { EC_LEFTMARGIN = 1, EC_RIGHTMARGIN = 2, EC_USEFONTINFO = 0xFFFF };
enum : unsigned { SF_TEXT = 1, SF_RTF = 2 };
enum : DWORD {
    ES_LEFT = 0x0000, ES_CENTER = 0x0001, ES_RIGHT = 0x0002, ES_MULTILINE = 0x0004, ES_UPPERCASE = 0x0008,
    ES_LOWERCASE = 0x0010, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040, ES_AUTOHSCROLL = 0x0080,
    ES_NOHIDESEL = 0x0100, ES_READONLY = 0x0800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000,
};
enum : unsigned { EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300 };

// ---- BUTTON --------------------------------------------------------------------------------------
enum : UINT {
    BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3,
    BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5,
};
enum : DWORD {
    BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3, BS_RADIOBUTTON = 0x4,
    BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7, BS_OWNERDRAW = 0xB, BS_AUTORADIOBUTTON = 0x9,
    BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300,
    BS_MULTILINE = 0x2000, BS_FLAT = 0x8000,
};
enum : unsigned { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
enum : unsigned { BN_CLICKED = 0 };

// ---- STATIC --------------------------------------------------------------------------------------
enum : DWORD {
    SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_BLACKRECT = 0x4, SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6,
    SS_BLACKFRAME = 0x7, SS_TYPEMASK = 0x1F, SS_ETCHEDHORZ = 0x10, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
};
enum : unsigned { STN_CLICKED = 0, STN_DBLCLK = 1 };

// ---- SCROLLBAR -----------------------------------------------------------------------------------
enum : UINT {
    SBM_SETPOS = 0x00E0, SBM_GETPOS = 0x00E1, SBM_SETRANGE = 0x00E2, SBM_SETSCROLLINFO = 0x00E9,
    SBM_GETSCROLLINFO = 0x00EA,
};
enum : DWORD { SBS_HORZ = 0x0, SBS_VERT = 0x1 };

// ---- COMBOBOX ------------------------------------------------------------------------------------
enum : UINT {
    CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
    CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_FINDSTRING = 0x014C, CB_SELECTSTRING = 0x014D,
    CB_SETCURSEL = 0x014E, CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
    CB_SETITEMHEIGHT = 0x0153, CB_GETDROPPEDSTATE = 0x0157, CB_FINDSTRINGEXACT = 0x0158,
    CB_GETTOPINDEX = 0x015B, CB_SETTOPINDEX = 0x015C, CB_SETDROPPEDWIDTH = 0x0160, CB_SETCUEBANNER = 0x1703,
};
enum : unsigned {
    CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
    CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10,
};
enum : DWORD {
    CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
    CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200,
};
constexpr LRESULT CB_ERR = -1;

// ---- LISTBOX -------------------------------------------------------------------------------------
enum : UINT {
    LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182, LB_RESETCONTENT = 0x0184,
    LB_SETCURSEL = 0x0186, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189, LB_GETCOUNT = 0x018B,
    LB_GETTOPINDEX = 0x018E, LB_FINDSTRING = 0x018F, LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
    LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A, LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1,
    LB_ITEMFROMPOINT = 0x01A9,
};
enum : unsigned { LBN_SELCHANGE = 1, LBN_DBLCLK = 2 };
enum : DWORD { LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_OWNERDRAWFIXED = 0x10, LBS_HASSTRINGS = 0x40 };
// Further list and combo numbers the class library's wrappers use.
enum : UINT {
    CB_GETLBTEXTLEN = 0x0149, LB_GETTEXTLEN = 0x018A, LB_SELECTSTRING = 0x018C, LB_FINDSTRINGEXACT = 0x01A2,
};
enum : DWORD { LBS_OWNERDRAWVARIABLE = 0x20 };
constexpr LRESULT LB_ERR = -1;

// ---- common controls -----------------------------------------------------------------------------
enum : UINT { PBM_SETRANGE = 0x0401, PBM_SETPOS = 0x0402 };
enum : UINT {
    LVM_FIRST = 0x1000,
    LVM_SETIMAGELIST = LVM_FIRST + 3, LVM_GETITEMCOUNT = LVM_FIRST + 4, LVM_GETITEMA = LVM_FIRST + 5,
    LVM_INSERTITEMA = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8, LVM_DELETEALLITEMS = LVM_FIRST + 9,
    LVM_GETNEXTITEM = LVM_FIRST + 12, LVM_GETITEMRECT = LVM_FIRST + 14, LVM_REDRAWITEMS = LVM_FIRST + 21,
    LVM_GETCOLUMNA = LVM_FIRST + 25, LVM_INSERTCOLUMNA = LVM_FIRST + 27, LVM_GETCOLUMNWIDTH = LVM_FIRST + 29,
    LVM_SETCOLUMNWIDTH = LVM_FIRST + 30, LVM_GETHEADER = LVM_FIRST + 31, LVM_SETITEMSTATE = LVM_FIRST + 43,
    LVM_GETITEMTEXTA = LVM_FIRST + 45, LVM_SETITEMTEXTA = LVM_FIRST + 46,
    LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
    HDM_GETITEMCOUNT = 0x1200,
    TCM_FIRST = 0x1300,
    TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_SETITEMA = TCM_FIRST + 6, TCM_INSERTITEMA = TCM_FIRST + 7,
    TCM_DELETEALLITEMS = TCM_FIRST + 9, TCM_GETCURSEL = TCM_FIRST + 11, TCM_SETCURSEL = TCM_FIRST + 12,
    TCM_ADJUSTRECT = TCM_FIRST + 40,
};
enum : int { NM_CLICK = -2, NM_DBLCLK = -3, LVN_ITEMACTIVATE = -114, TCN_SELCHANGE = -551 };

// ---- owner draw and notifications (WM_DRAWITEM, WM_MEASUREITEM, WM_NOTIFY) ----------------------------
enum : UINT {
    ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5, ODT_TAB = 101, ODT_LISTVIEW = 102,
};
enum : UINT { ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4 };
enum : UINT {
    ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
    ODS_DEFAULT = 0x20,
};
// lParam of WM_DRAWITEM; wParam is the control's id.
struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0;
    HDC hDC = 0;
    RECT rcItem;
    std::uintptr_t itemData = 0;
};
// lParam of WM_MEASUREITEM; wParam is the control's id.
struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    std::uintptr_t itemData = 0;
    // The layer's addition: the control asking, so the class library can reflect the question to it
    // without relying on ids.
    HWND hwndItem = 0;
};
// lParam of WM_DELETEITEM; wParam is the control's id.
struct DELETEITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    HWND hwndItem = 0;
    std::uintptr_t itemData = 0;
};
// The state bit of a combo box's face drawn by its owner.
enum : UINT { ODS_COMBOBOXEDIT = 0x1000 };
// The head of every WM_NOTIFY lParam; wParam is the control's id.
struct NMHDR {
    HWND hwndFrom = 0;
    UINT_PTR idFrom = 0;
    int code = 0;
};

// ---- layer messages of the class library ($B000–$B1FF) --------------------------------------------
// CM_ACTIVATE, CM_DEACTIVATE, CM_MOUSEENTER and CM_MOUSELEAVE are in win.h (the window system sends them).
enum : UINT {
    CM_RELEASE = 0xB002, CM_MENUCOMMAND = 0xB003,
    CM_ENTER = 0xB010, CM_EXIT = 0xB011, CM_FOCUSCHANGED = 0xB012, CM_GOTFOCUS = 0xB013, CM_LOSTFOCUS = 0xB014,
    CM_TABSTOPCHANGED = 0xB015,
    CM_DIALOGKEY = 0xB020, CM_DIALOGCHAR = 0xB021, CM_WANTSPECIALKEY = 0xB022, CM_CHILDKEY = 0xB023,
    CM_HITTEST = 0xB032, CM_CANCELMODE = 0xB033, CM_MOUSEWHEEL = 0xB034, CM_DRAG = 0xB035,
    CM_VISIBLECHANGED = 0xB040, CM_ENABLEDCHANGED = 0xB041, CM_COLORCHANGED = 0xB042, CM_FONTCHANGED = 0xB043,
    CM_TEXTCHANGED = 0xB044, CM_CURSORCHANGED = 0xB045, CM_CTL3DCHANGED = 0xB046, CM_BORDERCHANGED = 0xB047,
    CM_BIDIMODECHANGED = 0xB048, CM_SHOWHINTCHANGED = 0xB049,
    CM_PARENTCOLORCHANGED = 0xB050, CM_PARENTFONTCHANGED = 0xB051, CM_PARENTCTL3DCHANGED = 0xB052,
    CM_PARENTSHOWHINTCHANGED = 0xB053, CM_PARENTBIDIMODECHANGED = 0xB054,
    CM_SHOWINGCHANGED = 0xB060, CM_SYSCOLORCHANGE = 0xB061, CM_SYSFONTCHANGED = 0xB062,
    CM_RECREATEWND = 0xB063, CM_INVALIDATE = 0xB064, CM_CONTROLCHANGE = 0xB065, CM_CONTROLLISTCHANGE = 0xB066,
    CM_BUTTONPRESSED = 0xB070, CM_ACTIONUPDATE = 0xB071, CM_ACTIONEXECUTE = 0xB072, CM_HINTSHOW = 0xB073,
    CM_HINTSHOWPAUSE = 0xB074,
    // Docking and design-time messages: numbered so code can name them, never sent.
    CM_DESIGNHITTEST = 0xB080, CM_DOCKCLIENT = 0xB081, CM_UNDOCKCLIENT = 0xB082, CM_DOCKNOTIFICATION = 0xB083,
    CM_FLOAT = 0xB084,
};

// Reflected notifications: CN_x = CN_BASE + WM_x, sent by a parent back to the control that caused them.
enum : UINT {
    CN_BASE = 0xB200,
    CN_DRAWITEM = CN_BASE + WM_DRAWITEM, CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM,
    CN_DELETEITEM = CN_BASE + WM_DELETEITEM, CN_NOTIFY = CN_BASE + WM_NOTIFY, CN_KEYDOWN = CN_BASE + WM_KEYDOWN,
    CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR, CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN,
    CN_SYSCHAR = CN_BASE + WM_SYSCHAR, CN_COMMAND = CN_BASE + WM_COMMAND, CN_HSCROLL = CN_BASE + WM_HSCROLL,
    CN_VSCROLL = CN_BASE + WM_VSCROLL, CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT,
    CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX, CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN,
    CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG, CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR,
    CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC,
};

// ---- dialog codes, message boxes, command ids ----------------------------------------------------
enum : unsigned {
    DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8,
    DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80,
    DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000,
};
enum : unsigned {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_TASKMODAL = 0x2000, MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Messages of the kit and the library dialogs, numbered here so no other number collides with them.
enum : UINT {
    CM_ISBLINKING = 0xB3E8, CM_BLINKSTATE = 0xB3E9, CM_TOOLBARSHOWCAPTIONCHANGED = 0xB3EA,
    CM_TOOLBARBUTTONLAYOUTCHANGED = 0xB3EB, CM_TOOLBARBUTTONSIZECHANGED = 0xB3EC,
    CM_TOOLBARVISUALSTYLECHANGED = 0xB3ED, CM_BUTTONGROUPPRESSED = 0x2421, CM_POPUPCLOSE = 0x2423,
    GM_CANCELEDIT = 0x0BD0, GM_ENDEDITNEXT = 0x0BD1, GM_ENDEDIT = 0x0BD2, GM_BEGINEDIT = 0x0BD3,
    GM_REOPENEDIT = 0x0BD4,
};

}  // namespace ui::win
