/*
 * Looks the class up before registering it, because RegisterClassA fails for a name the module
 * already has.
 */
#include "outside/uiparts/control_class.h"

namespace uiparts {

BOOL RegisterControlClass(HINSTANCE module, const char* name, WNDPROC procedure) {
    WNDCLASSA c{};
    if (GetClassInfoA(module, name, &c))
        return TRUE;
    c.lpfnWndProc = procedure;
    c.hInstance = module;
    c.lpszClassName = name;
    return RegisterClassA(&c) != 0;
}

}  // namespace uiparts
