// Window and module handles. No window layer exists yet: these are opaque handles that corekit
// only stores and compares; the window layer will give them their objects.
#pragma once

struct WindowObject;
using HWND = WindowObject*;

struct ModuleObject;
using HINSTANCE = ModuleObject*;
