// The tooltips helper: a tooltip window over a page, with one tool per control of a table,
// each tip a string of the page's module. The page hands it every message first
// (DispatchMessageA); the mouse's messages of the page and of each tool control (whose
// procedure it subclasses while it lives) reach the tooltip window.
#pragma once

#include <span>
#include <vector>

#include "outside/uiparts/uiparts_api.h"
#include "platform/win32/windows.h"

struct TOOLTIPITEM {
    int ControlId;
    int StringId;
};

class UIPARTS_API TOOLTIPS {
  public:
    // Controls of the table that the page does not hold are left out.
    TOOLTIPS(HWND page, HINSTANCE module, std::span<const TOOLTIPITEM> items);
    ~TOOLTIPS();
    TOOLTIPS(const TOOLTIPS&) = delete;
    TOOLTIPS& operator=(const TOOLTIPS&) = delete;

    // Sees one of the page's messages before the page handles it; always 0, so the page goes
    // on with the message.
    LRESULT DispatchMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND Window() const { return tip_; }

  private:
    static LRESULT ToolProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
    void relay(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HWND page_;
    HWND tip_;
    struct Subclassed {
        HWND control;
        WNDPROC previous;
    };
    std::vector<Subclassed> tools_;
};
