// A person at the screen, for tests of the library's windows: waits for a window to be shown,
// reads it, types and presses keys into it, and answers message boxes and help through a
// recording responder. The windows belong to another thread (the caller's, busy in the
// library), so every look waits until what is expected shows, or fails after a generous time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/user/input.h"
#include "platform/win32/user/responder.h"
#include "platform/win32/user/window_tree.h"

namespace test {

class Person {
  public:
    Person();
    ~Person();
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    // The shown top-level window with that caption that has the keyboard, other than not.
    HWND awaitWindow(const std::string& caption, HWND other = nullptr);
    // Waits until the window is gone.
    bool awaitGone(HWND window);
    // Waits until the condition holds; false (with a test failure naming what) when it never
    // does.
    bool awaitThat(const std::function<bool()>& condition, const std::string& what);
    // Waits for the n-th message box (from 1) and answers it as recorded.
    w32::MessageBoxRequest awaitMessageBox(size_t n);

    w32::WindowNode look(HWND window) const { return w32::ReadWindowTree(window); }
    // The control's shown text and state, and the control that has the focus (0: none).
    std::string textOf(HWND window, int id) const;
    bool enabled(HWND window, int id) const;
    int focusedControl(HWND window) const;

    // Types into the control with the focus, and waits until the control shows as many
    // characters more.
    void type(HWND window, std::string_view text);
    // Presses a key, and waits until the window with the keyboard took it (Enter and Escape:
    // not waited for).
    void press(UINT key, UINT modifiers = 0);
    // Clicks a control of the window.
    void click(HWND window, int id) { w32::Click(GetDlgItem(window, id)); }

    w32::RecordingResponder responder;

  private:
    // Waits until the input was taken and its thread finished handling it.
    void settle();
};

}  // namespace test
