#include "modules/tuneview/key_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/hex_digit.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/resource_ids.h"
#include "outside/corekit/ssid_text.h"
#include "outside/devlink/kran_comm.h"
#include "platform/win32/crypt/wincrypt.h"

namespace tuneview {
namespace {

constexpr int kDataFields = 16;
constexpr int kMacFields = 6;
constexpr int kUserIdLongest = 16;
constexpr int kUserIdReadLimit = 31;
constexpr int kTextChars = 128;
constexpr unsigned char kDefaultMac[kMacFields] = {0x00, 0x5B, 0xD2, 0x00, 0x00, 0x00};
constexpr const char* kHelpFile = "w362.hlp";

struct KeyLength {
    int text;
    int bits;
};
// The length box's selection is used as an index into this table, so the box must keep its strings
// in this order. The bits divided by 8 give the same lengths that AcceptedLength allows: 5, 7, 8,
// 13 and 16.
constexpr KeyLength kLengths[] = {
    {IDS_BITS_40, 40},   {IDS_BITS_56, 56},   {IDS_BITS_64, 64},
    {IDS_BITS_104, 104}, {IDS_BITS_128, 128},
};
struct KeyType {
    int text;
    int subType;
};
// The order matters here as well: UserSpecific and Load take position 1 to be the user type.
constexpr KeyType kTypes[] = {{IDS_STATION_SPECIFIC, WepSubTypeStation},
                              {IDS_USER_SPECIFIC, WepSubTypeUser}};

struct KeyDialog {
    PERSONALWEPKEY* key;
    // While the dialog writes its fields itself (loading, Generate): their changes are no
    // typing, so the focus stays where it is.
    bool loading = false;
};

KeyDialog* StateOf(HWND dialog) {
    return reinterpret_cast<KeyDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The limit includes the terminator, so a limit of 3 gives at most two characters. The string is
// first made large enough for the call to write into and then cut to the length it reports; an
// empty field gives an empty string.
std::string FieldText(HWND dialog, int control, int limit = kTextChars) {
    std::string text(static_cast<size_t>(limit), '\0');
    text.resize(static_cast<size_t>(GetDlgItemTextA(dialog, control, text.data(), limit)));
    return text;
}

void SetHexField(HWND dialog, int control, unsigned char byte) {
    // Two digits and the terminator; a byte never needs more than two.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    SetDlgItemTextA(dialog, control, text);
}

int SelectedBits(HWND dialog) {
    const auto at = SendDlgItemMessageA(dialog, IDC_KEY_LENGTH, CB_GETCURSEL, 0, 0);
    // With nothing selected the box answers CB_ERR, which is negative, and the shortest length
    // applies.
    return at >= 0 && at < static_cast<LRESULT>(std::size(kLengths)) ? kLengths[at].bits : 40;
}

bool UserSpecific(HWND dialog) {
    return SendDlgItemMessageA(dialog, IDC_TYPE, CB_GETCURSEL, 0, 0) == 1;
}

// The first (bits / 8) data fields enabled, the others cleared and disabled.
void ApplyLength(HWND dialog) {
    // For example, 104 bits give 13 bytes: fields 0 to 12 are enabled, and 13 to 15 are cleared
    // and disabled.
    const int bytes = SelectedBits(dialog) / 8;
    for (int i = 0; i < kDataFields; ++i) {
        HWND field = GetDlgItem(dialog, IDC_DATA_FIRST + i);
        if (i >= bytes)
            SetWindowTextA(field, "");
        EnableWindow(field, i < bytes);
    }
}

// Enables either the user ID or the MAC fields and disables the other group. The texts stay, so
// switching the type back and forth loses nothing.
void ApplyType(HWND dialog) {
    const bool user = UserSpecific(dialog);
    EnableWindow(GetDlgItem(dialog, IDC_USER_ID_LABEL), user);
    EnableWindow(GetDlgItem(dialog, IDC_USER_ID), user);
    EnableWindow(GetDlgItem(dialog, IDC_MAC_LABEL), !user);
    for (int i = 0; i < kMacFields; ++i)
        EnableWindow(GetDlgItem(dialog, IDC_MAC_FIRST + i), !user);
}

void WriteMac(HWND dialog, const unsigned char* mac) {
    for (int i = 0; i < kMacFields; ++i)
        SetHexField(dialog, IDC_MAC_FIRST + i, mac[i]);
}

// The card's address while the device channel has a connection, else the fixed default.
const unsigned char* DefaultMac() {
    return CommG.ConnectionHandle >= 0 ? CommG.CardAddress : kDefaultMac;
}

// Setting a box's selection by message sends no CBN_SELCHANGE, so ApplyLength and ApplyType have
// to be called here. A key whose length is not in kLengths leaves the length box as it was.
void Load(HWND dialog, const PERSONALWEPKEY& key) {
    StateOf(dialog)->loading = true;
    for (size_t i = 0; i < std::size(kLengths); ++i)
        if (kLengths[i].bits == key.GetKeyLength() * 8)
            SendDlgItemMessageA(dialog, IDC_KEY_LENGTH, CB_SETCURSEL, i, 0);
    ApplyLength(dialog);
    for (int i = 0; i < key.GetKeyLength(); ++i)
        SetHexField(dialog, IDC_DATA_FIRST + i, key.GetKey()[i]);
    SetDlgItemTextA(dialog, IDC_NAME, key.GetKeyName());
    SetDlgItemTextA(dialog, IDC_DESCRIPTION, key.GetComment());
    EnableWindow(GetDlgItem(dialog, IDOK), key.GetKeyName()[0] != '\0');
    const bool user = key.GetSubType() == WepSubTypeUser;
    SendDlgItemMessageA(dialog, IDC_TYPE, CB_SETCURSEL, user ? 1 : 0, 0);
    // The ID is counted bytes without a promised terminator, so the string is built from its
    // length.
    if (user)
        SetDlgItemTextA(
            dialog, IDC_USER_ID,
            std::string(reinterpret_cast<const char*>(key.GetId()), key.GetIdLength()).c_str());
    // The MAC fields get an address for user keys as well, so they are already filled if the user
    // switches to the station type.
    WriteMac(dialog, !user && key.GetIdLength() ? key.GetId() : DefaultMac());
    ApplyType(dialog);
    StateOf(dialog)->loading = false;
}

// A field that does not read as hexadecimal gives 0.
unsigned char HexByte(HWND dialog, int control) {
    return static_cast<unsigned char>(
        std::strtoul(FieldText(dialog, control, 3).c_str(), nullptr, 16));
}

// Does no checking of its own. Confirm checks the fields first, while AsText calls it directly,
// and a field that is not hexadecimal then becomes 0.
void Store(HWND dialog, PERSONALWEPKEY& key) {
    const int bytes = SelectedBits(dialog) / 8;
    unsigned char data[kDataFields] = {};
    for (int i = 0; i < bytes; ++i)
        data[i] = HexByte(dialog, IDC_DATA_FIRST + i);
    key.SetKey(data, bytes);
    key.SetKeyName(FieldText(dialog, IDC_NAME).c_str());
    key.SetComment(FieldText(dialog, IDC_DESCRIPTION).c_str());
    if (UserSpecific(dialog)) {
        // The length goes along with the bytes, so the user ID is stored without a terminator.
        const std::string id = FieldText(dialog, IDC_USER_ID, kUserIdReadLimit);
        key.SetSubType(WepSubTypeUser);
        key.SetId(reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
    } else {
        unsigned char mac[kMacFields];
        for (int i = 0; i < kMacFields; ++i)
            mac[i] = HexByte(dialog, IDC_MAC_FIRST + i);
        key.SetSubType(WepSubTypeStation);
        key.SetId(mac, kMacFields);
    }
}

bool HexPair(const std::string& text) {
    return text.size() == 2 && HexDigit(text[0]) >= 0 && HexDigit(text[1]) >= 0;
}

bool PairsValid(HWND dialog, int first, int count) {
    for (int i = 0; i < count; ++i)
        if (!HexPair(FieldText(dialog, first + i, 8)))
            return false;
    return true;
}

// The focus moves after the message box has closed, to the first field of the group at fault.
void Refuse(HWND dialog, int text, int focus) {
    MessageBoxA(dialog, Text(text), Text(IDS_KEY_CAPTION), MB_OK | MB_ICONERROR);
    SetFocus(GetDlgItem(dialog, focus));
}

// Nothing is stored until the checks have passed. Just the enabled fields are checked: the data
// bytes of the chosen length, then the MAC or the user ID depending on the type. A refusal leaves
// the dialog open.
void Confirm(HWND dialog) {
    if (!PairsValid(dialog, IDC_DATA_FIRST, SelectedBits(dialog) / 8))
        return Refuse(dialog, IDS_BAD_KEY_DATA, IDC_DATA_FIRST);
    if (!UserSpecific(dialog) && !PairsValid(dialog, IDC_MAC_FIRST, kMacFields))
        return Refuse(dialog, IDS_BAD_MAC, IDC_MAC_FIRST);
    if (UserSpecific(dialog) &&
        GetWindowTextLengthA(GetDlgItem(dialog, IDC_USER_ID)) > kUserIdLongest)
        return Refuse(dialog, IDS_BAD_USER_ID, IDC_USER_ID);
    Store(dialog, *StateOf(dialog)->key);
    EndDialog(dialog, IDOK);
}

// Random bytes into every data field; the fields past the length are cleared again, and the
// focus stays on the button. Without a source of random bytes the fields stay as they are.
void Generate(HWND dialog) {
    HCRYPTPROV provider = 0;
    BYTE bytes[kDataFields];
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return;
    const BOOL made = CryptGenRandom(provider, sizeof bytes, bytes);
    CryptReleaseContext(provider, 0);
    if (!made)
        return;
    StateOf(dialog)->loading = true;
    for (int i = 0; i < kDataFields; ++i)
        SetHexField(dialog, IDC_DATA_FIRST + i, bytes[i]);
    ApplyLength(dialog);
    StateOf(dialog)->loading = false;
}

struct KeyText {
    unsigned char data[SsidMaxBytes];
    int length;
};

bool AcceptedLength(int length) {
    return length == 5 || length == 7 || length == 8 || length == 13 || length == 16;
}

// False both for text that does not convert and for a byte count that is no key length: six plain
// characters, say, do not make a key.
bool ReadKeyText(HWND dialog, KeyText& out) {
    const std::string text = FieldText(dialog, IDC_KEY_TEXT);
    return ConvertStringToSsid(text.c_str(), out.data, &out.length) && AcceptedLength(out.length);
}

LONG_PTR KeyTextProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* key = reinterpret_cast<KeyText*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrA(dialog, DWLP_USER, lparam);
            // The pointer read above was taken before the window held one, so it is set again from
            // lparam.
            key = reinterpret_cast<KeyText*>(lparam);
            char text[kTextChars] = {};
            ConvertSsidToString(key->data, key->length, text, sizeof text, SsidFormReadable);
            SetDlgItemTextA(dialog, IDC_KEY_TEXT, text);
            return TRUE;
        }
        case WM_COMMAND: {
            // The text is converted into a local copy, so the caller's KeyText changes on a valid
            // OK and at no other time. An OK with invalid text does nothing and leaves the dialog
            // open.
            KeyText read{};
            if (LOWORD(wparam) == IDC_KEY_TEXT && HIWORD(wparam) == EN_CHANGE)
                EnableWindow(GetDlgItem(dialog, IDOK), ReadKeyText(dialog, read));
            else if (LOWORD(wparam) == IDOK && ReadKeyText(dialog, read)) {
                *key = read;
                EndDialog(dialog, IDOK);
            } else if (LOWORD(wparam) == IDCANCEL)
                EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}

void AsText(HWND dialog) {
    PERSONALWEPKEY& key = *StateOf(dialog)->key;
    // Stores the current fields first, so the second dialog starts from what is on screen and not
    // from the key as it was opened.
    Store(dialog, key);
    KeyText text{};
    std::memcpy(text.data, key.GetKey(), static_cast<size_t>(key.GetKeyLength()));
    text.length = key.GetKeyLength();
    if (DialogBoxParamA(module.instance, MAKEINTRESOURCEA(IDD_KEY_TEXT), dialog, KeyTextProc,
                        reinterpret_cast<LPARAM>(&text)) == IDOK)
        key.SetKey(text.data, text.length);
    // Also runs after a cancel, when it shows the values just stored. After an OK the length box
    // follows the new text: 13 bytes select 104 bits.
    Load(dialog, key);
}

// Two characters in a data or MAC field move on to the next, its text selected.
void MoveOnWhenFull(HWND dialog, int control) {
    // The last field of each group is left out, because the next control number no longer belongs
    // to the group.
    const bool data = control >= IDC_DATA_FIRST && control < IDC_DATA_FIRST + kDataFields - 1;
    const bool mac = control >= IDC_MAC_FIRST && control < IDC_MAC_FIRST + kMacFields - 1;
    if ((!data && !mac) || GetWindowTextLengthA(GetDlgItem(dialog, control)) != 2)
        return;
    HWND next = GetDlgItem(dialog, control + 1);
    SetFocus(next);
    SendMessageA(next, EM_SETSEL, 0, -1);
}

void Help(HWND dialog, const HELPINFO* info) {
    // A control without a help number gives 0, and the help file's general entry opens instead.
    const DWORD context = info ? GetWindowContextHelpId(static_cast<HWND>(info->hItemHandle)) : 0;
    if (context)
        WinHelpA(dialog, kHelpFile, HELP_CONTEXTPOPUP, context);
    else
        WinHelpA(dialog, kHelpFile, HELP_FINDER, 0);
}

void Command(HWND dialog, int control, int code) {
    KeyDialog* d = StateOf(dialog);
    // OK is enabled while the name is not empty; a change in another edit field may move the focus
    // on.
    if (code == EN_CHANGE && !d->loading) {
        if (control == IDC_NAME)
            EnableWindow(GetDlgItem(dialog, IDOK),
                         GetWindowTextLengthA(GetDlgItem(dialog, IDC_NAME)) > 0);
        else
            MoveOnWhenFull(dialog, control);
    } else if (code == CBN_SELCHANGE && control == IDC_KEY_LENGTH) {
        ApplyLength(dialog);
    } else if (code == CBN_SELCHANGE && control == IDC_TYPE) {
        ApplyType(dialog);
    } else if (code == BN_CLICKED) {
        switch (control) {
            case IDOK:
                Confirm(dialog);
                break;
            case IDCANCEL:
                EndDialog(dialog, IDCANCEL);
                break;
            case IDC_GENERATE:
                Generate(dialog);
                break;
            case IDC_AS_TEXT:
                AsText(dialog);
                break;
        }
    }
}

void Open(HWND dialog, PERSONALWEPKEY* key) {
    // Has to come before Load, which reaches the state through the window. The window owns the
    // KeyDialog, and WM_DESTROY deletes it, but the key stays the caller's.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(new KeyDialog{key}));
    for (const KeyLength& l : kLengths)
        SendDlgItemMessageA(dialog, IDC_KEY_LENGTH, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Text(l.text)));
    // Gives the box a valid selection in case Load finds no entry for the key's length.
    SendDlgItemMessageA(dialog, IDC_KEY_LENGTH, CB_SETCURSEL, 0, 0);
    for (const KeyType& t : kTypes)
        SendDlgItemMessageA(dialog, IDC_TYPE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Text(t.text)));
    SendDlgItemMessageA(dialog, IDC_TYPE, CB_SETCURSEL, 0, 0);
    Load(dialog, *key);
}

LONG_PTR KeyProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            Open(dialog, reinterpret_cast<PERSONALWEPKEY*>(lparam));
            return TRUE;
        case WM_COMMAND:
            Command(dialog, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
        case WM_HELP:
            Help(dialog, reinterpret_cast<const HELPINFO*>(lparam));
            return TRUE;
        case WM_DESTROY:
            delete StateOf(dialog);
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
            return FALSE;
    }
    return FALSE;
}

}  // namespace

// Returns once the dialog has closed: IDOK after Confirm has stored the fields, IDCANCEL after a
// cancel. The key must not be null, as Load reads it at once, and it has to outlive the call.
INT_PTR RunKeyDialog(HWND owner, PERSONALWEPKEY* key) {
    return DialogBoxParamA(module.instance, MAKEINTRESOURCEA(IDD_KEY), owner, KeyProc,
                           reinterpret_cast<LPARAM>(key));
}

}  // namespace tuneview
