// A user-mode library as the layer's modules are: resources, an entry routine, exports.
#include "platform/win32/windows.h"

namespace {

// Null until Entry has seen a process attach; a later detach does not clear it.
HINSTANCE attached_instance = nullptr;
void (*detach_observer)(HINSTANCE) = nullptr;

constexpr StringResource kStrings[] = {{1, "Test module"}, {2, "Reads back its own tables"}};

constexpr DialogItemResource kStatusItems[] = {
    {"STATIC", 1001, "Reading card...", 0x50000000, 40, 12, 120, 8},
    {"msctls_progress32", 1000, "", 0x50800000, 40, 26, 120, 10},
};
constexpr DialogResource kDialogs[] = {
    {102, 0x80C800C0, 0, 0, 180, 48, "Smart Card Status", "MS Shell Dlg", 8, kStatusItems},
};

// A 1x1 PNG.
constexpr unsigned char kDot[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00,
    0x00, 0xb5, 0x1c, 0x0c, 0x02, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
    0xda, 0x63, 0x64, 0x60, 0x00, 0x00, 0x00, 0x06, 0x00, 0x02, 0x30, 0x81, 0xd0, 0x2f,
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// The icon and the bitmap share one image under different ids.
constexpr ImageResource kIcons[] = {{101, kDot}};
constexpr ImageResource kBitmaps[] = {{110, kDot}};

constexpr VersionStringResource kVersionStrings[] = {
    {"CompanyName", "W36x Test Makers"},
    {"FileDescription", "Module of the layer's tests"},
    {"FileVersion", "5.8.0.228"},
};
// The first four numbers repeat the "FileVersion" string 5.8.0.228. Nothing ties the two together,
// so change them as a pair.
constexpr VersionResource kVersion{{5, 8, 0, 228}, {5, 8, 0, 0}, 0x0809, 0x04B0, kVersionStrings};

constexpr ModuleResources kResources{.strings = kStrings,
                                     .dialogs = kDialogs,
                                     .icons = kIcons,
                                     .bitmaps = kBitmaps,
                                     .version = &kVersion};

// Keeps the instance on process attach. With any other reason it calls the observer, if one is
// set, and leaves the stored instance alone.
BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        attached_instance = instance;
    else if (detach_observer)
        detach_observer(instance);
    // On process attach, FALSE would make the load fail.
    return TRUE;
}

}  // namespace

// C linkage keeps the exported name unmangled, so it can be looked up as plain text.
extern "C" W32API HINSTANCE TestModuleInstance() {
    return attached_instance;
}

// Null turns the notification off. The function passed must stay callable until the module has
// been detached or the observer replaced.
extern "C" W32API void SetTestModuleDetachObserver(void (*observer)(HINSTANCE)) {
    detach_observer = observer;
}

W32_DECLARE_MODULE(&kResources, Entry);
