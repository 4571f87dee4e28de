// What the settings module keeps for its lifetime: its records, instance, fonts and the
// country table.
#pragma once

#include "modules/plugin.h"
#include "modules/tuneview/country_table.h"
#include "platform/win32/windows.h"

namespace tuneview {

struct ModuleState {
    MODULEVERSION version{};
    MODULEBASE base{};
    MODULEINTERFACE face{};
    HINSTANCE instance = nullptr;
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    CountryList countries;
};

extern ModuleState module;

// A text of the module's string table.
const char* Text(int id);

// Sets the bold font on a page's heading.
void SetHeadingFont(HWND page, int headingId);

}  // namespace tuneview
