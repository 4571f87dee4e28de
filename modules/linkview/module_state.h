// What the status module keeps for its lifetime: its records, instance and fonts, and what
// the pages share (the databases, the last network kind applied).
#pragma once

#include "modules/module_records.h"
#include "outside/corekit/tdbase.h"
#include "platform/win32/windows.h"

namespace linkview {

struct ModuleState : plugin::ModuleRecords {
    HINSTANCE instance = nullptr;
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
