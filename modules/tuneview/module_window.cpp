#include "modules/tuneview/module_window.h"

#include "modules/module_container.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/resource_ids.h"

namespace tuneview {
namespace {

std::vector<HWND> CreatePages(HWND window) {
    return {CreateGeneralPage(window), CreatePersonalKeysPage(window), CreateAdvancedPage(window)};
}

// The host's notifications, and the showing and colour changes, reach every page.
bool PassesOn(UINT message) {
    return message > WM_USER || message == WM_SHOWWINDOW || plugin::IsColourMessage(message);
}

const plugin::ContainerPages kPages = {
    IDD_MODULE,  IDC_TABS, {IDS_TAB_GENERAL, IDS_TAB_PERSONAL_KEYS, IDS_TAB_ADVANCED},
    CreatePages, PassesOn,
};

}  // namespace

HWND CreateModuleWindow(HWND parent) {
    return plugin::CreateContainer(module, module.instance, kPages, parent);
}

HWND CreatePage(int dialog, HWND owner, DLGPROC procedure) {
    return CreateDialogParamA(module.instance, MAKEINTRESOURCEA(dialog), owner, procedure, 0);
}

}  // namespace tuneview
