// The card's resource dialog (dialog 101): the I/O base address and the interrupt.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/win32/user/controls.h"
#include "platform/win32/user/user.h"
#include "setup/cfgassist/card_values.h"
#include "setup/cfgassist/cfgassist.h"
#include "setup/cfgassist/resource_ids.h"

namespace {

// 576, which is 9 * 64: takeChoices relies on that 9 and on the step of 64, so these numbers must
// change together.
constexpr int kFirstIoBase = 0x240;
constexpr int kIoBaseStep = 0x40;
constexpr int kIoBaseChoices = 15;  // 0x240 to 0x5C0
// fill adds the entries in this order and takeChoices reads one back by the box's selection, so
// both depend on the same index.
constexpr const char* kInterrupts[] = {"3", "5", "9", "10", "11", "12"};

// Writable, as the result is handed out as LPSTR, and static, as the script reads it after the
// call.
char kContinue[] = "CONTINUE";
char kCancel[] = "CANCEL";

void centre(HWND dialog) {
    RECT r{};
    GetWindowRect(dialog, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // On a 1024-pixel screen a 300-pixel dialog goes to x = 362. SWP_NOSIZE and SWP_NOZORDER make
    // the zero size and the null window ignored.
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void fill(HWND dialog) {
    const auto& v = cfgassist::Values();
    HWND ioBase = GetDlgItem(dialog, cfgassist::kIoBaseBox);
    // A value missing from the list leaves the first entry selected. The default 768 is 0x300 and
    // gives index (768 - 576) / 64 = 3.
    int ioSelection = 0;
    for (int i = 0; i < kIoBaseChoices; ++i) {
        const int value = kFirstIoBase + i * kIoBaseStep;
        char text[8];
        std::snprintf(text, sizeof text, "0x%x", value);
        SendMessageA(ioBase, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (value == v.ioBase)
            ioSelection = i;
    }
    SendMessageA(ioBase, CB_SETCURSEL, WPARAM(ioSelection), 0);
    HWND interrupt = GetDlgItem(dialog, cfgassist::kInterruptBox);
    int interruptSelection = 0;
    for (int i = 0; i < int(std::size(kInterrupts)); ++i) {
        SendMessageA(interrupt, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kInterrupts[i]));
        if (std::atoi(kInterrupts[i]) == v.interrupt)
            interruptSelection = i;
    }
    SendMessageA(interrupt, CB_SETCURSEL, WPARAM(interruptSelection), 0);
}

// OK: the I/O base as the decimal form of the chosen entry's value, the interrupt as its text.
void takeChoices(HWND dialog) {
    // Just the texts change; ioBase and interrupt keep their numbers, and fill selects by those
    // when the dialog opens again.
    auto& v = cfgassist::Values();
    const LRESULT io = SendDlgItemMessageA(dialog, cfgassist::kIoBaseBox, CB_GETCURSEL, 0, 0);
    // Index 3, for example, gives (3 + 9) * 64 = 768.
    std::snprintf(v.ioBaseText, sizeof v.ioBaseText, "%ld", long((io + 9) * 64));
    const LRESULT irq = SendDlgItemMessageA(dialog, cfgassist::kInterruptBox, CB_GETCURSEL, 0, 0);
    std::snprintf(v.interruptText, sizeof v.interruptText, "%s",
                  irq >= 0 && irq < LRESULT(std::size(kInterrupts)) ? kInterrupts[irq] : "");
}

// Cancel: the texts of the values the dialog started from.
void keepCurrent() {
    // Needed because an earlier OK may have left other texts behind.
    auto& v = cfgassist::Values();
    std::snprintf(v.ioBaseText, sizeof v.ioBaseText, "%d", v.ioBase);
    std::snprintf(v.interruptText, sizeof v.interruptText, "%d", v.interrupt);
}

INT_PTR dialogProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            centre(dialog);
            fill(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    // The boxes are read while the dialog still exists; the 1 or 2 given to
                    // EndDialog is what DisplayConfigDlg gets back.
                    takeChoices(dialog);
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    keepCurrent();
                    EndDialog(dialog, 2);
                    return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

int DisplayConfigDlg(DWORD, LPSTR[], LPSTR* result) {
    const HINSTANCE module = cfgassist::Values().module;
    // Without an instance no dialog is shown and the texts stay as they are; 0, like anything but
    // 2, reads as CONTINUE. The function returns 1 after Cancel too, so the text carries the
    // choice.
    const INT_PTR ended = module
                              ? DialogBoxParamA(module, MAKEINTRESOURCEA(cfgassist::kConfigDialog),
                                                nullptr, dialogProcedure, 0)
                              : 0;
    *result = ended == 2 ? kCancel : kContinue;
    return 1;
}
