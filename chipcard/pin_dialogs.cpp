// The dialogs' procedures. Typed codes are read into local buffers that are overwritten on
// every way out, and a dialog that ends with success leaves a filler in its fields, so no PIN
// stays behind in a control.
#include "chipcard/pin_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chipcard/message_boxes.h"
#include "chipcard/pin.h"
#include "chipcard/pin_state.h"
#include "chipcard/resources.h"
#include "chipcard/secret.h"
#include "outside/corekit/message_manager.h"
#include "platform/win32/shell/shell.h"

namespace chipcard {
namespace {

constexpr const char* kHelpFile = "w362.hlp";
constexpr const char* kFiller = "00000000";
// Room for what a field holds when it is read: more than 8 characters is refused anyway.
constexpr int kTextRoom = 64;
constexpr size_t kShortestNewPin = 4;

struct DialogKind;

struct DialogRun {
    const DialogKind* kind;
    int tries;
    const uint8_t* current;  // change dialog: the PIN the old one must match
    uint8_t* result;
    int subscription = 0;
};

DialogRun* runOf(HWND dialog) {
    return reinterpret_cast<DialogRun*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

// A field's text, overwritten when it goes out of scope.
struct FieldText {
    char text[kTextRoom];

    FieldText(HWND dialog, int id, int room = kTextRoom) {
        text[0] = '\0';
        GetDlgItemTextA(dialog, id, text, room);
    }
    ~FieldText() { Overwrite(text, sizeof text, 0); }
    size_t length() const { return strlen(text); }
    bool tooLong() const { return length() > kCodeBytes; }
    // The code as the card takes it: the digits, then the padding.
    void copyPadded(uint8_t* code) const {
        std::fill_n(code, kCodeBytes, CodePadding());
        std::copy_n(text, std::min<size_t>(length(), kCodeBytes), code);
    }
};

void refuse(HWND dialog, int text, UINT icon, int focus) {
    ShowMessage(dialog, text, icon);
    SetFocus(GetDlgItem(dialog, focus));
}

void endWithFiller(HWND dialog, std::initializer_list<int> fields) {
    for (int id : fields)
        SetDlgItemTextA(dialog, id, kFiller);
    EndDialog(dialog, IDOK);
}

void setAttempts(HWND dialog, int tries) {
    char line[128];
    snprintf(line, sizeof line, Text(kTextAttemptsLeft).c_str(), tries);
    SetDlgItemTextA(dialog, kAttemptsLine, line);
}

bool newPinLengthFits(HWND dialog, int id) {
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, id));
    return length >= int(kShortestNewPin) && length <= kCodeBytes;
}

void updateOk(HWND dialog, int newPin, int confirm) {
    EnableWindow(GetDlgItem(dialog, IDOK),
                 newPinLengthFits(dialog, newPin) && newPinLengthFits(dialog, confirm));
}

// F1: the context-help popup for a control's help context, else the help finder.
void help(HWND dialog, const HELPINFO* info) {
    if (info && info->dwContextId)
        WinHelpA(dialog, kHelpFile, HELP_CONTEXTPOPUP, info->dwContextId);
    else
        WinHelpA(dialog, kHelpFile, HELP_FINDER, 0);
}

// What every PIN dialog does alike; true when the message was handled.
bool common(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* run = reinterpret_cast<DialogRun*>(lparam);
            SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
            RecordOwner(GetDesktopWindow());
            SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            run->subscription =
                MsgManG.Subscribe_hwnd(SC_PIN_BUS_TOPIC, SC_PIN_BUS_MESSAGE, dialog);
            return false;  // the dialog's own initialisation follows
        }
        case WM_DESTROY:
            if (DialogRun* run = runOf(dialog))
                MsgManG.Unsubscribe(run->subscription);
            return true;
        case WM_HELP:
            help(dialog, reinterpret_cast<const HELPINFO*>(lparam));
            return true;
        case WM_COMMAND:
            if (LOWORD(wparam) != IDCANCEL)
                return false;
            EndDialog(dialog, IDCANCEL);
            return true;
        default:
            return false;
    }
}

