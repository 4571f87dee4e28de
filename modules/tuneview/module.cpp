// The module's load and unload, GetInfo and the host's four callbacks.
#include "modules/module_records.h"
#include "modules/tuneview/module_state.h"
#include "modules/tuneview/module_window.h"
#include "modules/tuneview/resource_ids.h"
#include "modules/tuneview/resources.h"
#include "outside/uiparts/picture_control.h"

namespace tuneview {

namespace {

constexpr int32_t kOrder = 6000;

int Init() {
    module.countries.build();
    return 1;
}

int Exit() {
    // The window and its pages go before the country table is emptied, the reverse of how they
    // came to be.
    plugin::DestroyModuleWindow(module);
    module.countries.clear();
    return 1;
}

HWND Create(HWND parent) {
    return plugin::ShowModuleWindow(module, CreateModuleWindow, parent);
}

int Hide() {
    return plugin::HideModuleWindow(module);
}

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        module.countries.clear();
        plugin::ReleaseRecords(module);
        return TRUE;
    }
    // Set before the rest, because Text and the functions that create the dialogs read their
    // resources through this instance.
    module.instance = instance;
    plugin::FillRecords(module, instance,
                        {kOrder, IDS_NAME, IDS_HINT, IDI_MODULE, Init, Exit, Create, Hide});
    RegisterOrvPictureClass(instance);
    return TRUE;
}

}  // namespace

}  // namespace tuneview

// C linkage and default visibility keep the plain name GetInfo in the export table, so the host
// can look it up by that name.
extern "C" __attribute__((visibility("default"))) void* GetInfo(const char* name) {
    return plugin::FindRecord(tuneview::module, name);
}

W32_DECLARE_MODULE(&tuneview::kResources, tuneview::Entry);
