// What the status module keeps for its lifetime: its records, instance and fonts, and what
// the pages share (the databases, the last network kind applied).
#pragma once

#include "modules/plugin.h"
#include "outside/corekit/tdbase.h"
#include "platform/win32/windows.h"

namespace linkview {

struct ModuleState {
    MODULEVERSION version{};
    MODULEBASE base{};
    MODULEINTERFACE face{};
    HINSTANCE instance = nullptr;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    // Found by Create.
    TDBASE* status = nullptr;
    TDBASE* globalSettings = nullptr;
};

extern ModuleState module;

// A text of the module's string table.
const char* Text(int id);

// The "Status" and "Global Settings" values the pages read: 0 or "" when absent.
int StatusInt(const char* key);
const char* StatusStr(const char* key);
int GlobalInt(const char* key);

}  // namespace linkview
