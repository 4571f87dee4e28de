#include "outside/uiparts/tooltips.h"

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
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = page;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.hinst = module;
        tool.lpszText = MAKEINTRESOURCEA(item.StringId);
        SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

TOOLTIPS::~TOOLTIPS() {
    if (IsWindow(tip_))
        DestroyWindow(tip_);
}

LRESULT TOOLTIPS::DispatchMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        MSG msg{window, message, wparam, lparam, GetMessageTime(), {}};
        SendMessageA(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    return 0;
}
