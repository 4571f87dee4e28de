#include "lab/lab_registry.h"

#include <cstring>

#include "platform/win32/registry/registry.h"

namespace {

struct DwordDefault {
    const char* name;
    DWORD value;
};

// The card is downloaded with the image the build wrote; timeouts are on.
constexpr DwordDefault kDwordDefaults[] = {
    {"DownloadFirmware", 1},
    {"TimeoutsOn", 1},
    {"LinkSpeed", 11000},
};
constexpr const char* kDefaultImage = "kran.bin";

}  // namespace

LabParameters EnsureAdapterParameters() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLabParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return {};
    char probe[1];
    DWORD probeChars = sizeof(probe);
    const bool empty = RegEnumValueA(key, 0, probe, &probeChars, nullptr, nullptr, nullptr,
                                     nullptr) == ERROR_NO_MORE_ITEMS;
    if (empty) {
        for (const auto& d : kDwordDefaults)
            RegSetValueExA(key, d.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d.value), 4);
        RegSetValueExA(key, "FirmwareImage", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(kDefaultImage),
                       static_cast<DWORD>(std::strlen(kDefaultImage) + 1));
    }
    LabParameters p;
    char image[256] = {};
    DWORD size = sizeof(image) - 1;
    if (RegQueryValueExA(key, "FirmwareImage", nullptr, nullptr, reinterpret_cast<BYTE*>(image),
                         &size) == ERROR_SUCCESS)
        p.firmwareImage = image;
    RegCloseKey(key);
    return p;
}
