// The settings module's string table, dialogs, icons, picture and version block.
#include "modules/tuneview/resources.h"

#include "modules/module_version.h"
#include "modules/tuneview/pictures_png.h"
#include "modules/tuneview/resource_ids.h"

namespace tuneview {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Without WS_VISIBLE the container and its pages stay hidden until ShowWindow is called on them.
// DS_CONTROL lets the Tab key move in and out of a page as if its controls belonged to the dialog
// around it.
constexpr DWORD kPage = WS_CHILD | DS_CONTROL | DS_SETFONT;
// An auto check box changes its own mark when clicked, so the page only has to read the state.
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// For the dialogs with a frame of their own. As in the page style, DS_SETFONT makes the font named
// in the dialog's entry count.
constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Looked up by number through Text. Some entries are parts of a longer text: names are appended to
// IDS_REMOVE_USED_KEY, hence its closing space, and IDS_REPLACE_KEY is a format whose single %s
// takes the key's name. The two-digit key lengths begin with a space, so that " 40 bits" has eight
// characters like "128 bits".
const StringResource kStrings[] = {
    {IDS_HINT, "Change general settings"},
    {IDS_NAME, "General settings"},
    {IDS_CONFIRM, "Are you sure you want to change the settings?"},
    {IDS_CONFIRM_CAPTION, "General Settings"},
    {IDS_NO_COUNTRY, "Select the country where you are currently using the card."},
    {IDS_KEY_CAPTION, "Orvek W362/W363"},
    {IDS_BITS_40, " 40 bits"},
    {IDS_BITS_128, "128 bits"},
    {IDS_BITS_56, " 56 bits"},
    {IDS_BITS_64, " 64 bits"},
    {IDS_BAD_KEY_DATA, "Invalid WEP key data."},
    {IDS_BAD_MAC, "Invalid MAC address."},
    {IDS_BAD_USER_ID, "Invalid user ID.\nThe user ID cannot be longer than 16 characters."},
    {IDS_OPEN, "Open"},
    {IDS_INVALID_KEY_FILE, "Invalid key file."},
    {IDS_KEYS_CAPTION, "Orvek W362/W363"},
    {IDS_SHARED_KEY,
     "This file contains a shared WEP key and\nit cannot be used as a personal WEP key."},
    {IDS_REPLACE_KEY,
     "You already have a personal WEP key with the name '%s'.\nDo you want to replace it?"},
    {IDS_SAVE_AS, "Save As"},
    {IDS_REMOVE_KEY, "Are you sure you want to remove this key?"},
    {IDS_TAB_GENERAL, "General"},
    {IDS_TAB_PERSONAL_KEYS, "Personal Keys"},
    {IDS_TAB_ADVANCED, "Advanced"},
    {IDS_STATION_SPECIFIC, "Station-specific"},
    {IDS_USER_SPECIFIC, "User-specific"},
    {IDS_KEY_FILTER, "WEP Keys (*.nwk)"},
    {IDS_REMOVE_USED_KEY,
     "Are you sure you want to remove this key?\nThe following profiles are using this key: "},
    {IDS_BITS_104, "104 bits"},
};

// Fills the container's 310 by 240 units at first; Layout sizes both later. The pages are siblings
// lying over this control, and WS_CLIPSIBLINGS keeps it from painting across them.
const DialogItemResource kModuleItems[] = {
    {WC_TABCONTROLA, IDC_TABS, "", kChild | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 310, 240},
};

// Headings have numbers of their own so that SetHeadingFont can reach them, while texts that no
// code addresses share -1. CBS_SORT orders the countries by name, so a position in the list is not
// the order of adding. The 100 units of height include the list when dropped down. Apply and
// Restore start disabled, and their numbers equal IDOK and IDCANCEL, which the dialog manager uses
// for Enter and Esc.
const DialogItemResource kGeneralItems[] = {
    {"STATIC", IDC_COUNTRY_HEADING, "Country selection", kChild, 7, 6, 150, 9},
    {"STATIC", -1,
     "Select the country where you are currently using the card. IMPORTANT: Using the card in "
     "any other country not specified, or with an incorrect country setting may be illegal.",
     kChild, 14, 18, 210, 34},
    {"STATIC", -1, "Country:", kChild, 14, 56, 40, 9},
    {"COMBOBOX", IDC_COUNTRY, "", kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT,
     56, 54, 150, 100},
    {"STATIC", IDC_PICTURE, "", kChild, 282, 6, 1, 1},
    {"STATIC", IDC_POWER_HEADING, "Power saving", kChild, 7, 74, 150, 9},
    {"STATIC", -1, "Power saving results in longer battery life but a slower connection.", kChild,
     14, 86, 270, 9},
    {"BUTTON", IDC_POWER_SAVING, "Enable power saving", kCheck, 14, 98, 200, 10},
    {"STATIC", IDC_MONITOR_HEADING, "Monitor window", kChild, 7, 116, 150, 9},
    {"BUTTON", IDC_MONITOR_SAVE_POS, "Remember Monitor window position", kCheck, 14, 128, 200, 10},
    {"BUTTON", IDC_MONITOR_ON_TOP, "Always show Monitor window on top", kCheck, 14, 140, 200, 10},
    {"BUTTON", IDC_MONITOR_START, "Open Monitor window automatically", kCheck, 14, 152, 200, 10},
    {"BUTTON", IDC_TRAY_ALWAYS, "Always show icon on taskbar", kCheck, 14, 164, 200, 10},
    {"BUTTON", IDC_APPLY, "&Apply", kButton | WS_DISABLED, 178, 190, 50, 14},
    {"BUTTON", IDC_RESTORE, "&Restore", kButton | WS_DISABLED, 234, 190, 50, 14},
};

// Apply and Restore have the same numbers and places as on the General page; that is no clash,
// since a control number only has to be unique within its own dialog. Each explanation stands 12
// units to the right of the check box above it.
const DialogItemResource kAdvancedItems[] = {
    {"STATIC", IDC_PROFILES_HEADING, "Profiles", kChild, 7, 6, 150, 9},
    {"BUTTON", IDC_CONTROL_TCPIP, "Manage TCP/IP properties together with profiles", kCheck, 14, 18,
     260, 10},
    {"STATIC", -1,
     "By default, TCP/IP properties are managed automatically as defined in each profile. If you "
     "do not want profiles to change the TCP/IP properties, clear this check box.",
     kChild, 26, 30, 258, 26},
    {"BUTTON", IDC_CONTROL_LOGON, "Manage domain settings together with profiles", kCheck, 14, 60,
     260, 10},
    {"STATIC", -1,
     "By default, domain settings are managed automatically as defined in each profile. If you do "
     "not want profiles to change the domain settings, clear this check box.",
     kChild, 26, 72, 258, 26},
    {"STATIC", IDC_OTHER_HEADING, "Other settings", kChild, 7, 106, 150, 9},
    {"BUTTON", IDC_CASE_SENSITIVE, "Case-sensitive network names", kCheck, 14, 118, 260, 10},
    {"BUTTON", IDC_AUTO_DHCP, "Renew DHCP automatically when needed", kCheck, 14, 130, 260, 10},
    {"BUTTON", IDC_RENEW_DHCP, "Renew &DHCP Now", kButton, 14, 146, 80, 14},
    {"BUTTON", IDC_APPLY, "&Apply", kButton | WS_DISABLED, 178, 190, 50, 14},
    {"BUTTON", IDC_RESTORE, "&Restore", kButton | WS_DISABLED, 234, 190, 50, 14},
};

// The list's styles carry the page's code. LBS_OWNERDRAWVARIABLE makes it ask for each row's
// height and drawing, and without LBS_HASSTRINGS it keeps the pointer given to LB_ADDSTRING.
// LBS_NOTIFY is needed for LBN_SELCHANGE, which updates the buttons. LBS_NOINTEGRALHEIGHT keeps
// the given height instead of rounding it to whole rows. The buttons follow in steps of 57 units:
// 50 wide and 7 apart.
const DialogItemResource kPersonalKeysItems[] = {
    {"STATIC", IDC_KEYS_HEADING, "Personal WEP keys", kChild, 7, 6, 150, 9},
    {"STATIC", -1,
     "Create a new personal WEP key or select an existing one from the list and click the "
     "appropriate button.",
     kChild, 7, 18, 280, 18},
    {"LISTBOX", IDC_KEY_LIST, "",
     kChild | WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWVARIABLE |
         LBS_NOINTEGRALHEIGHT,
     7, 40, 280, 142},
    {"BUTTON", IDC_KEY_NEW, "&New...", kButton, 7, 188, 50, 14},
    {"BUTTON", IDC_KEY_REMOVE, "&Remove", kButton, 64, 188, 50, 14},
    {"BUTTON", IDC_KEY_EDIT, "&Edit...", kButton, 121, 188, 50, 14},
    {"BUTTON", IDC_KEY_IMPORT, "&Import...", kButton, 178, 188, 50, 14},
    {"BUTTON", IDC_KEY_EXPORT, "E&xport...", kButton, 235, 188, 50, 14},
};

constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// Without ES_AUTOHSCROLL a field takes no more text than fits its width, while the fields with
// kEdit scroll.
constexpr DWORD kPair = kChild | WS_BORDER | WS_TABSTOP;
// Not sorted, unlike the country list, so the entries stay in the order in which they are added.
constexpr DWORD kList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// One small field of 14 by 12 units. Columns 18 apart leave a gap of 4 between neighbours.
#define PAIR(id, x, y) \
    { "EDIT", id, "", kPair, x, y, 14, 12 }
// The order of the entries is also the order of the Tab key. The small fields are numbered without
// gaps, so one can be reached as first number plus index: the MAC fields run from 1110 to 1115 and
// the data fields from 1120 to 1135, clear of IDC_KEY_TEXT at 1140. The data fields stand in two
// rows of eight, so index 8 starts the second row at x 70.
const DialogItemResource kKeyItems[] = {
    {"STATIC", -1, "Name:", kChild, 7, 9, 60, 9},
    {"EDIT", IDC_NAME, "", kEdit, 70, 7, 200, 12},
    {"STATIC", -1, "Description:", kChild, 7, 24, 60, 9},
    {"EDIT", IDC_DESCRIPTION, "", kEdit | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 70, 22, 200,
     28},
    {"STATIC", -1, "Type:", kChild, 7, 58, 60, 9},
    {"COMBOBOX", IDC_TYPE, "", kList, 70, 56, 100, 60},
    {"STATIC", IDC_USER_ID_LABEL, "User identifier:", kChild, 7, 75, 60, 9},
    {"EDIT", IDC_USER_ID, "", kEdit, 70, 73, 100, 12},
    {"STATIC", IDC_MAC_LABEL, "MAC address:", kChild, 7, 92, 60, 9},
    PAIR(IDC_MAC_FIRST, 70, 90),
    PAIR(IDC_MAC_FIRST + 1, 88, 90),
    PAIR(IDC_MAC_FIRST + 2, 106, 90),
    PAIR(IDC_MAC_FIRST + 3, 124, 90),
    PAIR(IDC_MAC_FIRST + 4, 142, 90),
    PAIR(IDC_MAC_FIRST + 5, 160, 90),
    {"STATIC", -1, "Key length:", kChild, 7, 110, 60, 9},
    {"COMBOBOX", IDC_KEY_LENGTH, "", kList, 70, 108, 60, 80},
    {"STATIC", -1, "Key data:", kChild, 7, 127, 60, 9},
    PAIR(IDC_DATA_FIRST, 70, 125),
    PAIR(IDC_DATA_FIRST + 1, 88, 125),
    PAIR(IDC_DATA_FIRST + 2, 106, 125),
    PAIR(IDC_DATA_FIRST + 3, 124, 125),
    PAIR(IDC_DATA_FIRST + 4, 142, 125),
    PAIR(IDC_DATA_FIRST + 5, 160, 125),
    PAIR(IDC_DATA_FIRST + 6, 178, 125),
    PAIR(IDC_DATA_FIRST + 7, 196, 125),
    PAIR(IDC_DATA_FIRST + 8, 70, 141),
    PAIR(IDC_DATA_FIRST + 9, 88, 141),
    PAIR(IDC_DATA_FIRST + 10, 106, 141),
    PAIR(IDC_DATA_FIRST + 11, 124, 141),
    PAIR(IDC_DATA_FIRST + 12, 142, 141),
    PAIR(IDC_DATA_FIRST + 13, 160, 141),
    PAIR(IDC_DATA_FIRST + 14, 178, 141),
    PAIR(IDC_DATA_FIRST + 15, 196, 141),
    {"BUTTON", IDC_GENERATE, "&Generate", kButton, 220, 124, 50, 14},
    {"BUTTON", IDC_AS_TEXT, "&As Text", kButton, 220, 140, 50, 14},
    {"BUTTON", IDOK, "OK", kButton | BS_DEFPUSHBUTTON, 164, 164, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kButton, 220, 164, 50, 14},
};
#undef PAIR

// One scrolling field, so the text may be longer than the 150 units show. IDOK and IDCANCEL give
// Enter and Esc their usual effect.
const DialogItemResource kKeyTextItems[] = {
    {"STATIC", -1, "WEP key as text:", kChild, 7, 9, 60, 9},
    {"EDIT", IDC_KEY_TEXT, "", kEdit, 70, 7, 150, 12},
    {"BUTTON", IDOK, "OK", kButton | BS_DEFPUSHBUTTON, 114, 28, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kButton, 170, 28, 50, 14},
};

// Sizes are in dialog units and so grow with the font. The pages share one size, 296 by 210, which
// leaves 14 units across and 30 down inside the container. WS_CLIPCHILDREN keeps the container's
// background from being painted over the tabs and pages.
const DialogResource kDialogs[] = {
    {IDD_MODULE, kPage | WS_CLIPCHILDREN, 0, 0, 310, 240, "", "MS Sans Serif", 8, kModuleItems},
    {IDD_GENERAL, kPage, 0, 0, 296, 210, "", "MS Sans Serif", 8, kGeneralItems},
    {IDD_PERSONAL_KEYS, kPage, 0, 0, 296, 210, "", "MS Sans Serif", 8, kPersonalKeysItems},
    {IDD_ADVANCED, kPage, 0, 0, 296, 210, "", "MS Sans Serif", 8, kAdvancedItems},
    {IDD_KEY, kDialog, 0, 0, 278, 186, "Edit Personal Key", "MS Sans Serif", 8, kKeyItems},
    {IDD_KEY_TEXT, kDialog, 0, 0, 228, 50, "Edit WEP Key As Text", "MS Sans Serif", 8,
     kKeyTextItems},
};

// The first goes to the host with the module's records; the second marks read-only keys in the
// Personal Keys list.
const ImageResource kIcons[] = {{IDI_MODULE, kModuleIconPng}, {IDI_READ_ONLY, kLockIconPng}};
const ImageResource kBitmaps[] = {{IDB_PICTURE, kSlidersBitmapPng}};

constexpr plugin::ModuleVersion kVersion("W362/W363 settings module");

}  // namespace

const ModuleResources kResources{.strings = kStrings,
                                 .dialogs = kDialogs,
                                 .icons = kIcons,
                                 .bitmaps = kBitmaps,
                                 .version = kVersion.block()};

}  // namespace tuneview
