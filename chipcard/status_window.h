// The progress window: a small modeless window with a text and a progress bar, moved from the
// caller's thread while it is busy with card commands.
#pragma once

#include "chipcard/chipcard_api.h"
#include "platform/win32/win32_types.h"

// Records the owner of the library's later message boxes.
CHIPCARD_API void SCStatusSetParent(HWND owner);
// Shows the window with the text (at most 255 characters are kept). The window is owned by the
// desktop window, which also becomes the recorded owner; window is not used.
CHIPCARD_API void SCStatusShow(HWND window, char* text);
// Removes the window (on the thread that showed it).
CHIPCARD_API void SCStatusHide();

// Sets the progress, 0 to 100 percent; the bar shows it at once (kept for the next window
// when none is shown).
void SCStatusProgress(int percent);
