// The windows as data, as a person would read them (class, identifier, text, where, style,
// state, focus, children), and their pictures. Controls are read through their own messages,
// so a window of another thread is read while that thread runs its messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/user/user.h"

namespace w32 {

struct W32API WindowNode {
    HWND handle = nullptr;
    std::string class_name;
    int id = 0;
    std::string text;  // as shown: a password field shows its mask characters
    RECT rect{};       // on the screen
    DWORD style = 0;
    DWORD ex_style = 0;
    bool visible = false;
    bool enabled = false;
    bool focused = false;
    int check = -1;                  // check boxes and radio buttons: BST_*; -1 otherwise
    std::vector<std::string> items;  // list and combo boxes, tabs, list view rows (first column)
    int selection = -1;              // the chosen item, tab or row
    int position = -1;               // progress bars
    std::vector<WindowNode> children;

    // The first node of this tree (itself included) with that identifier, or with that text.
    const WindowNode* FindId(int control_id) const;
    const WindowNode* FindText(const std::string& shown) const;
};

W32API WindowNode ReadWindowTree(HWND window);
// The top-level windows in z-order, topmost first.
W32API std::vector<HWND> TopLevelWindows();
// One line per window, indented by depth: class, id, "text", rectangle, flags, state.
W32API std::string DescribeWindowTree(const WindowNode& node);

// Paints the window's whole tree now and writes the picture of the window to a PNG file.
W32API bool SaveWindowPicture(HWND window, const std::string& path);

// The windows' picture as painted so far, what waits for painting painted first (a window
// painted again only when it needs it), as the bytes of a PNG file; empty when the window is
// gone or hidden. On the window's thread.
W32API std::string WindowPicturePng(HWND window);

// Changes of what the windows show, for a view that follows them: the revision grows at every
// change (a window made, destroyed, shown, moved, restyled, its text, state or focus changed,
// anything invalidated), and the listener, one for the process, is called after each on the
// changing thread, possibly with the window system's lock held: it must not call the window
// system. An empty function ends it; the call returns when no call of the one before runs.
W32API uint64_t WindowTreeRevision();
W32API void SetWindowTreeListener(std::function<void()> listener);

// The window system's Windows-1252 text as UTF-8.
W32API std::string WindowTextUtf8(std::string_view text);

// Counts for tests: live windows (the desktop not counted), and MessageBeep calls so far.
W32API size_t WindowCount();
W32API size_t BeepCount();

}  // namespace w32
