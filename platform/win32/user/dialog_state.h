// What a dialog keeps beside its window: its font and base units, the default button, the
// focus to give back when it is activated again, and how a modal run ends.
#pragma once

#include "platform/win32/resources/resources.h"
#include "platform/win32/user/user.h"

namespace w32::user {

struct DialogState {
    HFONT font = nullptr;
    bool owns_font = false;
    SIZE base_units{6, 13};
    int default_id = IDOK;
    HWND saved_focus = nullptr;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;

    ~DialogState() {
        if (owns_font)
            DeleteObject(font);
    }
};

// With the window table's lock held; nullptr for a window that is no dialog.
DialogState* DialogOf(HWND window);

// number * numerator / denominator, rounded half away from zero (the platform's MulDiv).
int MulDivRound(int number, int numerator, int denominator);
const DialogResource* FindTemplate(HINSTANCE module, LPCSTR name);
HWND CreateDialogFromTemplate(HINSTANCE module, const DialogResource& t, HWND parent,
                              DLGPROC procedure, LPARAM param, bool modal);

// The base units of the system's dialog font.
SIZE SystemBaseUnits();
// Moves the focus to a control as the dialog manager does: an edit's text gets selected.
void FocusControl(HWND dialog, HWND control);

}  // namespace w32::user
