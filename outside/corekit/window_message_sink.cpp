// Window subscriptions of the bus reach their windows through the window system: the message
// is sent (synchronously, on the window's thread) and the window's answer comes back.
#include "outside/corekit/message_manager.h"
#include "platform/win32/user/user.h"

namespace {

int sendToWindow(HWND window, int msg, int wParam, int lParam) {
    return static_cast<int>(SendMessageA(window, static_cast<UINT>(msg),
                                         static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
}

// MsgManG is constant-initialised, so it is ready before this runs.
const bool installed = (MsgManG.SetWindowMessageSink(sendToWindow), true);

}  // namespace
