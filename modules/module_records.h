// What every plug-in module does at load: its version record from its own version block, and
// the pages' fonts.
#pragma once

#include "modules/plugin.h"
#include "platform/win32/windows.h"

// Major and Minor from the module's version block into version; Company and FileDescription
// (language and code page "080904b0") as copies of the caller's to free, each left as it was
// when absent.
void ReadModuleVersion(HINSTANCE instance, MODULEVERSION& version, char*& company,
                       char*& fileDescription);

// The system's message font as "MS Sans Serif" at 8 points, normal and bold.
void CreateModuleFonts(HFONT& normal, HFONT& bold);
