// A window of the window system that receives the logon's events, and the wait for one of them.
#pragma once

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/windows.h"
#include "simlogon/auth/auth_events.h"

class EventWindow {
  public:
    EventWindow() {
        WNDCLASSA c{};
        c.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
            return DefWindowProcA(window, message, wparam, lparam);
        };
        c.lpszClassName = "AuthEvents";
        RegisterClassA(&c);
        window_ = CreateWindowExA(0, "AuthEvents", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    ~EventWindow() {
        if (window_)
            DestroyWindow(window_);
    }
    EventWindow(const EventWindow&) = delete;
    EventWindow& operator=(const EventWindow&) = delete;

    HWND Handle() const { return window_; }

    // Takes the window's events (code and value) until the one named has come; false when it
    // has not within ten seconds.
    bool WaitFor(uint32_t code) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            MSG message;
            while (PeekMessageA(&message, window_, WM_AUTH_EVENT, WM_AUTH_EVENT, PM_REMOVE)) {
                events.emplace_back(uint32_t(message.wParam), uint32_t(message.lParam));
                if (message.wParam == code)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<std::pair<uint32_t, uint32_t>> events;

  private:
    HWND window_ = nullptr;
};
