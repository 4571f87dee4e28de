/*
 * Defines the one state object the module's code shares, and two helpers that draw on its instance
 * and bold font.
 */
#include "modules/tuneview/module_state.h"

#include "outside/corekit/string_table.h"

namespace tuneview {

ModuleState module;

const char* Text(int id) {
    return StringTblG.Get(module.instance, id);
}

void SetHeadingFont(HWND page, int headingId) {
    SendDlgItemMessageA(page, headingId, WM_SETFONT, reinterpret_cast<WPARAM>(module.boldFont),
                        TRUE);
}

}  // namespace tuneview
