// What the diagnostics module keeps for its lifetime: its records, instance and fonts.
#pragma once

#include "modules/module_records.h"
#include "platform/win32/windows.h"

namespace probeview {

struct ModuleState : plugin::ModuleRecords {
    HINSTANCE instance = nullptr;
};

extern ModuleState module;

// A text of the module's string table.
const char* Text(int id);

// The page (dialog 102), a child of parent.
HWND CreateDiagnosticsPage(HWND parent);

}  // namespace probeview
