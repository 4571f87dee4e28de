// The classes the layer registers for every process.
#pragma once

#include "platform/win32/user/window_table.h"

namespace w32::user {

WindowClass ButtonClass();
WindowClass StaticClass();
WindowClass EditClass();
WindowClass ListBoxClass();
WindowClass ComboBoxClass();
WindowClass TabControlClass();
WindowClass ProgressClass();
WindowClass TooltipClass();
WindowClass ListViewClass();
WindowClass DialogClass();

// Registers them once; FindClass calls it.
void RegisterSystemClasses();

}  // namespace w32::user
