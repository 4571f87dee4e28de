/*
 * Makes sure the adapter's registry key holds parameters and reads back the firmware image's name.
 * EnsureAdapterParameters opens or creates the key, probes it for a first value, writes defaults()
 * only when there is none, and then queries FirmwareImage. failed() turns a bad status into the
 * caller's error text.
 */
#include "lab/lab_registry.h"

#include <cstring>
#include <vector>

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

std::vector<RegistryValueWrite> defaults() {
    std::vector<RegistryValueWrite> writes;
    for (const auto& d : kDwordDefaults) {
        const auto* bytes = reinterpret_cast<const BYTE*>(&d.value);
        // The value goes in as its bytes in memory: on a little-endian machine 11000 (0x2AF8)
        // becomes F8 2A 00 00.
        writes.push_back({d.name, REG_DWORD, {bytes, bytes + sizeof d.value}});
    }
    const auto* image = reinterpret_cast<const BYTE*>(kDefaultImage);
    // REG_SZ data counts its terminator: 8 characters and the zero make 9 bytes.
    writes.push_back({"FirmwareImage", REG_SZ, {image, image + std::strlen(kDefaultImage) + 1}});
    return writes;
}

bool failed(LONG status, const char* what, std::string& error) {
    if (status == ERROR_SUCCESS)
        return false;
    error = std::string(what) + " HKLM\\" + kLabParametersKey + ": " + RegistryErrorText(status);
    return true;
}

}  // namespace

bool EnsureAdapterParameters(LabParameters& parameters, std::string& error) {
    HKEY key = nullptr;
    if (failed(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLabParametersKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr),
               "cannot open", error))
        return false;
    char probe[1];
    DWORD probeChars = sizeof(probe);
    LONG status = RegEnumValueA(key, 0, probe, &probeChars, nullptr, nullptr, nullptr, nullptr);
    const bool empty = status == ERROR_NO_MORE_ITEMS;
    // One character has room for the terminator alone, so a named value answers ERROR_MORE_DATA,
    // which here only proves that the key is not empty.
    if (!empty && status == ERROR_MORE_DATA)
        status = ERROR_SUCCESS;
    bool ok = !failed(empty ? ERROR_SUCCESS : status, "cannot read", error) &&
              !(empty && failed(RegistrySetValues(key, defaults()),
                                "cannot write the defaults into", error));
    char image[256] = {};
    // One byte is held back, so the text stays zero-terminated even if the stored data is not.
    DWORD size = sizeof(image) - 1;
    status = RegQueryValueExA(key, "FirmwareImage", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(image), &size);
    // A key with other values but no FirmwareImage is no failure; the name is then left empty.
    if (ok && status != ERROR_FILE_NOT_FOUND)
        ok = !failed(status, "cannot read FirmwareImage of", error);
    parameters.firmwareImage = ok && status == ERROR_SUCCESS ? image : "";
    RegCloseKey(key);
    return ok;
}
