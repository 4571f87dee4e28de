// The General page (dialog 110): the country, power saving and the Monitor window's options.
// Applying a country merges "Default" and then the country's settings into the global
// settings and closes the device connection when the country changed.
#include <strings.h>

#include <memory>

#include "modules/module_container.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/module_window.h"
#include "modules/tuneview/resource_ids.h"
#include "modules/tuneview/settings_page.h"
#include "outside/devlink/kran_comm.h"
#include "outside/uiparts/picture_control.h"

namespace tuneview {
namespace {

// In the order Apply stores them.
constexpr CheckBoxKey kBoxes[] = {
    {IDC_MONITOR_ON_TOP, "Monitor/OnTop"},     {IDC_MONITOR_START, "Monitor/Start"},
    {IDC_MONITOR_SAVE_POS, "Monitor/SavePos"}, {IDC_TRAY_ALWAYS, "TrayIcon/Always"},
    {IDC_POWER_SAVING, "Power/Mode"},
};

struct GeneralPage {
    TDBASE* settings = nullptr;
    HWND picture = nullptr;
};

GeneralPage* StateOf(HWND page) {
    return reinterpret_cast<GeneralPage*>(GetWindowLongPtrA(page, DWLP_USER));
}

// The countries sorted by the box; the selection is the first whose text begins with the
// stored display name, counted from the second item and ending with the first. Without a
// stored name nothing is selected.
void FillCountries(HWND page, TDBASE* settings) {
    HWND box = GetDlgItem(page, IDC_COUNTRY);
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    for (const CountryEntry* e = module.countries.head(); e; e = e->next) {
        if (!e->identifier)
            continue;
        const auto at =
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CountryList::Shown(*e)));
        SendMessageA(box, CB_SETITEMDATA, at, static_cast<LPARAM>(e->identifier));
    }
    const char* shown = settings ? settings->GetStr("CountryDisplayName") : nullptr;
    if (shown)
        SendMessageA(box, CB_SELECTSTRING, 0, reinterpret_cast<LPARAM>(shown));
}

void Load(HWND page) {
    GeneralPage* p = StateOf(page);
    FillCountries(page, p->settings);
    LoadBoxes(page, p->settings, kBoxes);
    SetEdited(page, false);
}

const CountryEntry* SelectedCountry(HWND page) {
    HWND box = GetDlgItem(page, IDC_COUNTRY);
    const auto at = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR)
        return nullptr;
    const auto identifier = static_cast<uintptr_t>(SendMessageA(box, CB_GETITEMDATA, at, 0));
    return identifier ? module.countries.find(identifier) : nullptr;
}

// A country absent before counts as a change: the radio takes the new country's values.
bool CountryChanges(TDBASE* settings, const CountryEntry& chosen) {
    const char* actual = settings->GetStr("Country/Actual");
    return !actual || strcasecmp(actual, chosen.keyName) != 0;
}

// Without a selected country Apply is refused with a message; nothing is stored and the
// buttons stay enabled.
void Apply(HWND page) {
    GeneralPage* p = StateOf(page);
    const CountryEntry* chosen = SelectedCountry(page);
    if (!chosen || !p->settings) {
        MessageBoxA(page, Text(IDS_NO_COUNTRY), Text(IDS_CONFIRM_CAPTION),
                    MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!ConfirmApply(page))
        return;
    StoreBoxes(page, p->settings, kBoxes);
    const bool changed = CountryChanges(p->settings, *chosen);
    p->settings->SetStr("Country/Actual", chosen->keyName);
    if (const CountryEntry* defaults = module.countries.find(0))
        p->settings->Add(defaults->settings);
    p->settings->Add(chosen->settings);
    p->settings->Save();
    if (changed && CommG.ConnectionHandle >= 0)
        CommG.CloseConnection();
    SetEdited(page, false);
}

void Command(HWND page, int control, int code) {
    if (control == IDC_COUNTRY) {
        if (code == CBN_SELCHANGE)
            SetEdited(page, true);
        return;
    }
    if (code != BN_CLICKED)
        return;
    if (IsBox(kBoxes, control))
        SetEdited(page, true);
    else if (control == IDC_APPLY)
        Apply(page);
    else if (control == IDC_RESTORE)
        Load(page);
}

void Open(HWND page) {
    auto* p = new GeneralPage;
    SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
    p->settings = GlobalSettings();
    for (int heading : {IDC_COUNTRY_HEADING, IDC_POWER_HEADING, IDC_MONITOR_HEADING})
        SetHeadingFont(page, heading);
    RECT place{};
    GetWindowRect(GetDlgItem(page, IDC_PICTURE), &place);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
    p->picture = crOrvPicture(page, module.instance, IDB_PICTURE, place.right, place.top);
    Load(page);
}

void Close(HWND page) {
    GeneralPage* p = StateOf(page);
    if (p->picture && IsWindow(p->picture))
        DestroyWindow(p->picture);
    delete p;
    SetWindowLongPtrA(page, DWLP_USER, 0);
}

LONG_PTR GeneralProc(HWND page, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Open(page);
            return TRUE;
        case WM_SHOWWINDOW:
            Load(page);
            return FALSE;
        case WM_COMMAND:
            Command(page, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
        case WM_DESTROY:
            Close(page);
            return FALSE;
    }
    if (plugin::IsColourMessage(message) && StateOf(page) && StateOf(page)->picture)
        PostMessageA(StateOf(page)->picture, message, 0, 0);
    return FALSE;
}

}  // namespace

HWND CreateGeneralPage(HWND owner) {
    return CreatePage(IDD_GENERAL, owner, GeneralProc);
}

}  // namespace tuneview
