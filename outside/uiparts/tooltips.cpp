/*
 * Feeds the mouse messages of a page and its controls to one tooltip window. The constructor adds
 * a tool for each control it finds and puts ToolProc in place of the control's procedure; ToolProc
 * relays mouse messages and then calls the procedure it replaced. Being static, it finds its
 * helper through Owners(), and the destructor restores the procedures and removes the entries.
 */
#include "outside/uiparts/tooltips.h"

#include <algorithm>
#include <map>

namespace {

// The helper of each subclassed tool control; on the interface thread only.
std::map<HWND, TOOLTIPS*>& Owners() {
    static std::map<HWND, TOOLTIPS*> owners;
    return owners;
}

bool IsMouseMessage(UINT message) {
    return message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
}

}  // namespace

TOOLTIPS::TOOLTIPS(HWND page, HINSTANCE module, std::span<const TOOLTIPITEM> items)
    : page_(page),
      tip_(CreateWindowExA(0, TOOLTIPS_CLASSA, "", TTS_ALWAYSTIP, 0, 0, 0, 0, page, nullptr, module,
                           nullptr)) {
    for (const TOOLTIPITEM& item : items) {
        HWND control = GetDlgItem(page, item.ControlId);
        if (!control)
            continue;
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        // With this flag uId is read as a window handle, so the tool covers the whole control
        // without a rectangle.
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = page;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.hinst = module;
        // A string id in place of a pointer makes the tooltip window load the text from the string
        // table of hinst.
        tool.lpszText = MAKEINTRESOURCEA(item.StringId);
        SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        // Entered before the procedure is replaced, since ToolProc looks the control up here.
        Owners()[control] = this;
        tools_.push_back(
            {control, reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                          control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ToolProc)))});
    }
}

TOOLTIPS::~TOOLTIPS() {
    for (const Subclassed& t : tools_) {
        // A control may already be destroyed, and then there is no procedure to restore; its entry
        // still goes, because window handles can be reused.
        if (IsWindow(t.control))
            SetWindowLongPtrA(t.control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(t.previous));
        Owners().erase(t.control);
    }
    if (IsWindow(tip_))
        DestroyWindow(tip_);
}

void TOOLTIPS::relay(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The casts to short keep the sign, as a captured mouse can be left of or above the window:
    // 0xFFFB reads as -5, not 65531. The point is then converted because MSG holds screen
    // coordinates.
    POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    ClientToScreen(window, &at);
    MSG msg{window, message, wparam, lparam, GetMessageTime(), at};
    SendMessageA(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT TOOLTIPS::DispatchMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (IsMouseMessage(message))
        relay(window, message, wparam, lparam);
    return 0;
}

LRESULT TOOLTIPS::ToolProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto owner = Owners().find(control);
    if (owner == Owners().end())
        return DefWindowProcA(control, message, wparam, lparam);
    TOOLTIPS* tips = owner->second;
    if (IsMouseMessage(message))
        tips->relay(control, message, wparam, lparam);
    const auto tool = std::find_if(tips->tools_.begin(), tips->tools_.end(),
                                   [&](const Subclassed& t) { return t.control == control; });
    return CallWindowProcA(tool->previous, control, message, wparam, lparam);
}
