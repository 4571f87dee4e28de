// The diagnostics module's load and unload, GetInfo and the four callbacks of the host.
#include "modules/module_records.h"
#include "modules/probeview/module_state.h"
#include "modules/probeview/resource_ids.h"
#include "modules/probeview/resources.h"
#include "outside/corekit/message_manager.h"
#include "outside/uiparts/picture_control.h"

namespace probeview {
namespace {

constexpr int32_t kOrder = 4000;

// The host sends nothing the page needs: every message is ignored.
int IgnoreMessage(int, int, int) {
    return 0;
}

// The bus subscription ends with the module: a callback left behind would point into an
// unloaded library.
int subscription = 0;

int Init() {
    module.face.HostState = 0;
    module.face.Window = nullptr;
    if (!subscription)
        subscription = MsgManG.Subscribe_callback("main", "diagnose", IgnoreMessage);
    return 1;
}

int Exit() {
    return plugin::DestroyModuleWindow(module);
}

HWND Create(HWND parent) {
    return plugin::ShowModuleWindow(module, CreateDiagnosticsPage, parent);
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
    RegisterOrvPictureClass(instance);
    return TRUE;
}

}  // namespace
}  // namespace probeview

extern "C" __attribute__((visibility("default"))) void* GetInfo(const char* name) {
    return plugin::FindRecord(probeview::module, name);
}

W32_DECLARE_MODULE(&probeview::kResources, probeview::Entry);
