/*
 * Supplies the sample content of the gallery dialog and ends the dialog when OK or Cancel is
 * pressed. The content goes in once, on WM_INITDIALOG, through the message each control type
 * understands, and the pressed button's id becomes the dialog's result.
 */
#include "tests/platform/gallery.h"

#include "tests/platform/test_dialogs.h"

namespace test_dialogs {

LONG_PTR GalleryProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (const char* country : {"Norway", "Germany", "France", "Japan"})
            SendDlgItemMessageA(dialog, kCountry, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(country));
        // Selecting by text does not depend on whether the list sorts its entries; -1 makes the
        // search begin at the top.
        SendDlgItemMessageA(dialog, kCountry, CB_SELECTSTRING, WPARAM(-1),
                            reinterpret_cast<LPARAM>("Germany"));
        for (const char* key : {"Home network", "Office", "Lab 4"})
            SendDlgItemMessageA(dialog, kKeys, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key));
        SendDlgItemMessageA(dialog, kKeys, LB_SETCURSEL, 1, 0);
        for (const char* tab : {"General", "Smart Card", "History"}) {
            TCITEMA item{TCIF_TEXT, 0, 0, const_cast<char*>(tab), 0, 0, 0};
            // Index 9 is past the last tab each time, so every tab is appended and the written
            // order is kept.
            SendDlgItemMessageA(dialog, kTabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
        }
        SendDlgItemMessageA(dialog, kProgress, PBM_SETPOS, 60, 0);
        HWND history = GetDlgItem(dialog, kHistory);
        LVCOLUMNA time{LVCF_TEXT | LVCF_WIDTH, 0, 50, const_cast<char*>("Time"), 0, 0};
        LVCOLUMNA event{LVCF_TEXT | LVCF_WIDTH, 0, 120, const_cast<char*>("Event"), 0, 1};
        SendMessageA(history, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&time));
        SendMessageA(history, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&event));
        LVITEMA row{LVIF_TEXT, 0, 0, 0, 0, const_cast<char*>("9:41:07"), 0, 0, 0};
        SendMessageA(history, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
        // The row must exist before this: the message's wparam picks row 0, and subitem 1 is the
        // Event column.
        LVITEMA text{LVIF_TEXT, 0, 1, 0, 0, const_cast<char*>("Joined network Lab."), 0, 0, 0};
        SendMessageA(history, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&text));
        CheckDlgButton(dialog, kCheck, BST_CHECKED);
        CheckDlgButton(dialog, kRadioA, BST_CHECKED);
        // TRUE leaves it to the dialog manager to set the initial focus.
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace test_dialogs
