// The module's records, its load and unload, GetInfo and the host's four callbacks.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "modules/module_records.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/module_window.h"
#include "modules/tuneview/resource_ids.h"
#include "modules/tuneview/resources.h"
#include "outside/uiparts/picture_control.h"

namespace tuneview {

namespace {

constexpr int32_t kOrder = 6000;
char kEmpty[] = "";
char* company = kEmpty;
char* fileDescription = kEmpty;

int Init() {
    module.countries.build();
    return 1;
}

int Exit() {
    if (module.face.Window)
        DestroyWindow(module.face.Window);
    module.countries.clear();
    return 1;
}

HWND Create(HWND parent) {
    if (!module.face.Window)
        CreateModuleWindow(parent);
    if (module.face.Window)
        ShowWindow(module.face.Window, SW_SHOW);
    return module.face.Window;
}

int Hide() {
    if (module.face.Window)
        ShowWindow(module.face.Window, SW_HIDE);
    return 1;
}

void Unload() {
    if (company != kEmpty)
        std::free(company);
    if (fileDescription != kEmpty)
        std::free(fileDescription);
    company = fileDescription = kEmpty;
    module.countries.clear();
    DeleteObject(module.normalFont);
    DeleteObject(module.boldFont);
}

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        Unload();
        return TRUE;
    }
    module.instance = instance;
    module.version = {0, 0, kEmpty, kEmpty, nullptr, instance};
    ReadModuleVersion(instance, module.version, company, fileDescription);
    module.version.Company = company;
    module.version.FileDescription = fileDescription;
    module.base = {1, Init, Exit, 0};
    static char hint[256], name[64];
    std::strncpy(hint, Text(IDS_HINT), sizeof hint - 1);
    std::strncpy(name, Text(IDS_NAME), sizeof name - 1);
    module.version.Hint = hint;
    module.face.Window = nullptr;
    module.face.HostState = 0;
    module.face.Icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
    module.face.Order = kOrder;
    module.face.Name = name;
    module.face.HostFlags = 0;
    module.face.Create = Create;
    module.face.Hide = Hide;
    CreateModuleFonts(module.normalFont, module.boldFont);
    RegisterOrvPictureClass(instance);
    return TRUE;
}

}  // namespace

}  // namespace tuneview

// The names compare as the platform's multibyte comparison without case does; for the
// 7-bit names given that is strcasecmp.
extern "C" __attribute__((visibility("default"))) void* GetInfo(const char* name) {
    using tuneview::module;
    if (!name)
        return nullptr;
    if (strcasecmp(name, "version") == 0)
        return &module.version;
    if (strcasecmp(name, "base") == 0)
        return &module.base;
    if (strcasecmp(name, "interface") == 0)
        return &module.face;
    return nullptr;
}

W32_DECLARE_MODULE(&tuneview::kResources, tuneview::Entry);
