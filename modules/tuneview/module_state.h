// What the settings module keeps for its lifetime: its records, instance, fonts and the
// country table.
#pragma once

#include "modules/module_records.h"
#include "modules/tuneview/country_table.h"
#include "platform/win32/windows.h"

namespace tuneview {

struct ModuleState : plugin::ModuleRecords {
    HINSTANCE instance = nullptr;
    CountryList countries;
};

extern ModuleState module;

// A text of the module's string table.
const char* Text(int id);

// Sets the bold font on a page's heading.
void SetHeadingFont(HWND page, int headingId);

}  // namespace tuneview
