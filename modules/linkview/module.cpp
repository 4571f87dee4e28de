// The status module's load and unload, GetInfo and the four callbacks of the host.
#include "modules/linkview/module_state.h"
#include "modules/linkview/module_window.h"
#include "modules/linkview/resource_ids.h"
#include "modules/linkview/resources.h"
#include "modules/module_records.h"
#include "outside/corekit/message_manager.h"
#include "outside/uiparts/graph_control.h"
#include "outside/uiparts/picture_control.h"
#include "outside/wlconsole/host_notifications.h"

namespace linkview {

namespace {

constexpr int32_t kOrder = 8000;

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
    return plugin::DestroyModuleWindow(module);
}

HWND Create(HWND parent) {
    module.status = pTDBMan->GetTDBase("Status");
    module.globalSettings = pTDBMan->GetTDBase("Global Settings");
    return plugin::ShowModuleWindow(module, CreateModuleWindow, parent);
}

int Hide() {
    return plugin::HideModuleWindow(module);
}

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        if (subscription)
            MsgManG.Unsubscribe(subscription);
        subscription = 0;
        plugin::ReleaseRecords(module);
        return TRUE;
    }
    module.instance = instance;
    plugin::FillRecords(module, instance,
                        {kOrder, IDS_NAME, IDS_HINT, IDI_MODULE, Init, Exit, Create, Hide});
    RegisterGraphClass(instance);
    RegisterOrvPictureClass(instance);
    return TRUE;
}

}  // namespace

}  // namespace linkview

extern "C" __attribute__((visibility("default"))) void* GetInfo(const char* name) {
    return plugin::FindRecord(linkview::module, name);
}

W32_DECLARE_MODULE(&linkview::kResources, linkview::Entry);
