// The windows of the process: classes, the window records by handle number, the desktop.
// One lock guards every record; window procedures are always called without it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/user/user.h"

namespace w32::user {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int window_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
    bool global = false;  // system classes and CS_GLOBALCLASS
};

struct DialogState;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<const WindowClass> window_class;
    DWORD thread = 0;
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;  // the desktop for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, top first: creation order
    RECT rect{};                 // in the parent's client coordinates (screen for top-level)
    WNDPROC procedure = nullptr;
    LONG_PTR user_data = 0;
    std::vector<unsigned char> extra;
    DWORD help_context = 0;
    HFONT font = nullptr;  // as WM_SETFONT gave it, for windows that keep one
    bool destroying = false;
    bool redraw = true;
    bool needs_paint = false;
    bool needs_erase = false;
    std::unique_ptr<DialogState> dialog;
    std::shared_ptr<void> control;  // the control class's own state
};

using WindowPtr = std::shared_ptr<Window>;

std::recursive_mutex& Lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// The record of a live window, or nullptr (also for the desktop when desktop is false).
WindowPtr Find(HWND window);
HWND AddWindow(WindowPtr window);
void RemoveWindow(HWND window);
std::vector<WindowPtr> AllWindows();
// A visible window's children, the last made first (the order painting walks them); nothing
// for a hidden or missing window.
std::optional<std::vector<HWND>> VisibleChildren(HWND window);
size_t LiveWindowCount();

HWND Desktop();
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// With the lock held.
bool IsDescendant(HWND ancestor, HWND window);
HWND TopLevelOf(HWND window);
RECT ScreenRect(const Window& w);          // the window rectangle on the screen
RECT ClientRectOnScreen(const Window& w);  // the client area on the screen
RECT NonClientInsets(DWORD style, DWORD ex_style);
bool ReallyVisible(HWND window);  // it and every ancestor visible
bool ReallyEnabled(HWND window);

// Classes.
std::shared_ptr<const WindowClass> FindClass(std::string_view name, HINSTANCE instance);
void RegisterSystemClass(WindowClass window_class);

// Calls the window's current procedure (without the lock); 0 for a window that is gone.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// WM_GETTEXT's answer: text copied into out (size bytes with the terminator), its length.
LRESULT CopyTextOut(const std::string& text, WPARAM size, LPARAM out);
// The WM_CTLCOLOR* messages.
bool IsControlColorMessage(UINT message);

// MessageBeep's count, for what a person would have heard.
void CountBeep();
size_t Beeps();

// Sends a notification to the parent as WM_COMMAND (id, code) with the control's handle.
void NotifyParent(HWND control, WORD code);

}  // namespace w32::user
