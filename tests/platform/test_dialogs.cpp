/*
 * Describes four dialog templates, an icon and a bitmap as constant tables, and registers them all
 * under a made-up module handle. Each item table is named by one row of the dialog table, and the
 * dialog and image tables are gathered into a single resource object. Install passes the address
 * of that object on, so it has to run before anything asks for these dialogs under the handle
 * Module returns. The tables have static storage, so the registered pointer stays valid after
 * Install returns.
 */
#include "tests/platform/test_dialogs.h"

#include "tests/platform/test_icon_png.h"

namespace test_dialogs {
namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Order matters here: tabbing follows it, and a label's & shortcut moves the focus to the next
// control that can take it. Alt+N therefore reaches the number field only while its label stands
// directly before it.
const DialogItemResource kLogonItems[] = {
    {"STATIC", kCaption, "Type your number and password.", kChild | SS_LEFT, 7, 7, 150, 9},
    {"STATIC", -1, "&Number:", kChild, 7, 22, 40, 9},
    {"EDIT", kNumber, "", kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 50, 20, 80,
     12},
    {"STATIC", -1, "&Password:", kChild, 7, 38, 40, 9},
    {"EDIT", kSecret, "", kChild | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 50, 36,
     80, 12},
    {"BUTTON", kRemember, "&Remember", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 50, 52, 80, 10},
    {"BUTTON", IDOK, "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 30, 70, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kChild | WS_TABSTOP, 86, 70, 50, 14},
};

// WS_GROUP on kRadioA opens the radio group and the next WS_GROUP, on kName, closes it, so
// choosing one radio button clears only the other. The texts "#7" and "#8" refer to images by
// number and must match the ids in kIcons and kBitmaps.
const DialogItemResource kGalleryItems[] = {
    {"STATIC", kIcon, "#7", kChild | SS_ICON, 7, 7, 21, 20},
    {"STATIC", kPicture, "#8", kChild | SS_BITMAP, 222, 7, 21, 20},
    {"STATIC", -1, "Every control kind, as the classic look draws it.", kChild, 34, 12, 180, 9},
    {"STATIC", kLine, "", kChild | SS_ETCHEDHORZ, 7, 31, 236, 1},
    {"BUTTON", kGroup, "Options", kChild | BS_GROUPBOX, 7, 36, 110, 62},
    {"BUTTON", kCheck, "&Power saving", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 14, 48, 95, 10},
    {"BUTTON", kRadioA, "&Infrastructure", kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 14,
     62, 95, 10},
    {"BUTTON", kRadioB, "&Ad hoc", kChild | BS_AUTORADIOBUTTON, 14, 76, 95, 10},
    {"STATIC", -1, "Name:", kChild, 124, 40, 40, 9},
    {"EDIT", kName, "Station 7", kChild | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, 166,
     38, 77, 12},
    {"STATIC", -1, "PIN:", kChild, 124, 56, 40, 9},
    {"EDIT", kPassword, "1234", kChild | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_NUMBER, 166, 54,
     77, 12},
    {"STATIC", -1, "Country:", kChild, 124, 72, 40, 9},
    {"COMBOBOX", kCountry, "", kChild | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 166,
     70, 77, 60},
    {"EDIT", kReadOnly, "read-only", kChild | WS_BORDER | ES_READONLY, 166, 86, 77, 12},
    {"LISTBOX", kKeys, "", kChild | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 7, 104, 110,
     44},
    {WC_TABCONTROLA, kTabs, "", kChild | WS_TABSTOP, 124, 104, 119, 44},
    {"STATIC", -1, "Reading card...", kChild, 7, 154, 110, 9},
    {PROGRESS_CLASSA, kProgress, "", kChild | WS_BORDER, 7, 165, 110, 10},
    {WC_LISTVIEWA, kHistory, "", kChild | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 124, 152, 119,
     40},
    {"BUTTON", IDOK, "OK", kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 7, 180, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kChild | WS_TABSTOP, 63, 180, 50, 14},
};

const DialogItemResource kNotesItems[] = {
    {"EDIT", kText, "", kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | WS_VSCROLL | ES_READONLY,
     7, 7, 150, 40},
    {"BUTTON", IDOK, "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 52, 50, 14},
};

const DialogItemResource kPageItems[] = {
    {"STATIC", -1, "Page field:", kChild, 4, 6, 40, 9},
    {"EDIT", kPageField, "", kChild | WS_BORDER | WS_TABSTOP, 46, 4, 60, 12},
};

// Leaves out WS_VISIBLE, which the gallery adds for itself in the table below.
constexpr DWORD kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

const DialogResource kDialogs[] = {
    {kLogon, kDialog, 20, 20, 145, 90, "Logon", "Sans", 8, kLogonItems},
    {kGallery, kDialog | WS_VISIBLE, 10, 10, 250, 200, "Control Gallery", "Sans", 8, kGalleryItems},
    {kNotes, kDialog, 10, 10, 165, 72, "Notes", "Sans", 8, kNotesItems},
    {kPage, WS_CHILD | DS_CONTROL | DS_SETFONT | WS_VISIBLE, 0, 90, 145, 24, "", "Sans", 8,
     kPageItems},
};

// Both tables use the same PNG bytes; only the id differs.
const ImageResource kIcons[] = {{7, kTestIconPng}};
const ImageResource kBitmaps[] = {{8, kTestIconPng}};

// Filled by position, so the order must stay: strings (none), dialogs, icons, bitmaps, version
// (null).
const ModuleResources kResources{{}, kDialogs, kIcons, kBitmaps, nullptr};

}  // namespace

// The handle is a fixed number that serves as a key, not the address of a loaded image, so it must
// not be dereferenced.
HINSTANCE Module() {
    return reinterpret_cast<HINSTANCE>(uintptr_t(0x7E570000));
}

void Install() {
    SetModuleResources(Module(), &kResources);
}

}  // namespace test_dialogs
