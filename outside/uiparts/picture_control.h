// The picture control (class "orvpicture"): one bitmap resource of a module, drawn at the
// control's top left; the control takes the bitmap's size.
#pragma once

#include "outside/uiparts/uiparts_api.h"
#include "platform/win32/windows.h"

constexpr const char* kPictureClassName = "orvpicture";

// Registers the class for the module; TRUE also when it was registered before.
UIPARTS_API BOOL RegisterOrvPictureClass(HINSTANCE module);

// A visible picture control child of parent showing bitmap resource bitmapId of module, its
// top right corner at (right, top) of the parent's client area; null when the bitmap or the
// class is missing. The parent destroys it with itself.
UIPARTS_API HWND crOrvPicture(HWND parent, HINSTANCE module, int bitmapId, int right, int top);
