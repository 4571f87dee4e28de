// The module's records, its load and unload, GetInfo and the four callbacks of the host.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/resources.h"
#include "modules/module_records.h"
#include "outside/corekit/message_manager.h"
#include "outside/corekit/string_table.h"
#include "outside/uiparts/graph_control.h"
#include "outside/uiparts/picture_control.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {

namespace {

constexpr int32_t kOrder = 8000;
char kEmpty[] = "";
char* company = kEmpty;
char* fileDescription = kEmpty;

int HostMessage(int msg, int wParam, int lParam) {
    if (!module.face.Window)
        return 0;
    return static_cast<int>(SendMessageA(module.face.Window, static_cast<UINT>(msg),
                                         static_cast<WPARAM>(static_cast<unsigned>(wParam)),
                                         static_cast<LPARAM>(lParam)));
}

// The bus subscription ends with the module: a callback left behind would point into an
// unloaded library.
int subscription = 0;

int Init() {
    module.face.HostState = 0;
    if (!subscription)
        subscription = MsgManG.Subscribe_callback(kHostTopic, kStatusModuleMessage, HostMessage);
    return 1;
}

int Exit() {
    if (module.face.Window)
        DestroyWindow(module.face.Window);
    return 1;
}

HWND Create(HWND parent) {
    module.status = pTDBMan->GetTDBase("Status");
    module.globalSettings = pTDBMan->GetTDBase("Global Settings");
    if (!module.face.Window)
        module.face.Window = CreateModuleWindow(parent);
    if (module.face.Window)
        ShowWindow(module.face.Window, SW_SHOW);
    return module.face.Window;
}

int Hide() {
    if (module.face.Window)
        ShowWindow(module.face.Window, SW_HIDE);
    return 1;
}

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        if (subscription)
            MsgManG.Unsubscribe(subscription);
        subscription = 0;
        if (company != kEmpty)
            std::free(company);
        if (fileDescription != kEmpty)
            std::free(fileDescription);
        company = fileDescription = kEmpty;
        DeleteObject(module.normalFont);
        DeleteObject(module.boldFont);
        return TRUE;
    }
    module.instance = instance;
    module.version = {0, 0, kEmpty, kEmpty, nullptr, instance};
    ReadModuleVersion(instance, module.version, company, fileDescription);
    module.version.Company = company;
    module.version.FileDescription = fileDescription;
    module.face.HostFlags = 0;
    module.base = {1, Init, Exit, 0};
    module.face.Create = Create;
    module.face.Hide = Hide;
    module.face.HostState = 0;
    static char hint[256], name[64];
    std::strncpy(hint, Text(IDS_HINT), sizeof hint - 1);
    std::strncpy(name, Text(IDS_NAME), sizeof name - 1);
    module.version.Hint = hint;
    module.face.Name = name;
    module.face.Order = kOrder;
    module.face.Icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
    CreateModuleFonts(module.normalFont, module.boldFont);
    RegisterGraphClass(instance);
    RegisterOrvPictureClass(instance);
    return TRUE;
}

}  // namespace

}  // namespace linkview

// The names compare as the platform's multibyte comparison without case does; for the
// 7-bit names given that is strcasecmp.
extern "C" __attribute__((visibility("default"))) void* GetInfo(const char* name) {
    using linkview::module;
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

W32_DECLARE_MODULE(&linkview::kResources, linkview::Entry);
