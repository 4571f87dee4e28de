// RemoveDevice: removes the first root-enumerated device of the legacy driver class whose
// instance identifier contains the given text, through SetupAPI bound at run time.
#include <cstring>
#include <string>

#include "platform/win32/kernel/modules.h"
#include "platform/win32/setupapi/setupapi.h"
#include "setup/deployaid/deployaid.h"

namespace {

constexpr GUID kLegacyDriverClass = {
    0x8ECC055D, 0x047F, 0x11D1, {0xA5, 0x37, 0x00, 0x00, 0xF8, 0x75, 0x3E, 0xD1}};
constexpr ULONG kIdCharacters = 190;

using GetClassDevs = HDEVINFO (*)(const GUID*, PCWSTR, HWND, DWORD);
using EnumDeviceInfo = BOOL (*)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
using GetDeviceId = CONFIGRET (*)(DEVINST, PWSTR, ULONG, ULONG);
using DeleteDevRegKey = BOOL (*)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD);
using RemoveDeviceCall = BOOL (*)(HDEVINFO, PSP_DEVINFO_DATA);
using DestroyDeviceInfoList = BOOL (*)(HDEVINFO);

// Both libraries, released on every path.
struct SetupLibraries {
    // Loading at run time turns a missing library into an answer of 0 instead of keeping this
    // module from loading.
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    HMODULE cfgmgr32 = LoadLibraryA("cfgmgr32.dll");
    ~SetupLibraries() {
        if (cfgmgr32)
            FreeLibrary(cfgmgr32);
        if (setupapi)
            FreeLibrary(setupapi);
    }
    template <typename F>
    F find(const char* name) const {
        // All six functions come from setupapi.dll, CM_Get_Device_IDW included. setupapi must not
        // be null here, which RemoveDevice checks first.
        return reinterpret_cast<F>(GetProcAddress(setupapi, name));
    }
};

std::u16string widened(const char* text) {
    std::u16string wide;
    // One byte becomes one UTF-16 unit: 0xE9 gives U+00E9. Without the unsigned cast a signed char
    // would turn it into 0xFFE9. The text must not be null.
    for (; *text; ++text)
        wide += char16_t(static_cast<unsigned char>(*text));
    return wide;
}

}  // namespace

int RemoveDevice(const char* text) {
    const SetupLibraries libraries;
    if (!libraries.setupapi || !libraries.cfgmgr32 || !text)
        return 0;
    const auto getClassDevs = libraries.find<GetClassDevs>("SetupDiGetClassDevsW");
    const auto enumDeviceInfo = libraries.find<EnumDeviceInfo>("SetupDiEnumDeviceInfo");
    const auto getDeviceId = libraries.find<GetDeviceId>("CM_Get_Device_IDW");
    const auto deleteDevRegKey = libraries.find<DeleteDevRegKey>("SetupDiDeleteDevRegKey");
    const auto removeDevice = libraries.find<RemoveDeviceCall>("SetupDiRemoveDevice");
    const auto destroyList = libraries.find<DestroyDeviceInfoList>("SetupDiDestroyDeviceInfoList");
    // Checked before the device list is opened, so this way out has nothing to release.
    if (!getClassDevs || !enumDeviceInfo || !getDeviceId || !deleteDevRegKey || !removeDevice ||
        !destroyList) {
        return 0;
    }
    // The flags are 0, so devices that are not present at the moment are listed too.
    const HDEVINFO set = getClassDevs(&kLegacyDriverClass, u"Root", nullptr, 0);
    if (set == INVALID_HANDLE_VALUE)
        return 0;
    const std::u16string wanted = widened(text);
    SP_DEVINFO_DATA device{};
    // SetupAPI rejects the structure unless its size is filled in beforehand.
    device.cbSize = sizeof device;
    int result = 0;
    for (DWORD index = 0; enumDeviceInfo(set, index, &device); ++index) {
        WCHAR id[kIdCharacters + 1] = {};
        // An identifier longer than 190 characters fails here and its device is passed over; the
        // array's extra element keeps the text terminated.
        if (getDeviceId(device.DevInst, id, kIdCharacters, 0) != CR_SUCCESS)
            continue;
        // A case-sensitive match anywhere in the identifier: KRAN also finds
        // ROOT\LEGACY_KRANMAN\0000, and an empty text matches the first readable one.
        if (std::u16string_view(id).find(wanted) == std::u16string_view::npos)
            continue;
        // The driver key goes first, while the device it belongs to is still registered.
        deleteDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV);
        removeDevice(set, &device);
        result = 1;
        break;
    }
    // Reached with and without a match, since the loop leaves only by break or at the end of the
    // list.
    destroyList(set);
    return result;
}
