// A user-mode library as the layer's modules are: resources, an entry routine, exports.
#include "platform/win32/windows.h"

namespace {

HINSTANCE attached_instance = nullptr;
void (*detach_observer)(HINSTANCE) = nullptr;

constexpr StringResource kStrings[] = {{1, "Test module"}, {2, "Reads back its own tables"}};
constexpr ModuleResources kResources{.strings = kStrings};

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        attached_instance = instance;
    else if (detach_observer)
        detach_observer(instance);
    return TRUE;
}

}  // namespace

extern "C" W32API HINSTANCE TestModuleInstance() {
    return attached_instance;
}

extern "C" W32API void SetTestModuleDetachObserver(void (*observer)(HINSTANCE)) {
    detach_observer = observer;
}

W32_DECLARE_MODULE(&kResources, Entry);
