// The gallery dialog's procedure: fills each control so that a picture shows them all.
#pragma once

#include "platform/win32/user/user.h"

namespace test_dialogs {

LONG_PTR GalleryProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace test_dialogs
