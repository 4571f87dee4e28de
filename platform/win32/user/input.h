// Input as a person gives it: clicks at controls, typed text, keys. Input waits in one queue
// for the whole process, in order, and reaches a window when its thread reads its messages:
// keys go to the focus of the foreground window's thread, clicks to the window clicked. A
// click on a disabled window, or into a window whose top-level window is disabled (a modal
// dialog runs above it), is lost, as on the platform.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32/user/user.h"

namespace w32 {

inline constexpr UINT kShift = 1;
inline constexpr UINT kControl = 2;
inline constexpr UINT kAlt = 4;

// Left button down and up at the middle of the window's client area, or at a client point.
W32API void Click(HWND window);
W32API void ClickAt(HWND window, POINT client);
// The second press of a double click, the first having come as a click: WM_LBUTTONDBLCLK and
// up for a window whose class has CS_DBLCLKS, down and up for any other, as on the platform.
W32API void SecondClickAt(HWND window, POINT client);
// A click and its second press at the middle of the client area: down, up, double click, up.
W32API void DoubleClick(HWND window);
W32API void MoveMouse(HWND window, POINT client);
// Each character as its key going down and up; the character itself reaches the focus as
// WM_CHAR through TranslateMessage.
W32API void TypeText(std::string_view text);
W32API void PressKey(UINT virtual_key, UINT modifiers = 0);
W32API size_t PendingInput();
W32API void ClearInput();

// Runs the calling thread's messages until none is waiting, as a message loop would:
// messages of a dialog's windows through IsDialogMessageA, others translated and dispatched.
W32API void RunMessagesUntilIdle();

}  // namespace w32
