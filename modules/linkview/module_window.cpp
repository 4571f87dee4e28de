#include "modules/linkview/module_window.h"

#include "modules/linkview/module_state.h"
#include "modules/linkview/resource_ids.h"
#include "modules/module_container.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {
namespace {

enum PageIndex { kGeneral, kSmartCard, kAccessPoints, kHistory };

enum class Kind { None, Infrastructure, AdHoc };

// The network kind last applied to the third tab; for the module's lifetime.
Kind applied = Kind::None;

std::vector<HWND> CreatePages(HWND window) {
    return {CreateGeneralPage(window), CreateSmartCardPage(window), CreateAccessPointsPage(window),
            CreateHistoryPage(window)};
}

// The host's notifications and the colour changes reach every page.
bool PassesOn(UINT message) {
    return message > WM_USER || plugin::IsColourMessage(message);
}

bool UpdatesTabLabel(UINT message) {
    return message == WM_INITDIALOG || message == HN_MODE_CHANGED || message == HN_JOINED ||
           message == HN_JOIN_FAILED || message == HN_STARTED;
}

// The third tab says Access Points in an infrastructure network, Stations in an ad hoc one.
void UpdateTabLabel(HWND window, UINT message) {
    if (!UpdatesTabLabel(message))
        return;
    const Kind kind = StatusInt("Mode") == 0 ? Kind::Infrastructure : Kind::AdHoc;
    if (kind == applied)
        return;
    applied = kind;
    const bool adHoc = kind == Kind::AdHoc;
    TCITEMA item{
        TCIF_TEXT, 0, 0, const_cast<char*>(Text(adHoc ? IDS_TAB_STATIONS : IDS_TAB_ACCESS_POINTS)),
        0,         0, 0};
    SendDlgItemMessageA(window, IDC_TABS, TCM_SETITEMA, kAccessPoints,
                        reinterpret_cast<LPARAM>(&item));
    SetAccessPointsKind(plugin::ContainerPage(kAccessPoints), adHoc);
}

const plugin::ContainerPages kPages = {
    IDD_MODULE,
    IDC_TABS,
    {IDS_TAB_GENERAL, IDS_TAB_SMART_CARD, IDS_TAB_ACCESS_POINTS, IDS_TAB_HISTORY},
    CreatePages,
    PassesOn,
    UpdateTabLabel,
};

}  // namespace

HWND CreateModuleWindow(HWND parent) {
    return plugin::CreateContainer(module, module.instance, kPages, parent);
}

void SetHeadingFont(HWND page, int headingId) {
    SendDlgItemMessageA(page, headingId, WM_SETFONT, reinterpret_cast<WPARAM>(module.boldFont),
                        TRUE);
}

}  // namespace linkview
