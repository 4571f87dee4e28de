// The process's input queue as the message queues read it.
#pragma once

#include "platform/win32/user/thread_queue.h"

namespace w32::user {

// Turns the next input event into a posted message of this thread when it is this thread's
// to take; true when it did.
bool TakeInput(ThreadQueue& queue);
POINT CursorPosition();
// Activation (focus.cpp): the foreground window, and making a top-level window foreground
// with WM_ACTIVATE to the one leaving and the one coming.
void MakeForeground(HWND top_level);
HWND Foreground();
void SetForegroundRecord(HWND top_level);
short KeyState(int key);

}  // namespace w32::user
