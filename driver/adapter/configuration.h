// The adapter's registry parameters.
#pragma once

#include "driver/adapter/adapter.h"

// The firmware image name as handed to the image loader: 16-bit units with a
// terminating 0 in a buffer of 240 units, counted in bytes without the terminator.
constexpr uint32_t kFirmwareNameUnits = 240;
struct FirmwareName {
    WCHAR Units[kFirmwareNameUnits];
    NDIS_STRING String;
    // False when the configured name does not fit the buffer.
    bool Fits;
};

// Converts the FirmwareImage string: 16-bit text when its first byte is non-zero and
// its second zero, else 8-bit text whose byte length counts a terminator.
void ConvertFirmwareName(const NDIS_STRING& value, FirmwareName* name);

// Reads the parameters into the adapter (BusType, LinkSpeed, WaitDelay, the option
// flags) and, when the download is on, the firmware image name; a missing
// FirmwareImage switches the download off.
void ReadRegistryParameters(Adapter* a, NDIS_HANDLE configuration, FirmwareName* name);

// Reads a hexadecimal integer; the default when the value cannot be read.
ULONG ReadHexParameter(NDIS_HANDLE configuration, const char16_t* keyword, ULONG missing);
