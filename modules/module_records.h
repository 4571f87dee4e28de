// What every plug-in module does with its records: filling them at load (the version block,
// the texts of its string table, its icon, the message fonts), releasing them at unload, and
// the lookup behind GetInfo.
#pragma once

#include "modules/plugin.h"
#include "platform/win32/windows.h"

namespace plugin {

struct ModuleRecords {
    MODULEVERSION version{};
    MODULEBASE base{};
    MODULEINTERFACE face{};
    // The message font as "MS Sans Serif" at 8 points.
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    char name[64] = {};
    char hint[256] = {};
};

// What differs between the modules.
struct ModuleIdentity {
    int32_t order;
    int nameString;
    int hintString;
    int icon;
    int (*init)();
    int (*exit)();
    HWND (*create)(HWND parent);
    int (*hide)();
};

void FillRecords(ModuleRecords& records, HINSTANCE instance, const ModuleIdentity& identity);
// Frees the copied version texts and the fonts.
void ReleaseRecords(ModuleRecords& records);
// The host's callbacks over the module window in face.Window: Create makes it with make on
// the first call and shows it; Hide hides it; Exit destroys it. Hide and Exit answer 1.
HWND ShowModuleWindow(ModuleRecords& records, HWND (*make)(HWND parent), HWND parent);
int HideModuleWindow(ModuleRecords& records);
int DestroyModuleWindow(ModuleRecords& records);

// The record GetInfo names ("version", "base", "interface", any case), or null.
void* FindRecord(ModuleRecords& records, const char* name);

}  // namespace plugin
