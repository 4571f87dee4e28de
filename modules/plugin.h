// The records every plug-in module of the control application hands its host through its one
// export, GetInfo: "version", "base" and "interface". The fields keep their order; integers are
// 32 bits, pointers and handles the build's own (32 bits on a 32-bit build, where
// tests/modules/plugin_layout32_check.cpp checks every offset).
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"

struct MODULEVERSION {
    int32_t Major;  // high 16 bits of the most significant half of the file version
    int32_t Minor;  // low 16 bits of that half
    const char* Company;
    const char* FileDescription;
    const char* Hint;  // one line on what the module does
    HINSTANCE Instance;
};

struct MODULEBASE {
    int32_t Revision;  // always 1
    int (*Init)();     // once after loading; 1
    int (*Exit)();     // before unloading: destroys the module window; 1
    uint32_t Reserved;
};

struct MODULEINTERFACE {
    HWND Window;        // the module's top window; 0 before Create and after it was destroyed
    int32_t HostState;  // the host's; 0 from Init
    HICON Icon;         // icon resource 101 of the module
    int32_t Order;      // where the host places the module among the others
    uint32_t Reserved1;
    const char* Name;
    int32_t HostFlags;            // the host's; 0 from the module's load
    HWND (*Create)(HWND parent);  // makes the window on the first call, shows it, returns it
    int (*Hide)();                // hides the window; 1
    uint32_t Reserved2;
};

// The module's single export: the record named (without regard to case), else null.
using GetInfoFunction = void* (*)(const char* name);

constexpr const char* kGetInfoExport = "GetInfo";
