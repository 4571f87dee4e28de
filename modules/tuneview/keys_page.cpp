// The Personal Keys page (dialog 113): the store's keys in an owner-drawn list, and New, Edit,
// Remove, Import and Export on them.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "modules/tuneview/key_dialog.h"
#include "modules/tuneview/key_files.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/module_window.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/message_manager.h"
#include "outside/corekit/personal_keys.h"
#include "outside/wlanbook/profile_list.h"
#include "outside/wlconsole/host_notifications.h"

namespace tuneview {
namespace {

constexpr UINT kUpdateButtons = WM_USER + 1;
constexpr COLORREF kBackground = 0xF0F0F0;
constexpr int kMinimumHeight = 50;
constexpr int kBelowDescription = 33;
constexpr int kIndent = 10;
constexpr int kWrapMargin = 34;
constexpr int kReadOnlyWrapMargin = 66;
// The removal question's buffer, with its closing zero.
constexpr size_t kQuestionBytes = 1024;

// Made in Open, kept in the dialog's DWLP_USER slot and freed on WM_DESTROY. A subscription of 0
// means there is none.
struct KeysPage {
    int subscription = 0;
    HICON readOnlyIcon = nullptr;
};

KeysPage* StateOf(HWND page) {
    return reinterpret_cast<KeysPage*>(GetWindowLongPtrA(page, DWLP_USER));
}

HWND List(HWND page) {
    return GetDlgItem(page, IDC_KEY_LIST);
}

// The pointer comes from the row's item data and is the store's own item, not a copy. It is valid
// only while the store keeps that item, so whatever deletes one must refill the list before this
// is called again.
PERSONALKEYITEM* Selected(HWND page) {
    const auto at = SendMessageA(List(page), LB_GETCURSEL, 0, 0);
    if (at == LB_ERR)
        return nullptr;
    return reinterpret_cast<PERSONALKEYITEM*>(SendMessageA(List(page), LB_GETITEMDATA, at, 0));
}

// Rebuilds the rows from the store and puts the scroll position and selection back by index, not
// by key: after row 1 of 0 to 2 is removed, the former row 2 is the selected row 1. With no
// earlier selection the first row is taken.
void Fill(HWND page) {
    HWND list = List(page);
    const auto selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    const auto top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (PERSONALKEYITEM* item = PersonalWepG.GetFirst(); item; item = item->GetNext()) {
        // The item goes in as the string argument because an owner-drawn list without stored
        // strings keeps that value as item data. WM_MEASUREITEM arrives during this very call,
        // before LB_SETITEMDATA, and Measure needs the item then.
        const auto at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageA(list, LB_SETITEMDATA, at, reinterpret_cast<LPARAM>(item));
    }
    SendMessageA(list, LB_SETTOPINDEX, top, 0);
    SendMessageA(list, LB_SETCURSEL, selected == LB_ERR ? 0 : selected, 0);
}

// Drops the rows and with them the item pointers. The selection goes too, so the next Fill starts
// at the first key.
void Empty(HWND page) {
    SendMessageA(List(page), LB_RESETCONTENT, 0, 0);
}

void UpdateButtons(HWND page) {
    const PERSONALKEYITEM* item = Selected(page);
    // Read-only keys can be neither edited, removed nor exported; Remove and Export test this
    // again for themselves.
    const bool editable = item && !item->IsReadOnly();
    for (int control : {IDC_KEY_EDIT, IDC_KEY_REMOVE, IDC_KEY_EXPORT})
        EnableWindow(GetDlgItem(page, control), editable);
    EnableWindow(GetDlgItem(page, IDC_KEY_NEW), TRUE);
    EnableWindow(GetDlgItem(page, IDC_KEY_IMPORT), TRUE);
}

// Posted, not called, so that the buttons are set after the current message is done and the list's
// selection has settled.
void LaterUpdateButtons(HWND page) {
    PostMessageA(page, kUpdateButtons, 0, 0);
}

// The first line: the name and the MAC address, or the name and the user identifier.
std::string Title(const PERSONALWEPKEY& key) {
    char text[256];
    const unsigned char* id = key.GetId();
    // The user identifier is taken by its length, so it needs no closing zero. Other keys have
    // their first six identifier bytes printed, as in "Home (00:11:22:33:44:55)".
    if (key.GetSubType() == WepSubTypeUser)
        return std::string(key.GetKeyName()) + " ('" +
               std::string(reinterpret_cast<const char*>(id), key.GetIdLength()) + "')";
    std::snprintf(text, sizeof text, "%s (%02X:%02X:%02X:%02X:%02X:%02X)", key.GetKeyName(), id[0],
                  id[1], id[2], id[3], id[4], id[5]);
    return text;
}

// Lets DrawTextA work out the wrapped height without drawing. In a list 400 wide the text wraps at
// 366, or at 334 for a read-only key, whose icon takes the right edge.
int DescriptionHeight(HWND list, const PERSONALKEYITEM& item) {
    RECT client;
    GetClientRect(list, &client);
    RECT r{0, 0, client.right - (item.IsReadOnly() ? kReadOnlyWrapMargin : kWrapMargin), 0};
    HDC dc = GetDC(list);
    // The same font as in Draw, since another one would wrap differently and the row height would
    // not fit. The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, module.normalFont);
    DrawTextA(dc, item.GetKey()->GetComment(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    return r.bottom - r.top;
}

// A description 26 high gives 26 + 33 = 59; one 13 high gives 46, which is raised to the minimum
// of 50. A row without an item also gets 50.
void Measure(HWND page, MEASUREITEMSTRUCT* m) {
    const auto* item = reinterpret_cast<const PERSONALKEYITEM*>(m->itemData);
    m->itemHeight =
        item ? static_cast<UINT>(std::max(kMinimumHeight,
                                          DescriptionHeight(List(page), *item) + kBelowDescription))
             : kMinimumHeight;
}

void Draw(HWND page, const DRAWITEMSTRUCT* d) {
    const auto* item = reinterpret_cast<const PERSONALKEYITEM*>(d->itemData);
    // An item number of -1 means the list has no row to draw, as when it is empty.
    if (!item || d->itemID == static_cast<UINT>(-1))
        return;
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    HBRUSH background = CreateSolidBrush(kBackground);
    FillRect(dc, &r, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, module.boldFont);
    RECT line{r.left + 4, r.top + 4, r.right - 4, r.top + 20};
    // DT_NOPREFIX keeps an "&" in a key's name from being drawn as an underline.
    DrawTextA(dc, Title(*item->GetKey()).c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, module.normalFont);
    const int margin = item->IsReadOnly() ? kReadOnlyWrapMargin : kWrapMargin;
    // Shifted right by 14 on both sides, so the width stays what DescriptionHeight measured: in a
    // row from 0 to 400 the text runs from 14 to 380, which is 366. Change the margins in both
    // places together.
    RECT text{r.left + 4 + kIndent, r.top + 22, r.right - margin + 4 + kIndent, r.bottom};
    DrawTextA(dc, item->GetKey()->GetComment(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    if (item->IsReadOnly())
        DrawIcon(dc, r.right - 36, r.top + 4, StateOf(page)->readOnlyIcon);
    if (d->itemState & ODS_SELECTED) {
        // A system brush belongs to the system, so unlike the background brush it is not deleted.
        HBRUSH frame = GetSysColorBrush(COLOR_HIGHLIGHT);
        FrameRect(dc, &r, frame);
    }
}

// The profiles using the key by name, joined by ", ".
std::string ProfilesUsing(const char* keyName) {
    std::string names;
    for (int i = 0; i < ProfilesG.GetCount(); ++i) {
        TDBASE* profile = ProfilesG.Get(i);
        const char* used = profile->GetStr("WepPersonalKeyName");
        // WepUsePersonal counts by being present, whatever its value, and key names are compared
        // without regard to case.
        if (!profile->GetStr("WepUsePersonal") || !used || strcasecmp(used, keyName) != 0)
            continue;
        const char* name = profile->GetStr("Name");
        if (!names.empty())
            names += ", ";
        names += name ? name : "";
    }
    return names;
}

// The question with the names; a list too long for the buffer ends after the last name that
// fits, followed by ", ...".
std::string RemovalQuestion(const char* keyName) {
    const std::string names = ProfilesUsing(keyName);
    if (names.empty())
        return Text(IDS_REMOVE_KEY);
    std::string question = std::string(Text(IDS_REMOVE_USED_KEY)) + names;
    if (question.size() < kQuestionBytes)
        return question;
    // Keeps 1024 - 1 - 5 = 1018 characters, so that the five of ", ..." bring the text to 1023 and
    // leave room for the closing zero.
    question.resize(kQuestionBytes - 1 - 5);
    // The cut may fall inside a name, so the text goes back to the last separator. A separator
    // before namesStart belongs to the question itself; then not even the first name fitted, and
    // only the question is kept.
    const size_t lastComma = question.rfind(", ");
    const size_t namesStart = std::string(Text(IDS_REMOVE_USED_KEY)).size();
    question.resize(lastComma == std::string::npos || lastComma < namesStart ? namesStart
                                                                             : lastComma);
    return question + ", ...";
}

void Remove(HWND page) {
    PERSONALKEYITEM* item = Selected(page);
    if (!item || item->IsReadOnly())
        return;
    const std::string question = RemovalQuestion(item->GetKey()->GetKeyName());
    if (MessageBoxA(page, question.c_str(), Text(IDS_KEYS_CAPTION), MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
        // The rows still hold the deleted item's pointer until Fill has run, so nothing may read
        // the list between the two calls.
        PersonalWepG.Delete(item);
        Fill(page);
    } else {
        SetFocus(List(page));
    }
}

void Refuse(HWND page, int text) {
    MessageBoxA(page, Text(text), Text(IDS_KEYS_CAPTION), MB_OK | MB_ICONERROR);
}

// A new name is added to the store. A name already there is replaced only after a yes, by copying
// into the existing item, so the store keeps one entry for it.
void ImportKey(HWND page, const PERSONALWEPKEY& key) {
    PERSONALKEYITEM* existing = PersonalWepG.GetByName(key.GetKeyName());
    if (!existing) {
        PersonalWepG.Create(&key);
        return;
    }
    char question[kQuestionBytes];
    // The table's text is the format here, so it must keep exactly one %s.
    std::snprintf(question, sizeof question, Text(IDS_REPLACE_KEY), key.GetKeyName());
    if (MessageBoxA(page, question, Text(IDS_KEYS_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (PERSONALWEPKEY* target = existing->GetEditableKey()) {
        target->Copy(key);
        existing->Save();
    }
}

void Import(HWND page) {
    const std::optional<std::string> path = AskKeyFileToOpen(page);
    if (!path)
        return;
    const std::vector<unsigned char> bytes = ReadKeyFile(*path);
    // A file that is empty or cannot be read gives no key and so ends in the same message as a
    // malformed one.
    std::unique_ptr<WEPKEY> key(
        bytes.empty() ? nullptr : LoadWepKey(bytes.data(), static_cast<int>(bytes.size())));
    // The type must be tested before the last branch, because the cast there is unchecked and
    // holds only for personal keys.
    if (!key)
        Refuse(page, IDS_INVALID_KEY_FILE);
    else if (key->GetType() != WepKeyTypePersonal)
        Refuse(page, IDS_SHARED_KEY);
    else
        ImportKey(page, static_cast<const PERSONALWEPKEY&>(*key));
    Fill(page);
}

void Export(HWND page) {
    const PERSONALKEYITEM* item = Selected(page);
    if (!item || item->IsReadOnly())
        return;
    const std::optional<std::string> path = AskKeyFileToSave(page, item->GetKey()->GetKeyName());
    if (!path)
        return;
    unsigned char bytes[WepKeyFileMaxBytes];
    const int size = item->GetKey()->Write(bytes, sizeof bytes);
    // When Write yields nothing the chosen file is not touched, so an existing one keeps its
    // content.
    if (size > 0)
        WriteKeyFile(*path, bytes, size);
}

// A key from the template; added when the dialog ends with OK.
void New(HWND page) {
    PERSONALWEPKEY key;
    if (RunKeyDialog(page, &key) == IDOK) {
        PersonalWepG.Create(&key);
        Fill(page);
    }
    SetFocus(List(page));
}

// A copy edited; copied back and stored on OK.
void Edit(HWND page) {
    PERSONALKEYITEM* item = Selected(page);
    PERSONALWEPKEY* target = item ? item->GetEditableKey() : nullptr;
    if (!target)
        return;
    PERSONALWEPKEY copy;
    copy.Copy(*target);
    if (RunKeyDialog(page, &copy) != IDOK)
        return;
    target->Copy(copy);
    item->Save();
    // A list with variable rows asks for a height when a row is added, so a changed description
    // needs a refill, not just a repaint.
    Fill(page);
}

void Command(HWND page, int control, int code) {
    if (control == IDC_KEY_LIST) {
        if (code == LBN_SELCHANGE)
            LaterUpdateButtons(page);
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (control) {
        case IDC_KEY_EDIT:
            Edit(page);
            return;
        case IDC_KEY_NEW:
            New(page);
            break;
        case IDC_KEY_REMOVE:
            Remove(page);
            break;
        case IDC_KEY_IMPORT:
            Import(page);
            break;
        case IDC_KEY_EXPORT:
            Export(page);
            break;
        default:
            return;
    }
    // Refilling sets the selection with LB_SETCURSEL, which sends no LBN_SELCHANGE, so the buttons
    // must be brought up to date from here.
    LaterUpdateButtons(page);
}

void Open(HWND page) {
    auto* p = new KeysPage;
    SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(p));
    p->readOnlyIcon = LoadIconA(module.instance, MAKEINTRESOURCEA(IDI_READ_ONLY));
    SetHeadingFont(page, IDC_KEYS_HEADING);
    Fill(page);
    p->subscription = MsgManG.Subscribe_hwnd(kHostTopic, kKeyPageMessage, page);
    LaterUpdateButtons(page);
}

// Clearing the number makes a second call harmless: WM_CLOSE may be followed by WM_DESTROY, and
// both come here.
void EndSubscription(HWND page) {
    KeysPage* p = StateOf(page);
    if (p && p->subscription)
        MsgManG.Unsubscribe(p->subscription);
    if (p)
        p->subscription = 0;
}

LONG_PTR KeysProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            Open(page);
            return TRUE;
        case WM_SHOWWINDOW:
            if (wparam)
                Fill(page);
            else
                Empty(page);
            LaterUpdateButtons(page);
            return FALSE;
        case HN_SMART_CARD_OPENED:
        case HN_SMART_CARD_CHANGED:
            Fill(page);
            SetFocus(List(page));
            LaterUpdateButtons(page);
            return TRUE;
        case HN_SMART_CARD_CLOSED:
            Empty(page);
            LaterUpdateButtons(page);
            return TRUE;
        case kUpdateButtons:
            UpdateButtons(page);
            return TRUE;
        case WM_MEASUREITEM:
            Measure(page, reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_DRAWITEM:
            Draw(page, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_COMMAND:
            Command(page, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
        case WM_CLOSE:
            EndSubscription(page);
            return TRUE;
        case WM_DESTROY:
            EndSubscription(page);
            delete StateOf(page);
            SetWindowLongPtrA(page, DWLP_USER, 0);
            return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND CreatePersonalKeysPage(HWND owner) {
    return CreatePage(IDD_PERSONAL_KEYS, owner, KeysProc);
}

}  // namespace tuneview