void pinOk(HWND dialog, DialogRun& run) {
    const FieldText pin(dialog, kPinField);
    if (pin.tooLong())
        return refuse(dialog, kTextPinTooLong, MB_ICONERROR, kPinField);
    pin.copyPadded(run.result);
    endWithFiller(dialog, {kPinField});
}

void unblockOk(HWND dialog, DialogRun& run) {
    uint8_t* puk = run.result;
    uint8_t* newPin = run.result + kCodeBytes;
    std::fill_n(run.result, 2 * kCodeBytes, CodePadding());
    FieldText(dialog, kPukField, kCodeBytes + 1).copyPadded(puk);
    const FieldText pin(dialog, kUnblockPinField);
    const FieldText confirm(dialog, kUnblockConfirmField);
    if (pin.tooLong() || strcmp(pin.text, confirm.text) != 0) {
        Overwrite(run.result, 2 * kCodeBytes, 0);
        if (pin.tooLong())
            return refuse(dialog, kTextPinTooLong, MB_ICONERROR, kUnblockPinField);
        return refuse(dialog, kTextNotIdentical, MB_ICONWARNING, kUnblockConfirmField);
    }
    pin.copyPadded(newPin);
    endWithFiller(dialog, {kPukField, kUnblockPinField, kUnblockConfirmField});
}

// An old PIN longer than 8 characters is never the current one.
void changeOk(HWND dialog, DialogRun& run) {
    uint8_t old[kCodeBytes];
    const FieldText oldText(dialog, kOldPinField);
    oldText.copyPadded(old);
    const bool oldRight = !oldText.tooLong() && std::equal(old, old + kCodeBytes, run.current);
    Overwrite(old, sizeof old, 0);
    if (!oldRight)
        return refuse(dialog, kTextOldPinWrong, MB_ICONERROR, kOldPinField);
    const FieldText pin(dialog, kNewPinField);
    const FieldText confirm(dialog, kChangeConfirmField);
    if (pin.tooLong())
        return refuse(dialog, kTextPinTooLong, MB_ICONERROR, kNewPinField);
    if (strcmp(pin.text, confirm.text) != 0)
        return refuse(dialog, kTextNotIdentical, MB_ICONWARNING, kNewPinField);
    pin.copyPadded(run.result);
    endWithFiller(dialog, {kOldPinField, kNewPinField, kChangeConfirmField});
}

// What sets the three dialogs apart.
struct DialogKind {
    int id;
    bool showsTries;
    int newPin, confirm;  // the fields whose lengths enable OK; 0: OK is always enabled
    void (*ok)(HWND dialog, DialogRun& run);
};

constexpr DialogKind kPin{kPinDialog, true, 0, 0, pinOk};
constexpr DialogKind kUnblock{kUnblockDialog, true, kUnblockPinField, kUnblockConfirmField,
                              unblockOk};
constexpr DialogKind kChange{kChangeDialog, false, kNewPinField, kChangeConfirmField, changeOk};

LONG_PTR DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (common(dialog, message, wparam, lparam))
        return TRUE;
    DialogRun* run = runOf(dialog);
    if (!run)
        return FALSE;
    const DialogKind& kind = *run->kind;
    if (message == WM_INITDIALOG) {
        if (kind.showsTries)
            setAttempts(dialog, run->tries);
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    if (HIWORD(wparam) == EN_CHANGE && kind.newPin)
        updateOk(dialog, kind.newPin, kind.confirm);
    else if (LOWORD(wparam) == IDOK)
        kind.ok(dialog, *run);
    return TRUE;
}

bool ask(const DialogKind& kind, int tries, const uint8_t* current, uint8_t* result) {
    DialogRun run{&kind, tries, current, result};
    return DialogBoxParamA(Module(), MAKEINTRESOURCEA(kind.id), GetDesktopWindow(), DialogProc,
                           reinterpret_cast<LPARAM>(&run)) == IDOK;
}

}  // namespace

bool AskPin(int tries, uint8_t* pin) {
    return ask(kPin, tries, nullptr, pin);
}

bool AskUnblock(int tries, uint8_t* result) {
    return ask(kUnblock, tries, nullptr, result);
}

bool AskChange(const uint8_t* current, uint8_t* result) {
    return ask(kChange, 0, current, result);
}

}  // namespace chipcard
