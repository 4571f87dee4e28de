/*
 * Registers the window classes of the controls and of dialogs, once per process, whichever of the
 * two public entry points or internal callers comes first. Each class is described by a small
 * function, and a new control takes effect when its function joins the list.
 */
#include <mutex>

#include "platform/win32/user/controls/control_classes.h"
#include "platform/win32/user/dialog_state.h"

namespace w32::user {

WindowClass DialogClass() {
    // DefDlgProcA keeps its own data in the window's extra bytes, hence DLGWINDOWEXTRA.
    WindowClass c{"#32770", CS_DBLCLKS, DefDlgProcA, DLGWINDOWEXTRA};
    c.background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    return c;
}

void RegisterSystemClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto make : {ButtonClass, StaticClass, EditClass, ListBoxClass, ComboBoxClass,
                          TabControlClass, ProgressClass, TooltipClass, ListViewClass, DialogClass})
            RegisterSystemClass(make());
    });
}

}  // namespace w32::user

void InitCommonControls() {
    w32::user::RegisterSystemClasses();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    w32::user::RegisterSystemClasses();
    return TRUE;
}
