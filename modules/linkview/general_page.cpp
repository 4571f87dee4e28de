// The General page (dialog 103): the connection's values from "Status", the access point's
// web-page button, and the signal and data-flow graphs fed every second.
#include <memory>
#include <string>

#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/page_parts.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/shell_targets.h"
#include "outside/corekit/log.h"
#include "outside/devlink/kran_comm.h"
#include "outside/uiparts/graph_control.h"
#include "outside/uiparts/tooltips.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {
namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 1000;
constexpr COLORREF kSignalColour = 0x008000;
constexpr COLORREF kFlowColour = 0x800000;
constexpr TOOLTIPITEM kTips[] = {{IDC_WEB_PAGE, IDS_WEB_PAGE_TIP}};

struct TextField {
    int control;
    const char* key;
};
constexpr TextField kTextFields[] = {
    {IDC_PROFILE, "Profile"}, {IDC_CONNECTION, "Status"}, {IDC_NETWORK, "Network"},
    {IDC_OPMODE, "OpMode"},   {IDC_ACCESS_POINT, "AP"},   {IDC_RATE, "Speed"},
    {IDC_MAC, "MAC"},
};

struct GeneralPage {
    PagePicture picture;
    std::unique_ptr<TOOLTIPS> tips;
};

void ShowWebPageButton(HWND page) {
    const bool shown = *StatusStr("AP") && GlobalInt("NoAdvancedInfo") == 0;
    ShowWindow(GetDlgItem(page, IDC_WEB_PAGE), shown ? SW_SHOW : SW_HIDE);
}

void Fill(HWND page) {
    for (const TextField& f : kTextFields)
        SetDlgItemTextA(page, f.control, StatusStr(f.key));
    const int channel = StatusInt("Channel");
    SetDlgItemTextA(page, IDC_CHANNEL, channel ? std::to_string(channel).c_str() : "");
    ShowWebPageButton(page);
    const bool linked = CommG.LinkUp != 0;
    SendDlgItemMessageA(page, IDC_SIGNAL_GRAPH, GRAPH_ADDVALUE,
                        linked ? static_cast<WPARAM>(StatusInt("Signal")) : 0, 0);
    SendDlgItemMessageA(page, IDC_FLOW_GRAPH, GRAPH_ADDVALUE,
                        linked ? static_cast<WPARAM>(StatusInt("Throughput")) : 0, 0);
}

void OpenWebPage(HWND page) {
    const std::optional<std::string> url = AccessPointPage(StatusStr("APIP"));
    if (!url) {
        errlog << "access point address refused: not an IPv4 address or host name\n";
        return;
    }
    HINSTANCE result = ShellExecuteA(page, "open", url->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    errlog << "shellexec returned: " << static_cast<int>(reinterpret_cast<intptr_t>(result))
           << "\n";
}

void NotOperating(HWND page) {
    SetDlgItemTextA(page, IDC_CONNECTION, Text(IDS_NOT_OPERATING));
    for (int control : {IDC_NETWORK, IDC_OPMODE, IDC_ACCESS_POINT})
        SetDlgItemTextA(page, control, "");
}

void Open(HWND page) {
    GeneralPage* p = MakePageState<GeneralPage>(page);
    p->picture.create(page, IDB_WAVES);
    SetHeadingFont(page, IDC_OPERATING_HEADING);
    SetHeadingFont(page, IDC_STATISTICS_HEADING);
    SetTimer(page, kRefreshTimer, kRefreshMilliseconds, nullptr);
    SendDlgItemMessageA(page, IDC_SIGNAL_GRAPH, GRAPH_SETCOLOR, kSignalColour, 0);
    SendDlgItemMessageA(page, IDC_FLOW_GRAPH, GRAPH_SETCOLOR, kFlowColour, 0);
    SendDlgItemMessageA(page, IDC_FLOW_GRAPH, GRAPH_SETFILLED, 1, 0);
    ShowWindow(GetDlgItem(page, IDC_WEB_PAGE), SW_HIDE);
    p->tips = std::make_unique<TOOLTIPS>(page, module.instance, kTips);
}

LONG_PTR GeneralProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    GeneralPage* p = PageStateOf<GeneralPage>(page);
    if (p && p->tips)
        p->tips->DispatchMessageA(page, message, wparam, lparam);
    switch (message) {
        case WM_INITDIALOG:
            Open(page);
            return TRUE;
        case WM_TIMER:
            if (wparam == kRefreshTimer)
                Fill(page);
            return TRUE;
        case WM_SHOWWINDOW:
            Fill(page);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDC_WEB_PAGE && HIWORD(wparam) == BN_CLICKED)
                OpenWebPage(page);
            return TRUE;
        case HN_ADVANCED_INFO:
            ShowWebPageButton(page);
            return TRUE;
        case HN_CARD_NOT_FOUND:
            NotOperating(page);
            return TRUE;
        case WM_DESTROY:
            KillTimer(page, kRefreshTimer);
            EndPageState<GeneralPage>(page);
            return FALSE;
    }
    if (p)
        p->picture.pass(message, wparam, lparam);
    return FALSE;
}

}  // namespace

HWND CreateGeneralPage(HWND owner) {
    return CreatePage(IDD_GENERAL, owner, GeneralProc);
}

}  // namespace linkview
